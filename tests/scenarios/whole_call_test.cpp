// Whole calls of AdjustKX2750Entries: registry before, result and message,
// registry after. Each row also runs a second call on the state the first
// left, which must change nothing. These rows run on the in-memory registry
// and, under Wine, against the real DLL on Wine's registry: on 32-bit
// Windows, and on 64-bit Windows (WoW64) as the setup program writes them
// and with logical devices in the 64-bit view (WholeCallRowsOn); each
// instantiation is named for its kind of Windows, and each Wine prefix runs
// its own.
#include <gtest/gtest.h>

#include "testkit/scenario.h"
#include "testkit/scenario_rows.h"
#include "tests/scenarios/outcome_checks.h"

namespace {

using scenario::ExpectOutcome;
using scenario::ExpectOwnedState;

class WholeCallTest : public testing::TestWithParam<WholeCall> {};

TEST_P(WholeCallTest, BringsRegistryToExpectedStateAndSecondCallChangesNothing) {
  const WholeCall& row = GetParam();
  const scenario::State after = scenario::Parse(row.after);
  scenario::UseMachine(row.machine);
  scenario::Seed(scenario::Parse(row.before));

  ExpectOutcome(scenario::Call(), row.result, "first call");
  ExpectOwnedState(after, "after the first call");

  ExpectOutcome(scenario::Call(), row.result, "second call");
  ExpectOwnedState(after, "after the second call");
}

std::string RowName(const testing::TestParamInfo<WholeCall>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Windows32, WholeCallTest,
                         testing::ValuesIn(WholeCallRowsOn(scenario::Machine::Windows32)), RowName);
INSTANTIATE_TEST_SUITE_P(Windows64, WholeCallTest,
                         testing::ValuesIn(WholeCallRowsOn(scenario::Machine::Windows64)), RowName);

}  // namespace
