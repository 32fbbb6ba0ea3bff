// The small fixed-seed generator of the benchmarks' generated exports, so
// that every run measures the same files.
#ifndef REG2750_BENCH_LCG_H
#define REG2750_BENCH_LCG_H

#include <cstdint>

class Lcg {
 public:
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }

 private:
  std::uint64_t state_ = 2750;
};

#endif  // REG2750_BENCH_LCG_H
