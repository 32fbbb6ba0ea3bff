// Registry data and names in the form an engineer reads at a glance, for
// every part of the report (the text report, the JSON report, the trace):
// strings as text, DWORDs in hex and decimal, multi-strings as lists, other
// data as hex bytes, with exact byte counts. Text is shown in UTF-8, bytes
// outside it as \xNN. No registry access.
#ifndef REG2750_TOOLS_SIM_REPORT_VALUES_H
#define REG2750_TOOLS_SIM_REPORT_VALUES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "registry/memory/memreg.h"

namespace sim {

// "REG_SZ", "REG_DWORD", ..., "type 0x1234" for types without a name.
std::string TypeName(std::uint32_t type);

// "REG_SZ (27 bytes) "ORVANTE KX2750 PCI Adapter"", "REG_DWORD (4 bytes)
// 0x00000007 (7)", "REG_MULTI_SZ (21 bytes) ["\"KX27501\"", "\"KX27502\""]",
// "REG_SZ (0 bytes)".
std::string DescribeValue(std::uint32_t type, const std::vector<BYTE>& data);
// The data part of that alone: ""ORVANTE KX2750 PCI Adapter"", "0x00000007
// (7)", "" for zero bytes.
std::string ShownData(std::uint32_t type, const std::vector<BYTE>& data);

// 8-bit text for the terminal, in double quotes: the code page's characters
// in UTF-8, a double quote as \", controls as \xNN. Backslashes stay as they
// are, so paths read as they are written.
std::string QuotedText(const BYTE* text, std::size_t size);

// A value name (UTF-8, as the registry keeps names) in double quotes, a
// double quote as \", controls as \xNN; "(Default)" for the empty name.
std::string QuotedValueName(const std::string& name);

// "1 key", "3 keys".
std::string Plural(std::size_t n, const char* one, const char* many);

// A name of the library's formats with its number: "KX27503" from
// KX_INSTANCE_SERVICE_FORMAT and 3.
std::string Formatted(const char* format, int n);

// "A, B, C"; "" for none.
std::string Joined(const std::vector<std::string>& items);

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_REPORT_VALUES_H
