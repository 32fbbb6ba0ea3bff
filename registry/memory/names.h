// The in-memory registry's rules for names: keys and values are kept as
// Unicode (UTF-8), the 8-bit operations hand them over in the machine's code
// page (Windows-1252, common/cp1252.h), and names compare without regard to
// letter case as Wine's registry compares them. Plain functions with no
// registry state, so that tests built for Windows share them with the host.
#ifndef REG2750_REGISTRY_MEMORY_NAMES_H
#define REG2750_REGISTRY_MEMORY_NAMES_H

#include <cstddef>
#include <string>

namespace memreg {
namespace names {

// ASCII a-z to upper case, every other byte as it is.
char FoldChar(char c);

// The sort and lookup key of a name (UTF-8). Windows orders subkeys by their
// names folded to upper case, so "_x" (0x5F) comes after "A" (0x41); Wine
// folds to lower case and lists "_x" before "a"; the host follows Windows.
// Beyond ASCII a character folds to its capital when the two map to each
// other both ways (e and E acute, omega and Omega), never when one side of
// the mapping goes elsewhere (dotless i and I, long s and S, the Kelvin sign
// and k, final sigma and Sigma), and characters beyond U+FFFF not at all, as
// Wine's registry answers (tests/windows/registry_checks.cpp holds every
// character of U+0001..U+FFFF to it; tests/registry/names_test.cpp asks
// both registries the same pairs). The folded names compare as bytes.
std::string Fold(const std::string& name);

// The sort key of a name as Wine's registry lists subkeys: folded to small
// letters, by the same pairs as Fold, so "_x" (0x5F) comes before "a"
// (0x61), and "\xC3\x9F" (sharp s, which has no capital) after "a" with
// grave (0xE0 folded) on Windows but before it here. The folded names
// compare as bytes.
std::string FoldLower(const std::string& name);

// Equal without regard to ASCII letter case (root names, fault paths).
bool EqualNoCase(const std::string& a, const std::string& b);

bool IsAscii(const std::string& text);

// The character at text[*i] (UTF-8), *i moved past it; its UTF-8 appended.
char32_t NextChar(const std::string& text, std::size_t* i);
void AppendChar(char32_t c, std::string& out);

// 8-bit text of the caller, in the code page, as Unicode.
std::string FromAnsi(const std::string& ansi);

// A stored name as the 8-bit functions give it: a character the code page
// lacks becomes one '?' per UTF-16 unit.
std::string ToAnsi(const std::string& name);

// The length of name[start, end) in UTF-16 units, as the registry's limits
// count it.
std::size_t Utf16Length(const std::string& name, std::size_t start, std::size_t end);

}  // namespace names
}  // namespace memreg

#endif  // REG2750_REGISTRY_MEMORY_NAMES_H
