// Whole calls on machines where the registry refuses part of what the call
// reads: a device key, an adapter service, LogDevices or an instance service
// whose rights refuse KEY_ALL_ACCESS, an enumeration or a Unit query that
// fails, a device name the enumeration does not hand over.
//
// When discovery is cut short the counts fall short of what is installed,
// and a device unseen may name any instance service: those that were there
// before the call count as named, so none of them is deleted, while those
// the call made itself are pruned as usual. A following call that sees the
// whole machine prunes on what it sees. No call loses an instance's
// settings. An instance service that refuses to open is still there: it
// stays listed in the Route. The same rows run on the in-memory registry
// and, under Wine, against the real DLL: there the key's security
// descriptor refuses the right, and the DLL's wrapped imports refuse the
// reads.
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

// An enumeration or a query refused with `code`.
scenario::Refusal Refused(scenario::Op op, const std::string& path, const std::string& name,
                          long index, std::int32_t code = 5 /* ERROR_ACCESS_DENIED */) {
  scenario::Refusal refusal;
  refusal.op = op;
  refusal.path = path;
  refusal.name = name;
  refusal.index = index;
  refusal.code = code;
  return refusal;
}

struct PartialRow {
  const char* name;
  std::string before;
  // In force for the first call only: a key whose rights refuse
  // KEY_ALL_ACCESS, or else a refused read.
  std::string deniedKey;
  scenario::Refusal refusal;
  bool cutShort;           // the refusal hides part of the machine from discovery
  int firstResult;         // TRUE, or FALSE with the failure message
  std::string afterFirst;  // nothing there before deleted; the Route lists what exists
  std::string afterNext;   // the call that sees everything prunes as usual (TRUE)
};

void PrintTo(const PartialRow& row, std::ostream* out) { *out << row.name; }

const std::string kDevicesAAndC = Device("A", "KX27501") + Device("C", "KX27503");

