// sweep-clean-logs FILE: writes the operations each fault-sweep row makes
// without faults on the in-memory registry, in the form of fault_sweep.h.
// The host build runs it when it builds; the Wine sweep requires the file
// and compares the real DLL's operations with it, operation by operation.
#include <cstdio>

#include "tests/hardening/fault_sweep.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sweep-clean-logs FILE\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::string partial = path + ".part";
  std::FILE* out = std::fopen(partial.c_str(), "wb");
  if (!out) {
    std::perror(partial.c_str());
    return 1;
  }
  std::fprintf(out, "%s\n", sweep::kCleanLogsHeader);
  const std::vector<WholeCall> scenarios = WholeCallRows();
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
