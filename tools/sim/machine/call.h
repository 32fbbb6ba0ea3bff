// A call of AdjustKX2750Entries on the machine loaded, as the setup program
// makes it (no window, no flags), kept by the guard inside the keys loaded
// (memreg_sink.h), and what it returned and left.
#ifndef REG2750_TOOLS_SIM_MACHINE_CALL_H
#define REG2750_TOOLS_SIM_MACHINE_CALL_H

#include <cstddef>
#include <string>

#include "registry/memory/memreg.h"
#include "tools/sim/machine/memreg_sink.h"

namespace sim {

struct Call {
  bool result = false;            // what AdjustKX2750Entries returned
  const char* message = nullptr;  // the library's own text (8-bit), or none
  std::size_t handlesLeftOpen = 0;
  memreg::State after;  // the registry as the call left it
};

// Makes call `number` (1-based) on the registry as it stands, with the
// operation log cleared first: memreg::Log() holds the call's operations
// after it. False with `error` set when the guard (installed) refused an
// operation: the preview cannot show what the call does.
bool MakeCall(int number, const AreaGuard& guard, Call* call, std::string* error);

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_MACHINE_CALL_H
