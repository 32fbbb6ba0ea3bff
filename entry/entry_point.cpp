// AdjustKX2750Entries and DllMain: the order of the reconciliation phases,
// and the NDIS service's dependency on the driver service.
#include "discovery/discovery.h"
#include "entries/entries.h"
#include "entry/entry.h"

static_assert(sizeof(KX_DEPEND_ON_SERVICE_LIST) == KX_DEPEND_ON_SERVICE_BYTES,
              "\"KX2750\", its NUL and the list's NUL");

// Makes the NDIS service depend on the driver service. The NDIS service is
// opened, never created; a missing key or a refused write is passed over.
static void WriteNdisDependency(void) {
  HKEY ndis;
  if (OpenMachineKey(KX_NDIS_SERVICE_PATH, &ndis) != ERROR_SUCCESS) return;
  RegSetValueExA(ndis, KX_VALUE_DEPEND_ON_SERVICE, 0, REG_MULTI_SZ,
                 reinterpret_cast<const BYTE*>(KX_DEPEND_ON_SERVICE_LIST),
                 KX_DEPEND_ON_SERVICE_BYTES);
  RegCloseKey(ndis);
}

// Counts cut short by an unreadable answer could make a service a device
// names look unneeded, and its settings would go with it. So every instance
// service that was there before the call counts as named; those the call
// made itself hold no settings yet and are pruned as usual. The next call
// that sees the whole machine prunes on what it sees.
static void CountExistingAsNamed(Reconciliation* record) {
  for (int i = 0; i < KX_INSTANCE_COUNT; ++i) {
    if (!record->existed[i] || record->inUse[i]) continue;
    record->inUse[i] = 1;
    ++record->unitCount;
  }
}

extern "C" BOOL WINAPI AdjustKX2750Entries(DWORD, DWORD, LPSTR* messageOut) {
  if (messageOut) *messageOut = NULL;

  Reconciliation record;
  BOOL adaptersComplete = FALSE;
  BOOL devicesComplete = FALSE;
  record.adapterCount = CountAdapterInstances(&adaptersComplete);
  record.unitCount = CollectDeviceUnits(record.inUse, &devicesComplete);
  record.discoveryComplete = adaptersComplete && devicesComplete;

  if (record.adapterCount != 0) {
    WriteNdisDependency();
    CreateDriverEntries();
  }
  for (int n = KX_FIRST_INSTANCE; n <= KX_LAST_INSTANCE; ++n) {
    CreateInstanceEntries(n, &record.existed[n - KX_FIRST_INSTANCE]);
  }
  if (!record.discoveryComplete) CountExistingAsNamed(&record);
  PruneInstanceEntries(record.adapterCount, record.unitCount, record.inUse);

  if (record.adapterCount == 0 && record.unitCount == 0) return TRUE;
  return WriteRouteEntries(messageOut);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
