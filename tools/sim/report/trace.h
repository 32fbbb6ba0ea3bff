// The trace of a call: every registry operation it made, in order, with its
// key, value name, result code by name and what it meant in the call's
// terms ("adapter 3 absent", "device Dev2: Unit names KX27502", "instance 4
// deleted"), and notes where a phase of the call ends (what discovery found,
// what pruning will delete and why, what the call returns). So an engineer
// can tell from the trace alone why the call did what it did.
//
// Derived from the in-memory registry's operation log (memreg::Log(), which
// records what sets wrote, queries gave back and enumerations named) and the
// registry before the call; no registry access of its own. Which phase an
// operation belongs to follows from the call's order of work (discovery, the
// NDIS dependency and the driver, the four instance services, pruning, the
// Route); an operation that fits none is listed without a meaning.
#ifndef REG2750_TOOLS_SIM_REPORT_TRACE_H
#define REG2750_TOOLS_SIM_REPORT_TRACE_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "registry/memory/memreg.h"

namespace sim {

struct TraceStep {
  // The operation's 1-based number in the call; 0 for a note.
  std::size_t number = 0;
  memreg::LogEntry operation;  // as logged (paths and names in 8-bit text)
  std::string meaning;         // UTF-8; empty for an operation that only serves another
};

using Trace = std::vector<TraceStep>;

// The trace of one call: `log` holds the call's operations, from its first;
// `before` is the registry as the call found it.
Trace TraceCall(const std::vector<memreg::LogEntry>& log, const memreg::State& before);

// "ERROR_SUCCESS", "ERROR_FILE_NOT_FOUND", ...; "error 1234" for a code
// without a name here.
std::string ResultName(long code);

// An operation in one line, UTF-8, keys below HKEY_LOCAL_MACHINE without
// it, as the library named them: "query
// SOFTWARE\HALBERK\BRELK\LogDevices\Dev0 [Unit] = ERROR_SUCCESS, REG_SZ (8
// bytes) "KX27502"". Sets show what
// they wrote, queries what they gave back, enumerations the name; one in
// the 64-bit view of 64-bit Windows says "(64-bit view)" before its result.
std::string DescribeOperation(const memreg::LogEntry& entry);

// What an operation carried, when anything ("REG_SZ (8 bytes) "KX27502"",
// ""Dev0""), else "".
std::string OperationData(const memreg::LogEntry& entry);

// The key and the value name of an operation in UTF-8.
std::string OperationKey(const memreg::LogEntry& entry);
std::string OperationValueName(const memreg::LogEntry& entry);

// One line per step below `indent`: "   12 DESCRIPTION -- meaning" for an
// operation, "      * note" for a note.
void PrintTrace(std::ostream& out, const Trace& trace, const std::string& indent);

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_REPORT_TRACE_H
