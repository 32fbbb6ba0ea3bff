// Registry backend of the host build: the in-memory registry's API.
#ifndef REG2750_REGISTRY_MEMORY_BACKEND_H
#define REG2750_REGISTRY_MEMORY_BACKEND_H

#include "memreg_api.h"

#endif  // REG2750_REGISTRY_MEMORY_BACKEND_H
