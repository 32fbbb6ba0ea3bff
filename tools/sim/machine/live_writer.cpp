// LiveRegistrySink (live_writer.h): the registry of this machine written
// through the platform's wide functions. This unit includes <windows.h> and
// none of the in-memory registry's headers; only the Windows builds that
// write (the custom action) compile it.
#include "tools/sim/machine/live_writer.h"

#include <cstdio>

#include "registry/win32/registry_backend.h"
#include "tools/sim/machine/wide_names.h"

namespace sim {

namespace {

const char kMachinePrefix[] = "HKEY_LOCAL_MACHINE\\";

// The path below HKEY_LOCAL_MACHINE; false for a path under another root.
bool BelowMachine(std::string_view path, std::string_view* rest) {
  const std::size_t n = sizeof kMachinePrefix - 1;
  if (path.size() <= n || regfile::CompareNames(path.substr(0, n), kMachinePrefix) != 0)
    return false;
  *rest = path.substr(n);
  return true;
}

// Deletes `name` below `parent` with everything below it, deepest first;
// `view` as LiveRegistrySink keeps it.
LONG DeleteTree(HKEY parent, const std::wstring& name, REGSAM view) {
  HKEY key;
  LONG result =
      RegOpenKeyExW(parent, name.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | DELETE | view, &key);
  if (result != ERROR_SUCCESS) return result;
  for (;;) {
    wchar_t child[256];
    DWORD length = 256;
    // Always the first: each one deleted moves the next into its place.
    result = RegEnumKeyExW(key, 0, child, &length, NULL, NULL, NULL, NULL);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result == ERROR_SUCCESS) result = DeleteTree(key, std::wstring(child, length), view);
    if (result != ERROR_SUCCESS) {
      RegCloseKey(key);
      return result;
    }
  }
  RegCloseKey(key);
  return RegDeleteKeyW(parent, name.c_str());
}

}  // namespace

// Keys named as the machine stores them, as the live reader reads them: on
// 64-bit Windows every key is opened in the 64-bit view, where the 32-bit
// programs' SOFTWARE is SOFTWARE\Wow6432Node.
LiveRegistrySink::LiveRegistrySink() : view_(RunsUnderWow64() ? KEY_WOW64_64KEY : 0) {}

LiveRegistrySink::~LiveRegistrySink() { Close(); }

void LiveRegistrySink::Close() {
  if (current_ != nullptr) RegCloseKey(static_cast<HKEY>(current_));
  current_ = nullptr;
  currentPath_.clear();
}

std::string LiveRegistrySink::ValueOperation(const char* what, std::string_view name) const {
  return std::string(what) + " " + (currentPath_.empty() ? "(no key)" : currentPath_) + " [" +
         std::string(name) + "]";
}

void LiveRegistrySink::Refused(const std::string& operation, long code) {
  char number[32];
  std::snprintf(number, sizeof number, ": error %ld", code);
  failures_.push_back(operation + number);
}

void LiveRegistrySink::CreateKey(std::string_view path) {
  Close();
  ++operations_;
  std::string_view rest;
  if (!BelowMachine(path, &rest)) return Refused("create " + std::string(path), ERROR_INVALID_PARAMETER);
  // Key by key, each parent with the right to make the next one.
  HKEY parent = HKEY_LOCAL_MACHINE;
  for (;;) {
    const std::size_t slash = rest.find('\\');
    const bool last = slash == std::string_view::npos;
    HKEY key;
    const LONG result = RegCreateKeyExW(parent, WideFromUtf8(rest.substr(0, slash)).c_str(), 0, NULL,
                                        REG_OPTION_NON_VOLATILE,
                                        (last ? KEY_SET_VALUE : KEY_CREATE_SUB_KEY) | view_, NULL,
                                        &key, NULL);
    if (parent != HKEY_LOCAL_MACHINE) RegCloseKey(parent);
    if (result != ERROR_SUCCESS) return Refused("create " + std::string(path), result);
    if (last) {
      current_ = key;
      currentPath_.assign(path.data(), path.size());
      return;
    }
    parent = key;
    rest.remove_prefix(slash + 1);
  }
}

void LiveRegistrySink::DeleteKey(std::string_view path) {
  Close();
  ++operations_;
  std::string_view rest;
  if (!BelowMachine(path, &rest)) return Refused("delete " + std::string(path), ERROR_INVALID_PARAMETER);
  // The key is deleted below its parent's handle, in the parent's view (a
  // delete from HKEY_LOCAL_MACHINE itself would be in the program's own).
  const std::size_t slash = rest.rfind('\\');
  HKEY parent = HKEY_LOCAL_MACHINE;
  LONG result = ERROR_SUCCESS;
  if (slash != std::string_view::npos) {
    result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, WideFromUtf8(rest.substr(0, slash)).c_str(), 0,
                           KEY_ENUMERATE_SUB_KEYS | view_, &parent);
  }
  if (result == ERROR_SUCCESS) {
    result = DeleteTree(parent, WideFromUtf8(rest.substr(slash == std::string_view::npos ? 0 : slash + 1)),
                        view_);
    if (parent != HKEY_LOCAL_MACHINE) RegCloseKey(parent);
  }
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
    Refused("delete " + std::string(path), result);
}

void LiveRegistrySink::SetValue(std::string_view name, std::uint32_t type,
                                std::string_view data) {
  ++operations_;
  if (current_ == nullptr) return Refused(ValueOperation("set", name), ERROR_INVALID_HANDLE);
  // Two bytes after the data that are no NUL: the registry adds a NUL to
  // string data given without one when the bytes after it are one.
  std::string bytes(data);
  bytes.append("\xFF\xFF", 2);
  const LONG result =
      RegSetValueExW(static_cast<HKEY>(current_), WideFromUtf8(name).c_str(), 0, type,
                     reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(data.size()));
  if (result != ERROR_SUCCESS) Refused(ValueOperation("set", name), result);
}

void LiveRegistrySink::DeleteValue(std::string_view name) {
  ++operations_;
  if (current_ == nullptr) return Refused(ValueOperation("remove", name), ERROR_INVALID_HANDLE);
  const LONG result = RegDeleteValueW(static_cast<HKEY>(current_), WideFromUtf8(name).c_str());
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
    Refused(ValueOperation("remove", name), result);
}

}  // namespace sim
