// Random registry states, two calls on each, checked against the tests' own
// account of a call and the invariants of call_checks.h.
//
// The seed is fixed so that every run tries the same states; set
// REG2750_RANDOM_STATES to try more and REG2750_RANDOM_SEED to try others.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testkit/call_checks.h"
#include "testkit/call_model.h"
#include "testkit/state_generator.h"

namespace {

std::uint64_t FromEnvironment(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 0) : fallback;
}

TEST(RandomStates, TwoCallsOnEachStateKeepEveryInvariant) {
  const std::uint64_t seed = FromEnvironment("REG2750_RANDOM_SEED", 0x27502750u);
  const std::uint64_t count = FromEnvironment("REG2750_RANDOM_STATES", 2000);
  hardening::SeededDecisions decisions(seed);
  hardening::CallStats stats;
  std::size_t failing = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const memreg::State state = hardening::GenerateState(decisions);
    const std::vector<std::string> problems = hardening::CheckTwoCalls(state, &stats);
    if (problems.empty()) continue;
    if (failing++ < 5) {
      std::string text;
      for (const std::string& problem : problems) text += "\n  " + problem;
      ADD_FAILURE() << "state " << i << " of seed " << seed << ":" << text << "\nthe state:\n"
                    << model::Describe(state);
    }
  }
  EXPECT_EQ(0u, failing) << "states with problems";

  std::printf("random states: %zu tried (seed %#llx), %zu with adapters, %zu with named units, "
              "%zu refused Route writes, %zu with nothing installed, %zu services that could "
              "not be removed, %zu second calls that removed more\n",
              stats.states, static_cast<unsigned long long>(seed), stats.withAdapters,
              stats.withNamedUnits, stats.refusedRoutes, stats.untouchedRoutes,
              stats.stuckServices, stats.secondCallProgress);
  // The states must reach every kind of outcome the checks tell apart, or
  // the run proves less than it says.
  if (count >= 2000) {
    EXPECT_GT(stats.withAdapters, 0u);
    EXPECT_GT(stats.withNamedUnits, 0u);
    EXPECT_GT(stats.refusedRoutes, 0u);
    EXPECT_GT(stats.untouchedRoutes, 0u);
    EXPECT_GT(stats.stuckServices, 0u);
    EXPECT_GT(stats.secondCallProgress, 0u);
  }
}

TEST(RandomStates, SpentDecisionsGiveTheEmptyState) {
  hardening::ByteDecisions none(nullptr, 0);
  EXPECT_TRUE(hardening::GenerateState(none).empty());
}

TEST(RandomStates, ByteDecisionsFollowTheBytes) {
  const std::uint8_t bytes[] = {7, 1, 2, 200};
  hardening::ByteDecisions decisions(bytes, sizeof bytes);
  EXPECT_EQ(7u, decisions.Below(10));
  EXPECT_EQ((1u << 8 | 2u) % 1000u, decisions.Below(1000));
  EXPECT_EQ(200u % 3u, decisions.Below(3));
  EXPECT_EQ(0u, decisions.Below(3));  // spent
}

}  // namespace
