// The in-memory registry folds letter case by a committed table
// (registry/memory/letter_case.inc), so that the Windows builds fold as the
// host does. The table must stay the C library's case mapping under the
// rule the registry follows: a character of U+0080..U+FFFF folds to its
// capital when the two map to each other both ways. (That Wine's registry
// folds by the same table: tests/windows/registry_checks.cpp, and the pairs
// of names_test.cpp on both registries.)
#include <gtest/gtest.h>

#include <locale.h>
#include <wctype.h>

#include <string>

#include "common/utf8.h"
#include "registry/memory/memreg.h"

namespace {

std::string Utf8(unsigned long c) {
  char bytes[4];
  return std::string(bytes, Utf8Encode(c, bytes));
}

TEST(LetterCase, TableIsTheCLibrarysMappingBothWays) {
  locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  ASSERT_NE(static_cast<locale_t>(0), unicode) << "the C.UTF-8 locale is missing";
  int differences = 0;
  for (unsigned long c = 0x80; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // surrogates are no characters
    const wint_t upper = towupper_l(static_cast<wint_t>(c), unicode);
    const bool folds =
        upper != static_cast<wint_t>(c) && towlower_l(upper, unicode) == static_cast<wint_t>(c);
    const std::string expected = Utf8(folds ? static_cast<unsigned long>(upper) : c);
    const std::string folded = memreg::FoldedName(Utf8(c));
    if (folded != expected && ++differences <= 10) {
      ADD_FAILURE() << "U+" << std::hex << c << " folds to " << memreg::AnsiName(folded)
                    << "; regenerate registry/memory/letter_case.inc (letter_case_gen.cpp)";
    }
  }
  freelocale(unicode);
  EXPECT_EQ(0, differences);
}

}  // namespace
