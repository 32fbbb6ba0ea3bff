// Whole calls on machines where discovery cannot read everything: a device
// key or an adapter service whose rights refuse KEY_ALL_ACCESS, an
// enumeration or a Unit query that fails. The counts then fall short of
// what is installed, so the call deletes no instance service; a following
// call that sees the whole machine prunes as usual. Neither call loses an
// instance's settings, and both return TRUE. The same rows run on the in-memory registry and,
// under Wine, against the real DLL: there the key's security descriptor
// refuses the right, and the DLL's wrapped imports refuse the reads.
#include <gtest/gtest.h>

#include "testkit/fragments.h"
#include "testkit/scenario.h"
#include "tests/scenarios/outcome_checks.h"

namespace {

using namespace fragments;
using scenario::ExpectOutcome;
using scenario::ExpectOwnedState;

#define SERVICES "SYSTEM\\CurrentControlSet\\Services\\"
#define LOGDEVICES "SOFTWARE\\HALBERK\\BRELK\\LogDevices"

std::string Settings(int n, const std::string& ip) {
  return "[" SERVICES "KX2750" + std::to_string(n) + "\\Parameters]\n\"IpAddr\"=\"" + ip + "\"\n";
}

// An enumeration or a query refused with ERROR_ACCESS_DENIED.
scenario::Refusal Refused(scenario::Op op, const std::string& path, const std::string& name,
                          long index) {
  scenario::Refusal refusal;
  refusal.op = op;
  refusal.path = path;
  refusal.name = name;
  refusal.index = index;
  return refusal;
}

struct PartialRow {
  const char* name;
  std::string before;
  // In force for the first call only: a key whose rights refuse
  // KEY_ALL_ACCESS, or else a refused read.
  std::string deniedKey;
  scenario::Refusal refusal;
  std::string afterFirst;  // nothing deleted, the Route lists what exists
  std::string afterNext;   // the call that sees everything prunes as usual
};

void PrintTo(const PartialRow& row, std::ostream* out) { *out << row.name; }

const std::string kDevicesAAndC = Device("A", "KX27501") + Device("C", "KX27503");

std::vector<PartialRow> Rows() {
  return {
      // The scan ends at B; C's Unit (KX27503) is never read.
      {"DeviceKeyRefusesAllAccess",
       DriverEntries(RouteValue({1, 3})) + InstanceServices({1, 3}) + Settings(3, "10.0.0.3") +
           Device("A", "KX27501") + "[" LOGDEVICES "\\B]\n" + Device("C", "KX27503"),
       LOGDEVICES "\\B", {},
       DriverEntries(RouteValue({1, 2, 3, 4})) + InstanceServices({1, 2, 3, 4}) +
           Settings(3, "10.0.0.3") + Device("A", "KX27501") + "[" LOGDEVICES "\\B]\n" +
           Device("C", "KX27503"),
       DriverEntries(RouteValue({1, 3})) + InstanceServices({1, 3}) + Settings(3, "10.0.0.3") +
           Device("A", "KX27501") + "[" LOGDEVICES "\\B]\n" + Device("C", "KX27503")},

      // The enumeration of index 1 fails: B and C are never seen.
      {"EnumerationFails",
       DriverEntries(RouteValue({1, 3})) + InstanceServices({1, 3}) + Settings(3, "10.0.0.3") +
           kDevicesAAndC + Device("B", "KX27504"),
       "", Refused(scenario::Op::EnumKey, LOGDEVICES, "", 1),
       DriverEntries(RouteValue({1, 2, 3, 4})) + InstanceServices({1, 2, 3, 4}) +
           Settings(3, "10.0.0.3") + kDevicesAAndC + Device("B", "KX27504"),
       DriverEntries(RouteValue({1, 3, 4})) + InstanceServices({1, 3, 4}) +
           Settings(3, "10.0.0.3") + kDevicesAAndC + Device("B", "KX27504")},

      // Adapter 2 exists but does not open: one adapter is counted.
      {"AdapterRefusesAllAccess",
       Adapters({1, 2}) + kNdisWithDependency + DriverEntries(RouteValue({1, 2})) +
           InstanceServices({1, 2}) + Settings(2, "10.0.0.2"),
       SERVICES "NDIS27502", {},
       Adapters({1, 2}) + kNdisWithDependency + DriverEntries(RouteValue({1, 2, 3, 4})) +
           InstanceServices({1, 2, 3, 4}) + Settings(2, "10.0.0.2"),
       Adapters({1, 2}) + kNdisWithDependency + DriverEntries(RouteValue({1, 2})) +
           InstanceServices({1, 2}) + Settings(2, "10.0.0.2")},

      // The only device's Unit cannot be read: both counts 0, so no Route is
      // written either, and the earlier one stays.
      {"OnlyUnitQueryRefused",
       DriverEntries(RouteValue({2})) + InstanceServices({2}) + Settings(2, "10.0.0.2") +
           Device("Dev0", "KX27502"),
       "", Refused(scenario::Op::QueryValue, LOGDEVICES "\\Dev0", "Unit", -1),
       DriverEntries(RouteValue({2})) + InstanceServices({1, 2, 3, 4}) + Settings(2, "10.0.0.2") +
           Device("Dev0", "KX27502"),
       DriverEntries(RouteValue({2})) + InstanceServices({2}) + Settings(2, "10.0.0.2") +
           Device("Dev0", "KX27502")},
  };
}

class PartialDiscoveryTest : public testing::TestWithParam<PartialRow> {};

TEST_P(PartialDiscoveryTest, DeletesNothingThenTheNextCompleteCallPrunes) {
  const PartialRow& row = GetParam();
  scenario::Seed(scenario::Parse(row.before));
  if (!row.deniedKey.empty()) {
    scenario::DenyWriteAccess(row.deniedKey);
  } else {
    scenario::Refuse(row.refusal);
  }
  ExpectOutcome(scenario::Call(), 1, "the call that could not see everything");
  ExpectOwnedState(scenario::Parse(row.afterFirst), "after the call that could not see everything");
  std::size_t refused = 0;
  for (const scenario::Operation& operation : scenario::Operations()) {
    EXPECT_NE(scenario::Op::DeleteKey, operation.op)
        << "nothing is deleted on counts cut short: " << scenario::Describe(operation);
    refused += operation.result == 5 ? 1 : 0;  // ERROR_ACCESS_DENIED
  }
  EXPECT_EQ(1u, refused) << "the refusal reached the call once";

  scenario::ClearRefusals();
  ExpectOutcome(scenario::Call(), 1, "the next call, which sees the whole machine");
  ExpectOwnedState(scenario::Parse(row.afterNext), "after the next call, which sees the whole machine");
}

INSTANTIATE_TEST_SUITE_P(Rows, PartialDiscoveryTest, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<PartialRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
