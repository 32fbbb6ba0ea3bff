// Calling a three-argument export and measuring how many bytes of arguments
// the callee took off the stack: 12 under the stdcall convention (the
// callee's "ret 12"), 0 under cdecl.
//
// Used by kx-setuphost and by the Windows tests, which check the stdcall
// contract of AdjustKX2750Entries and of the DLL's entry point on every call.
#ifndef REG2750_TOOLS_SETUPHOST_STACK_CALL_H
#define REG2750_TOOLS_SETUPHOST_STACK_CALL_H

#include <windows.h>

static_assert(sizeof(void*) == sizeof(DWORD), "the i686 build: pointers are DWORDs");

// The bytes of arguments a correct callee removes.
enum { kStdcallArgumentBytes = 3 * sizeof(DWORD) };

extern "C" {

// Pushes `third`, `second`, `first` (so `first` is the first argument) and
// calls `function`. Stores in *bytesRemoved how far the stack pointer moved
// back up during the call, and returns the callee's EAX. The caller's stack
// is restored from the frame pointer, whatever the callee removed.
DWORD __cdecl CallCountingArgumentBytes(const void* function, DWORD first, DWORD second,
                                        DWORD third, long* bytesRemoved);

}  // extern "C"

#endif  // REG2750_TOOLS_SETUPHOST_STACK_CALL_H
