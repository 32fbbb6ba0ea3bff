// The driver service KX2750: its service key, Linkage, Parameters and its
// event-log message source. Every run writes the values again, so values
// changed by hand go back to these tables; an existing Route is kept.
#include "common/kx2750.h"
#include "entries/entries.h"
#include "entries/value_rows.h"

static const DWORD kErrorControl = KX_ERROR_CONTROL_NORMAL;
static const DWORD kStart = KX_START_AUTO;
static const DWORD kType = KX_TYPE_KERNEL_DRIVER;
static const DWORD kTypesSupported = KX_TYPES_SUPPORTED_ALL;

static const ValueRow kDriverServiceValues[] = {
    KX_STRING_ROW(KX_VALUE_DISPLAY_NAME, REG_SZ, KX_DISPLAY_NAME),
    KX_DWORD_ROW(KX_VALUE_ERROR_CONTROL, kErrorControl),
    KX_STRING_ROW(KX_VALUE_GROUP, REG_SZ, KX_GROUP),
    KX_STRING_ROW(KX_VALUE_IMAGE_PATH, REG_SZ, KX_IMAGE_PATH),
    KX_DWORD_ROW(KX_VALUE_START, kStart),
    KX_DWORD_ROW(KX_VALUE_TYPE, kType),
};

static const ValueRow kEventLogSourceValues[] = {
    KX_STRING_ROW(KX_VALUE_EVENT_MESSAGE_FILE, REG_EXPAND_SZ, KX_EVENT_MESSAGE_FILE),
    KX_DWORD_ROW(KX_VALUE_TYPES_SUPPORTED, kTypesSupported),
};

// The Linkage key, with an empty Route list only when it has no Route yet:
// the Route of an earlier run, empty or not, stays as it is. Only a Route
// the registry reports as missing is written; a refused query does not show
// it missing, and writing then would replace the Route the machine has.
static BOOL WriteLinkageEntries(void) {
  HKEY linkage;
  if (CreateMachineKey(KX_LINKAGE_PATH, &linkage) != ERROR_SUCCESS) return FALSE;
  if (RegQueryValueExA(linkage, KX_VALUE_ROUTE, NULL, NULL, NULL, NULL) == ERROR_FILE_NOT_FOUND) {
    RegSetValueExA(linkage, KX_VALUE_ROUTE, 0, REG_MULTI_SZ, NULL, 0);
  }
  RegCloseKey(linkage);
  return TRUE;
}

BOOL CreateDriverEntries(void) {
  if (!CreateKeyWithValues(KX_DRIVER_PATH, kDriverServiceValues,
                           KX_ROW_COUNT(kDriverServiceValues))) {
    return FALSE;
  }
  if (!WriteLinkageEntries()) return FALSE;
  if (!CreateKeyWithValues(KX_DRIVER_PARAMETERS_PATH, NULL, 0)) return FALSE;
  return CreateKeyWithValues(KX_EVENTLOG_SOURCE_PATH, kEventLogSourceValues,
                             KX_ROW_COUNT(kEventLogSourceValues));
}
