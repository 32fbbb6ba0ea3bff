// libFuzzer target: the input's bytes take the state generator's decisions;
// the state it builds gets two calls, checked as the randomized-state test
// checks them. A problem prints the state and aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/call_checks.h"
#include "testkit/call_model.h"
#include "testkit/state_generator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hardening::ByteDecisions decisions(data, size);
  const memreg::State state = hardening::GenerateState(decisions);
  const std::vector<std::string> problems = hardening::CheckTwoCalls(state, nullptr);
  if (problems.empty()) return 0;
  for (const std::string& problem : problems) std::fprintf(stderr, "%s\n", problem.c_str());
  std::fprintf(stderr, "the state:\n%s", model::Describe(state).c_str());
  std::abort();
}

// Each run allocates many small blocks; a smaller quarantine keeps the
// process well within the 512 MB the runs are given, at no cost to what is
// found (use-after-free of blocks freed long before is not what is sought).
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }
