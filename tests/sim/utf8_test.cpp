// The one UTF-8 and UTF-16 decoder of common/utf8.h, shared by the .reg
// tools and the in-memory registry: a byte that starts no well-formed
// sequence (overlong, a surrogate, beyond U+10FFFF, a lead byte F5..FF) is
// a character of its own, so that no two spellings of a name meet; and the
// in-memory registry keeps such names apart from the ASCII ones they would
// decode to leniently.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/cp1252.h"
#include "common/utf8.h"
#include "registry/memory/memreg.h"

namespace {

// Each character of `text` and whether its sequence was well formed.
std::vector<std::pair<unsigned long, bool>> Decode(const std::string& text) {
  std::vector<std::pair<unsigned long, bool>> out;
  for (std::size_t i = 0; i < text.size();) {
    bool wellFormed = false;
    const unsigned long c = Utf8Next(text.data(), text.size(), &i, &wellFormed);
    out.emplace_back(c, wellFormed);
  }
  return out;
}

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::vector<std::pair<unsigned long, bool>> characters;
};

TEST(Utf8, WellFormedSequencesOnlyMakeCharacters) {
  const std::vector<Utf8Case> cases = {
      {"Ascii", "A", {{0x41, true}}},
      {"TwoBytes", "\xC2\x80\xC3\xA9", {{0x80, true}, {0xE9, true}}},
      {"ThreeBytes", "\xE2\x82\xAC\xEE\x80\x80", {{0x20AC, true}, {0xE000, true}}},
      {"FourBytes", "\xF0\x9F\x8C\x8E\xF4\x8F\xBF\xBF", {{0x1F30E, true}, {0x10FFFF, true}}},
      // Overlong forms of 'A', NUL and U+0080.
      {"OverlongTwo", "\xC1\x81", {{0xC1, false}, {0x81, false}}},
      {"OverlongNul", "\xC0\x80", {{0xC0, false}, {0x80, false}}},
      {"OverlongThree", "\xE0\x82\x80", {{0xE0, false}, {0x82, false}, {0x80, false}}},
      {"OverlongFour", "\xF0\x80\x81\x81", {{0xF0, false}, {0x80, false}, {0x81, false}, {0x81, false}}},
      // A UTF-16 surrogate, U+D800.
      {"Surrogate", "\xED\xA0\x80", {{0xED, false}, {0xA0, false}, {0x80, false}}},
      // U+110000, beyond Unicode.
      {"BeyondUnicode", "\xF4\x90\x80\x80", {{0xF4, false}, {0x90, false}, {0x80, false}, {0x80, false}}},
      {"LeadF8", "\xF8\x88\x80\x80\x80",
       {{0xF8, false}, {0x88, false}, {0x80, false}, {0x80, false}, {0x80, false}}},
      {"LeadFF", "\xFF", {{0xFF, false}}},
      {"LoneContinuation", "\x80" "A", {{0x80, false}, {0x41, true}}},
      {"CutShort", "A\xE2\x82", {{0x41, true}, {0xE2, false}, {0x82, false}}},
      {"CutByAscii", "\xC3" "A", {{0xC3, false}, {0x41, true}}},
  };
  for (const Utf8Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.characters) << c.name;
}

TEST(Utf16, PairsMakeOneCharacterAndLoneSurrogatesStandForThemselves) {
  struct Case {
    const char* name;
    std::string bytes;  // UTF-16LE
    std::vector<unsigned long> characters;
  };
  const std::vector<Case> cases = {
      {"Ascii", std::string("A\0", 2), {0x41}},
      {"Pair", std::string("\x3C\xD8\x0E\xDF", 4), {0x1F30E}},
      {"LoneHigh", std::string("\x3C\xD8" "A\0", 4), {0xD83C, 0x41}},
      {"HighAtTheEnd", std::string("A\0\x3C\xD8", 4), {0x41, 0xD83C}},
      {"LoneLow", std::string("\x0E\xDF\x3C\xD8", 4), {0xDF0E, 0xD83C}},
  };
  for (const Case& c : cases) {
    std::vector<unsigned long> got;
    for (std::size_t i = 0; i < c.bytes.size();) got.push_back(Utf16LeNext(c.bytes.data(), c.bytes.size(), &i));
    EXPECT_EQ(got, c.characters) << c.name;
  }
  for (unsigned long c : {0x41ul, 0xE9ul, 0xFFFFul, 0x10000ul, 0x1F30Eul, 0x10FFFFul}) {
    unsigned short units[2] = {0, 0};
    const std::size_t n = Utf16Encode(c, units);
    std::size_t used = 0;
    EXPECT_EQ(Utf16Decode(units[0], n == 2 ? units[1] : 0, &used), c);
    EXPECT_EQ(used, n);
    EXPECT_EQ(n, c > 0xFFFF ? 2u : 1u);
  }
}

// What the 8-bit functions give for characters Windows-1252 lacks: one '?'
// per UTF-16 unit.
TEST(Cp1252, NoEquivalentIsOneMarkPerUtf16Unit) {
  char out[2];
  EXPECT_EQ(std::string(out, Cp1252NoEquivalent(0x3A9, out)), "?");
  EXPECT_EQ(std::string(out, Cp1252NoEquivalent(0x1F30E, out)), "??");
  EXPECT_EQ(memreg::AnsiName("\xCE\xA9mega e\xF0\x9F\x8C\x8E"), "?mega e??");
}

// The in-memory registry's names: an overlong 'A' is not "A", and an
// overlong NUL is two characters, not an empty one.
TEST(Utf8, MalformedNamesStayApartInTheRegistry) {
  memreg::Reset();
  const std::string base = "HKEY_LOCAL_MACHINE\\SOFTWARE\\";
  ASSERT_TRUE(memreg::CreateKey(base + "\xC1\x81"));
  EXPECT_FALSE(memreg::KeyExists(base + "A"));
  EXPECT_FALSE(memreg::KeyExists(base + "a"));
  EXPECT_TRUE(memreg::KeyExists(base + "\xC1\x81"));
  ASSERT_TRUE(memreg::CreateKey(base + "N\xC0\x80"));
  EXPECT_FALSE(memreg::KeyExists(base + "N"));

  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &software), ERROR_SUCCESS);
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    char name[64];
    DWORD size = sizeof name;
    if (RegEnumKeyExA(software, index, name, &size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    names.emplace_back(name, size);
  }
  EXPECT_EQ(RegCloseKey(software), ERROR_SUCCESS);
  std::sort(names.begin(), names.end());
  // Each byte a character of its own, as the code page gives it: 0xC1 is
  // U+00C1, U+0081 and U+0080 are C1 controls (0x81 the code page's own
  // byte, 0x80 none, so '?').
  EXPECT_EQ(names, (std::vector<std::string>{"N\xC0?", "\xC1\x81"}));
  memreg::Reset();
}

}  // namespace
