// The undo of a call (--undo): imported once the call ran, it brings back
// every key and value the call touched. Checked on every whole-call row,
// after one call and after two, in both formats; on a machine whose string
// values lack their NUL; with the built reg2750-sim on the example machines;
// and for the keys on the way to the call's area, which an undo file never
// deletes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "regfile/regtree.h"
#include "run_util.h"
#include "state_util.h"
#include "test_util.h"
#include "testkit/scenario.h"
#include "testkit/scenario_rows.h"
#include "tools/sim/effects/changes.h"
#include "tools/sim/machine/area.h"
#include "tools/sim/machine/memreg_sink.h"

namespace {

using regfile::Format;
using simtest::Has;
using simtest::Result;
using simtest::RunSim;
using simtest::Slurp;
using simtest::TempDir;
namespace fs = std::filesystem;

// The machine of tests/sim/strings-without-nul.txt.
std::string StringsWithoutNul() {
  return Slurp(fs::path(REG2750_SIM_TESTS_DIR) / "strings-without-nul.txt");
}

// The state without the bare keys on the way to the call's area (the
// services root, SOFTWARE, ...): a call may make them, and an undo file
// leaves them.
memreg::State WithoutBareAncestors(const memreg::State& state) {
  const sim::Area area;
  memreg::State kept;
  for (const memreg::Key& key : state)
    if (!(key.values.empty() && area.Classify(key.path) == sim::Place::Ancestor))
      kept.push_back(key);
  return kept;
}

struct Machine {
  std::string name;
  std::string before;  // fixture text
};

void PrintTo(const Machine& m, std::ostream* os) { *os << m.name; }

std::vector<Machine> Machines() {
  std::vector<Machine> machines;
  for (const WholeCall& row : WholeCallRows()) machines.push_back({row.name, row.before});
  machines.push_back({"StringsWithoutNul", StringsWithoutNul()});
  return machines;
}

class UndoTest : public testing::TestWithParam<Machine> {};

// Seeded, called once and twice; the undo file, in each format, applied
// to the state after the calls gives the seeded state back.
TEST_P(UndoTest, ImportedAfterTheCallsGivesTheStateBefore) {
  const sim::Area area;
  for (int calls : {1, 2}) {
    for (Format format : {Format::Regedit4, Format::Version5}) {
      scenario::Seed(scenario::Parse(GetParam().before));
      const memreg::State before = memreg::Snapshot();
      for (int call = 0; call < calls; ++call) AdjustKX2750Entries(0, 0, nullptr);
      const memreg::State after = sim::Persistent(memreg::Snapshot());

      const std::string undo =
          sim::ChangesFile(sim::ComputeUndo(before, after, area), regfile::RegeditLayout(format));
      simtest::ApplyFile(undo);
      EXPECT_EQ(simtest::DumpState(WithoutBareAncestors(before)),
                simtest::DumpState(WithoutBareAncestors(memreg::Snapshot())))
          << calls << " calls, format " << (format == Format::Regedit4 ? 4 : 5) << "; undo:\n"
          << undo;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, UndoTest, testing::ValuesIn(Machines()),
                         [](const testing::TestParamInfo<Machine>& info) { return info.param.name; });

// The built-in sample has no EventLog key: the call makes EventLog and
// EventLog\System on its way to the driver's event-log source. The undo
// file removes the source and leaves the two: on a machine they hold every
// other service's event-log entries.
TEST(Undo, KeepsTheKeysOnTheWayToTheArea) {
  TempDir dir;
  Result r = RunSim({"--undo", (dir / "undo.reg").string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "+ HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\EventLog  "
                         "(key created)"))
      << r.out;
  const std::string undo = Slurp(dir / "undo.reg");
  const std::string services = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services";
  EXPECT_EQ(undo,
            "REGEDIT4\r\n\r\n"
            "[-" + services + "\\EventLog\\System\\KX2750]\r\n\r\n"
            "[-" + services + "\\KX2750]\r\n\r\n"
            "[-" + services + "\\KX27501]\r\n\r\n"
            "[-" + services + "\\KX27502]\r\n\r\n"
            "[" + services + "\\Ndis2750]\r\n"
            "\"DependOnService\"=-\r\n\r\n");
  EXPECT_TRUE(Has(r.out, "Undo of the call written to " + (dir / "undo.reg").string() +
                             " (REGEDIT4)\n"))
      << r.out;
}

// An export of the logical devices alone: the preview assumes a machine
// without the services root, and the call makes it. The undo file must not
// delete HKEY_LOCAL_MACHINE\SYSTEM, only the instance service made.
TEST(Undo, AnExportOfOneBranchDoesNotGiveAFileThatDeletesSystem) {
  TempDir dir;
  simtest::Spit(dir / "devices.reg",
                "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices\\Dev0]\r\n"
                "\"Unit\"=\"KX27503\"\r\n");
  Result r = RunSim({"--undo", (dir / "undo.reg").string(), (dir / "devices.reg").string()});
  ASSERT_EQ(r.exit, 1) << r.err;  // no driver: the Route cannot be written
  EXPECT_EQ(Slurp(dir / "undo.reg"),
            "REGEDIT4\r\n\r\n"
            "[-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KX27503]\r\n\r\n");
}

regfile::Listing Imported(const std::vector<fs::path>& files) {
  regfile::Tree tree;
  regfile::ReadOptions options;
  options.unicodeNames = true;
  for (const fs::path& file : files) regfile::Read(Slurp(file), file.string(), tree, options);
  return tree.List();
}

// The built simulator on each example machine (and on the machine whose
// strings lack their NUL, written as an export): the input's after-state
// file and then the undo file, read as regedit imports them, give the input
// again, byte for byte, in both formats.
TEST(Undo, AfterFileThenUndoFileGiveTheInputAgain) {
  TempDir dir;
  scenario::Seed(scenario::Parse(StringsWithoutNul()));
  {
    regfile::WriterOptions options = regfile::RegeditLayout(Format::Version5);
    options.unicodeNames = true;
    std::string bytes;
    regfile::Writer writer(options, [&bytes](std::string_view b) { bytes.append(b); });
    sim::WriteState(memreg::Snapshot(), writer);
    writer.Finish();
    simtest::Spit(dir / "strings-without-nul.reg", bytes);
  }
  std::vector<fs::path> inputs = {dir / "strings-without-nul.reg"};
  for (const char* example :
       {"fresh-machine.reg", "one-adapter.reg", "after-install.reg", "route-fails.reg"})
    inputs.push_back(simtest::Example(example));

  for (const fs::path& input : inputs) {
    for (const char* format : {"4", "5"}) {
      Result r = RunSim({"--format", format, "--after", (dir / "after.reg").string(), "--undo",
                         (dir / "undo.reg").string(), input.string()});
      ASSERT_TRUE(r.exit == 0 || r.exit == 1) << r.err;
      EXPECT_EQ(simtest::Dump(Imported({input})),
                simtest::Dump(Imported({dir / "after.reg", dir / "undo.reg"})))
          << input << ", format " << format << "; undo:\n"
          << simtest::ReadDump(Slurp(dir / "undo.reg"));
    }
  }
}

// A call that changes nothing has an undo that changes nothing.
TEST(Undo, OfACallThatChangesNothingIsAnEmptyFile) {
  TempDir dir;
  Result r = RunSim({"--undo", (dir / "undo.reg").string(),
                     simtest::Example("fresh-machine.reg").string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(simtest::DecodeUtf16(Slurp(dir / "undo.reg")),
            "Windows Registry Editor Version 5.00\r\n\r\n");
}

}  // namespace
