// The one registry header the library's logic includes.
//
// It names the seven registry operations the logic calls (RegOpenKeyExA,
// RegCreateKeyExA, RegSetValueExA, RegQueryValueExA, RegEnumKeyExA,
// RegDeleteKeyA, RegCloseKey) with their types and error codes. Which
// registry answers them is chosen by the build through the include path:
//   registry/win32/   the platform's own API (advapi32), for reg2750.dll;
//   registry/memory/  the in-memory registry, for the host build and tests.
//
// The helpers below only fix the arguments every caller passes: paths
// below HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS, a non-volatile key, and the
// registry view the program's own unless one is named.
#ifndef REG2750_REGISTRY_REGISTRY_H
#define REG2750_REGISTRY_REGISTRY_H

#include <stddef.h>

#include "registry_backend.h"

// The registry views of a 32-bit program on 64-bit Windows (WoW64): its
// own, where HKEY_LOCAL_MACHINE\SOFTWARE is the 32-bit programs' (stored
// as SOFTWARE\Wow6432Node), and the 64-bit programs', which KEY_WOW64_64KEY
// asks for. HKEY_LOCAL_MACHINE\SYSTEM is one for both. 32-bit Windows has
// the own view alone. Whether the other exists is the backend's to tell:
// RunsUnderWow64() (the platform's answer; the in-memory registry's
// machine).
static const REGSAM kOwnView = 0;
static const REGSAM k64BitView = KEY_WOW64_64KEY;

// Opens an existing key in `view`; never creates one.
inline LONG OpenMachineKeyIn(REGSAM view, LPCSTR path, HKEY* key) {
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS | view, key);
}

// Opens an existing key in the program's own view; never creates one.
inline LONG OpenMachineKey(LPCSTR path, HKEY* key) { return OpenMachineKeyIn(kOwnView, path, key); }

// Opens a key, creating it and any missing parents. The disposition is not
// consulted.
inline LONG CreateMachineKey(LPCSTR path, HKEY* key) {
  DWORD disposition = 0;
  return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, NULL, REG_OPTION_NON_VOLATILE,
                         KEY_ALL_ACCESS, NULL, key, &disposition);
}

// The existence test of a key: it is opened and closed at once, and the
// open's answer is returned. Only ERROR_FILE_NOT_FOUND shows the key
// missing; any other failure (access refused, say) leaves it in place as far
// as the caller can tell.
inline LONG ProbeMachineKey(LPCSTR path) {
  HKEY key;
  LONG result = OpenMachineKey(path, &key);
  if (result == ERROR_SUCCESS) RegCloseKey(key);
  return result;
}

#endif  // REG2750_REGISTRY_REGISTRY_H
