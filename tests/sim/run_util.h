// Running the built reg2750-sim (next to the test binary) from the tests:
// its output and exit code, files in a temporary directory.
#ifndef REG2750_TESTS_SIM_RUN_UTIL_H
#define REG2750_TESTS_SIM_RUN_UTIL_H

#include <filesystem>
#include <string>
#include <vector>

namespace simtest {

std::string Sim();
std::filesystem::path Example(const char* name);

std::string Slurp(const std::filesystem::path& path);
void Spit(const std::filesystem::path& path, const std::string& bytes);

bool Has(const std::string& text, const std::string& part);

struct Result {
  int exit = -1;
  std::string out, err;
};

// Output to files (not a terminal); `input` on standard input. `env`
// ("NAME=value", or "NAME" to unset it) is set, NO_COLOR cleared first.
Result RunSim(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
              const std::string& input = "");

// Output to a terminal.
Result RunOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path operator/(const char* name) const { return dir_ / name; }
  const std::filesystem::path& path() const { return dir_; }
  std::vector<std::string> Files() const;  // sorted

 private:
  std::filesystem::path dir_;
};

}  // namespace simtest

#endif  // REG2750_TESTS_SIM_RUN_UTIL_H
