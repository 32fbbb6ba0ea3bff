// A registry state (memreg::State) as a .reg file and back, without any
// registry behind it: a state written out in order, and a file's
// operations gathered into a state. The in-memory registry's sink
// (memreg_sink.h) and the custom action's saved state (tools/msiaction)
// sit on it.
#ifndef REG2750_TOOLS_SIM_MACHINE_STATE_FILE_H
#define REG2750_TOOLS_SIM_MACHINE_STATE_FILE_H

#include <string>
#include <string_view>
#include <vector>

#include "regfile/regfile.h"
#include "registry/memory/memreg.h"

namespace sim {

// A value's bytes as the reader and writer take them.
inline std::string_view DataView(const std::vector<BYTE>& data) {
  return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

// Writes every key of a state in its order, with its values in order (the
// writer takes names in UTF-8: WriterOptions::unicodeNames).
void WriteState(const memreg::State& state, regfile::Writer& writer);

// The same as the bytes of a whole .reg file in the form `options` say
// (names taken in UTF-8, as memreg keeps them).
std::string StateFile(const memreg::State& state, regfile::WriterOptions options);

// The keys of a state that outlast a restart: the volatile ones (and all
// below them, volatile too) left out, as a .reg file cannot say that a key
// is volatile.
memreg::State Persistent(const memreg::State& state);

// Gathers the operations of a file that lists each key once, before its
// subkeys, with its values after it (as WriteState and the live reader
// give them), into a state in that order. Missing parents are not made;
// a key deleted, a value deleted, or a value outside any key throws
// regfile::SinkError: such a file is no state.
class StateSink : public regfile::Sink {
 public:
  void CreateKey(std::string_view path) override;
  void DeleteKey(std::string_view path) override;
  void SetValue(std::string_view name, std::uint32_t type, std::string_view data) override;
  void DeleteValue(std::string_view name) override;

  const memreg::State& state() const { return state_; }
  memreg::State Take() { return std::move(state_); }

 private:
  memreg::State state_;
};

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_MACHINE_STATE_FILE_H
