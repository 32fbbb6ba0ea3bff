// Setup entry: the exported function AdjustKX2750Entries, the load entry
// point DllMain, the reconciliation sequence, the pruning of unneeded
// instance services and the driver's Route list.
#ifndef REG2750_ENTRY_ENTRY_H
#define REG2750_ENTRY_ENTRY_H

#include "common/kx2750.h"
#include "registry/registry.h"

// What one call learns before it deletes anything; it lives on the entry
// point's stack for that call only.
struct Reconciliation {
  DWORD adapterCount;               // adapter instance services found, 0 to 9
  DWORD unitCount;                  // instance numbers named by devices, 0 to 4
  DWORD inUse[KX_INSTANCE_COUNT];   // inUse[n - 1]: a device names instance n
  // Discovery got a readable answer to every read (discovery.h). When it did
  // not, the counts and flags hold only what was seen, and a device unseen
  // may name any instance service that was there before the call.
  BOOL discoveryComplete;
  // existed[n - 1]: instance service n was there before the call (its
  // existence test, as the instance services are created, answered anything
  // but "not found"). After discovery cut short these count as named by a
  // device, so that pruning deletes none of them, only those the call made.
  BOOL existed[KX_INSTANCE_COUNT];
};

extern "C" {

// Brings the adapter's registry entries into agreement with what is
// installed. The first two arguments are not read. `messageOut` is set to
// NULL first; on FALSE (the Route list could not be written) it points to
// the library's static failure message, which the caller must neither free
// nor change. A NULL `messageOut` is tolerated: no message is written.
BOOL WINAPI AdjustKX2750Entries(DWORD argumentCount, DWORD arguments, LPSTR* messageOut);

// The load entry point: TRUE for every reason, nothing else.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

}  // extern "C"

// Deletes the instance services that are not needed, highest numbers first,
// until as many remain as the larger of the two counts; instance services a
// logical device names are never deleted.
void PruneInstanceEntries(DWORD adapterCount, DWORD unitCount,
                          const DWORD inUse[KX_INSTANCE_COUNT]);

// Writes the driver's Linkage "Route": one quoted entry per instance
// service that is not reported missing (its open answers anything but
// ERROR_FILE_NOT_FOUND), in ascending order, and the closing NUL. FALSE, with
// `messageOut` (when not NULL) pointing to the failure message, when the
// Linkage key does not open or the write is refused.
BOOL WriteRouteEntries(LPSTR* messageOut);

#endif  // REG2750_ENTRY_ENTRY_H
