// The call's area: every key one call of AdjustKX2750Entries can read,
// create, change or delete, as subtrees below HKEY_LOCAL_MACHINE, named as
// the machine stores them.
//
// The call touches nothing outside these subtrees and their ancestors. The
// ancestors (SYSTEM, SYSTEM\CurrentControlSet, the services root,
// Services\EventLog, Services\EventLog\System, SOFTWARE, SOFTWARE\HALBERK,
// SOFTWARE\HALBERK\BRELK, and on 64-bit Windows SOFTWARE\Wow6432Node and
// the 32-bit view's HALBERK and BRELK below it) are opened or created on
// the way to a subtree (creating a key creates its missing parents; the
// services root is opened to delete an instance service below it); their
// values and their other subkeys are never read. The library itself does
// not use this table: tools that load a machine's registry load this much
// of it, and tests check that a call stays inside it.
#ifndef REG2750_COMMON_CALL_AREA_H
#define REG2750_COMMON_CALL_AREA_H

#include "common/kx2750.h"

// One subtree of the area, or one per number when the path is a format.
struct KxAreaSubtree {
  const char* path;  // a path, or a format with one "%d"
  int first;         // the numbers "%d" takes, first to last;
  int last;          // 0 and 0 for a plain path
};

static const KxAreaSubtree kKxCallArea[] = {
    // Adapter instance services: their existence.
    {KX_ADAPTER_PATH_FORMAT, KX_FIRST_ADAPTER, KX_LAST_ADAPTER},
    // The NDIS service: its "DependOnService".
    {KX_NDIS_SERVICE_PATH, 0, 0},
    // The driver service with Linkage ("Route") and Parameters.
    {KX_DRIVER_PATH, 0, 0},
    // The instance services, created with their Parameters and deleted with
    // their direct subkeys.
    {KX_INSTANCE_PATH_FORMAT, KX_FIRST_INSTANCE, KX_LAST_INSTANCE},
    // The driver's event-log source.
    {KX_EVENTLOG_SOURCE_PATH, 0, 0},
    // The logical devices and their "Unit": on 32-bit Windows, and in the
    // 64-bit view of 64-bit Windows.
    {KX_LOGDEVICES_PATH, 0, 0},
    // The call's own view of them on 64-bit Windows, as stored there.
    {KX_LOGDEVICES_32BIT_VIEW_PATH, 0, 0},
};

enum { KX_CALL_AREA_ROWS = sizeof kKxCallArea / sizeof kKxCallArea[0] };

#endif  // REG2750_COMMON_CALL_AREA_H
