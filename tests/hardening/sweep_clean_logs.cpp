// sweep-clean-logs 32|64 FILE: writes the operations each fault-sweep row
// makes without faults on the in-memory registry as a machine of 32-bit or
// 64-bit Windows, in the form of fault_sweep.h. The host build runs it for
// each when it builds; the Wine sweep requires the file of its prefix's
// kind and compares the real DLL's operations with it, operation by
// operation.
#include <cstdio>
#include <string>

#include "tests/hardening/fault_sweep.h"

int main(int argc, char** argv) {
  const std::string kind = argc == 3 ? argv[1] : "";
  if (kind != "32" && kind != "64") {
    std::fprintf(stderr, "usage: sweep-clean-logs 32|64 FILE\n");
    return 2;
  }
  const scenario::Machine machine =
      kind == "64" ? scenario::Machine::Windows64 : scenario::Machine::Windows32;
  const std::string path = argv[2];
  const std::string partial = path + ".part";
  std::FILE* out = std::fopen(partial.c_str(), "wb");
  if (!out) {
    std::perror(partial.c_str());
    return 1;
  }
  std::fprintf(out, "%s\n", sweep::kCleanLogsHeader);
  const std::vector<WholeCall> scenarios = WholeCallRowsOn(machine);
  std::size_t operations = 0;
  for (const sweep::Row& row : sweep::Rows(scenarios)) {
    std::fprintf(out, "row %s\n", row.name.c_str());
    for (const scenario::Operation& operation : sweep::CleanLog(row)) {
      std::fprintf(out, "%s\n", sweep::LogLine(operation).c_str());
      ++operations;
    }
    std::fprintf(out, "end\n");
  }
  if (std::fclose(out) != 0 || std::rename(partial.c_str(), path.c_str()) != 0) {
    std::perror(path.c_str());
    return 1;
  }
  std::printf("sweep-clean-logs: %zu rows, %zu operations in %s\n", sweep::Rows(scenarios).size(),
              operations, path.c_str());
  return 0;
}
