// The in-memory registry's name rules (names.h) and the hooks of memreg.h
// that expose them.
#include "names.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "common/cp1252.h"
#include "common/utf8.h"
#include "memreg.h"

namespace memreg {
namespace names {
namespace {

struct LetterCase {
  char16_t character;
  char16_t capital;
};

// Every character of U+0080..U+FFFF that folds, with its capital, ascending.
const LetterCase kLetterCases[] = {
#include "letter_case.inc"
};

}  // namespace

char FoldChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsAscii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char32_t NextChar(const std::string& text, std::size_t* i) {
  return static_cast<char32_t>(Utf8Next(text.data(), text.size(), i));
}

void AppendChar(char32_t c, std::string& out) {
  char bytes[4];
  out.append(bytes, Utf8Encode(c, bytes));
}

namespace {

char32_t FoldLetter(char32_t c) {
  if (c < 0x80) return static_cast<unsigned char>(FoldChar(static_cast<char>(c)));
  if (c > 0xFFFF) return c;
  const LetterCase* end = kLetterCases + sizeof kLetterCases / sizeof kLetterCases[0];
  const LetterCase* found = std::lower_bound(
      kLetterCases, end, c,
      [](const LetterCase& entry, char32_t wanted) { return entry.character < wanted; });
  return found != end && found->character == c ? found->capital : c;
}

// The small letter of a capital in the table, the character itself
// otherwise.
char32_t SmallLetter(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
  if (c > 0xFFFF) return c;
  static const std::vector<LetterCase> byCapital = [] {
    std::vector<LetterCase> sorted(std::begin(kLetterCases), std::end(kLetterCases));
    std::sort(sorted.begin(), sorted.end(),
              [](const LetterCase& a, const LetterCase& b) { return a.capital < b.capital; });
    return sorted;
  }();
  const auto found = std::lower_bound(
      byCapital.begin(), byCapital.end(), c,
      [](const LetterCase& entry, char32_t wanted) { return entry.capital < wanted; });
  return found != byCapital.end() && found->capital == c ? found->character : c;
}

}  // namespace

std::string FoldLower(const std::string& name) {
  std::string folded;
  folded.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) AppendChar(SmallLetter(NextChar(name, &i)), folded);
  return folded;
}

std::string Fold(const std::string& name) {
  std::string folded;
  if (IsAscii(name)) {
    folded = name;
    for (char& c : folded) c = FoldChar(c);
    return folded;
  }
  folded.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) AppendChar(FoldLetter(NextChar(name, &i)), folded);
  return folded;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  }
  return true;
}

std::string FromAnsi(const std::string& ansi) {
  if (IsAscii(ansi)) return ansi;
  std::string out(3 * ansi.size(), '\0');
  out.resize(Cp1252ToUtf8(ansi.data(), ansi.size(), &out[0]));
  return out;
}

std::string ToAnsi(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const char32_t c = NextChar(name, &i);
    unsigned char byte = 0;
    if (UnicodeToCp1252(c, &byte)) {
      out.push_back(static_cast<char>(byte));
    } else {
      char missing[2];
      out.append(missing, Cp1252NoEquivalent(c, missing));
    }
  }
  return out;
}

std::size_t Utf16Length(const std::string& name, std::size_t start, std::size_t end) {
  std::size_t units = 0;
  for (std::size_t i = start; i < end;) units += NextChar(name, &i) > 0xFFFF ? 2 : 1;
  return units;
}

}  // namespace names

std::string FoldedName(const std::string& name) { return names::Fold(name); }

std::string WineOrderName(const std::string& name) { return names::FoldLower(name); }

std::string AnsiName(const std::string& name) { return names::ToAnsi(name); }

std::string UnicodeName(const std::string& ansi) { return names::FromAnsi(ansi); }

}  // namespace memreg
