// The simulator's report of a call: its result and message, and the changes
// it made, with each value's type and bytes in the form an engineer reads at
// a glance (strings as text, DWORDs in hex and decimal, multi-strings as
// lists, exact byte counts).
#ifndef REG2750_TOOLS_SIM_SUMMARY_H
#define REG2750_TOOLS_SIM_SUMMARY_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "changes.h"

namespace sim {

// "REG_SZ", "REG_DWORD", ..., "type 0x1234" for types without a name.
std::string TypeName(std::uint32_t type);

// "REG_SZ (27 bytes) "ORVANTE KX2750 PCI Adapter"", "REG_DWORD (4 bytes)
// 0x00000007 (7)", "REG_MULTI_SZ (21 bytes) ["\"KX27501\"", "\"KX27502\""]",
// "REG_SZ (0 bytes)". Text is shown in UTF-8, bytes outside it as \xNN.
std::string DescribeValue(std::uint32_t type, const std::vector<BYTE>& data);

struct CallReport {
  int number = 1;       // 1-based
  int calls = 1;        // how many calls the run makes
  bool result = false;  // what AdjustKX2750Entries returned
  const char* message = nullptr;
  std::size_t handlesLeftOpen = 0;
  const ChangeSet* changes = nullptr;
};

// Prints one call's report; `colour` adds ANSI colours.
void PrintCall(std::ostream& out, const CallReport& report, bool colour);

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_SUMMARY_H
