// The instance services KX27501..KX27504 and their default Parameters. An
// instance service that exists is never written, not even to repair it.
#include "common/bounded_format.h"
#include "common/kx2750.h"
#include "entries/entries.h"
#include "entries/value_rows.h"

static const DWORD kTraceFlags = KX_TRACE_FLAGS_DEFAULT;
static const DWORD kTraceLen = KX_TRACE_LEN_DEFAULT;
static const DWORD kPhy = KX_PHY_DEFAULT;

static const ValueRow kInstanceParameters[] = {
    KX_EMPTY_STRING_ROW(KX_VALUE_DEFAULT_GATEWAY),
    KX_EMPTY_STRING_ROW(KX_VALUE_ETH_ADDR),
    KX_EMPTY_STRING_ROW(KX_VALUE_IP_ADDR),
    KX_EMPTY_STRING_ROW(KX_VALUE_SUBNET_MASK),
    KX_STRING_ROW(KX_VALUE_LOAD_FW, REG_SZ, "NO"),
    KX_STRING_ROW(KX_VALUE_ADJUST_CLOCK, REG_SZ, "NO"),
    KX_STRING_ROW(KX_VALUE_KEEP_ALIVE_ON, REG_SZ, "YES"),
    KX_EMPTY_STRING_ROW(KX_VALUE_NDIS_LINKAGE),
    KX_DWORD_ROW(KX_VALUE_TRACE_FLAGS, kTraceFlags),
    KX_DWORD_ROW(KX_VALUE_TRACE_LEN, kTraceLen),
    KX_DWORD_ROW(KX_VALUE_GET_PHY, kPhy),
    KX_DWORD_ROW(KX_VALUE_SET_PHY, kPhy),
};

BOOL CreateInstanceEntries(int instance, BOOL* existed) {
  *existed = FALSE;
  char path[KX_PATH_CHARS];
  if (!FormatText(path, sizeof path, KX_INSTANCE_PATH_FORMAT, instance)) return FALSE;

  // Only a service the registry reports as missing is made. Any other
  // answer (access refused, say) does not show it missing: writing the
  // defaults then could overwrite the settings of a service that exists.
  LONG existing = ProbeMachineKey(path);
  if (existing != ERROR_FILE_NOT_FOUND) {
    *existed = TRUE;
    return existing == ERROR_SUCCESS;
  }

  HKEY service;
  if (CreateMachineKey(path, &service) != ERROR_SUCCESS) return FALSE;
  RegCloseKey(service);

  if (!FormatText(path, sizeof path, KX_INSTANCE_PARAMETERS_FORMAT, instance)) return FALSE;
  return CreateKeyWithValues(path, kInstanceParameters, KX_ROW_COUNT(kInstanceParameters));
}
