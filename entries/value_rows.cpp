// Writing a table of values to a key.
#include "entries/value_rows.h"

void SetValueRows(HKEY key, const ValueRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    RegSetValueExA(key, rows[i].name, 0, rows[i].type, static_cast<const BYTE*>(rows[i].data),
                   rows[i].bytes);
  }
}

BOOL CreateKeyWithValues(LPCSTR path, const ValueRow* rows, size_t count) {
  HKEY key;
  if (CreateMachineKey(path, &key) != ERROR_SUCCESS) return FALSE;
  // A count of 0 never reads `rows`, so NULL may be passed with it. TRUE means the key opened,
  // even if value writes were refused.
  SetValueRows(key, rows, count);
  RegCloseKey(key);
  return TRUE;
}
