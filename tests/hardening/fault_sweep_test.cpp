// The fault sweep (fault_sweep.h) on the in-memory registry: every
// operation of every swept row refused in turn. The same rules run under
// Wine against the real DLL (tests/windows/sweep). The totals are printed
// at the end.
#include <gtest/gtest.h>

#include <string>

#include "tests/hardening/fault_sweep.h"

namespace {

// On each kind of machine: the in-memory registry as 32-bit Windows, and as
// 64-bit Windows, where the rows are WholeCallRowsOn's.
class FaultSweep : public testing::TestWithParam<scenario::Machine> {};

TEST_P(FaultSweep, EveryOperationOfEveryScenarioFailingInTurn) {
  sweep::Options options;
  options.wholeRegistry = [] { return memreg::Snapshot(); };
  sweep::Totals totals;
  const std::vector<WholeCall> scenarios = WholeCallRowsOn(GetParam());
  for (const sweep::Row& row : sweep::Rows(scenarios)) sweep::SweepRow(row, options, totals);
  sweep::Print(totals, (std::string("the in-memory registry as ") + scenario::MachineName(GetParam())).c_str());
  EXPECT_EQ(sweep::Rows(scenarios).size(), totals.rows) << "rows whose run without faults failed";
  EXPECT_EQ(0u, totals.failed);
}

INSTANTIATE_TEST_SUITE_P(Windows32, FaultSweep, testing::Values(scenario::Machine::Windows32));
INSTANTIATE_TEST_SUITE_P(Windows64, FaultSweep, testing::Values(scenario::Machine::Windows64));

}  // namespace
