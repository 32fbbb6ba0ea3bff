// Two calls of AdjustKX2750Entries on one registry state, checked against
// the tests' own account of a call (call_model.h) and against the
// invariants that hold whatever the state:
//  - no instance service a logical device names is gone after a call;
//  - the registry after each call is the predicted one: the instance
//    services left are the lowest numbers not named plus the named ones, as
//    many as the larger count (at most four), and an instance service that
//    cannot be removed stays although the walk counted it;
//  - a written Route lists exactly the instance services that exist, ten
//    bytes each in ascending order, and the closing NUL; a refused one
//    leaves the earlier Route;
//  - the second call leaves the state of the first, unless the first left a
//    service half removed that the second gets further with;
//  - no key is left open, and the message is null exactly when TRUE.
// Used by the randomized-state test and by the fuzz target, so it reports
// problems as text instead of through a test framework.
#ifndef REG2750_TESTKIT_CALL_CHECKS_H
#define REG2750_TESTKIT_CALL_CHECKS_H

#include <cstddef>
#include <string>
#include <vector>

#include "registry/memory/memreg.h"

namespace hardening {

// What the states checked so far held, for the printed figures.
struct CallStats {
  std::size_t states = 0;
  std::size_t withAdapters = 0;
  std::size_t withNamedUnits = 0;
  std::size_t refusedRoutes = 0;     // FALSE: no Linkage key to write to
  std::size_t untouchedRoutes = 0;   // both counts 0: no Route written
  std::size_t stuckServices = 0;     // services the walk counted that stayed
  std::size_t secondCallProgress = 0;  // second call removed more of one
};

// Loads `state` into the in-memory registry, makes two calls and returns
// every problem found (empty when none).
std::vector<std::string> CheckTwoCalls(const memreg::State& state, CallStats* stats);

}  // namespace hardening

#endif  // REG2750_TESTKIT_CALL_CHECKS_H
