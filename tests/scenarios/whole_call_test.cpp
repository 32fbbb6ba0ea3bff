// Whole calls of AdjustKX2750Entries: registry before, result and message,
// registry after. Each row also runs a second call on the state the first
// left, which must change nothing. These rows run on the in-memory registry
// and, under Wine, against the real DLL on Wine's registry.
#include <gtest/gtest.h>

#include "tests/support/fragments.h"
#include "tests/support/scenario.h"

namespace {

using namespace fragments;

struct WholeCall {
  const char* name;
  std::string before;
  std::string after;
  int result;  // TRUE, or FALSE with the failure message
};

const std::string kServices = "[SYSTEM\\CurrentControlSet\\Services\\";

std::vector<WholeCall> Rows() {
  return {
      {"FreshMachineNoAdaptersNoDevices", "", "", 1},

      {"OneAdapterWithoutNdisService", Adapters({1}),
       Adapters({1}) + DriverEntries(RouteValue({1})) + InstanceServices({1}), 1},

      {"TwoAdaptersReplaceEarlierDependency",
       Adapters({1, 2}) + kServices + "Ndis2750]\n\"DependOnService\"=hex(7):" +
           HexOf(std::string("Tcpip\0Afd\0\0", 11)) + "\n\"Start\"=dword:00000003\n",
       Adapters({1, 2}) + kServices + "Ndis2750]\n\"DependOnService\"=hex(7):" +
           HexOf(std::string("KX2750\0\0", 8)) + "\n\"Start\"=dword:00000003\n" +
           DriverEntries(RouteValue({1, 2})) + InstanceServices({1, 2}),
       1},

      {"FiveAdaptersKeepAllFourInstances", Adapters({1, 2, 3, 4, 5}) + kNdisWithDependency,
       Adapters({1, 2, 3, 4, 5}) + kNdisWithDependency +
           DriverEntries(RouteValue({1, 2, 3, 4})) + InstanceServices({1, 2, 3, 4}),
       1},

      {"NineAdaptersAndATenthNeverCounted", Adapters({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
       Adapters({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) + DriverEntries(RouteValue({1, 2, 3, 4})) +
           InstanceServices({1, 2, 3, 4}),
       1},

      {"AdapterGapsCountEachPresentOne", Adapters({1, 5}),
       Adapters({1, 5}) + DriverEntries(RouteValue({1, 2})) + InstanceServices({1, 2}), 1},

      {"DeviceNamesUnitThreeNoAdaptersNeverRegistered", Device("Dev0", "KX27503"),
       Device("Dev0", "KX27503") + InstanceServices({3}), 0},

      {"DeviceNamesUnitThreeNoAdaptersDriverRegisteredEarlier",
       Device("Dev0", "KX27503") + DriverEntries(RouteValue({1})) + InstanceServices({1}),
       Device("Dev0", "KX27503") + DriverEntries(RouteValue({3})) + InstanceServices({3}), 1},

      {"OneAdapterAndDeviceNamingFourKeepsOnlyFour", Adapters({2}) + Device("Printer", "KX27504"),
       Adapters({2}) + Device("Printer", "KX27504") + DriverEntries(RouteValue({4})) +
           InstanceServices({4}),
       1},

      {"EarlierInstallWithHandEdits",
       Adapters({1}) + kNdisWithDependency + DriverEntries(RouteValue({1})) +
           InstanceServices({1}) + kServices + R"(KX2750]
"DisplayName"="My adapter"
)" + kServices + R"(KX27501\Parameters]
"IpAddr"="10.0.0.7"
)",
       Adapters({1}) + kNdisWithDependency + DriverEntries(RouteValue({1})) +
           InstanceServices({1}) + kServices + R"(KX27501\Parameters]
"IpAddr"="10.0.0.7"
)",
       1},

      {"EmptyEarlierRouteIsReplaced", Adapters({1, 2}) + DriverEntries("\"Route\"=hex(7):\n"),
       Adapters({1, 2}) + DriverEntries(RouteValue({1, 2})) + InstanceServices({1, 2}), 1},
  };
}

void ExpectState(const scenario::State& expected, const char* when) {
  EXPECT_EQ(scenario::Describe(expected), scenario::Describe(scenario::ReadOwned())) << when;
}

void ExpectOutcome(const scenario::Outcome& outcome, int result, const char* when) {
  EXPECT_EQ(result, outcome.result) << when;
  if (result) {
    EXPECT_TRUE(outcome.messageNull) << when << ": a stale message pointer must be cleared";
  } else {
    EXPECT_FALSE(outcome.messageNull) << when;
    EXPECT_EQ(kFailureMessage, outcome.message) << when;
  }
  long handles = scenario::OpenHandles();
  if (handles >= 0) {
    EXPECT_EQ(0, handles) << when << ": every key opened is closed";
  }
}

void PrintTo(const WholeCall& row, std::ostream* out) { *out << row.name; }

class WholeCallTest : public testing::TestWithParam<WholeCall> {};

TEST_P(WholeCallTest, BringsRegistryToExpectedStateAndSecondCallChangesNothing) {
  const WholeCall& row = GetParam();
  const scenario::State after = scenario::Parse(row.after);
  scenario::Seed(scenario::Parse(row.before));

  ExpectOutcome(scenario::Call(), row.result, "first call");
  ExpectState(after, "after the first call");

  ExpectOutcome(scenario::Call(), row.result, "second call");
  ExpectState(after, "after the second call");
}

INSTANTIATE_TEST_SUITE_P(Rows, WholeCallTest, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<WholeCall>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
