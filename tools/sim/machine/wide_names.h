// Names as the live registry's wide functions take them: UTF-8, as the
// tools keep names, to UTF-16 (a wchar_t is one UTF-16 unit on Windows).
// For the units that read and write this machine's registry.
#ifndef REG2750_TOOLS_SIM_MACHINE_WIDE_NAMES_H
#define REG2750_TOOLS_SIM_MACHINE_WIDE_NAMES_H

#include <string>
#include <string_view>

#include "common/utf8.h"

namespace sim {

inline std::wstring WideFromUtf8(std::string_view utf8) {
  std::wstring wide;
  std::size_t i = 0;
  while (i < utf8.size()) {
    unsigned short units[2];
    const std::size_t n = Utf16Encode(Utf8Next(utf8.data(), utf8.size(), &i), units);
    for (std::size_t k = 0; k < n; ++k) wide += static_cast<wchar_t>(units[k]);
  }
  return wide;
}

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_MACHINE_WIDE_NAMES_H
