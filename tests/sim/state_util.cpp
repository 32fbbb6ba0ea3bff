/*
 * Converts registry contents between the reader's listings and memreg's states, and feeds .reg
 * text into the in-memory registry through a MemregSink. That registry is shared by the whole
 * process: ApplyFile adds to what is there, while StateOf resets it first and so discards whatever
 * a test had set up.
 */
#include "state_util.h"

#include "test_util.h"
#include "tools/sim/machine/memreg_sink.h"

namespace simtest {

// Keys and values keep their order, and data is copied byte for byte, NULs included.
memreg::State ToState(const regfile::Listing& listing) {
  memreg::State state;
  for (const regfile::KeyData& key : listing) {
    memreg::Key k{key.path, {}};
    for (const regfile::ValueData& v : key.values)
      k.values.push_back(
          memreg::Value{v.name, v.type, std::vector<BYTE>(v.data.begin(), v.data.end())});
    state.push_back(std::move(k));
  }
  return state;
}

regfile::Listing ToListing(const memreg::State& state) {
  regfile::Listing listing;
  for (const memreg::Key& key : state) {
    regfile::KeyData k{key.path, {}};
    for (const memreg::Value& v : key.values)
      k.values.push_back(regfile::ValueData{v.name, v.type, std::string(sim::DataView(v.data))});
    listing.push_back(std::move(k));
  }
  return listing;
}

void ApplyFile(const std::string& bytes) {
  sim::MemregSink sink;
  regfile::ReadOptions options;
  options.unicodeNames = true;  // as memreg keeps names
  regfile::Read(bytes, "apply.reg", sink, options);
}

memreg::State StateOf(const std::string& regText) {
  memreg::Reset();
  ApplyFile(regText);
  return memreg::Snapshot();
}

namespace {
std::string Unicode(std::string_view text) { return memreg::UnicodeName(std::string(text)); }
}  // namespace

void UnicodeNames::CreateKey(std::string_view path) { sink_.CreateKey(Unicode(path)); }
void UnicodeNames::DeleteKey(std::string_view path) { sink_.DeleteKey(Unicode(path)); }
// Only the name is converted; type and data pass through untouched, since the data is raw bytes.
void UnicodeNames::SetValue(std::string_view name, std::uint32_t type, std::string_view data) {
  sink_.SetValue(Unicode(name), type, data);
}
void UnicodeNames::DeleteValue(std::string_view name) { sink_.DeleteValue(Unicode(name)); }

// Goes through a listing so that states and files read by ReadDump print in one format and can be
// compared as text.
std::string DumpState(const memreg::State& state) { return Dump(ToListing(state)); }

}  // namespace simtest