std::vector<PartialRow> Rows() {
  const std::string deviceAB = Device("A", "KX27501") + "[" LOGDEVICES "\\B]\n";
  return {
      // The scan ends at B; C's Unit (KX27503) is never read, but KX27503
      // was there before: it stays, and KX27502 and KX27504, made by the
      // call, go.
      {"DeviceKeyRefusesAllAccess",
       DriverEntries(RouteValue({1, 3})) + InstanceServices({1, 3}) + IpAddrSetting(3, "10.0.0.3") +
           deviceAB + Device("C", "KX27503"),
       LOGDEVICES "\\B", {}, true, 1,
       DriverEntries(RouteValue({1, 3})) + InstanceServices({1, 3}) + IpAddrSetting(3, "10.0.0.3") +
           deviceAB + Device("C", "KX27503"),
       DriverEntries(RouteValue({1, 3})) + InstanceServices({1, 3}) + IpAddrSetting(3, "10.0.0.3") +
           deviceAB + Device("C", "KX27503")},

      // The enumeration of index 1 fails: B (KX27504) and C are never seen.
      // KX27504 did not exist: the first call makes it and prunes it, the
      // next keeps it.
      {"EnumerationFails",
       DriverEntries(RouteValue({1, 3})) + InstanceServices({1, 3}) + IpAddrSetting(3, "10.0.0.3") +
           kDevicesAAndC + Device("B", "KX27504"),
       "", Refused(scenario::Op::EnumKey, LOGDEVICES, "", 1), true, 1,
       DriverEntries(RouteValue({1, 3})) + InstanceServices({1, 3}) + IpAddrSetting(3, "10.0.0.3") +
           kDevicesAAndC + Device("B", "KX27504"),
       DriverEntries(RouteValue({1, 3, 4})) + InstanceServices({1, 3, 4}) +
           IpAddrSetting(3, "10.0.0.3") + kDevicesAAndC + Device("B", "KX27504")},

      // The device's name is not handed over (ERROR_MORE_DATA, as for a name
      // longer than the buffer): KX27504, which it names and which holds
      // settings, stays.
      {"DeviceNameNotHandedOver",
       DriverEntries(RouteValue({4})) + InstanceServices({4}) + IpAddrSetting(4, "10.0.0.4") +
           Device("Long", "KX27504"),
       "", Refused(scenario::Op::EnumKey, LOGDEVICES, "", 0, 234 /* ERROR_MORE_DATA */), true, 1,
       DriverEntries(RouteValue({4})) + InstanceServices({4}) + IpAddrSetting(4, "10.0.0.4") +
           Device("Long", "KX27504"),
       DriverEntries(RouteValue({4})) + InstanceServices({4}) + IpAddrSetting(4, "10.0.0.4") +
           Device("Long", "KX27504")},

      // LogDevices does not open: no unit is seen. KX27501 and KX27503 were
      // there, so both stay; the next call sees that only KX27503 is named
      // and, with one adapter, deletes KX27501.
      {"LogDevicesRefusesAllAccess",
       Adapters({1}) + kNdisWithDependency + DriverEntries(RouteValue({1, 3})) +
           InstanceServices({1, 3}) + IpAddrSetting(3, "10.0.0.3") + Device("Dev0", "KX27503"),
       LOGDEVICES, {}, true, 1,
       Adapters({1}) + kNdisWithDependency + DriverEntries(RouteValue({1, 3})) +
           InstanceServices({1, 3}) + IpAddrSetting(3, "10.0.0.3") + Device("Dev0", "KX27503"),
       Adapters({1}) + kNdisWithDependency + DriverEntries(RouteValue({3})) +
           InstanceServices({3}) + IpAddrSetting(3, "10.0.0.3") + Device("Dev0", "KX27503")},

      // Adapter 2 exists but does not open: one adapter is counted, and
      // KX27501 and KX27502 were there before.
      {"AdapterRefusesAllAccess",
       Adapters({1, 2}) + kNdisWithDependency + DriverEntries(RouteValue({1, 2})) +
           InstanceServices({1, 2}) + IpAddrSetting(2, "10.0.0.2"),
       SERVICES "NDIS27502", {}, true, 1,
       Adapters({1, 2}) + kNdisWithDependency + DriverEntries(RouteValue({1, 2})) +
           InstanceServices({1, 2}) + IpAddrSetting(2, "10.0.0.2"),
       Adapters({1, 2}) + kNdisWithDependency + DriverEntries(RouteValue({1, 2})) +
           InstanceServices({1, 2}) + IpAddrSetting(2, "10.0.0.2")},

      // One adapter readable, a second refusing access, no instance service
      // before: the one adapter needs one, KX27501 alone remains.
      {"SecondAdapterRefusesNoInstanceBefore", Adapters({1, 2}), SERVICES "NDIS27502", {}, true,
       1, Adapters({1, 2}) + DriverEntries(RouteValue({1})) + InstanceServices({1}),
       Adapters({1, 2}) + DriverEntries(RouteValue({1, 2})) + InstanceServices({1, 2})},

      // The same with KX27502 holding settings before: it counts as named,
      // so it alone remains.
      {"SecondAdapterRefusesKX27502Before",
       Adapters({1, 2}) + InstanceServices({2}) + IpAddrSetting(2, "10.0.0.2"), SERVICES "NDIS27502",
       {}, true, 1,
       Adapters({1, 2}) + DriverEntries(RouteValue({2})) + InstanceServices({2}) +
           IpAddrSetting(2, "10.0.0.2"),
       Adapters({1, 2}) + DriverEntries(RouteValue({1, 2})) + InstanceServices({1, 2}) +
           IpAddrSetting(2, "10.0.0.2")},

      // The only adapter does not open: both counts are 0, so the driver is
      // not registered and no Route is written; the instance services the
      // call made go.
      {"OnlyAdapterRefusesAllAccess", Adapters({1}), SERVICES "NDIS27501", {}, true, 1,
       Adapters({1}),
       Adapters({1}) + DriverEntries(RouteValue({1})) + InstanceServices({1})},

      // The same with KX27501 there before and the driver never registered:
      // KX27501 counts as named, so the Route is due, and without the
      // driver's Linkage key the call returns FALSE.
      {"OnlyAdapterRefusesInstanceBeforeNoDriver",
       Adapters({1}) + InstanceServices({1}) + IpAddrSetting(1, "10.0.0.1"), SERVICES "NDIS27501", {},
       true, 0, Adapters({1}) + InstanceServices({1}) + IpAddrSetting(1, "10.0.0.1"),
       Adapters({1}) + DriverEntries(RouteValue({1})) + InstanceServices({1}) +
           IpAddrSetting(1, "10.0.0.1")},

      // The only device's Unit cannot be read: KX27502 was there, counts as
      // named, and the Route lists it.
      {"OnlyUnitQueryRefused",
       DriverEntries(RouteValue({2})) + InstanceServices({2}) + IpAddrSetting(2, "10.0.0.2") +
           Device("Dev0", "KX27502"),
       "", Refused(scenario::Op::QueryValue, LOGDEVICES "\\Dev0", "Unit", -1), true, 1,
       DriverEntries(RouteValue({2})) + InstanceServices({2}) + IpAddrSetting(2, "10.0.0.2") +
           Device("Dev0", "KX27502"),
       DriverEntries(RouteValue({2})) + InstanceServices({2}) + IpAddrSetting(2, "10.0.0.2") +
           Device("Dev0", "KX27502")},

      // Discovery sees everything; the instance service a device names
      // refuses KEY_ALL_ACCESS. It is not created over, and the Route lists
      // it: it exists, with its settings.
      {"InstanceKeyRefusesAllAccess",
       Adapters({1}) + Device("Dev0", "KX27503") + InstanceServices({3}) + IpAddrSetting(3, "10.0.0.3"),
       SERVICES "KX27503", {}, false, 1,
       Adapters({1}) + Device("Dev0", "KX27503") + DriverEntries(RouteValue({3})) +
           InstanceServices({3}) + IpAddrSetting(3, "10.0.0.3"),
       Adapters({1}) + Device("Dev0", "KX27503") + DriverEntries(RouteValue({3})) +
           InstanceServices({3}) + IpAddrSetting(3, "10.0.0.3")},

      // An earlier install whose Route lists KX27502, which now refuses
      // KEY_ALL_ACCESS: the Route still lists it.
      {"InstanceKeyRefusesAllAccessWhileTheRouteListsIt",
       Adapters({1, 2}) + kNdisWithDependency + DriverEntries(RouteValue({1, 2})) +
           InstanceServices({1, 2}) + IpAddrSetting(2, "10.0.0.2"),
       SERVICES "KX27502", {}, false, 1,
       Adapters({1, 2}) + kNdisWithDependency + DriverEntries(RouteValue({1, 2})) +
           InstanceServices({1, 2}) + IpAddrSetting(2, "10.0.0.2"),
       Adapters({1, 2}) + kNdisWithDependency + DriverEntries(RouteValue({1, 2})) +
           InstanceServices({1, 2}) + IpAddrSetting(2, "10.0.0.2")},
  };
}

