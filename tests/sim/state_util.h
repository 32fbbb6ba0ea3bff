// Between the in-memory registry's states and the reader's listings, for
// the tests of the simulator.
#ifndef REG2750_TESTS_SIM_STATE_UTIL_H
#define REG2750_TESTS_SIM_STATE_UTIL_H

#include <string>

#include "regfile/regtree.h"
#include "registry/memory/memreg.h"

namespace simtest {

memreg::State ToState(const regfile::Listing& listing);
regfile::Listing ToListing(const memreg::State& state);

// The state a .reg text gives, read onto an empty in-memory registry.
memreg::State StateOf(const std::string& regText);

// Applies a .reg file to the registry as it stands.
void ApplyFile(const std::string& bytes);

// Hands a sink's operations on with paths and names of 8-bit text (as the
// generator of test_util.h makes them) in UTF-8, as memreg keeps names.
class UnicodeNames : public regfile::Sink {
 public:
  explicit UnicodeNames(regfile::Sink& sink) : sink_(sink) {}
  void CreateKey(std::string_view path) override;
  void DeleteKey(std::string_view path) override;
  void SetValue(std::string_view name, std::uint32_t type, std::string_view data) override;
  void DeleteValue(std::string_view name) override;

 private:
  regfile::Sink& sink_;
};

// The state as simtest::Dump shows it, for comparisons that say what differs.
std::string DumpState(const memreg::State& state);

}  // namespace simtest

#endif  // REG2750_TESTS_SIM_STATE_UTIL_H
