// Key names as the registry keeps them: letter case compared as the
// registry compares it, beyond ASCII too, and names the code page
// (Windows-1252) cannot hold as the 8-bit operations show them. The same
// source runs on the host against the in-memory registry and under Wine
// against Wine's registry (access_backend.h): keys named in Unicode are
// made and looked up through the backend, everything else through the
// 8-bit operations the library calls. (Under Wine the prefix's code page
// must be Windows-1252; the Windows suite checks that it is.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/registry/access_backend.h"
#include "tests/registry/letter_case_pairs.h"
#include "tests/registry/scratch_key_test.h"

namespace {

using accessreg::OpenAndClose;

LONG EnumName(HKEY key, DWORD index, std::string* name, DWORD capacity = 256) {
  char buffer[300];
  DWORD chars = capacity;
  LONG result = RegEnumKeyExA(key, index, buffer, &chars, NULL, NULL, NULL, NULL);
  if (result == ERROR_SUCCESS) name->assign(buffer, chars);
  return result;
}

class RegistryNames : public accessreg::ScratchKeyTest {};

// ASCII letters fold and nothing else of ASCII does; beyond it, a letter
// finds its capital in the code page.
TEST_F(RegistryNames, EightBitNamesFindKeysWithoutRegardToLetterCase) {
  accessreg::CreateUnicodeKey(Below("SYSTEM\\CurrentControlSet\\Services\\KX27501"));
  accessreg::CreateUnicodeKey(Below("Caf\xC3\xA9"));  // e acute
  accessreg::CreateUnicodeKey(Below("\xC3\xBF"));     // y diaeresis, whose capital is 0x9F
  accessreg::CreateUnicodeKey(Below("A[1]"));
  accessreg::CreateUnicodeKey(Below("x@y"));

  struct Row {
    const char* subkey;  // 8-bit, Windows-1252
    LONG expected;
  };
  const Row rows[] = {
      {"system\\currentcontrolset\\services\\kx27501", ERROR_SUCCESS},
      {"SYSTEM\\CURRENTCONTROLSET\\SERVICES\\KX27501", ERROR_SUCCESS},
      {"sYsTeM\\cUrReNtCoNtRoLsEt\\sErViCeS\\kX27501", ERROR_SUCCESS},
      {"SYSTEM\\CurrentControlSet\\Services\\KX2750", ERROR_FILE_NOT_FOUND},
      {"SYSTEM\\CurrentControlSet\\Services\\KX275011", ERROR_FILE_NOT_FOUND},
      {"CAF\xE9", ERROR_SUCCESS},
      {"caf\xC9", ERROR_SUCCESS},  // E acute is the capital of e acute
      {"cafe", ERROR_FILE_NOT_FOUND},
      {"\x9F", ERROR_SUCCESS},  // Y diaeresis
      {"a[1]", ERROR_SUCCESS},
      {"a{1}", ERROR_FILE_NOT_FOUND},  // '{' is '[' + 0x20 but no letter
      {"X@Y", ERROR_SUCCESS},
      {"X`Y", ERROR_FILE_NOT_FOUND},  // '`' is '@' + 0x20 but no letter
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.subkey);
    EXPECT_EQ(row.expected, OpenAndClose(scratch_, row.subkey));
  }
}

// Each pair: a key made with the first name, looked up by the second, in
// Unicode and, where the second has a spelling in the code page, through
// RegOpenKeyExA.
TEST_F(RegistryNames, LetterCasePairsFindEachOtherExactlyWhenTheRegistryFoldsThem) {
  for (const LetterCasePair& pair : kLetterCasePairs) {
    SCOPED_TRACE(pair.what);
    Fresh();
    accessreg::CreateUnicodeKey(Below(pair.a));
    EXPECT_EQ(pair.same, accessreg::UnicodeKeyExists(Below(pair.b)));
    if (pair.bAnsi) {
      EXPECT_EQ(pair.same ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND, OpenAndClose(scratch_, pair.bAnsi));
    }
  }
}

// A name the code page cannot hold (here U+1F30E, two UTF-16 units) is
// enumerated as one '?' per unit, counted so in the buffer, and that name
// opens nothing.
TEST_F(RegistryNames, NamesOutsideTheCodePageEnumerateAsQuestionMarks) {
  accessreg::CreateUnicodeKey(Below("Intl\\\xF0\x9F\x8C\x8E"));    // U+1F30E
  accessreg::CreateUnicodeKey(Below("Intl\\\xE4\xB8\xAD"));        // U+4E2D
  accessreg::CreateUnicodeKey(Below("Intl\\\xC3\xA9t\xC3\xA9"));  // e acute, t, e acute
  accessreg::CreateUnicodeKey(Below("Intl\\\xE2\x82\xAC"));        // the euro sign, 0x80
  HKEY intl = NULL;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(scratch_, "Intl", 0, KEY_ALL_ACCESS, &intl));
  std::vector<std::string> names;
  std::string name;
  for (DWORD i = 0; EnumName(intl, i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
  EXPECT_EQ((std::vector<std::string>{"\xE9t\xE9", "\x80", "?", "??"}), names);
  EXPECT_EQ(ERROR_MORE_DATA, EnumName(intl, 3, &name, 2));  // "??" and its NUL need 3
  EXPECT_EQ(ERROR_SUCCESS, EnumName(intl, 3, &name, 3));
  EXPECT_EQ("??", name);
  for (const char* ansi : {"?", "??"}) {
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, OpenAndClose(intl, ansi)) << ansi;
  }
  // The 8-bit name makes a key of its own, beside the one it stands for.
  HKEY made = NULL;
  DWORD disposition = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(intl, "??", 0, NULL, REG_OPTION_NON_VOLATILE,
                                           KEY_ALL_ACCESS, NULL, &made, &disposition));
  EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(made));
  EXPECT_TRUE(accessreg::UnicodeKeyExists(Below("Intl\\??")));
  EXPECT_TRUE(accessreg::UnicodeKeyExists(Below("Intl\\\xF0\x9F\x8C\x8E")));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(intl));
}

}  // namespace
