/*
 * Converts text between Windows-1252, UTF-16 units and UTF-8 through the common helpers, and
 * spells code points for messages.
 */
#include "codepage.h"

#include "common/cp1252.h"
#include "common/utf8.h"

namespace regfile {

const char* const kCodePageName = "Windows-1252";

char16_t CodePageToUnicode(unsigned char byte) { return Cp1252ToUnicode(byte); }

bool UnicodeToCodePage(char32_t c, unsigned char* byte) { return UnicodeToCp1252(c, byte); }

std::string CodePageToUtf8(std::string_view text) {
  // Three bytes is the most UTF-8 needs below U+10000, so this fits the worst case until the
  // resize cuts it.
  std::string out(3 * text.size(), '\0');
  out.resize(Cp1252ToUtf8(text.data(), text.size(), &out[0]));
  return out;
}

void AppendUtf8(char32_t c, std::string* out) {
  char bytes[4];
  out->append(bytes, Utf8Encode(c, bytes));
}

std::string CodePointName(char32_t c) {
  std::string s = "U+";
  // 0x20AC gives U+20AC, 0x1F600 gives U+01F600.
  int digits = c > 0xFFFF ? 6 : 4;
  for (int i = digits - 1; i >= 0; --i) s += "0123456789ABCDEF"[(c >> (4 * i)) & 0xF];
  return s;
}

}  // namespace regfile
