// restart-check: what a call wrote outlasts a restart of Wine's registry
// server. restart-rows.sh runs it once per whole-call row and once more,
// restarting the server in between:
//
//   restart-check count            prints the number of whole-call rows
//                                  (those of the prefix's kind of Windows)
//   restart-check step N DIR       1. when N > 0: the owned keys must be,
//                                     byte for byte, those DIR/row-(N-1).txt
//                                     holds (written before the restart);
//                                  2. when N < count: row N is seeded and
//                                     called; the result and the owned keys
//                                     must be the row's, and the keys are
//                                     written to DIR/row-N.txt.
//
// Exit code 0 when every check held, 1 otherwise (each failure is printed).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "testkit/scenario.h"
#include "testkit/scenario_rows.h"

namespace {

std::string FileOf(const std::string& dir, std::size_t row) {
  return dir + "\\row-" + std::to_string(row) + ".txt";
}

bool Read(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *text = all.str();
  return true;
}

// The row's owned keys after the restart against those before it.
bool CheckSaved(const WholeCall& row, const std::string& file) {
  std::string saved;
  if (!Read(file, &saved)) {
    std::printf("%s: cannot read %s\n", row.name, file.c_str());
    return false;
  }
  const std::string now = scenario::Describe(scenario::ReadOwned());
  if (now != saved) {
    std::printf("%s: the registry after the restart differs from the one before it\n"
                "-- before the restart:\n%s-- after it:\n%s",
                row.name, saved.c_str(), now.c_str());
    return false;
  }
  std::printf("%s: every key and value outlasted the restart\n", row.name);
  return true;
}

// Seeds and calls the row, checks it, and keeps what it left in `file`.
bool CallAndSave(const WholeCall& row, const std::string& file) {
  scenario::Seed(scenario::Parse(row.before));
  const scenario::Outcome outcome = scenario::Call();
  const std::string after = scenario::Describe(scenario::ReadOwned());
  bool ok = true;
  if (outcome.result != row.result || !outcome.stackBalanced || scenario::OpenHandles() != 0) {
    std::printf("%s: the call returned %d (expected %d), %s, %ld keys left open\n", row.name,
                outcome.result, row.result,
                outcome.stackBalanced ? "stack balanced" : "stack NOT balanced",
                scenario::OpenHandles());
    ok = false;
  }
  if (after != scenario::Describe(scenario::Parse(row.after))) {
    std::printf("%s: the call left another state than the row's:\n%s", row.name, after.c_str());
    ok = false;
  }
  std::ofstream out(file, std::ios::binary);
  out << after;
  if (!out.flush()) {
    std::printf("%s: cannot write %s\n", row.name, file.c_str());
    return false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<WholeCall> rows = WholeCallRowsOn(scenario::CurrentMachine());
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "count" && argc == 2) {
    std::printf("%zu\n", rows.size());
    return 0;
  }
  if (command != "step" || argc != 4) {
    std::fprintf(stderr, "usage: restart-check count | step N DIR\n");
    return 2;
  }
  const std::size_t n = std::strtoul(argv[2], nullptr, 10);
  const std::string dir = argv[3];
  if (n > rows.size()) {
    std::fprintf(stderr, "restart-check: no row %zu (there are %zu)\n", n, rows.size());
    return 2;
  }
  bool ok = true;
  if (n > 0) ok = CheckSaved(rows[n - 1], FileOf(dir, n - 1)) && ok;
  if (n < rows.size()) ok = CallAndSave(rows[n], FileOf(dir, n)) && ok;
  std::fflush(stdout);
  return ok ? 0 : 1;
}
