// The scenario backend of the Windows build: Wine's (or Windows') own
// registry through the Win32 API, and the real reg2750.dll, loaded from the
// directory of the test program and called through GetProcAddress as the
// setup program calls it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/scenario.h"
#include "tests/support/win_registry.h"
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
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ParentOf(root).c_str(), 0, KEY_READ, &parent) !=
      ERROR_SUCCESS) {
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

// reg2750.dll from the directory of this program, loaded once.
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
    return found;
  }();
  return entry;
}

}  // namespace

void Seed(const State& before) {
  for (const std::string& root : OwnedRoots()) {
    HKEY parent;
    LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, ParentOf(root).c_str(), 0, KEY_ALL_ACCESS,
                                &parent);
    if (result == ERROR_FILE_NOT_FOUND) continue;
    Require(result, "RegOpenKeyExA", ParentOf(root));
    Require(winreg::DeleteTree(parent, LeafOf(root), root));
    RegCloseKey(parent);
  }
  for (const Key& key : before) {
    HKEY created;
    DWORD disposition = 0;
    Require(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.path.c_str(), 0, NULL,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &created, &disposition),
            "RegCreateKeyExA", key.path);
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
    Require(RegOpenKeyExA(HKEY_LOCAL_MACHINE, stored.c_str(), 0, KEY_READ, &key),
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
  outcome.messageNull = (message == NULL);
  if (message) outcome.message = message;
  return outcome;
}

long OpenHandles() { return -1; }

}  // namespace scenario
