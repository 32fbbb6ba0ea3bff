// Discovery: what is installed, read before anything is changed.
//
// Owns the count of adapter instance services (NDIS27501..NDIS27509) and the
// scan of the software's logical devices for the instance services they name
// as their "Unit". Both are read-only.
#ifndef REG2750_DISCOVERY_DISCOVERY_H
#define REG2750_DISCOVERY_DISCOVERY_H

#include "common/kx2750.h"
#include "registry/registry.h"

// Number of adapter instance services NDIS2750n (n = 1 to 9) that exist.
DWORD CountAdapterInstances(void);

// Clears the four in-use flags (index 0 is instance 1), then sets the flag of
// every instance service that some logical device names as its "Unit".
// Returns the number of flags set, 0 to 4.
DWORD CollectDeviceUnits(DWORD inUse[KX_INSTANCE_COUNT]);

#endif  // REG2750_DISCOVERY_DISCOVERY_H
