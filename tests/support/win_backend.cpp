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
#include "tools/setuphost/stack_call.h"

namespace scenario {
namespace {

// A registry call the backend cannot do without: the test program stops,
// naming the call, since any state read or seeded after it would be wrong.
void Require(LONG result, const char* what, const std::string& path) {
  if (result == ERROR_SUCCESS) return;
  std::fprintf(stderr, "win_backend: %s \"%s\" failed with %ld\n", what, path.c_str(),
               static_cast<long>(result));
  std::abort();
}

bool SameName(const std::string& a, const std::string& b) {
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

std::string ParentOf(const std::string& path) {
  std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The names of a key's direct subkeys, in enumeration order.
std::vector<std::string> SubkeyNames(HKEY key, const std::string& path) {
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    char name[MAX_PATH + 1];  // Wine takes 256-character names
    DWORD chars = sizeof name;
    LONG result = RegEnumKeyExA(key, index, name, &chars, NULL, NULL, NULL, NULL);
    if (result == ERROR_NO_MORE_ITEMS) return names;
    Require(result, "RegEnumKeyExA below", path);
    names.emplace_back(name, chars);
  }
}

// Deletes `name` below `parent` with everything under it, deepest first.
// RegDeleteKeyA refuses a key that still has subkeys.
void DeleteTree(HKEY parent, const std::string& name, const std::string& path) {
  HKEY key;
  LONG result = RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (result == ERROR_FILE_NOT_FOUND) return;
  Require(result, "RegOpenKeyExA", path);
  for (const std::string& sub : SubkeyNames(key, path)) DeleteTree(key, sub, path + "\\" + sub);
  RegCloseKey(key);
  Require(RegDeleteKeyA(parent, name.c_str()), "RegDeleteKeyA", path);
}

// The bytes of one value, as stored.
Value ReadValue(HKEY key, const std::string& path, DWORD index, DWORD nameChars,
                DWORD dataBytes) {
  std::vector<char> name(nameChars + 1);
  std::vector<BYTE> data(dataBytes + 1);
  DWORD nameLength = static_cast<DWORD>(name.size());
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(data.size());
  Require(RegEnumValueA(key, index, name.data(), &nameLength, NULL, &type, data.data(), &size),
          "RegEnumValueA in", path);
  return Value{std::string(name.data(), nameLength), type,
               std::string(reinterpret_cast<const char*>(data.data()), size)};
}

// Appends `path` and every key below it, with their values, to `state`.
void ReadTree(HKEY key, const std::string& path, State* state) {
  DWORD values = 0, longestName = 0, largestData = 0;
  Require(RegQueryInfoKeyA(key, NULL, NULL, NULL, NULL, NULL, NULL, &values, &longestName,
                           &largestData, NULL, NULL),
          "RegQueryInfoKeyA", path);
  Key read{path, {}};
  for (DWORD index = 0; index < values; ++index) {
    read.values.push_back(ReadValue(key, path, index, longestName, largestData));
  }
  state->push_back(read);

  for (const std::string& name : SubkeyNames(key, path)) {
    HKEY sub;
    Require(RegOpenKeyExA(key, name.c_str(), 0, KEY_READ, &sub), "RegOpenKeyExA", path + "\\" + name);
    ReadTree(sub, path + "\\" + name, state);
    RegCloseKey(sub);
  }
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
  for (const std::string& name : SubkeyNames(parent, ParentOf(root))) {
    if (SameName(name, LeafOf(root))) stored = ParentOf(root) + "\\" + name;
  }
  RegCloseKey(parent);
  return stored;
}

// Writes one value so that exactly `value.data` is stored. Wine appends a
// NUL to string data when the byte just after the given size is a NUL, so
// the data is passed from a copy followed by a byte that is not one.
void SetExactValue(HKEY key, const std::string& path, const Value& value) {
  std::vector<BYTE> bytes(value.data.begin(), value.data.end());
  bytes.push_back('#');
  Require(RegSetValueExA(key, value.name.c_str(), 0, value.type, bytes.data(),
                         static_cast<DWORD>(value.data.size())),
          "RegSetValueExA in", path);

  // The seeded state must be the one the scenario states, or the scenario
  // tests something else.
  std::vector<BYTE> stored(value.data.size() + 8);
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(stored.size());
  Require(RegQueryValueExA(key, value.name.c_str(), NULL, &type, stored.data(), &size),
          "RegQueryValueExA in", path);
  if (type != value.type || size != value.data.size() ||
      std::string(reinterpret_cast<const char*>(stored.data()), size) != value.data) {
    std::fprintf(stderr, "win_backend: \"%s\" in \"%s\" reads back as type %lu, %lu bytes\n",
                 value.name.c_str(), path.c_str(), static_cast<unsigned long>(type),
                 static_cast<unsigned long>(size));
    std::abort();
  }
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
    DeleteTree(parent, LeafOf(root), root);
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
