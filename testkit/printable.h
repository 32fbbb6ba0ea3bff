// Names and paths in test messages, with their control and non-ASCII bytes
// shown as \xNN so that a mismatch shows which byte differs.
#ifndef REG2750_TESTKIT_PRINTABLE_H
#define REG2750_TESTKIT_PRINTABLE_H

#include <cstdio>
#include <string>
#include <string_view>

inline std::string Printable(std::string_view text) {
  std::string out;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

#endif  // REG2750_TESTKIT_PRINTABLE_H
