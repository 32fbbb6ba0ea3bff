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

// The same, run in the directory `cwd`.
Result RunSimIn(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                const std::vector<std::string>& env = {}, const std::string& input = "");

// A run whose standard input and output are pipes the test holds (the
// other ends: `input` to write to, `output` to read from; -1 once closed),
// standard error going to a file; in `cwd`, with `env` set.
struct Child {
  int pid = -1;
  int input = -1, output = -1;
  std::filesystem::path err;
};
Child Start(const std::vector<std::string>& args, const std::filesystem::path& cwd,
            const std::vector<std::string>& env = {});
// Closes the test's ends, waits: the exit code, or 128 + the signal that
// ended the run. Standard error in `*err`. With `seconds`, a run still
// going then is killed (SIGKILL: 128 + 9), so that a hang fails the test.
int Finish(Child& child, std::string* err, int seconds = 0);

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