// Whether the instance service KX2750n is a key of `state`.
bool HasInstance(const scenario::State& state, int n) {
  const std::string path = SERVICES "KX2750" + std::to_string(n);
  for (const scenario::Key& key : state) {
    if (key.path == path) return true;
  }
  return false;
}

class PartialDiscoveryTest : public testing::TestWithParam<PartialRow> {};

TEST_P(PartialDiscoveryTest, KeepsWhatWasThereThenTheNextCompleteCallPrunes) {
  const PartialRow& row = GetParam();
  const scenario::State before = scenario::Parse(row.before);
  scenario::Seed(before);
  std::int32_t code = 5;  // ERROR_ACCESS_DENIED
  if (!row.deniedKey.empty()) {
    scenario::DenyWriteAccess(row.deniedKey);
  } else {
    scenario::Refuse(row.refusal);
    code = row.refusal.code;
  }
  ExpectOutcome(scenario::Call(), row.firstResult, "the call refused a key or a read");
  ExpectOwnedState(scenario::Parse(row.afterFirst), "after the call refused a key or a read");
  std::size_t refused = 0;
  for (const scenario::Operation& operation : scenario::Operations()) {
    refused += operation.result == code ? 1 : 0;
    if (!row.cutShort || operation.op != scenario::Op::DeleteKey || operation.result != 0) continue;
    for (int n = 1; n <= 4; ++n) {
      EXPECT_FALSE(HasInstance(before, n) && operation.path == SERVICES "KX2750" + std::to_string(n))
          << "instance service " << n << " was there before a call that could not see everything";
    }
  }
  EXPECT_LE(1u, refused) << "the refusal reached the call";

  scenario::ClearRefusals();
  ExpectOutcome(scenario::Call(), 1, "the next call, which sees the whole machine");
  ExpectOwnedState(scenario::Parse(row.afterNext), "after the next call, which sees the whole machine");
}

INSTANTIATE_TEST_SUITE_P(Rows, PartialDiscoveryTest, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<PartialRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
