/*
 * Converts text between Windows-1252, UTF-16LE and UTF-8, leaving the encoding steps to the common
 * helpers and replacing unpaired surrogates itself.
 */
#include "regfile/codepage.h"

#include "common/cp1252.h"
#include "common/utf8.h"

namespace regfile {

const char* const kCodePageName = "Windows-1252";

char16_t CodePageToUnicode(unsigned char byte) { return Cp1252ToUnicode(byte); }

bool UnicodeToCodePage(char32_t c, unsigned char* byte) { return UnicodeToCp1252(c, byte); }

std::string CodePageToUtf8(std::string_view text) {
  // Three UTF-8 bytes are the most one character needs: 0x80, the euro sign, becomes E2 82 AC.
  std::string out(3 * text.size(), '\0');
  out.resize(Cp1252ToUtf8(text.data(), text.size(), &out[0]));
  return out;
}

void AppendUtf8(char32_t c, std::string* out) {
  char bytes[4];
  out->append(bytes, Utf8Encode(c, bytes));
}

char32_t AppendUtf16Le(std::string_view bytes, std::string* out, std::size_t* at) {
  char32_t unpaired = 0;
  // An odd last byte is dropped: 5 bytes give 2 units.
  const std::size_t size = bytes.size() & ~std::size_t(1);  // whole units
  for (std::size_t i = 0; i < size;) {
    char32_t c = static_cast<char32_t>(Utf16LeNext(bytes.data(), size, &i));
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
      continue;
    }
    if (Utf16IsSurrogate(c)) {
      // Only the first one is reported; `*at` is its replacement's offset in `out`, and stays
      // unwritten when none is found.
      if (unpaired == 0) {
        unpaired = c;
        *at = out->size();
      }
      c = 0xFFFD;
    }
    AppendUtf8(c, out);
  }
  return unpaired;
}

std::string CodePointName(char32_t c) {
  std::string s = "U+";
  // U+1F600 is therefore written U+01F600.
  int digits = c > 0xFFFF ? 6 : 4;
  for (int i = digits - 1; i >= 0; --i) s += "0123456789ABCDEF"[(c >> (4 * i)) & 0xF];
  return s;
}

}  // namespace regfile
