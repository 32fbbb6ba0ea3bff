// The whole-call scenario table: a registry state before a call, the state
// after it and the result. The scenario suite runs each row as it stands;
// the fault sweep (tests/hardening) runs each row again with every one of
// its registry operations failing in turn.
#ifndef REG2750_TESTKIT_SCENARIO_ROWS_H
#define REG2750_TESTKIT_SCENARIO_ROWS_H

#include <ostream>
#include <string>
#include <vector>

struct WholeCall {
  const char* name;
  std::string before;
  std::string after;
  int result;  // TRUE, or FALSE with the failure message
};

std::vector<WholeCall> WholeCallRows();

// The row's name, for test output.
void PrintTo(const WholeCall& row, std::ostream* out);

#endif  // REG2750_TESTKIT_SCENARIO_ROWS_H
