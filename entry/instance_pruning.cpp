// Pruning the instance services that neither adapters nor logical devices
// need.
#include "common/bounded_format.h"
#include "entries/entries.h"
#include "entry/entry.h"

void PruneInstanceEntries(DWORD adapterCount, DWORD unitCount,
                          const DWORD inUse[KX_INSTANCE_COUNT]) {
  DWORD needed = adapterCount > unitCount ? adapterCount : unitCount;
  if (needed >= KX_INSTANCE_COUNT) return;

  // Named instances are passed over; every other number walked counts as
  // one deletion done, whether or not its key was there or went away.
  DWORD toDelete = KX_INSTANCE_COUNT - needed;
  for (int n = KX_LAST_INSTANCE; n >= KX_FIRST_INSTANCE && toDelete > 0; --n) {
    if (inUse[n - KX_FIRST_INSTANCE]) continue;
    char name[KX_PATH_CHARS];
    if (FormatText(name, sizeof name, KX_INSTANCE_SERVICE_FORMAT, n)) DeleteServiceEntries(name);
    --toDelete;
  }
}
