// The removals whose subkeys left depend on the order the registry lists
// them in, and one where they do not: instance service KX27503, with these
// subkeys, removed on a machine with one adapter. Held to the in-memory
// registry, which lists as Windows does, by tests/sim/removal_order_test.cpp
// and to the real DLL on Wine's registry by tests/windows/sim.
#ifndef REG2750_TESTS_SIM_REMOVAL_ORDER_ROWS_H
#define REG2750_TESTS_SIM_REMOVAL_ORDER_ROWS_H

#include <ostream>
#include <string>
#include <vector>

namespace simtest {

struct OrderRow {
  const char* name;
  std::vector<std::string> subkeys;  // of KX27503, UTF-8; "X\\Y" gives X a subkey
  std::vector<std::string> windowsKeeps;  // in the order Windows lists them
  std::vector<std::string> wineKeeps;     // in the order Wine lists them
};

inline void PrintTo(const OrderRow& row, std::ostream* out) { *out << row.name; }

inline std::vector<OrderRow> RemovalOrderRows() {
  return {
      // Names starting with '_' (0x5F): after 'Z' (0x5A) on Windows, before
      // 'a' (0x61) on Wine.
      {"UnderscoresAfterTheLettersOnWindowsBeforeThemOnWine",
       {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "_a", "_b"},
       {"_a", "_b"},
       {"I", "J"}},
      {"BracketsCaretAndBackquote",
       {"[1", "]1", "^1", "`1", "k", "l", "m", "n", "o", "p", "q"},
       {"`1"},
       {"q"}},
      // Sharp s has no capital: after a with grave (folded to 0xC0) on
      // Windows, before it (0xE0) on Wine.
      {"SharpSAgainstAccentedLetters",
       {"\xC3\xA0" "0", "\xC3\xA0" "1", "\xC3\xA0" "2", "\xC3\xA0" "3", "\xC3\xA0" "4",
        "\xC3\xA0" "5", "\xC3\xA0" "6", "\xC3\xA0" "7", "\xC3\xA0" "8", "\xC3\xA0" "9", "\xC3\x9F"},
       {"\xC3\x9F"},
       {"\xC3\xA0" "9"}},
      // Both orders put the same ten first: nothing to say.
      {"TwelveLettersListedAlikeByBoth",
       {"a", "B", "c", "D", "e", "F", "g", "H", "i", "J", "k", "L"},
       {"k", "L"},
       {"k", "L"}},
      // A subkey with subkeys of its own stays either way; what else stays
      // still differs.
      {"ASubkeyThatCannotBeDeleted",
       {"A\\Deeper", "B", "C", "D", "E", "F", "G", "H", "I", "J", "_a", "_b"},
       {"A", "_a", "_b"},
       {"A", "I", "J"}},
  };
}

}  // namespace simtest

#endif  // REG2750_TESTS_SIM_REMOVAL_ORDER_ROWS_H
