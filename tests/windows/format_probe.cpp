// formatprobe.dll: the bounded formatting of reg2750.dll, compiled and linked
// exactly as reg2750.dll is (reg2750_bare_dll), so that dll_checks.cpp can
// see under Wine which vsnprintf the DLL's flags give it and what it answers.
#include <stdarg.h>

#include "common/bounded_format.h"
#include "registry/registry.h"  // <windows.h> the way the logic gets it

namespace {

int RawFormat(char* out, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

int RawFormat(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int written = vsnprintf(out, size, format, args);
  va_end(args);
  return written;
}

}  // namespace

// FormatText(out, size, "%s%d", name, number): TRUE when the text fitted.
extern "C" __declspec(dllexport) BOOL WINAPI ProbeFormatText(char* out, DWORD size,
                                                             const char* name, int number) {
  return FormatText(out, size, "%s%d", name, number) ? TRUE : FALSE;
}

// vsnprintf(out, size, "%s%d", ...) itself: its return value.
extern "C" __declspec(dllexport) int WINAPI ProbeVsnprintf(char* out, DWORD size,
                                                           const char* name, int number) {
  return RawFormat(out, size, "%s%d", name, number);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
