// The .reg reader and writer on the in-memory registry: a file's operations
// applied through memreg's hooks (names in UTF-8, as memreg keeps them),
// and the guard that keeps a call inside the part of a registry that was
// loaded. A snapshot written out as a file is state_file.h's.
#ifndef REG2750_TOOLS_SIM_MACHINE_MEMREG_SINK_H
#define REG2750_TOOLS_SIM_MACHINE_MEMREG_SINK_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "regfile/regfile.h"
#include "registry/memory/memreg.h"
#include "tools/sim/machine/area.h"
#include "tools/sim/machine/state_file.h"

namespace sim {

// What the registry holds at most, which a key or value loaded may not pass
// (Wine's registry stores no value of a longer name either).
constexpr std::size_t kMaxKeyDepth = 512;          // levels of keys below a root
constexpr std::size_t kMaxValueNameChars = 16383;  // UTF-16 units of a value name

// Applies each operation to the registry as it stands (no Reset): created
// keys with their parents, deleted subtrees, values set and removed. Refuses
// (regfile::SinkError, which the reader names with its line) a key deeper
// than kMaxKeyDepth, a value name longer than kMaxValueNameChars, and a key
// path or value name holding a line break or a NUL, which the files written
// could not hold; memreg itself refuses a key name longer than it keeps.
class MemregSink : public regfile::Sink {
 public:
  void CreateKey(std::string_view path) override;
  void DeleteKey(std::string_view path) override;
  void SetValue(std::string_view name, std::uint32_t type, std::string_view data) override;
  void DeleteValue(std::string_view name) override;

 private:
  std::string current_;  // the key named last; empty after a deletion
};

// The guard of a registry loaded with the call's area only: an operation
// may open or create a key of the area or an ancestor of it, and read,
// write, enumerate or delete in the area; anything else is refused
// (memreg::SetGuard), and the first one refused is kept.
class AreaGuard {
 public:
  explicit AreaGuard(const Area& area) : area_(area) {}
  bool Allows(const memreg::LogEntry& entry);
  // Installs Allows as memreg's guard (until the next Reset).
  void Install();

  bool refused() const { return !refused_.empty(); }
  // "enum HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services", UTF-8.
  const std::string& refusedOperation() const { return refused_; }

 private:
  const Area& area_;
  std::string refused_;
};

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_MACHINE_MEMREG_SINK_H
