// The .reg reader and writer on the in-memory registry: a file's operations
// applied through memreg's hooks, and a snapshot written out as a file.
#ifndef REG2750_TOOLS_SIM_MEMREG_SINK_H
#define REG2750_TOOLS_SIM_MEMREG_SINK_H

#include <string>
#include <string_view>
#include <vector>

#include "regfile.h"
#include "registry/memory/memreg.h"

namespace sim {

// Applies each operation to the registry as it stands (no Reset): created
// keys with their parents, deleted subtrees, values set and removed.
class MemregSink : public regfile::Sink {
 public:
  void CreateKey(std::string_view path) override;
  void DeleteKey(std::string_view path) override;
  void SetValue(std::string_view name, std::uint32_t type, std::string_view data) override;
  void DeleteValue(std::string_view name) override;

 private:
  std::string current_;  // the key named last; empty after a deletion
};

// A value's bytes as the reader and writer take them.
inline std::string_view DataView(const std::vector<BYTE>& data) {
  return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

// Writes every key of a state in its order, with its values in order.
void WriteState(const memreg::State& state, regfile::Writer& writer);

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_MEMREG_SINK_H
