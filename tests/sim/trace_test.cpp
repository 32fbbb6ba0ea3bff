// The trace of a call (--trace): every registry operation in order, with
// what it meant, and the question it is for answered from the output alone:
// why was KX27503 removed? Then the trace of every whole-call row with each
// of its operations refused in turn: one step per operation, a meaning for
// every refusal, a discovery cut short said so, and every deletion and
// Route write explained.
#include "tools/sim/report/trace.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "run_util.h"
#include "test_util.h"
#include "testkit/scenario.h"
#include "testkit/scenario_rows.h"

namespace {

using simtest::Has;
using simtest::Result;
using simtest::RunSim;
using simtest::TempDir;

// An earlier install left all four instance services; now one adapter is
// left, and one logical device names KX27502.
const char kEarlierInstall[] =
    "REGEDIT4\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\NDIS27501]\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KX27501]\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KX27502]\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KX27503]\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KX27503\\Parameters]\r\n"
    "\"IpAddr\"=\"10.0.0.3\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KX27504]\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices\\Dev0]\r\n"
    "\"Unit\"=\"KX27502\"\r\n\r\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string LineWith(const std::string& text, const std::string& part) {
  for (const std::string& line : Lines(text))
    if (Has(line, part)) return line;
  return "";
}

TEST(Trace, AnswersWhyKX27503WasRemoved) {
  TempDir dir;
  simtest::Spit(dir / "machine.reg", kEarlierInstall);
  Result r = RunSim({"--trace", (dir / "machine.reg").string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::string& out = r.out;

  // The deletion, and why, on one line.
  EXPECT_EQ(LineWith(out, "delete SYSTEM\\CurrentControlSet\\Services\\KX27503 ="),
            "     57 delete SYSTEM\\CurrentControlSet\\Services\\KX27503 = ERROR_SUCCESS -- "
            "instance 3 deleted: no logical device names it, and only 1 instance service is "
            "needed (the larger of 1 adapter and 1 named unit)")
      << out;
  // What the counts came from.
  EXPECT_EQ(LineWith(out, "* discovery:"),
            "        * discovery: 1 adapter (NDIS27501); 1 unit named (KX27502 by Dev0); the whole "
            "machine seen")
      << out;
  EXPECT_TRUE(Has(out, "open SYSTEM\\CurrentControlSet\\Services\\NDIS27502 = "
                       "ERROR_FILE_NOT_FOUND -- adapter 2 absent\n"));
  EXPECT_TRUE(Has(out, "query SOFTWARE\\HALBERK\\BRELK\\LogDevices\\Dev0 [Unit] = ERROR_SUCCESS, "
                       "REG_SZ (8 bytes) \"KX27502\" -- device Dev0: Unit names KX27502\n"));
  EXPECT_EQ(LineWith(out, "* pruning:"),
            "        * pruning: 1 instance service is needed (the larger of 1 adapter and 1 named "
            "unit); deleted, from 4 down and passing over those a device names: instance 4, 3, 1")
      << out;
  // KX27502 stays, and the Route says so.
  EXPECT_EQ(LineWith(out, "delete SYSTEM\\CurrentControlSet\\Services\\KX27502 ="), "");
  EXPECT_TRUE(Has(out, "-- Route written: KX27502\n")) << out;
  EXPECT_TRUE(Has(out, "  trace: 72 registry operations, keys below HKEY_LOCAL_MACHINE\n"))
      << out;
}

// A logical device whose name the code page cannot hold: the call lists it
// as "??" and cannot open it, so it has not seen the whole machine.
TEST(Trace, SaysWhenDiscoveryIsCutShort) {
  TempDir dir;
  const std::string text =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\NDIS27501]\n\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KX27504]\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices\\\xF0\x9F\x8C\x8E]\n"
      "\"Unit\"=\"KX27501\"\n\n";
  simtest::Spit(dir / "machine.reg", simtest::Encode(text, simtest::Enc::Utf8Bom));
  Result r = RunSim({"--trace", (dir / "machine.reg").string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "open SOFTWARE\\HALBERK\\BRELK\\LogDevices\\?? = ERROR_FILE_NOT_FOUND -- "
                         "device ?? does not open: the scan ends; discovery cut short: no "
                         "instance service there before will be deleted\n"))
      << r.out;
  EXPECT_TRUE(Has(r.out, "* discovery: 1 adapter (NDIS27501); no unit named; cut short at "
                         "operation 13 (device ?\?): the instance services there before count "
                         "as named\n"))
      << r.out;
  EXPECT_TRUE(Has(r.out, "* discovery was cut short: the instance services there before count "
                         "as named (KX27504)\n"))
      << r.out;
  // One adapter and KX27504 kept: KX27503 and KX27502, made by the call,
  // go; so does KX27501, which the device unseen may name but which held
  // no settings before the call.
  EXPECT_TRUE(Has(r.out, "* pruning: 1 instance service is needed (the larger of 1 adapter and 1 "
                         "named unit); deleted, from 4 down and passing over those a device "
                         "names: instance 3, 2, 1\n"))
      << r.out;
  EXPECT_TRUE(Has(r.out, "-- Route written: KX27504\n")) << r.out;
}

// A result the trace has no name for is shown by its number (every result
// the call meets has its name: TraceRows).
TEST(Trace, UnnamedResultByNumber) { EXPECT_EQ(sim::ResultName(4242), "error 4242"); }

