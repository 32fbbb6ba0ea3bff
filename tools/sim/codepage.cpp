#include "codepage.h"

#include "common/cp1252.h"
#include "common/utf8.h"

namespace regfile {

const char* const kCodePageName = "Windows-1252";

char16_t CodePageToUnicode(unsigned char byte) { return Cp1252ToUnicode(byte); }

bool UnicodeToCodePage(char32_t c, unsigned char* byte) { return UnicodeToCp1252(c, byte); }

void AppendUtf8(char32_t c, std::string* out) {
  char bytes[4];
  out->append(bytes, Utf8Encode(c, bytes));
}

}  // namespace regfile
