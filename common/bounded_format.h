// Bounded formatting of paths and names into the library's fixed buffers.
#ifndef REG2750_COMMON_BOUNDED_FORMAT_H
#define REG2750_COMMON_BOUNDED_FORMAT_H

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

// Formats into `out` (of `size` bytes, NUL always written). True only when
// the whole text fitted; a truncated text must not be acted on.
#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
inline bool FormatText(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int written = vsnprintf(out, size, format, args);
  va_end(args);
  return written >= 0 && static_cast<size_t>(written) < size;
}

#endif  // REG2750_COMMON_BOUNDED_FORMAT_H
