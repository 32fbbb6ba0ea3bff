// The whole-call scenario table: a registry state before a call, the state
// after it and the result. The scenario suite runs each row as it stands;
// the fault sweep (tests/hardening) runs each row again with every one of
// its registry operations failing in turn.
#ifndef REG2750_TESTKIT_SCENARIO_ROWS_H
#define REG2750_TESTKIT_SCENARIO_ROWS_H

#include <ostream>
#include <string>
#include <vector>

#include "testkit/scenario.h"

struct WholeCall {
  const char* name;
  std::string before;
  std::string after;
  int result;  // TRUE, or FALSE with the failure message
  // The kind of Windows the row runs on (scenario::UseMachine).
  scenario::Machine machine = scenario::Machine::Windows32;
};

std::vector<WholeCall> WholeCallRows();

// The rows as they run on `machine`. On 32-bit Windows, the table. On 64-bit
// Windows, each row of the table as the setup program (32-bit) writes it:
// its logical devices in the 32-bit view (fragments::WrittenBy32BitProgram);
// then the rows whose logical devices a 64-bit program wrote, in the 64-bit
// view, or both views hold, naming different units.
std::vector<WholeCall> WholeCallRowsOn(scenario::Machine machine);

// The row's name, for test output.
void PrintTo(const WholeCall& row, std::ostream* out);

#endif  // REG2750_TESTKIT_SCENARIO_ROWS_H
