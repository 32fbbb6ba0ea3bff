// Whole calls of AdjustKX2750Entries: registry before, result and message,
// registry after. Each row also runs a second call on the state the first
// left, which must change nothing. These rows run on the in-memory registry
// and, under Wine, against the real DLL on Wine's registry.
#include <gtest/gtest.h>

#include "tests/scenarios/scenario_rows.h"
#include "tests/support/fragments.h"
#include "tests/support/scenario.h"

namespace {

using namespace fragments;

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

INSTANTIATE_TEST_SUITE_P(Rows, WholeCallTest, testing::ValuesIn(WholeCallRows()),
                         [](const testing::TestParamInfo<WholeCall>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
