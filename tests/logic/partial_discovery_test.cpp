// Whole calls on machines where discovery cannot read everything: a device
// key or an adapter service that refuses to open, an enumeration or a Unit
// query that fails. The counts then fall short of what is installed, so the
// call deletes no instance service; a following call that sees the whole
// machine prunes as usual. Neither call loses an instance's settings.
#include "entry/entry.h"
#include "tests/logic/registry_fixture.h"
#include "tests/support/fragments.h"

namespace {

using namespace fragments;

#define LOGDEVICES "SOFTWARE\\HALBERK\\BRELK\\LogDevices"

std::string Settings(int n, const std::string& ip) {
  return "[" KX_SERVICES "KX2750" + std::to_string(n) + "\\Parameters]\n\"IpAddr\"=\"" + ip +
         "\"\n";
}

struct PartialRow {
  const char* name;
  std::string before;
  memreg::Fault refusal;   // in force for the first call only
  std::string afterFirst;  // nothing deleted, the Route lists what exists
  int resultFirst;
  std::string afterNext;   // the call that sees everything prunes as usual
};

void PrintTo(const PartialRow& row, std::ostream* out) { *out << row.name; }

const std::string kDevicesAAndC = Device("A", "KX27501") + Device("C", "KX27503");

std::vector<PartialRow> Rows() {
  return {
      // The scan ends at B; C's Unit (KX27503) is never read.
      {"DeviceKeyRefusesOpen",
       DriverEntries(RouteValue({1, 3})) + InstanceServices({1, 3}) + Settings(3, "10.0.0.3") +
           Device("A", "KX27501") + "[" LOGDEVICES "\\B]\n" + Device("C", "KX27503"),
       Refusal(memreg::Op::Open, LOGDEVICES "\\B"),
       DriverEntries(RouteValue({1, 2, 3, 4})) + InstanceServices({1, 2, 3, 4}) +
           Settings(3, "10.0.0.3") + Device("A", "KX27501") + "[" LOGDEVICES "\\B]\n" +
           Device("C", "KX27503"),
       TRUE,
       DriverEntries(RouteValue({1, 3})) + InstanceServices({1, 3}) + Settings(3, "10.0.0.3") +
           Device("A", "KX27501") + "[" LOGDEVICES "\\B]\n" + Device("C", "KX27503")},

      // The enumeration of index 1 fails: B and C are never seen.
      {"EnumerationFails",
       DriverEntries(RouteValue({1, 3})) + InstanceServices({1, 3}) + Settings(3, "10.0.0.3") +
           kDevicesAAndC + Device("B", "KX27504"),
       Refusal(memreg::Op::EnumKey, LOGDEVICES, "", 1),
       DriverEntries(RouteValue({1, 2, 3, 4})) + InstanceServices({1, 2, 3, 4}) +
           Settings(3, "10.0.0.3") + kDevicesAAndC + Device("B", "KX27504"),
       TRUE,
       DriverEntries(RouteValue({1, 3, 4})) + InstanceServices({1, 3, 4}) +
           Settings(3, "10.0.0.3") + kDevicesAAndC + Device("B", "KX27504")},

      // Adapter 2 exists but does not open: one adapter is counted.
      {"AdapterRefusesOpen",
       Adapters({1, 2}) + kNdisWithDependency + DriverEntries(RouteValue({1, 2})) +
           InstanceServices({1, 2}) + Settings(2, "10.0.0.2"),
       Refusal(memreg::Op::Open, KX_SERVICES "NDIS27502"),
       Adapters({1, 2}) + kNdisWithDependency + DriverEntries(RouteValue({1, 2, 3, 4})) +
           InstanceServices({1, 2, 3, 4}) + Settings(2, "10.0.0.2"),
       TRUE,
       Adapters({1, 2}) + kNdisWithDependency + DriverEntries(RouteValue({1, 2})) +
           InstanceServices({1, 2}) + Settings(2, "10.0.0.2")},

      // The only device's Unit cannot be read: both counts 0, so no Route is
      // written either, and the earlier one stays.
      {"OnlyUnitQueryRefused",
       DriverEntries(RouteValue({2})) + InstanceServices({2}) + Settings(2, "10.0.0.2") +
           Device("Dev0", "KX27502"),
       Refusal(memreg::Op::QueryValue, LOGDEVICES "\\Dev0", "Unit"),
       DriverEntries(RouteValue({2})) + InstanceServices({1, 2, 3, 4}) + Settings(2, "10.0.0.2") +
           Device("Dev0", "KX27502"),
       TRUE,
       DriverEntries(RouteValue({2})) + InstanceServices({2}) + Settings(2, "10.0.0.2") +
           Device("Dev0", "KX27502")},
  };
}

class PartialDiscoveryTest : public RegistryTest, public testing::WithParamInterface<PartialRow> {
 protected:
  static void ExpectState(const std::string& expected, const char* when) {
    EXPECT_EQ(scenario::Describe(scenario::Parse(expected)), scenario::Describe(scenario::ReadOwned()))
        << when;
  }
};

TEST_P(PartialDiscoveryTest, DeletesNothingThenTheNextCompleteCallPrunes) {
  const PartialRow& row = GetParam();
  Given(row.before);
  memreg::AddFault(row.refusal);
  LPSTR message = nullptr;
  EXPECT_EQ(row.resultFirst, AdjustKX2750Entries(0, 0, &message));
  EXPECT_EQ(nullptr, message);
  ExpectState(row.afterFirst, "after the call that could not see everything");
  EXPECT_EQ(0u, CountLogged(memreg::Op::DeleteKey)) << "nothing is deleted on counts cut short";

  memreg::ClearFaults();
  EXPECT_EQ(TRUE, AdjustKX2750Entries(0, 0, &message));
  ExpectState(row.afterNext, "after the next call, which sees the whole machine");
}

INSTANTIATE_TEST_SUITE_P(Rows, PartialDiscoveryTest, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<PartialRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
