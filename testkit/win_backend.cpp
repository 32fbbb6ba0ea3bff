// The scenario backend of the Windows build: Wine's (or Windows') own
// registry through the Win32 API, and the real reg2750.dll, loaded from the
// directory of the test program and called through GetProcAddress as the
// setup program calls it. The DLL's registry imports are wrapped in its
// import address table (win_dll_imports.h): they log its operations, count
// its handles and answer refusals; a key's refused rights are real, set in
// its security descriptor. Keys are named as the machine stores them
// (scenario.h): every key from HKEY_LOCAL_MACHINE is opened in the 64-bit
// view (winreg::kStoredView). The machine is the prefix's kind, as
// IsWow64Process tells it (the library's own test, RunsUnderWow64).
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "registry/win32/registry_backend.h"
#include "testkit/scenario.h"
#include "testkit/win_dll_imports.h"
#include "testkit/win_registry.h"
#include "tools/setuphost/stack_call.h"

namespace scenario {
namespace {

// A registry call the backend cannot do without: the test program stops,
// naming the call, since any state read or seeded after it would be wrong.
void Require(const winreg::Status& status) {
  if (status.ok()) return;
  std::fprintf(stderr, "win_backend: %s\n", status.Describe().c_str());
  std::abort();
}

void Require(LONG result, const char* what, const std::string& path) {
  winreg::Status status;
  status.code = result;
  status.call = what;
  status.path = path;
  Require(status);
}

std::string ParentOf(const std::string& path) {
  std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Appends `path` and every key below it, with their values, to `state`.
void ReadTree(HKEY key, const std::string& path, State* state) {
  Require(winreg::ReadTree(key, path,
                           [state](const std::string& keyPath,
                                   const std::vector<winreg::StoredValue>& values) {
                             Key read{keyPath, {}};
                             for (const winreg::StoredValue& value : values)
                               read.values.push_back(Value{value.name, value.type, value.data});
                             state->push_back(read);
                           }));
}

// The owned root's path with its last name as the registry stores it, or ""
// when the root does not exist.
std::string StoredRootPath(const std::string& root) {
  HKEY parent;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ParentOf(root).c_str(), 0, KEY_READ | winreg::kStoredView,
                    &parent) != ERROR_SUCCESS) {
    return std::string();
  }
  // Most owned roots are missing: an open tells so without listing the
  // parent's subkeys.
  HKEY probe;
  LONG exists = RegOpenKeyExA(parent, LeafOf(root).c_str(), 0, KEY_READ, &probe);
  if (exists == ERROR_SUCCESS) RegCloseKey(probe);
  if (exists == ERROR_FILE_NOT_FOUND) {
    RegCloseKey(parent);
    return std::string();
  }
  std::string stored;
  winreg::Status status = winreg::StoredSubkeyName(parent, ParentOf(root), LeafOf(root), &stored);
  RegCloseKey(parent);
  if (status.code == ERROR_FILE_NOT_FOUND) return std::string();
  Require(status);
  return ParentOf(root) + "\\" + stored;
}

// Writes one value so that exactly `value.data` is stored (the seeded state
// must be the one the scenario states, or the scenario tests something else).
void SetExactValue(HKEY key, const std::string& path, const Value& value) {
  Require(
      winreg::SetExactValue(key, path, winreg::StoredValue{value.name, value.type, value.data}));
}

// Creates the key at `path` with any missing parents. The last name is
// created below its parent's handle: a full path may be longer than the
// 260 characters the 8-bit calls take (a device name of 255 characters).
HKEY CreateKey(const std::string& path) {
  HKEY parent = HKEY_LOCAL_MACHINE;
  DWORD disposition = 0;
  const std::string above = ParentOf(path);
  if (!above.empty()) {
    Require(RegCreateKeyExA(HKEY_LOCAL_MACHINE, above.c_str(), 0, NULL, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS | winreg::kStoredView, NULL, &parent, &disposition),
            "RegCreateKeyExA", above);
  }
  HKEY created;
  LONG result = RegCreateKeyExA(parent, LeafOf(path).c_str(), 0, NULL, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS | winreg::kStoredView, NULL, &created, &disposition);
  if (parent != HKEY_LOCAL_MACHINE) RegCloseKey(parent);
  Require(result, "RegCreateKeyExA", path);
  return created;
}

// Keys whose rights DenyWriteAccess changed, with the security descriptor
// each had before.
struct DeniedKey {
  std::string path;
  std::vector<BYTE> descriptor;
};

std::vector<DeniedKey>& DeniedKeys() {
  static std::vector<DeniedKey> keys;
  return keys;
}

// Sets the DACL of the key at `path` from a self-relative descriptor.
void SetKeyDacl(const std::string& path, PSECURITY_DESCRIPTOR descriptor) {
  HKEY key;
  Require(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0,
                        READ_CONTROL | WRITE_DAC | winreg::kStoredView, &key),
          "RegOpenKeyExA (to change its rights)", path);
  Require(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor), "RegSetKeySecurity", path);
  RegCloseKey(key);
}

