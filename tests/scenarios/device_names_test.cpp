// Whole calls on machines whose logical devices have names the fixture text
// cannot state: the longest name the registry stores (256 characters under
// Wine, where 256 bytes of buffer would not hold it; 255 on Windows and in
// the in-memory registry), and a name outside the machine's code page, made
// through the Unicode functions. The same tests run on the in-memory
// registry and, under Wine, against the real DLL.
#include <gtest/gtest.h>

#include "testkit/fragments.h"
#include "testkit/scenario.h"
#include "tests/scenarios/outcome_checks.h"

namespace {

using namespace fragments;
using scenario::ExpectOutcome;
using scenario::ExpectOwnedState;

#define LOGDEVICES "SOFTWARE\\HALBERK\\BRELK\\LogDevices"

// The device is read: its Unit is asked for, and KX27504, which it names
// and which holds settings, stays with no adapter installed.
TEST(DeviceNames, TheLongestNameTheRegistryStoresIsRead) {
  const std::string name(scenario::LongestKeyName(), 'L');
  const std::string state = DriverEntries(RouteValue({4})) + InstanceServices({4}) +
                            IpAddrSetting(4, "10.0.0.4") + Device(name, "KX27504");
  scenario::Seed(scenario::Parse(state));
  ExpectOutcome(scenario::Call(), 1, "the call");
  ExpectOwnedState(scenario::Parse(state), "after the call");
  bool unitRead = false;
  for (const scenario::Operation& operation : scenario::Operations()) {
    unitRead = unitRead || (operation.op == scenario::Op::QueryValue &&
                            operation.path == LOGDEVICES "\\" + name && operation.result == 0);
  }
  EXPECT_TRUE(unitRead) << "the Unit of the device of " << name.size() << " characters is read";
}

// A device whose name has a character outside the code page: the 8-bit
// enumeration gives "?" for it, which opens nothing, so no call ever sees
// the whole machine. The instance services there before count as named;
// those the call makes go down to what the adapter needs, call after call.
struct OutsideRow {
  const char* name;
  std::string before;
  std::string after;  // after each of two calls
};

void PrintTo(const OutsideRow& row, std::ostream* out) { *out << row.name; }

class DeviceNamedOutsideTheCodePage : public testing::TestWithParam<OutsideRow> {};

TEST_P(DeviceNamedOutsideTheCodePage, KeepsWhatWasThereAndPrunesWhatTheCallMade) {
  const OutsideRow& row = GetParam();
  // The device named U+4E2D (a CJK ideograph, not in Windows-1252, and one
  // Wine maps to '?' too rather than to a look-alike) names KX27503.
  const std::string device = LOGDEVICES "\\\xE4\xB8\xAD";
  const std::vector<scenario::Value> unit = {
      {"Unit", 1 /* REG_SZ */, std::string("KX27503") + '\0'}};
  scenario::Seed(scenario::Parse(row.before));
  for (const char* call : {"the first call", "the second call"}) {
    scenario::CreateUnicodeKey(device, unit);
    ExpectOutcome(scenario::Call(), 1, call);
    scenario::RemoveUnicodeKey(device);
    ExpectOwnedState(scenario::Parse(row.after), call);
    bool unopened = false;
    for (const scenario::Operation& operation : scenario::Operations()) {
      unopened = unopened || (operation.op == scenario::Op::Open &&
                              operation.path == LOGDEVICES "\\?" && operation.result == 2);
    }
    EXPECT_TRUE(unopened) << call << ": the device is listed as \"?\" and does not open";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceNamedOutsideTheCodePage,
    testing::Values(
        // Not four instance services listed in the Route: the one adapter's.
        OutsideRow{"OneAdapter", Adapters({1}),
                   Adapters({1}) + DriverEntries(RouteValue({1})) + InstanceServices({1}) +
                       "[SOFTWARE\\HALBERK]\n[SOFTWARE\\HALBERK\\BRELK]\n[" LOGDEVICES "]\n"},
        // The device's KX27503 was there with its settings: it stays, and is
        // the one instance service the adapter gets.
        OutsideRow{"OneAdapterAndTheDevicesInstanceWithSettings",
                   Adapters({1}) + InstanceServices({3}) + IpAddrSetting(3, "10.0.0.3"),
                   Adapters({1}) + DriverEntries(RouteValue({3})) + InstanceServices({3}) +
                       IpAddrSetting(3, "10.0.0.3") +
                       "[SOFTWARE\\HALBERK]\n[SOFTWARE\\HALBERK\\BRELK]\n[" LOGDEVICES "]\n"}),
    [](const testing::TestParamInfo<OutsideRow>& info) { return std::string(info.param.name); });

}  // namespace
