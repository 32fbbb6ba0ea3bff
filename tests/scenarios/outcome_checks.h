// What the scenario suites hold every whole call of AdjustKX2750Entries to,
// on both registries: the result, the message out (cleared on TRUE, the
// library's failure text on FALSE), the stack as a stdcall call leaves it,
// no key left open, and the owned keys it leaves.
#ifndef REG2750_TESTS_SCENARIOS_OUTCOME_CHECKS_H
#define REG2750_TESTS_SCENARIOS_OUTCOME_CHECKS_H

#include <gtest/gtest.h>

#include "testkit/fragments.h"
#include "testkit/scenario.h"

namespace scenario {

// `result` is TRUE or FALSE; `when` names the call in failure messages.
inline void ExpectOutcome(const Outcome& outcome, int result, const char* when) {
  EXPECT_EQ(result, outcome.result) << when;
  if (result) {
    EXPECT_TRUE(outcome.messageNull) << when << ": a stale message pointer must be cleared";
  } else {
    EXPECT_FALSE(outcome.messageNull) << when;
    EXPECT_EQ(fragments::kFailureMessage, outcome.message) << when;
  }
  EXPECT_TRUE(outcome.stackBalanced) << when << ": the call removes its 12 bytes of arguments";
  EXPECT_EQ(0, OpenHandles()) << when << ": every key opened is closed";
}

// The owned keys as they stand are `expected`, value by value.
inline void ExpectOwnedState(const State& expected, const char* when) {
  EXPECT_EQ(Describe(expected), Describe(ReadOwned())) << when;
}

}  // namespace scenario

#endif  // REG2750_TESTS_SCENARIOS_OUTCOME_CHECKS_H
