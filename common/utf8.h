// UTF-8, as the in-memory registry (registry/memory) keeps names and the
// .reg tools (tools/sim) hand them over: the character at a position of a
// text, and the bytes of a character. One definition for both; no heap, no
// state.
#ifndef REG2750_COMMON_UTF8_H
#define REG2750_COMMON_UTF8_H

#include <stddef.h>

// The character at text[*i] (the text `size` bytes long), *i moved past it.
// A byte that starts no well-formed sequence stands for itself, the
// character of the same number, so decoding never fails.
inline unsigned long Utf8Next(const char* text, size_t size, size_t* i) {
  const unsigned char lead = static_cast<unsigned char>(text[*i]);
  const size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (extra > 0 && *i + extra < size) {
    unsigned long c = lead & (0x3F >> extra);
    size_t k = 1;
    for (; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[*i + k]);
      if ((next & 0xC0) != 0x80) break;
      c = (c << 6) | (next & 0x3F);
    }
    if (k == extra + 1) {
      *i += k;
      return c;
    }
  }
  ++*i;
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

#endif  // REG2750_COMMON_UTF8_H
