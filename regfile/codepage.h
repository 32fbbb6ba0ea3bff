// The machine's 8-bit code page, as the 8-bit registry functions see text.
//
// A version 5 .reg file holds its text in UTF-16; the in-memory registry
// holds what RegQueryValueExA would hand back, 8-bit text in the code page
// below. The table is common/cp1252.h, shared with the in-memory registry;
// kCodePageName names it in messages.
#ifndef REG2750_REGFILE_CODEPAGE_H
#define REG2750_REGFILE_CODEPAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace regfile {

// "Windows-1252", for messages.
extern const char* const kCodePageName;

// The character a byte of the code page stands for. Every byte has one, so
// converting 8-bit text to UTF-16 never fails.
char16_t CodePageToUnicode(unsigned char byte);

// The byte that stands for `c` in the code page; false when it has none.
bool UnicodeToCodePage(char32_t c, unsigned char* byte);

// UTF-8 text as the 8-bit functions give it: the code page's bytes, one '?'
// per UTF-16 unit of a character the code page lacks.
std::string CodePageText(std::string_view utf8);

// 8-bit text of the code page in UTF-8 (names for a registry that keeps
// them as Unicode, text shown on a terminal).
std::string CodePageToUtf8(std::string_view text);

// Appends the UTF-8 form of a character (for text shown on a terminal or
// kept as UTF-8 while a file is read).
void AppendUtf8(char32_t c, std::string* out);

// Appends UTF-16LE text (its whole units) to `out` as UTF-8, an unpaired
// surrogate, which UTF-8 cannot hold, as U+FFFD. Returns the first unpaired
// surrogate, with the size `out` had then in *at; 0 when there is none.
char32_t AppendUtf16Le(std::string_view bytes, std::string* out, std::size_t* at);

// "U+1F30E", for messages.
std::string CodePointName(char32_t c);

}  // namespace regfile

#endif  // REG2750_REGFILE_CODEPAGE_H
