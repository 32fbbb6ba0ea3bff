// The custom action's steps on the in-memory registry: the deferred step
// on every whole-call row (the row's state after, its result, the log),
// then the rollback (the registry exactly as before, every key and value
// of it) or the commit (the state after kept, the saved area gone); a
// deferred step that cannot save makes no call; a rollback without a saved
// area, with one that reaches outside the call's area, or whose writes are
// refused. And the saved area's file: data as stored and names the code
// page lacks, back byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "registry/memory/memreg.h"
#include "testkit/fragments.h"
#include "testkit/scenario.h"
#include "testkit/scenario_rows.h"
#include "tools/msiaction/steps.h"
#include "tools/sim/machine/area.h"
#include "tools/sim/machine/memreg_sink.h"

namespace {

using msiaction::CallOutcome;

// The in-memory registry as the machine: the area read from a snapshot as
// the live reader hands it over (ancestors bare, the area's keys with their
// values), the saved area kept in memory, the writes through MemregSink.
class MemregMachine : public msiaction::Machine {
 public:
  bool ReadArea(memreg::State* area, std::string* error) override {
    if (failReads_ > 0 && --failReads_ == 0) {
      *error = "refused";
      return false;
    }
    area->clear();
    for (const memreg::Key& key : memreg::Snapshot()) {
      const sim::Place place = area_.Classify(key.path);
      if (place == sim::Place::Outside) continue;
      area->push_back(place == sim::Place::Inside ? key : memreg::Key{key.path, {}});
    }
    return true;
  }
  bool Utf16Data() const override { return false; }
  CallOutcome Call() override {
    ++calls;
    return msiaction::CallLibrary();
  }
  std::string SavedPlace() const override { return "memory"; }
  bool Save(const std::string& bytes, std::string* error) override {
    if (refuseSave) {
      *error = "refused";
      return false;
    }
    saved = bytes;
    hasSaved = true;
    return true;
  }
  bool Load(std::string* bytes, bool* found, std::string*) override {
    *bytes = saved;
    *found = hasSaved;
    return true;
  }
  bool Discard(std::string*) override {
    saved.clear();
    hasSaved = false;
    return true;
  }
  regfile::Sink& Registry() override { return writer_; }
  std::vector<std::string> TakeRefusals() override { return std::move(writer_.refused); }

  // The n-th ReadArea from now fails.
  void FailRead(int n) { failReads_ = n; }

  std::string saved;
  bool hasSaved = false;
  bool refuseSave = false;
  int calls = 0;
  // Values the writer refuses to set, by name.
  std::vector<std::string>& refuseSet() { return writer_.refuseSet; }

