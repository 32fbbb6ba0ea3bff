// Counting adapter instance services and scanning logical devices' units.
#include "discovery/discovery.h"

#include <string.h>

#include "common/bounded_format.h"

// Clears `*complete` when the answer is not one the read can take.
static void NoteAnswer(DiscoveryRead read, LONG result, BOOL* complete) {
  if (!IsReadableAnswer(read, result)) *complete = FALSE;
}

DWORD CountAdapterInstances(BOOL* complete) {
  *complete = TRUE;
  DWORD count = 0;
  for (int n = KX_FIRST_ADAPTER; n <= KX_LAST_ADAPTER; ++n) {
    char path[KX_PATH_CHARS];
    if (!FormatText(path, sizeof path, KX_ADAPTER_PATH_FORMAT, n)) {
      *complete = FALSE;
      continue;
    }
    HKEY adapter;
    LONG result = OpenMachineKey(path, &adapter);
    NoteAnswer(kOpenAdapter, result, complete);
    if (result != ERROR_SUCCESS) continue;
    RegCloseKey(adapter);
    ++count;
  }
  return count;
}

// The instance service names a Unit can name, formatted once per scan
// rather than once per device.
struct InstanceNames {
  char name[KX_INSTANCE_COUNT][KX_PATH_CHARS];
  size_t length[KX_INSTANCE_COUNT];  // 0 for a name that did not format
};

static void FormatInstanceNames(InstanceNames* names) {
  for (int n = KX_FIRST_INSTANCE; n <= KX_LAST_INSTANCE; ++n) {
    int i = n - KX_FIRST_INSTANCE;
    names->length[i] = FormatText(names->name[i], sizeof names->name[i],
                                  KX_INSTANCE_SERVICE_FORMAT, n)
                           ? strlen(names->name[i])
                           : 0;
  }
}

// Sets the flag of each instance service whose name the Unit text equals,
// byte for byte and in full. The text is the data the query returned, up to
// its first NUL or its last byte, whichever comes first.
static void MarkNamedInstances(const char* unit, DWORD unitBytes, const InstanceNames* names,
                               DWORD inUse[KX_INSTANCE_COUNT]) {
  const char* nul = static_cast<const char*>(memchr(unit, '\0', unitBytes));
  size_t unitLength = nul ? static_cast<size_t>(nul - unit) : unitBytes;
  for (int i = 0; i < KX_INSTANCE_COUNT; ++i) {
    if (names->length[i] != 0 && names->length[i] == unitLength &&
        memcmp(names->name[i], unit, unitLength) == 0) {
      inUse[i] = 1;
    }
  }
}

// Reads one logical device's "Unit", opening the device by its name below
// the LogDevices key held open (a full path from the root could exceed what
// the 8-bit registry calls accept), in that key's view. False when the
// device's key does not open, which ends the scan.
static bool ReadDeviceUnit(HKEY devices, REGSAM view, const char* deviceName, char* buffer,
                           const InstanceNames* names, DWORD inUse[KX_INSTANCE_COUNT],
                           BOOL* complete) {
  HKEY device;
  LONG opened = RegOpenKeyExA(devices, deviceName, 0, KEY_ALL_ACCESS | view, &device);
  NoteAnswer(kOpenDevice, opened, complete);
  if (opened != ERROR_SUCCESS) return false;
  DWORD unitBytes = KX_UNIT_BYTES;
  LONG result = RegQueryValueExA(device, KX_VALUE_UNIT, NULL, NULL,
                                 reinterpret_cast<LPBYTE>(buffer), &unitBytes);
  RegCloseKey(device);
  NoteAnswer(kQueryUnit, result, complete);
  if (result == ERROR_SUCCESS) MarkNamedInstances(buffer, unitBytes, names, inUse);
  return true;
}

// Walks the logical devices by index. A name the enumeration does not hand
// over (ERROR_MORE_DATA, which the buffer's size leaves to registries that
// allow longer names than Windows) skips that device, and discovery is then
// incomplete; the end of the list, or any other answer (the key gone, access
// refused), ends the scan, so the loop always ends.
static void ScanLogicalDevices(HKEY devices, REGSAM view, DWORD inUse[KX_INSTANCE_COUNT],
                               BOOL* complete) {
  InstanceNames names;
  FormatInstanceNames(&names);
  char buffer[KX_DEVICE_NAME_BYTES];  // the device's name, then its Unit
  static_assert(sizeof buffer >= KX_UNIT_BYTES, "the Unit shares the name buffer");
  for (DWORD index = 0;; ++index) {
    DWORD nameBytes = sizeof buffer;
    LONG result = RegEnumKeyExA(devices, index, buffer, &nameBytes, NULL, NULL, NULL, NULL);
    NoteAnswer(kEnumDevice, result, complete);
    if (result == ERROR_MORE_DATA) continue;
    if (result != ERROR_SUCCESS) return;
    if (!ReadDeviceUnit(devices, view, buffer, buffer, &names, inUse, complete)) return;
  }
}

static DWORD CountSetFlags(const DWORD inUse[KX_INSTANCE_COUNT]) {
  DWORD count = 0;
  for (int i = 0; i < KX_INSTANCE_COUNT; ++i) {
    if (inUse[i]) ++count;
  }
  return count;
}

// The logical devices of one registry view, their units added to the flags.
static void ScanDeviceList(REGSAM view, DWORD inUse[KX_INSTANCE_COUNT], BOOL* complete) {
  HKEY devices;
  LONG opened = OpenMachineKeyIn(view, KX_LOGDEVICES_PATH, &devices);
  NoteAnswer(kOpenDeviceList, opened, complete);
  if (opened != ERROR_SUCCESS) return;
  ScanLogicalDevices(devices, view, inUse, complete);
  RegCloseKey(devices);
}

// The program's own view first, as on 32-bit Windows (where it is the only
// one); on 64-bit Windows the 64-bit programs' view too, whose devices a
// 64-bit program set up.
DWORD CollectDeviceUnits(DWORD inUse[KX_INSTANCE_COUNT], BOOL* complete) {
  *complete = TRUE;
  memset(inUse, 0, KX_INSTANCE_COUNT * sizeof inUse[0]);
  ScanDeviceList(kOwnView, inUse, complete);
  if (RunsUnderWow64()) ScanDeviceList(k64BitView, inUse, complete);
  return CountSetFlags(inUse);
}
