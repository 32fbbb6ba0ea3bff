// Windows-1252, the machine's ANSI code page: the character each byte
// stands for, and the byte for a character. The 8-bit registry functions
// hand names and string data over in this code page; the in-memory registry
// (registry/memory) keeps names as Unicode and converts at its 8-bit
// boundary, and the .reg library (regfile/) converts file text with the same
// table. Host and Windows builds alike; no heap, no state.
#ifndef REG2750_COMMON_CP1252_H
#define REG2750_COMMON_CP1252_H

#include <stddef.h>

#include "common/utf8.h"

// The characters of bytes 0x80..0x9F. The five bytes the code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 control of the
// same number, as the system's conversion maps them, so that every byte
// survives a trip to Unicode and back. Every other byte stands for the
// character of the same number (ASCII and Latin-1).
static const unsigned short kCp1252Controls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// The character a byte stands for; every byte has one.
inline unsigned short Cp1252ToUnicode(unsigned char byte) {
  return (byte >= 0x80 && byte < 0xA0) ? kCp1252Controls[byte - 0x80] : byte;
}

// The byte that stands for character `c`; false when the code page has none.
inline bool UnicodeToCp1252(unsigned long c, unsigned char* byte) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    *byte = static_cast<unsigned char>(c);
    return true;
  }
  for (unsigned i = 0; i < 32; ++i) {
    if (kCp1252Controls[i] == c) {
      *byte = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  }
  return false;
}

// What the 8-bit functions give for a character the code page lacks: one
// '?' for each UTF-16 unit of it (two for a character beyond U+FFFF), as
// measured under Wine.
#define KX_CP1252_NO_EQUIVALENT '?'

// Writes to `out` (room for two) what the 8-bit functions give for
// character `c`, which the code page lacks: KX_CP1252_NO_EQUIVALENT once per
// UTF-16 unit of it. Returns how many bytes.
inline size_t Cp1252NoEquivalent(unsigned long c, char* out) {
  out[0] = KX_CP1252_NO_EQUIVALENT;
  if (c <= 0xFFFF) return 1;
  out[1] = KX_CP1252_NO_EQUIVALENT;
  return 2;
}

// Writes 8-bit text of the code page (`size` bytes) to `out` as UTF-8 (room
// for three bytes per byte) and returns how many bytes that is. Every byte
// has a character, so this never fails.
inline size_t Cp1252ToUtf8(const char* text, size_t size, char* out) {
  size_t n = 0;
  for (size_t i = 0; i < size; ++i)
    n += Utf8Encode(Cp1252ToUnicode(static_cast<unsigned char>(text[i])), out + n);
  return n;
}

#endif  // REG2750_COMMON_CP1252_H
