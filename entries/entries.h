// Service entries: the writers and the remover of service keys.
//
// Owns the driver service with its Linkage, Parameters and event-log source,
// the instance services KX27501..KX27504 with their default Parameters, and
// the removal of a service key with its direct subkeys.
#ifndef REG2750_ENTRIES_ENTRIES_H
#define REG2750_ENTRIES_ENTRIES_H

#include "registry/registry.h"

// Writes the driver service key and its six values, its Linkage key (with a
// zero-byte Route when it has none), its Parameters key and its event-log
// source. FALSE at the first of the four keys that can be neither opened nor
// created; the keys after it are not touched.
BOOL CreateDriverEntries(void);

// Creates instance service KX2750<instance> (1 to 4) with its Parameters
// and their twelve defaults, when the registry reports the service missing;
// a service that exists is never written. FALSE when a key can be neither
// opened nor created, or when the existence check is refused. `*existed` is
// set to TRUE when the service was there before: its existence check
// answered anything but ERROR_FILE_NOT_FOUND.
BOOL CreateInstanceEntries(int instance, BOOL* existed);

// Deletes the service key of that name below the services root together
// with up to ten direct subkeys. A subkey that cannot be deleted keeps the
// service key in place. Nothing is done for a missing service, or for a name
// too long to form its path.
void DeleteServiceEntries(LPCSTR serviceName);

#endif  // REG2750_ENTRIES_ENTRIES_H