// Gives the keys DenyWriteAccess changed their rights back, newest first.
void RestoreDeniedKeys() {
  std::vector<DeniedKey>& keys = DeniedKeys();
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    HKEY probe;
    LONG exists = RegOpenKeyExA(HKEY_LOCAL_MACHINE, it->path.c_str(), 0,
                                KEY_READ | winreg::kStoredView, &probe);
    if (exists == ERROR_FILE_NOT_FOUND) continue;  // the call or the test removed it
    Require(exists, "RegOpenKeyExA", it->path);
    RegCloseKey(probe);
    SetKeyDacl(it->path, it->descriptor.data());
  }
  keys.clear();
}

// reg2750.dll from the directory of this program, loaded once, its
// registry imports wrapped.
FARPROC Entry() {
  static FARPROC entry = [] {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    std::string dll(path, length);
    dll = dll.substr(0, dll.find_last_of("\\/") + 1) + "reg2750.dll";
    HMODULE module = LoadLibraryA(dll.c_str());
    if (!module) {
      std::fprintf(stderr, "win_backend: cannot load %s (error %lu)\n", dll.c_str(),
                   static_cast<unsigned long>(GetLastError()));
      std::abort();
    }
    FARPROC found = GetProcAddress(module, "AdjustKX2750Entries");
    if (!found) {
      std::fprintf(stderr, "win_backend: %s has no export AdjustKX2750Entries\n", dll.c_str());
      std::abort();
    }
    std::string error;
    if (!dllimports::Wrap(module, &error)) {
      std::fprintf(stderr, "win_backend: cannot wrap the registry imports of %s: %s\n", dll.c_str(),
                   error.c_str());
      std::abort();
    }
    return found;
  }();
  return entry;
}

}  // namespace

Machine CurrentMachine() {
  static const Machine machine = RunsUnderWow64() ? Machine::Windows64 : Machine::Windows32;
  return machine;
}

void UseMachine(Machine machine) {
  if (machine == CurrentMachine()) return;
  std::fprintf(stderr, "win_backend: the test is for %s, but this prefix is %s: run it in a prefix "
               "of that kind (cmake/wine-prefix.sh)\n", MachineName(machine),
               MachineName(CurrentMachine()));
  std::abort();
}

void Seed(const State& before) {
  Entry();  // wrapped before the first call's log starts
  dllimports::Reset();
  RestoreDeniedKeys();
  for (const std::string& root : OwnedRoots()) {
    HKEY parent;
    LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, ParentOf(root).c_str(), 0,
                                KEY_ALL_ACCESS | winreg::kStoredView, &parent);
    if (result == ERROR_FILE_NOT_FOUND) continue;
    Require(result, "RegOpenKeyExA", ParentOf(root));
    Require(winreg::DeleteTree(parent, LeafOf(root), root));
    RegCloseKey(parent);
  }
  for (const Key& key : before) {
    HKEY created = CreateKey(key.path);
    for (const Value& value : key.values) SetExactValue(created, key.path, value);
    RegCloseKey(created);
  }
}

