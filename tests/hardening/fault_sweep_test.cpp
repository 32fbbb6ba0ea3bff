// The fault sweep (fault_sweep.h) on the in-memory registry: every
// operation of every swept row refused in turn. The same rules run under
// Wine against the real DLL (tests/windows/sweep). The totals are printed
// at the end.
#include <gtest/gtest.h>

#include "tests/hardening/fault_sweep.h"

namespace {

TEST(FaultSweep, EveryOperationOfEveryScenarioFailingInTurn) {
  sweep::Options options;
  options.wholeRegistry = [] { return memreg::Snapshot(); };
  sweep::Totals totals;
  const std::vector<WholeCall> scenarios = WholeCallRows();
  for (const sweep::Row& row : sweep::Rows(scenarios)) sweep::SweepRow(row, options, totals);
  sweep::Print(totals, "the in-memory registry");
  EXPECT_EQ(sweep::Rows(scenarios).size(), totals.rows) << "rows whose run without faults failed";
  EXPECT_EQ(0u, totals.failed);
}

}  // namespace
