// Whole calls of AdjustKX2750Entries: registry before, result and message,
// registry after. Each row also runs a second call on the state the first
// left, which must change nothing. These rows run on the in-memory registry
// and, under Wine, against the real DLL on Wine's registry.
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
  scenario::Seed(scenario::Parse(row.before));

  ExpectOutcome(scenario::Call(), row.result, "first call");
  ExpectOwnedState(after, "after the first call");

  ExpectOutcome(scenario::Call(), row.result, "second call");
  ExpectOwnedState(after, "after the second call");
}

INSTANTIATE_TEST_SUITE_P(Rows, WholeCallTest, testing::ValuesIn(WholeCallRows()),
                         [](const testing::TestParamInfo<WholeCall>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