State ReadOwned() {
  State state;
  for (const std::string& root : OwnedRoots()) {
    std::string stored = StoredRootPath(root);
    if (stored.empty()) continue;
    HKEY key;
    Require(RegOpenKeyExA(HKEY_LOCAL_MACHINE, stored.c_str(), 0, KEY_READ | winreg::kStoredView, &key),
            "RegOpenKeyExA", stored);
    ReadTree(key, stored, &state);
    RegCloseKey(key);
  }
  return state;
}

Outcome Call() {
  static char stale[] = "(stale pointer left by the caller)";
  LPSTR message = stale;
  long removed = 0;
  Outcome outcome;
  outcome.result = static_cast<int>(
      CallCountingArgumentBytes(reinterpret_cast<const void*>(Entry()), 0, 0,
                                reinterpret_cast<DWORD>(&message), &removed));
  EXPECT_EQ(static_cast<long>(kStdcallArgumentBytes), removed)
      << "AdjustKX2750Entries must remove its 12 bytes of arguments (stdcall)";
  outcome.stackBalanced = removed == static_cast<long>(kStdcallArgumentBytes);
  outcome.messageNull = (message == NULL);
  if (message) outcome.message = message;
  return outcome;
}

long OpenHandles() { return static_cast<long>(dllimports::OpenHandles()); }

std::vector<Operation> Operations() {
  std::vector<Operation> out;
  out.reserve(dllimports::Calls().size());
  for (const dllimports::Call& call : dllimports::Calls()) out.push_back(call.operation);
  return out;
}

void Refuse(const Refusal& refusal) { dllimports::Refuse(refusal); }

void RefuseAt(std::size_t at, std::int32_t code) { dllimports::RefuseAt(at, code); }

void DenyWriteAccess(const std::string& path) {
  HKEY key;
  Require(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, READ_CONTROL | winreg::kStoredView,
                        &key),
          "RegOpenKeyExA", path);
  DWORD size = 0;
  LONG result = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, NULL, &size);
  if (result != ERROR_INSUFFICIENT_BUFFER) Require(result, "RegGetKeySecurity (its size)", path);
  DeniedKey denied{path, std::vector<BYTE>(size)};
  Require(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, denied.descriptor.data(), &size),
          "RegGetKeySecurity", path);
  RegCloseKey(key);
  DeniedKeys().push_back(denied);

  // Everyone: KEY_SET_VALUE denied, every other right of the key granted.
  PSECURITY_DESCRIPTOR descriptor = NULL;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(D;;0x2;;;WD)(A;;KA;;;WD)",
                                                            SDDL_REVISION_1, &descriptor, NULL)) {
    Require(static_cast<LONG>(GetLastError()), "ConvertStringSecurityDescriptorToSecurityDescriptorA",
            path);
  }
  SetKeyDacl(path, descriptor);
  LocalFree(descriptor);
}

void ClearRefusals() {
  dllimports::ClearRefusals();
  RestoreDeniedKeys();
}

// Measured once, below a key no scenario owns: Windows refuses a name of
// 256 characters, Wine stores it.
std::size_t LongestKeyName() {
  static const std::size_t longest = [] {
    const std::string scratch = "SOFTWARE\\reg2750-scenario-longest-key-name";
    HKEY parent = CreateKey(scratch);
    HKEY probe;
    const LONG result = RegCreateKeyExA(parent, std::string(256, 'n').c_str(), 0, NULL,
                                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &probe, NULL);
    if (result == ERROR_SUCCESS) RegCloseKey(probe);
    RegCloseKey(parent);
    Require(winreg::DeleteTree(HKEY_LOCAL_MACHINE, scratch, scratch, winreg::kStoredView));
    return static_cast<std::size_t>(result == ERROR_SUCCESS ? 256 : 255);
  }();
  return longest;
}

void CreateUnicodeKey(const std::string& path, const std::vector<Value>& values) {
  HKEY key;
  Require(winreg::CreateUnicodeKey(path, &key, winreg::kStoredView));
  for (const Value& value : values) SetExactValue(key, path, value);
  RegCloseKey(key);
}

void RemoveUnicodeKey(const std::string& path) {
  Require(winreg::DeleteUnicodeTree(path, winreg::kStoredView));
}

}  // namespace scenario
