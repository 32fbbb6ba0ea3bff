// kx-setuphost: a stand-in for the adapter's setup program. It loads a DLL,
// looks up AdjustKX2750Entries and calls it as the setup program does: two
// arguments the callee ignores and a message out holding a stale non-null
// pointer. Then it reports what came back.
//
//   kx-setuphost.exe PATH\reg2750.dll
//
// Output (stdout), one line each:
//   result: TRUE | FALSE
//   message: <the text> | (no message)
//   stack: <n> bytes of arguments removed
//
// Exit codes:
//   0  the call returned TRUE
//   1  the call returned FALSE
//   2  no DLL named, the DLL does not load, or it has no AdjustKX2750Entries
//   3  the callee did not remove exactly 12 bytes of arguments: not stdcall
//      (checked first: after a mismatch nothing else can be trusted)
//   4  the message out still holds the caller's stale pointer
#include <stdio.h>

#include <windows.h>

#include "tools/setuphost/stack_call.h"

namespace {

enum ExitCode {
  kExitTrue = 0,
  kExitFalse = 1,
  kExitNoEntry = 2,
  kExitStackMismatch = 3,
  kExitStaleMessage = 4,
};

// What the message out holds before the call: a pointer the callee must
// overwrite (with NULL, or with its own message).
char kStaleMessage[] = "(stale pointer left by the caller)";

// The two ignored arguments, as the setup program's own values would be.
const DWORD kIgnoredFirst = 2;
const DWORD kIgnoredSecond = 0x0012FF40;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: kx-setuphost PATH\\reg2750.dll\n");
    return kExitNoEntry;
  }
  const char* path = argv[1];

  HMODULE module = LoadLibraryA(path);
  if (!module) {
    fprintf(stderr, "kx-setuphost: cannot load %s (error %lu)\n", path,
            static_cast<unsigned long>(GetLastError()));
    return kExitNoEntry;
  }
  FARPROC entry = GetProcAddress(module, "AdjustKX2750Entries");
  if (!entry) {
    fprintf(stderr, "kx-setuphost: %s has no export AdjustKX2750Entries\n", path);
    FreeLibrary(module);
    return kExitNoEntry;
  }

  LPSTR message = kStaleMessage;
  long removed = 0;
  BOOL result = static_cast<BOOL>(CallCountingArgumentBytes(
      reinterpret_cast<const void*>(entry), kIgnoredFirst, kIgnoredSecond,
      reinterpret_cast<DWORD>(&message), &removed));

  printf("result: %s\n", result ? "TRUE" : "FALSE");
  if (message == kStaleMessage) {
    printf("message: (left unchanged: still the caller's stale pointer)\n");
  } else {
    printf("message: %s\n", message ? message : "(no message)");
  }
  printf("stack: %ld bytes of arguments removed\n", removed);
  fflush(stdout);

  int code = result ? kExitTrue : kExitFalse;
  if (message == kStaleMessage) code = kExitStaleMessage;
  if (removed != kStdcallArgumentBytes) {
    fprintf(stderr, "kx-setuphost: AdjustKX2750Entries removed %ld bytes of arguments, %d expected "
            "(not stdcall)\n", removed, static_cast<int>(kStdcallArgumentBytes));
    code = kExitStackMismatch;
  }
  FreeLibrary(module);
  return code;
}
