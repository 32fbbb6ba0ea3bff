// The access and name checks' registry under Wine: the process's own
// registry through advapi32, a key refusing rights through its security
// descriptor, names beyond the code page through the UTF-16 functions.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/win_registry.h"
#include "tests/registry/access_backend.h"

namespace accessreg {
namespace {

[[noreturn]] void Stop(const std::string& what) {
  std::fprintf(stderr, "access_backend: %s\n", what.c_str());
  std::abort();
}

// Gives `key` the DACL `acl` (NULL: no DACL, everyone may do anything).
LONG SetDacl(HKEY key, PACL acl) {
  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE)) {
    return static_cast<LONG>(GetLastError());
  }
  return RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor);
}

// Lets everyone do anything with `path` and each key below it, so that it
// can be removed whatever its keys refused.
void AllowEverything(HKEY parent, const std::string& name) {
  HKEY key;
  if (RegOpenKeyExA(parent, name.c_str(), 0, WRITE_DAC, &key) != ERROR_SUCCESS) return;
  SetDacl(key, NULL);
  RegCloseKey(key);
  if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, &key) != ERROR_SUCCESS) return;
  std::vector<std::string> subkeys;
  winreg::SubkeyNames(key, name, &subkeys);
  for (const std::string& subkey : subkeys) AllowEverything(key, subkey);
  RegCloseKey(key);
}

std::wstring Wide(const std::string& utf8) {
  std::wstring wide;
  if (!winreg::Utf16Of(utf8, &wide)) Stop("not UTF-8: " + utf8);
  return wide;
}

}  // namespace

Registry Answering() { return Registry::kWine; }

void FreshKey(const std::string& path) {
  RemoveKey(path);
  HKEY key;
  LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, NULL, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, NULL, &key, NULL);
  if (result != ERROR_SUCCESS) Stop("cannot create " + path + ": " + std::to_string(result));
  RegCloseKey(key);
}

// The tree goes through the UTF-16 functions, which reach the keys an
// 8-bit name cannot (those refuse nothing: AllowEverything passes them by).
void RemoveKey(const std::string& path) {
  AllowEverything(HKEY_LOCAL_MACHINE, path);
  const winreg::Status removed = winreg::DeleteUnicodeTree(path);
  if (!removed.ok()) Stop("cannot remove " + removed.Describe());
}

void DenyAccess(const std::string& path, REGSAM rights) {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = NULL;
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
    Stop("no SID for Everyone");
  }
  // Aligned for the ACL and large enough for it and its two entries.
  DWORD buffer[64];
  PACL acl = reinterpret_cast<PACL>(buffer);
  bool built = InitializeAcl(acl, sizeof buffer, ACL_REVISION) &&
               AddAccessDeniedAce(acl, ACL_REVISION, rights, everyone) &&
               AddAccessAllowedAce(acl, ACL_REVISION, KEY_ALL_ACCESS, everyone);
  FreeSid(everyone);
  if (!built) Stop("cannot build the DACL for " + path);

  HKEY key;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, WRITE_DAC, &key);
  if (result == ERROR_SUCCESS) {
    result = SetDacl(key, acl);
    RegCloseKey(key);
  }
  if (result != ERROR_SUCCESS) {
    Stop("cannot refuse rights on " + path + ": " + std::to_string(result));
  }
}

void CreateUnicodeKey(const std::string& path) {
  HKEY key;
  const winreg::Status created = winreg::CreateUnicodeKey(path, &key);
  if (!created.ok()) Stop("cannot create " + created.Describe());
  RegCloseKey(key);
}

bool UnicodeKeyExists(const std::string& path) {
  HKEY key;
  const LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(path).c_str(), 0, 0, &key);
  if (result == ERROR_SUCCESS) RegCloseKey(key);
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
    Stop("cannot open " + path + ": " + std::to_string(result));
  }
  return result == ERROR_SUCCESS;
}

bool BecomeMachine(bool windows64) { return RunsUnderWow64() == windows64; }

long OpenHandles() { return -1; }

}  // namespace accessreg