 private:
  struct Writer : sim::MemregSink {
    void SetValue(std::string_view name, std::uint32_t type, std::string_view data) override {
      for (const std::string& refused : refuseSet) {
        if (regfile::SameName(refused, name)) {
          this->refused.push_back("set [" + std::string(name) + "]");
          return;
        }
      }
      MemregSink::SetValue(name, type, data);
    }
    std::vector<std::string> refuseSet, refused;
  };
  const sim::Area area_;
  Writer writer_;
  int failReads_ = 0;
};

struct Lines : msiaction::Log {
  void Info(const std::string& line) override { all += "info: " + line + "\n"; }
  void Error(const std::string& line) override { all += "error: " + line + "\n"; }
  bool Has(const std::string& text) const { return all.find(text) != std::string::npos; }
  std::string all;
};

std::string Registry() { return scenario::Describe(scenario::ReadOwned()); }

// Every key and value of a state, bytes as they are.
std::string Dump(const memreg::State& state) { return msiaction::SavedAreaFile(state); }

WholeCall RowNamed(const char* name) {
  for (const WholeCall& row : WholeCallRows())
    if (std::string(row.name) == name) return row;
  ADD_FAILURE() << "no whole-call row " << name;
  return WholeCall{name, "", "", 1};
}

class StepsRowTest : public testing::TestWithParam<WholeCall> {};

// The row's state on a machine that has the keys on the way to the call's
// area, as every Windows machine has them (a rollback leaves those the call
// made, as the preview's undo does).
void SeedOnAMachine(const WholeCall& row) {
  scenario::Seed(scenario::Parse(row.before));
  memreg::CreateKey("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\System");
}

TEST_P(StepsRowTest, DeferredMakesTheCallAndRollbackPutsEverythingBack) {
  const WholeCall& row = GetParam();
  SeedOnAMachine(row);
  const memreg::State before = memreg::Snapshot();
  MemregMachine machine;
  Lines log;

  EXPECT_EQ(row.result != 0, msiaction::RunDeferred(machine, log)) << log.all;
  EXPECT_EQ(1, machine.calls);
  EXPECT_EQ(scenario::Describe(scenario::Parse(row.after)), Registry());
  EXPECT_TRUE(machine.hasSaved);
  if (row.result) {
    EXPECT_TRUE(log.Has("info: reg2750: AdjustKX2750Entries returned TRUE")) << log.all;
  } else {
    EXPECT_TRUE(log.Has(std::string("error: reg2750: AdjustKX2750Entries returned FALSE: ") +
                        fragments::kFailureMessage))
        << log.all;
  }

  EXPECT_TRUE(msiaction::RunRollback(machine, log)) << log.all;
  EXPECT_EQ(Dump(before), Dump(memreg::Snapshot()));
  EXPECT_TRUE(log.Has("info: reg2750: the call's area is as it was before the call")) << log.all;
  EXPECT_FALSE(machine.hasSaved);
}

TEST_P(StepsRowTest, CommitKeepsTheCallAndDropsTheSavedArea) {
  const WholeCall& row = GetParam();
  scenario::Seed(scenario::Parse(row.before));
  MemregMachine machine;
  Lines log;
  msiaction::RunDeferred(machine, log);
  const memreg::State after = memreg::Snapshot();

  EXPECT_TRUE(msiaction::RunCommit(machine, log)) << log.all;
  EXPECT_FALSE(machine.hasSaved);
  EXPECT_EQ(Dump(after), Dump(memreg::Snapshot()));
  // A rollback after it finds nothing to put back.
  EXPECT_TRUE(msiaction::RunRollback(machine, log));
  EXPECT_TRUE(log.Has("reg2750: no saved area in memory: nothing to put back")) << log.all;
  EXPECT_EQ(Dump(after), Dump(memreg::Snapshot()));
}

INSTANTIATE_TEST_SUITE_P(Rows, StepsRowTest, testing::ValuesIn(WholeCallRows()),
                         [](const testing::TestParamInfo<WholeCall>& info) {
                           return std::string(info.param.name);
                         });

// Values the call adds to a key that was there (the driver's, but for its
// display name), values it sets anew and a key it deletes, all of them
// strings without their NUL: tests/sim/strings-without-nul.txt.
TEST(RollbackStep, RemovesAddedValuesAndPutsBackChangedAndDeletedOnes) {
  std::ifstream file(REG2750_STRINGS_WITHOUT_NUL, std::ios::binary);
  const std::string fixture((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(fixture.empty()) << REG2750_STRINGS_WITHOUT_NUL;
  SeedOnAMachine(WholeCall{"strings-without-nul", fixture, "", 1});
  const memreg::State before = memreg::Snapshot();
  MemregMachine machine;
  Lines log;
  ASSERT_TRUE(msiaction::RunDeferred(machine, log)) << log.all;
  EXPECT_TRUE(log.Has("deleted: KX27503")) << log.all;

  EXPECT_TRUE(msiaction::RunRollback(machine, log)) << log.all;
  EXPECT_EQ(Dump(before), Dump(memreg::Snapshot()));
}

TEST(DeferredStep, LogsWhatDiscoveryFoundAndWhatTheCallDid) {
  // One adapter and a device naming unit 4: only KX27504 is needed and kept.
  scenario::Seed(scenario::Parse(RowNamed("OneAdapterAndDeviceNamingFourKeepsOnlyFour").before));
  MemregMachine machine;
  Lines log;
  ASSERT_TRUE(msiaction::RunDeferred(machine, log)) << log.all;
  EXPECT_TRUE(log.Has("info: reg2750: discovery: 1 adapter instance service (NDIS2750n), unit "
                      "count 1 (KX27504 named by the logical devices)\n"))
      << log.all;
  EXPECT_TRUE(log.Has("info: reg2750: instance services created: KX27504; deleted: none\n"))
      << log.all;
  EXPECT_TRUE(log.Has("info: reg2750: Route written: \"KX27504\"\n")) << log.all;
  EXPECT_TRUE(log.Has("info: reg2750: changes: keys ")) << log.all;
}

TEST(DeferredStep, LogsADiscoveryCutShort) {
  // The logical devices cannot be listed: KX27502, there before the call,
  // counts as named, stays and is in the Route of the driver registered
  // earlier.
  scenario::Seed(scenario::Parse(
      "[SOFTWARE\\HALBERK\\BRELK\\LogDevices\\Dev0]\n"
      "\"Unit\"=\"KX27502\"\n"
      "[SYSTEM\\CurrentControlSet\\Services\\KX2750\\Linkage]\n"
      "[SYSTEM\\CurrentControlSet\\Services\\KX27502]\n"));
  memreg::FailEnum("SOFTWARE\\HALBERK\\BRELK\\LogDevices", -1);
  MemregMachine machine;
  Lines log;
  EXPECT_TRUE(msiaction::RunDeferred(machine, log)) << log.all;
  EXPECT_TRUE(log.Has("info: reg2750: discovery: 0 adapter instance services (NDIS2750n), unit "
                      "count 0; not every read was answered, so every instance service that was "
                      "there counts as named and is kept\n"))
      << log.all;
  EXPECT_TRUE(log.Has("info: reg2750: AdjustKX2750Entries returned TRUE\n")) << log.all;
  EXPECT_TRUE(log.Has("info: reg2750: Route written: \"KX27502\"\n")) << log.all;
  EXPECT_TRUE(log.Has("deleted: none")) << log.all;
}

TEST(DeferredStep, NoAdapterAndNoUnitWritesNoRoute) {
  scenario::Seed(scenario::Parse(""));
  MemregMachine machine;
  Lines log;
  ASSERT_TRUE(msiaction::RunDeferred(machine, log)) << log.all;
  EXPECT_TRUE(log.Has("info: reg2750: discovery: 0 adapter instance services (NDIS2750n), unit "
                      "count 0\n"))
      << log.all;
  EXPECT_TRUE(log.Has("info: reg2750: no Route written: no adapter and no unit\n")) << log.all;
}

TEST(DeferredStep, AreaNotSavedMeansNoCall) {
  const WholeCall row = RowNamed("EarlierInstallWithHandEdits");
  scenario::Seed(scenario::Parse(row.before));
  MemregMachine machine;
  machine.refuseSave = true;
  Lines log;
  EXPECT_FALSE(msiaction::RunDeferred(machine, log));
  EXPECT_EQ(0, machine.calls);
  EXPECT_EQ(scenario::Describe(scenario::Parse(row.before)), Registry());
  EXPECT_TRUE(log.Has("error: reg2750: cannot save the call's area for rollback, so the call is "
                      "not made: refused"))
      << log.all;
}

TEST(DeferredStep, AreaNotReadMeansNoCall) {
  const WholeCall row = RowNamed("EarlierInstallWithHandEdits");
  scenario::Seed(scenario::Parse(row.before));
  MemregMachine machine;
  machine.FailRead(1);
  Lines log;
  EXPECT_FALSE(msiaction::RunDeferred(machine, log));
  EXPECT_EQ(0, machine.calls);
  EXPECT_FALSE(machine.hasSaved);
  EXPECT_EQ(scenario::Describe(scenario::Parse(row.before)), Registry());
}

TEST(RollbackStep, RefusedWritesAreErrorsAndTheRestIsPutBack) {
  const WholeCall row = RowNamed("EarlierInstallWithHandEdits");
  scenario::Seed(scenario::Parse(row.before));
  MemregMachine machine;
  Lines log;
  ASSERT_TRUE(msiaction::RunDeferred(machine, log)) << log.all;
  machine.refuseSet().push_back("DisplayName");

  EXPECT_FALSE(msiaction::RunRollback(machine, log));
  EXPECT_TRUE(log.Has("error: reg2750: rollback could not set [DisplayName]")) << log.all;
  EXPECT_TRUE(log.Has("error: reg2750: the call's area is not as it was before the call"))
      << log.all;
  // Everything but the refused value is back.
  scenario::State expected = scenario::Parse(row.before);
  for (scenario::Key& key : expected) {
    if (key.path != "SYSTEM\\CurrentControlSet\\Services\\KX2750") continue;
    for (const scenario::Key& now : scenario::ReadOwned()) {
      if (now.path == key.path) key.values = now.values;
    }
  }
  EXPECT_EQ(scenario::Describe(expected), Registry());
}

TEST(RollbackStep, SavedAreaReachingOutsideTheCallsAreaIsNotApplied) {
  scenario::Seed(scenario::Parse(RowNamed("EarlierInstallWithHandEdits").before));
  MemregMachine machine;
  Lines log;
  ASSERT_TRUE(msiaction::RunDeferred(machine, log));
  const memreg::State after = memreg::Snapshot();
  memreg::State forged;
  std::string error;
  ASSERT_TRUE(msiaction::ParseSavedArea(machine.saved, &forged, &error)) << error;
  forged.push_back(memreg::Key{"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Other",
                               {memreg::Value{"ImagePath", 1, {'x', 0}}}});
  machine.saved = msiaction::SavedAreaFile(forged);

  EXPECT_FALSE(msiaction::RunRollback(machine, log));
  EXPECT_TRUE(log.Has("outside the call's area")) << log.all;
  EXPECT_EQ(Dump(after), Dump(memreg::Snapshot()));
}

TEST(SavedArea, KeepsDataAsStoredAndNamesTheCodePageLacks) {
  const memreg::State area = {
      {"HKEY_LOCAL_MACHINE\\SYSTEM", {}},
      {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet", {}},
      {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services", {}},
      {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KX27503",
       {
           // UTF-16LE "My" without its NUL, one of an odd length, a list.
           {"DisplayName", 1, {'M', 0, 'y', 0}},
           {"Odd", 1, {'a', 0, 'b'}},
           {"\xce\xa9mega", 7, {'K', 0, 0, 0, 0, 0}},
           {"", 3, {0, 1, 2}},
       }},
      {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KX27503\\\xf0\x9f\x8c\x8e", {}},
  };
  memreg::State back;
  std::string error;
  ASSERT_TRUE(msiaction::ParseSavedArea(msiaction::SavedAreaFile(area), &back, &error)) << error;
  EXPECT_EQ(Dump(area), Dump(back));
  EXPECT_EQ(area.size(), back.size());
}

TEST(SavedArea, TextValuesReadAsStored) {
  const std::string file =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KX2750]\r\n"
      "\"Group\"=\"Ab\"\r\n\r\n";
  std::string utf16;
  utf16.push_back('\xFF');
  utf16.push_back('\xFE');
  for (char c : file) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  memreg::State area;
  std::string error;
  ASSERT_TRUE(msiaction::ParseSavedArea(utf16, &area, &error)) << error;
  ASSERT_EQ(1u, area.size());
  ASSERT_EQ(1u, area[0].values.size());
  EXPECT_EQ((std::vector<BYTE>{'A', 0, 'b', 0, 0, 0}), area[0].values[0].data);
}

}  // namespace
