// Removal of a service key with its direct subkeys: two levels only.
#include <string.h>

#include "common/bounded_format.h"
#include "common/kx2750.h"
#include "entries/entries.h"

// The direct subkey names, collected in full before anything is deleted so
// that deleting does not shift the enumeration indexes. A slot whose
// enumeration read no name (a name of 100 characters or more, or a refused
// answer) is marked unnamed and never used.
struct SubkeyNames {
  char names[KX_REMOVAL_SLOTS][KX_REMOVAL_SLOT_CHARS];
  bool named[KX_REMOVAL_SLOTS];
};

static void CollectSubkeyNames(HKEY service, SubkeyNames* subkeys) {
  memset(subkeys->named, 0, sizeof subkeys->named);
  for (DWORD slot = 0; slot < KX_REMOVAL_SLOTS; ++slot) {
    DWORD nameChars = KX_REMOVAL_SLOT_CHARS;
    LONG result = RegEnumKeyExA(service, slot, subkeys->names[slot], &nameChars, NULL, NULL,
                                NULL, NULL);
    if (result == ERROR_NO_MORE_ITEMS) return;
    subkeys->named[slot] = (result == ERROR_SUCCESS);
  }
}

static void DeleteCollectedSubkeys(HKEY service, const SubkeyNames* subkeys) {
  for (DWORD slot = 0; slot < KX_REMOVAL_SLOTS; ++slot) {
    if (subkeys->named[slot]) RegDeleteKeyA(service, subkeys->names[slot]);
  }
}

// Deletes the service key through the services root; refused when subkeys
// remain, which leaves the service key in place.
static void DeleteServiceKey(LPCSTR serviceName) {
  HKEY services;
  if (OpenMachineKey(KX_SERVICES_ROOT, &services) != ERROR_SUCCESS) return;
  RegDeleteKeyA(services, serviceName);
  RegCloseKey(services);
}

void DeleteServiceEntries(LPCSTR serviceName) {
  char path[KX_PATH_CHARS];
  if (!FormatText(path, sizeof path, KX_SERVICE_PATH_FORMAT, serviceName)) return;

  HKEY service;
  if (OpenMachineKey(path, &service) != ERROR_SUCCESS) return;
  SubkeyNames subkeys;
  CollectSubkeyNames(service, &subkeys);
  DeleteCollectedSubkeys(service, &subkeys);
  RegCloseKey(service);

  DeleteServiceKey(serviceName);
}
