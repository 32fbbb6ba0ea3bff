// Discovery: what is installed, read before anything is changed.
//
// Owns the count of adapter instance services (NDIS27501..NDIS27509) and the
// scan of the software's logical devices for the instance services they name
// as their "Unit", in each registry view the machine has. Both are
// read-only.
//
// Each also says whether it saw the whole machine. Its reads are *complete*
// when every answer was one discovery can read: success; a missing adapter
// service, LogDevices key or Unit (ERROR_FILE_NOT_FOUND); a Unit over 256
// bytes (ERROR_MORE_DATA, skipped by rule); the end of the device list
// (ERROR_NO_MORE_ITEMS). Any other answer (an adapter service or device key
// that exists but does not open, a refused enumeration or query, a device
// name the enumeration cannot hand over) leaves the counts short of what is
// installed, and the call must not delete on them what was there before.
#ifndef REG2750_DISCOVERY_DISCOVERY_H
#define REG2750_DISCOVERY_DISCOVERY_H

#include "common/kx2750.h"
#include "registry/registry.h"

// The reads discovery makes.
enum DiscoveryRead { kOpenAdapter, kOpenDeviceList, kEnumDevice, kOpenDevice, kQueryUnit };

// The one rule of completeness: the answers each read can take for what they
// say about the machine. Any other answer hides part of what is installed.
// (Tools that explain a call's operations ask it too.)
inline bool IsReadableAnswer(DiscoveryRead read, LONG result) {
  switch (read) {
    case kOpenAdapter:
    case kOpenDeviceList:
      return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    case kEnumDevice:
      // The name buffer holds every key name the registry allows, so
      // ERROR_MORE_DATA means a name that was not read: a device unseen.
      return result == ERROR_SUCCESS || result == ERROR_NO_MORE_ITEMS;
    case kOpenDevice:
      return result == ERROR_SUCCESS;  // the name was just read: it has to open
    case kQueryUnit:
      return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND || result == ERROR_MORE_DATA;
  }
  return false;
}

// Number of adapter instance services NDIS2750n (n = 1 to 9) that exist.
// `*complete` is set to TRUE when every one of them was either opened or
// found missing, FALSE otherwise.
DWORD CountAdapterInstances(BOOL* complete);

// Clears the four in-use flags (index 0 is instance 1), then sets the flag of
// every instance service that some logical device names as its "Unit". On
// 64-bit Windows (RunsUnderWow64) the logical devices of both registry
// views count: the program's own (its SOFTWARE, as on 32-bit Windows) and
// the 64-bit programs' (KEY_WOW64_64KEY). Returns the number of flags set,
// 0 to 4: the instance services named in either view. `*complete` is set
// to TRUE when every device of every view was read (its Unit perhaps
// skipped by rule), FALSE otherwise.
DWORD CollectDeviceUnits(DWORD inUse[KX_INSTANCE_COUNT], BOOL* complete);

#endif  // REG2750_DISCOVERY_DISCOVERY_H
