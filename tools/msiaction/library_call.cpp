// CallLibrary (library_call.h): the library's discovery, then its export.
#include "tools/msiaction/library_call.h"

#include "discovery/discovery.h"
#include "entry/entry.h"

namespace msiaction {

CallOutcome CallLibrary() {
  CallOutcome outcome;
  // What the call's own discovery is about to find: it only reads, and
  // nothing changes the registry between the two.
  BOOL adaptersComplete = FALSE, devicesComplete = FALSE;
  DWORD inUse[KX_INSTANCE_COUNT];
  outcome.adapterCount = CountAdapterInstances(&adaptersComplete);
  outcome.unitCount = CollectDeviceUnits(inUse, &devicesComplete);
  for (int n = 0; n < KX_INSTANCE_COUNT; ++n) outcome.named[n] = inUse[n] != 0;
  outcome.discoveryComplete = adaptersComplete && devicesComplete;

  LPSTR message = NULL;
  outcome.result = AdjustKX2750Entries(0, 0, &message) != FALSE;
  if (!outcome.result && message != NULL) outcome.message = message;
  return outcome;
}

}  // namespace msiaction
