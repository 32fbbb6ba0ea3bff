// Registry backend of the Windows build: the platform's own registry API.
#ifndef REG2750_REGISTRY_WIN32_BACKEND_H
#define REG2750_REGISTRY_WIN32_BACKEND_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#endif  // REG2750_REGISTRY_WIN32_BACKEND_H
