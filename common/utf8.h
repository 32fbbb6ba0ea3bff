// UTF-8 and UTF-16, as the in-memory registry (registry/memory) keeps names
// and the .reg library (regfile/) reads and writes them: the character at a
// position of a text, and the bytes or units of a character. One definition
// for both; no heap, no state.
#ifndef REG2750_COMMON_UTF8_H
#define REG2750_COMMON_UTF8_H

#include <stddef.h>

// ---- UTF-8 -------------------------------------------------------------------

// The character at text[*i] (the text `size` bytes long), *i moved past it.
// A well-formed sequence is the shortest form of a character up to U+10FFFF
// that is not a UTF-16 surrogate: a lead byte C2..F4 and its continuation
// bytes. Any other byte (C0, C1, F5..FF, a continuation byte on its own, a
// lead byte whose sequence is cut short, overlong or out of range) stands
// for itself, the character of the same number, so decoding never fails.
// `wellFormed`, when given, tells which of the two it was (true for ASCII).
inline unsigned long Utf8Next(const char* text, size_t size, size_t* i, bool* wellFormed = 0) {
  static const unsigned long kLeast[4] = {0, 0x80, 0x800, 0x10000};
  const unsigned char lead = static_cast<unsigned char>(text[*i]);
  const size_t extra = lead >= 0xC2 && lead <= 0xDF   ? 1
                       : lead >= 0xE0 && lead <= 0xEF ? 2
                       : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                      : 0;
  if (extra > 0 && *i + extra < size) {
    unsigned long c = lead & (0x3F >> extra);
    size_t k = 1;
    for (; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[*i + k]);
      if ((next & 0xC0) != 0x80) break;
      c = (c << 6) | (next & 0x3F);
    }
    if (k == extra + 1 && c >= kLeast[extra] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
      *i += k;
      if (wellFormed) *wellFormed = true;
      return c;
    }
  }
  ++*i;
  if (wellFormed) *wellFormed = lead < 0x80;
  return lead;
}

// Writes the UTF-8 bytes of character `c` to `out` (room for four) and
// returns how many they are.
inline size_t Utf8Encode(unsigned long c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// ---- UTF-16 ------------------------------------------------------------------

inline bool Utf16IsSurrogate(unsigned long c) { return c >= 0xD800 && c <= 0xDFFF; }

// The character a UTF-16 unit starts, given the unit after it (`next`; 0
// when there is none): a high surrogate followed by a low one is one
// character beyond U+FFFF (*units = 2); every other unit, an unpaired
// surrogate too, stands for itself (*units = 1).
inline unsigned long Utf16Decode(unsigned long unit, unsigned long next, size_t* units) {
  if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
    *units = 2;
    return 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
  }
  *units = 1;
  return unit;
}

// The unit at byte `at` of UTF-16LE text.
inline unsigned long Utf16LeUnit(const char* bytes, size_t at) {
  return static_cast<unsigned long>(static_cast<unsigned char>(bytes[at])) |
         static_cast<unsigned long>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

// The character at bytes[*i] of UTF-16LE text `size` bytes long (*i even,
// *i + 1 < size), *i moved past it, as Utf16Decode pairs units.
inline unsigned long Utf16LeNext(const char* bytes, size_t size, size_t* i) {
  const unsigned long next = *i + 3 < size ? Utf16LeUnit(bytes, *i + 2) : 0;
  size_t units = 1;
  const unsigned long c = Utf16Decode(Utf16LeUnit(bytes, *i), next, &units);
  *i += 2 * units;
  return c;
}

// Writes the UTF-16 units of character `c` (up to U+10FFFF) to `units`
// (room for two): one, or a surrogate pair beyond U+FFFF. Returns how many.
inline size_t Utf16Encode(unsigned long c, unsigned short* units) {
  if (c > 0xFFFF) {
    const unsigned long v = c - 0x10000;
    units[0] = static_cast<unsigned short>(0xD800 + (v >> 10));
    units[1] = static_cast<unsigned short>(0xDC00 + (v & 0x3FF));
    return 2;
  }
  units[0] = static_cast<unsigned short>(c);
  return 1;
}

#endif  // REG2750_COMMON_UTF8_H
