// The fault sweep on the shipped reg2750.dll under Wine: the rules of
// tests/hardening/fault_sweep.h, with the DLL's registry imports wrapped
// in its import address table (testkit/win_dll_imports.h) to log
// its operations, count its handles and refuse the k-th operation.
//
// First, each row's run without faults must make the operations the host
// build makes on the in-memory registry, one by one: the host build writes
// them when it builds (sweep-clean-logs), for each kind of machine, and
// REG2750_HOST_SWEEP_LOGS names the file of the prefix's kind. Without the
// file the test fails. Each test is named for its kind of Windows, and each
// prefix runs its own (cmake/windows.cmake).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/hardening/fault_sweep.h"
#include "tests/windows/sweep/crash_note.h"

namespace {

// The host build's clean logs: row name -> lines.
std::map<std::string, std::vector<std::string>> ReadHostLogs(const std::string& path,
                                                             std::string* error) {
  std::map<std::string, std::vector<std::string>> rows;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path + " (cmake --workflow --preset host writes it)";
    return rows;
  }
  std::string line;
  if (!std::getline(in, line) || line != sweep::kCleanLogsHeader) {
    *error = path + " is not a file of clean logs";
    return rows;
  }
  std::vector<std::string>* row = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("row ", 0) == 0) {
      row = &rows[line.substr(4)];
    } else if (line == "end") {
      row = nullptr;
    } else if (row) {
      row->push_back(line);
    } else {
      *error = path + ": a line outside any row: " + line;
      return {};
    }
  }
  return rows;
}

// The operations where two logs part, with a few around them.
std::string Differences(const std::vector<std::string>& host, const std::vector<std::string>& wine) {
  std::string out;
  int shown = 0;
  for (std::size_t i = 0; i < host.size() || i < wine.size(); ++i) {
    const std::string h = i < host.size() ? host[i] : "(none)";
    const std::string w = i < wine.size() ? wine[i] : "(none)";
    if (h == w) continue;
    if (shown++ == 8) {
      out += "\n  ...";
      break;
    }
    out += "\n  #" + std::to_string(i + 1) + " host: " + h + "\n  #" + std::to_string(i + 1) +
           " Wine: " + w;
  }
  return out;
}

class WineSweep : public testing::TestWithParam<scenario::Machine> {};

TEST_P(WineSweep, RunsWithoutFaultsMakeTheHostBuildsOperations) {
  const char* file = std::getenv("REG2750_HOST_SWEEP_LOGS");
  ASSERT_TRUE(file && *file) << "REG2750_HOST_SWEEP_LOGS names no file of the host build's logs";
  std::string error;
  const auto host = ReadHostLogs(file, &error);
  ASSERT_TRUE(error.empty()) << error;

  const std::vector<WholeCall> scenarios = WholeCallRowsOn(GetParam());
  const std::vector<sweep::Row> rows = sweep::Rows(scenarios);
  EXPECT_EQ(rows.size(), host.size()) << "rows in " << file;
  std::size_t operations = 0;
  for (const sweep::Row& row : rows) {
    auto expected = host.find(row.name);
    if (expected == host.end()) {
      ADD_FAILURE() << row.name << ": not in " << file << " (rebuild the host build)";
      continue;
    }
    std::vector<std::string> wine;
    for (const scenario::Operation& operation : sweep::CleanLog(row)) {
      wine.push_back(sweep::LogLine(operation));
    }
    operations += wine.size();
    EXPECT_EQ(expected->second, wine)
        << row.name << ": Wine's operations differ from the host build's:"
        << Differences(expected->second, wine);
    std::printf("%s: %zu operations, %s\n", row.name.c_str(), wine.size(),
                expected->second == wine ? "as on the host" : "DIFFERENT from the host");
  }
  std::printf("runs without faults: %zu rows, %zu operations under Wine\n", rows.size(), operations);
}

TEST_P(WineSweep, EveryOperationOfEveryRowFailingInTurn) {
  sweep::Options options;
  options.starting = &NoteFaultPoint;
  sweep::Totals totals;
  const std::vector<WholeCall> scenarios = WholeCallRowsOn(GetParam());
  const std::vector<sweep::Row> rows = sweep::Rows(scenarios);
  for (const sweep::Row& row : rows) sweep::SweepRow(row, options, totals);
  sweep::Print(totals, "Wine's registry (reg2750.dll)");
  EXPECT_EQ(rows.size(), totals.rows) << "rows whose run without faults failed";
  EXPECT_EQ(0u, totals.failed);
}

INSTANTIATE_TEST_SUITE_P(Windows32, WineSweep, testing::Values(scenario::Machine::Windows32));
INSTANTIATE_TEST_SUITE_P(Windows64, WineSweep, testing::Values(scenario::Machine::Windows64));

}  // namespace
