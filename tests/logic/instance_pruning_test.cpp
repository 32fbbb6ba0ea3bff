// Pruning: as many instance services remain as the larger count, named
// ones always stay, the highest unnamed numbers go first.
#include "entry/entry.h"
#include "testkit/fragments.h"
#include "tests/logic/registry_fixture.h"

namespace {

struct PruneRow {
  DWORD adapters;
  DWORD units;
  DWORD inUse[4];
  std::vector<int> deleted;  // in this order
  std::vector<int> remaining;
};

class InstancePruningTest : public RegistryTest, public testing::WithParamInterface<PruneRow> {};

std::string InstancePath(int n) { return KX_SERVICES "KX2750" + std::to_string(n); }

TEST_P(InstancePruningTest, DeletesHighestUnnamedFirst) {
  const PruneRow& row = GetParam();
  Given(fragments::InstanceServices({1, 2, 3, 4}));
  PruneInstanceEntries(row.adapters, row.units, row.inUse);

  std::vector<std::string> expectedOrder;
  for (int n : row.deleted) expectedOrder.push_back(InstancePath(n));
  std::vector<std::string> serviceDeletes;
  for (const std::string& path : LoggedPaths(memreg::Op::DeleteKey)) {
    if (path.find("\\Parameters") == std::string::npos) serviceDeletes.push_back(path);
  }
  EXPECT_EQ(expectedOrder, serviceDeletes);

  std::vector<int> remaining;
  for (int n = 1; n <= 4; ++n) {
    if (Exists(InstancePath(n))) remaining.push_back(n);
  }
  EXPECT_EQ(row.remaining, remaining);
}

INSTANTIATE_TEST_SUITE_P(Rows, InstancePruningTest,
                         testing::Values(PruneRow{0, 0, {0, 0, 0, 0}, {4, 3, 2, 1}, {}},
                                         PruneRow{2, 0, {0, 0, 0, 0}, {4, 3}, {1, 2}},
                                         PruneRow{0, 1, {0, 0, 1, 0}, {4, 2, 1}, {3}},
                                         PruneRow{1, 2, {0, 1, 0, 1}, {3, 1}, {2, 4}},
                                         PruneRow{3, 1, {1, 0, 0, 0}, {4}, {1, 2, 3}},
                                         PruneRow{5, 0, {0, 0, 0, 0}, {}, {1, 2, 3, 4}},
                                         PruneRow{9, 4, {1, 1, 1, 1}, {}, {1, 2, 3, 4}},
                                         PruneRow{0, 2, {1, 0, 0, 1}, {3, 2}, {1, 4}}));

TEST_F(RegistryTest, PruningCountsAMissingOrStuckInstanceAsDone) {
  // With one adapter three deletions are due. Instance 4 is missing and
  // instance 3 holds a nested subkey, yet both count as done: instance 2
  // goes, and instance 1 stays rather than being deleted in their stead.
  Given(fragments::InstanceServices({1, 2, 3}) + "[" KX_SERVICES "KX27503\\Parameters\\Deep]\n");
  DWORD inUse[4] = {0, 0, 0, 0};
  PruneInstanceEntries(1, 0, inUse);
  EXPECT_TRUE(Exists(InstancePath(3))) << "a key with nested subkeys stays";
  EXPECT_FALSE(Exists(InstancePath(2)));
  EXPECT_TRUE(Exists(InstancePath(1)));
}

}  // namespace