// The operations of one call on the row's state, with operation `refused`
// (1-based; 0 for none) answering ERROR_ACCESS_DENIED.
struct Traced {
  std::vector<memreg::LogEntry> log;
  sim::Trace trace;
  bool existed[5] = {};  // existed[n]: instance service n was there before the call
};

Traced TraceRow(const WholeCall& row, std::size_t refused) {
  scenario::Seed(scenario::Parse(row.before));
  const memreg::State before = memreg::Snapshot();
  if (refused != 0) memreg::FailAt(refused, ERROR_ACCESS_DENIED);
  AdjustKX2750Entries(0, 0, nullptr);
  Traced t;
  t.log = memreg::Log();
  t.trace = sim::TraceCall(t.log, before);
  for (int n = 1; n <= 4; ++n) {
    for (const memreg::Key& key : before) {
      t.existed[n] = t.existed[n] ||
                     key.path == "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KX2750" +
                                     std::to_string(n);
    }
  }
  return t;
}

bool IsDiscoveryPath(const std::string& path) {
  return path.rfind("SYSTEM\\CurrentControlSet\\Services\\NDIS2750", 0) == 0 ||
         path.rfind("SOFTWARE\\HALBERK\\BRELK\\LogDevices", 0) == 0;
}

std::string NoteWith(const sim::Trace& trace, const std::string& start) {
  for (const sim::TraceStep& step : trace)
    if (step.number == 0 && step.meaning.rfind(start, 0) == 0) return step.meaning;
  return "";
}

class TraceRows : public testing::TestWithParam<WholeCall> {};

TEST_P(TraceRows, EveryOperationRefusedInTurnIsTracedAndExplained) {
  const std::size_t operations = TraceRow(GetParam(), 0).log.size();
  ASSERT_GT(operations, 0u);
  for (std::size_t refused = 0; refused <= operations; ++refused) {
    const Traced t = TraceRow(GetParam(), refused);
    const std::string where = "operation " + std::to_string(refused) + " refused";

    // One step per operation, in order, and the notes between them.
    std::size_t next = 1;
    for (const sim::TraceStep& step : t.trace) {
      if (step.number == 0) {
        EXPECT_FALSE(step.meaning.empty()) << where;
        continue;
      }
      ASSERT_EQ(step.number, next) << where;
      ASSERT_LE(step.number, t.log.size()) << where;
      EXPECT_EQ(memreg::Describe(step.operation), memreg::Describe(t.log[next - 1])) << where;
      ++next;
    }
    EXPECT_EQ(next - 1, t.log.size()) << where;

    bool deletedExisting = false;  // an instance service there before the call
    for (const sim::TraceStep& step : t.trace) {
      if (step.number == 0) continue;
      const memreg::LogEntry& e = step.operation;
      EXPECT_NE(sim::ResultName(e.result).rfind("error ", 0), 0u) << where << ": " << e.result;
      if (e.result != ERROR_SUCCESS && e.op != memreg::Op::Close) {
        EXPECT_FALSE(step.meaning.empty()) << where << ": " << memreg::Describe(e);
      }
      // Every instance service deleted, with why.
      for (int n = 1; n <= 4; ++n) {
        if (e.op == memreg::Op::DeleteKey && e.result == ERROR_SUCCESS &&
            e.path == "SYSTEM\\CurrentControlSet\\Services\\KX2750" + std::to_string(n)) {
          deletedExisting = deletedExisting || t.existed[n];
          EXPECT_EQ(step.meaning.rfind("instance " + std::to_string(n) +
                                           " deleted: no logical device names it, and ",
                                       0),
                    0u)
              << where << ": " << step.meaning;
        }
      }
      // The last Route write (the list, not the empty one made with the
      // Linkage key): the instance services it lists.
      if (e.op == memreg::Op::SetValue && e.name == "Route" && !e.data.empty()) {
        std::string listed;
        for (int n = 1; n <= 4; ++n) {
          const std::string entry = "\"KX2750" + std::to_string(n) + "\"";
          const std::string bytes(e.data.begin(), e.data.end());
          if (bytes.find(entry + std::string(1, '\0')) != std::string::npos)
            listed += (listed.empty() ? "" : ", ") + entry.substr(1, 7);
        }
        EXPECT_EQ(step.meaning,
                  e.result == ERROR_SUCCESS
                      ? "Route written: " + (listed.empty() ? "no instance service" : listed)
                      : "Route not written: the call returns FALSE with its message")
            << where;
      }
    }

    // A refused discovery read: the call has not seen the whole machine,
    // the trace says so, and no instance service there before is deleted.
    const std::string discovery = NoteWith(t.trace, "discovery: ");
    EXPECT_FALSE(discovery.empty()) << where;
    if (refused != 0 && t.log[refused - 1].op != memreg::Op::Close &&
        IsDiscoveryPath(t.log[refused - 1].path)) {
      EXPECT_TRUE(Has(discovery, "cut short at operation " + std::to_string(refused)))
          << where << ": " << discovery;
      EXPECT_FALSE(
          NoteWith(t.trace, "discovery was cut short: the instance services there before count")
              .empty())
          << where;
      EXPECT_FALSE(deletedExisting) << where;
    } else {
      EXPECT_TRUE(Has(discovery, "the whole machine seen")) << where << ": " << discovery;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, TraceRows, testing::ValuesIn(WholeCallRows()),
                         [](const testing::TestParamInfo<WholeCall>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
