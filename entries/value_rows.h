// Tables of registry values, written in table order.
#ifndef REG2750_ENTRIES_VALUE_ROWS_H
#define REG2750_ENTRIES_VALUE_ROWS_H

#include <stddef.h>

#include "registry/registry.h"

struct ValueRow {
  LPCSTR name;
  DWORD type;
  const void* data;  // NULL for a zero-byte value
  DWORD bytes;
};

// A string value stored with its NUL.
#define KX_STRING_ROW(name, type, text) {name, type, text, sizeof(text)}
// An empty string value stored as zero bytes, without even a NUL.
#define KX_EMPTY_STRING_ROW(name) {name, REG_SZ, NULL, 0}
// A DWORD value, four bytes little-endian as the platform stores it.
#define KX_DWORD_ROW(name, dword) {name, REG_DWORD, &(dword), sizeof(DWORD)}

#define KX_ROW_COUNT(rows) (sizeof(rows) / sizeof((rows)[0]))

// Sets every value of the table on the key; a refused write is passed over
// and the next value is tried.
void SetValueRows(HKEY key, const ValueRow* rows, size_t count);

// Creates (or opens) the key, sets the table's values and closes it. FALSE
// when the key can be neither opened nor created.
BOOL CreateKeyWithValues(LPCSTR path, const ValueRow* rows, size_t count);

#endif  // REG2750_ENTRIES_VALUE_ROWS_H
