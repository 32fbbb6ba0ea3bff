// Random registry states over everything one call reads and writes: the
// adapter instance services and look-alikes, the NDIS service, the driver
// with its Linkage and an earlier Route, the four instance services with
// every kind of subkey that can keep them from being removed, and the
// logical devices with their Unit values of any type and length.
//
// Every decision the generator takes comes from a Decisions source: a seeded
// generator for the test suite, or a fuzz input's bytes, so that the fuzzer
// steers the same choices. Once the bytes run out every decision is 0, the
// plainest choice, so short inputs give small states.
#ifndef REG2750_TESTKIT_STATE_GENERATOR_H
#define REG2750_TESTKIT_STATE_GENERATOR_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "registry/memory/memreg.h"

namespace hardening {

class Decisions {
 public:
  virtual ~Decisions() = default;
  // A number from 0 to bound - 1; 0 when bound is 0 or 1.
  virtual std::uint32_t Below(std::uint32_t bound) = 0;

  // A number from low to high, both included.
  std::uint32_t Between(std::uint32_t low, std::uint32_t high) {
    return low + Below(high - low + 1);
  }
  // True in `k` cases out of `n` (never when the decision is 0).
  bool Chance(std::uint32_t k, std::uint32_t n) { return Below(n) >= n - k; }
};

class SeededDecisions : public Decisions {
 public:
  explicit SeededDecisions(std::uint64_t seed) : engine_(seed) {}
  std::uint32_t Below(std::uint32_t bound) override;

 private:
  std::mt19937_64 engine_;
};

class ByteDecisions : public Decisions {
 public:
  ByteDecisions(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint32_t Below(std::uint32_t bound) override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// A state for memreg::Load: full paths, all below HKEY_LOCAL_MACHINE. Key
// names are 1 to 255 characters; names that differ only in letter case may
// both be chosen, and then name the same key.
memreg::State GenerateState(Decisions& decisions);

}  // namespace hardening

#endif  // REG2750_TESTKIT_STATE_GENERATOR_H
