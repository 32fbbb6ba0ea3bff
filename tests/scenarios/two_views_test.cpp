// Whole calls on 64-bit Windows whose 64-bit view's LogDevices refuses
// KEY_ALL_ACCESS (its security descriptor denies KEY_SET_VALUE): discovery
// cannot read the devices a 64-bit program set up, so the call deletes no
// instance service that was there; the next call that sees both views
// prunes on what they name. The rows of the table on 64-bit Windows, and
// those with devices in the 64-bit view, are whole_call_test.cpp's. The
// suite's name says it is for 64-bit Windows only (cmake/windows.cmake).
#include <gtest/gtest.h>

#include "testkit/fragments.h"
#include "testkit/scenario.h"
#include "tests/scenarios/outcome_checks.h"

namespace {

using namespace fragments;
using scenario::ExpectOutcome;
using scenario::ExpectOwnedState;

#define SERVICES "SYSTEM\\CurrentControlSet\\Services\\"

TEST(Windows64LogDevices, RefusedIn64BitViewDeletesNothingThenTheNextCallPrunes) {
  // Every instance service is there already, KX27503 with its settings; a
  // 64-bit program's device names KX27503, the 32-bit view has another
  // device naming nothing.
  const std::string settings = "[" SERVICES "KX27503\\Parameters]\n\"IpAddr\"=\"10.0.0.3\"\n";
  const std::string devices =
      WrittenBy32BitProgram(Device("Old", "none")) + Device("Dev0", "KX27503");
  const std::string before = Adapters({1}) + DriverEntries(RouteValue({1, 2, 3, 4})) +
                             InstanceServices({1, 2, 3, 4}) + settings + devices;
  scenario::UseMachine(scenario::Machine::Windows64);
  scenario::Seed(scenario::Parse(before));
  scenario::DenyWriteAccess("SOFTWARE\\HALBERK\\BRELK\\LogDevices");

  ExpectOutcome(scenario::Call(), 1, "the call that cannot read the 64-bit view");
  ExpectOwnedState(scenario::Parse(before), "after the call that cannot read the 64-bit view");
  std::size_t refused = 0;
  for (const scenario::Operation& operation : scenario::Operations()) {
    EXPECT_NE(scenario::Op::DeleteKey, operation.op)
        << "nothing is deleted on counts cut short: " << scenario::Describe(operation);
    if (operation.result == 5) {  // ERROR_ACCESS_DENIED
      ++refused;
      EXPECT_TRUE(operation.view64) << "the refusal is the 64-bit view's: "
                                    << scenario::Describe(operation);
    }
  }
  EXPECT_EQ(1u, refused) << "the refusal reached the call once";

  scenario::ClearRefusals();
  ExpectOutcome(scenario::Call(), 1, "the next call, which reads both views");
  ExpectOwnedState(scenario::Parse(Adapters({1}) + DriverEntries(RouteValue({3})) +
                                   InstanceServices({3}) + settings + devices),
                   "after the next call, which reads both views");
}

}  // namespace
