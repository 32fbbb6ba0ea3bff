// The driver's Route list and the failure message that goes back to the
// setup program when it cannot be written.
#include <string.h>

#include "common/bounded_format.h"
#include "entry/entry.h"

// The library's only static datum. It lives in read-only memory: the setup
// program gets a pointer to it and must not change it.
static const char kFailureMessage[] = KX_FAILURE_MESSAGE;

static BOOL ReportRouteFailure(LPSTR* messageOut) {
  if (messageOut) *messageOut = const_cast<LPSTR>(kFailureMessage);
  return FALSE;
}

// Writes one '"KX2750n"' entry with its NUL for each instance service that
// exists, in ascending order. Returns the number of entries. Only an
// instance service the registry reports missing is left out: one that
// exists but refuses to open (its rights refuse KEY_ALL_ACCESS, say) is
// still there with its settings, and the driver must still see it.
static DWORD ListExistingInstances(char list[KX_ROUTE_BUFFER_BYTES]) {
  DWORD entries = 0;
  for (int n = KX_FIRST_INSTANCE; n <= KX_LAST_INSTANCE; ++n) {
    char path[KX_PATH_CHARS];
    if (!FormatText(path, sizeof path, KX_INSTANCE_PATH_FORMAT, n) ||
        ProbeMachineKey(path) == ERROR_FILE_NOT_FOUND) {
      continue;
    }
    char* entry = list + entries * KX_ROUTE_ENTRY_BYTES;
    if (FormatText(entry, KX_ROUTE_ENTRY_BYTES, KX_ROUTE_ENTRY_FORMAT, n)) ++entries;
  }
  return entries;
}

BOOL WriteRouteEntries(LPSTR* messageOut) {
  static_assert(KX_INSTANCE_COUNT * KX_ROUTE_ENTRY_BYTES + 1 <= KX_ROUTE_BUFFER_BYTES,
                "four entries and the closing NUL fit the list");
  char list[KX_ROUTE_BUFFER_BYTES];
  memset(list, 0, sizeof list);
  DWORD entries = ListExistingInstances(list);

  HKEY linkage;
  if (OpenMachineKey(KX_LINKAGE_PATH, &linkage) != ERROR_SUCCESS) {
    return ReportRouteFailure(messageOut);
  }
  LONG result = RegSetValueExA(linkage, KX_VALUE_ROUTE, 0, REG_MULTI_SZ,
                               reinterpret_cast<const BYTE*>(list),
                               entries * KX_ROUTE_ENTRY_BYTES + 1);
  RegCloseKey(linkage);
  if (result != ERROR_SUCCESS) return ReportRouteFailure(messageOut);
  return TRUE;
}
