// The registry under the access and volatility checks (access_test.cpp)
// and the name checks (names_test.cpp), which run on two registries: on the
// host against the in-memory registry (access_backend_memreg.cpp), and
// under Wine against Wine's own (access_backend_win32.cpp). The checks call
// the seven Win32 operations themselves; the backend owns what those cannot
// do: a scratch key to work below, a key that refuses rights, keys named
// beyond the code page, and the handle count.
#ifndef REG2750_TESTS_REGISTRY_ACCESS_BACKEND_H
#define REG2750_TESTS_REGISTRY_ACCESS_BACKEND_H

#include <string>

#include "registry_backend.h"

namespace accessreg {

// Which registry answers. A check where Wine answers otherwise than the
// in-memory registry states both answers and why.
enum class Registry { kInMemory, kWine };
Registry Answering();

// Makes `path` (below HKEY_LOCAL_MACHINE) a new, empty, non-volatile key
// that no other test program uses, removing whatever it held. A registry
// that cannot do this stops the test program.
void FreshKey(const std::string& path);

// Removes `path` with everything below it, keys that refuse rights and
// keys named beyond the code page included; a missing key is not an error.
void RemoveKey(const std::string& path);

// Makes the existing key `path` (below HKEY_LOCAL_MACHINE) refuse `rights`,
// as a security descriptor that denies them to everyone does:
// memreg::DenyAccess on the host, RegSetKeySecurity with a DACL denying
// `rights` to Everyone and granting it KEY_ALL_ACCESS under Wine.
void DenyAccess(const std::string& path, REGSAM rights);

// Creates `path` (below HKEY_LOCAL_MACHINE, UTF-8) with its missing keys,
// each named in Unicode as given: memreg::CreateKey on the host,
// RegCreateKeyExW under Wine. A registry that cannot stops the test program.
void CreateUnicodeKey(const std::string& path);

// Whether `path` (below HKEY_LOCAL_MACHINE, UTF-8) names a key, looked up by
// its Unicode names: memreg::KeyExists on the host, RegOpenKeyExW under
// Wine (an answer other than found or not found stops the test program).
bool UnicodeKeyExists(const std::string& path);

// Makes the registry a machine of 64-bit Windows (as a 32-bit program sees
// it under WoW64) or of 32-bit Windows, where it can: on the host the
// in-memory registry is emptied and made one (memreg::SetMachine); under
// Wine the prefix is what it is. False when the registry is not, and
// cannot be, that kind of machine.
bool BecomeMachine(bool windows64);

// Handles open in this process, where the registry can count them; -1
// where it cannot (Wine does not report a process's registry handles).
long OpenHandles();

}  // namespace accessreg

#endif  // REG2750_TESTS_REGISTRY_ACCESS_BACKEND_H
