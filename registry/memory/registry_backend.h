// Registry backend of the host build: the in-memory registry's API.
#ifndef REG2750_REGISTRY_MEMORY_BACKEND_H
#define REG2750_REGISTRY_MEMORY_BACKEND_H

#include "memreg_api.h"

// Whether the library runs as a 32-bit program on 64-bit Windows (WoW64),
// where HKEY_LOCAL_MACHINE\SOFTWARE has a second view: here, whether the
// in-memory registry is a 64-bit machine's (memreg::SetMachine).
extern "C" bool RunsUnderWow64(void);

#endif  // REG2750_REGISTRY_MEMORY_BACKEND_H
