// Registry backend of the Windows build: the platform's own registry API,
// and how a 32-bit program learns that it runs on 64-bit Windows.
#ifndef REG2750_REGISTRY_WIN32_BACKEND_H
#define REG2750_REGISTRY_WIN32_BACKEND_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// Whether this 32-bit process runs on 64-bit Windows (WoW64), where
// HKEY_LOCAL_MACHINE\SOFTWARE has a second view, the 64-bit programs' one.
// IsWow64Process is looked up at run time in KERNEL32.dll, which every
// process has loaded: Windows before XP SP2 lacks it (and is never 64-bit),
// and an import of it would keep the DLL from loading there. The answer
// costs no registry operation.
inline bool RunsUnderWow64(void) {
  typedef BOOL(WINAPI * IsWow64ProcessFunction)(HANDLE, PBOOL);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == NULL) return false;
  // Through void (*)(void), the one function type that stands for any.
  IsWow64ProcessFunction isWow64 = reinterpret_cast<IsWow64ProcessFunction>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(kernel, "IsWow64Process")));
  BOOL wow64 = FALSE;
  return isWow64 != NULL && isWow64(GetCurrentProcess(), &wow64) && wow64;
}

#endif  // REG2750_REGISTRY_WIN32_BACKEND_H
