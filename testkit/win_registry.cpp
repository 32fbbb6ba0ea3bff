/*
 * Reads, writes and deletes registry keys, answering with a Status that holds the error code, the
 * failing call and the path. The ANSI functions work on an open key handle and use `path` only for
 * messages and visitors, extending it as they descend. The Unicode functions take a UTF-8 path
 * below HKEY_LOCAL_MACHINE and convert it first. A walk stops at its first failure and hands that
 * Status up through the recursion.
 */
#include "testkit/win_registry.h"

namespace winreg {
namespace {

Status Failed(LONG code, const char* call, const std::string& path) {
  Status status;
  status.code = code;
  status.call = call;
  status.path = path;
  return status;
}

}  // namespace

std::string Status::Describe() const {
  if (ok()) return "ok";
  // Call "RegOpenKeyExA", path "A\B" and code 5 give: RegOpenKeyExA "A\B" failed with 5. Some
  // callers therefore end the call's name with "in" or "below".
  std::string text = call + " \"" + path + "\" failed with " + std::to_string(code);
  return detail.empty() ? text : text + ": " + detail;
}

Status SubkeyNames(HKEY key, const std::string& path, std::vector<std::string>* names) {
  names->clear();
  // The loop has no bound of its own: running out of items is the successful end, and any other
  // error leaves the names found so far in the list.
  for (DWORD index = 0;; ++index) {
    char name[MAX_PATH + 1];  // Wine takes 256-character names
    // Goes in as the buffer's size and comes back as the name's length without its terminator, so
    // it has to be set anew for each index.
    DWORD chars = sizeof name;
    LONG result = RegEnumKeyExA(key, index, name, &chars, NULL, NULL, NULL, NULL);
    if (result == ERROR_NO_MORE_ITEMS) return Status();
    if (result != ERROR_SUCCESS) return Failed(result, "RegEnumKeyExA below", path);
    names->emplace_back(name, chars);
  }
}

Status StoredSubkeyName(HKEY key, const std::string& path, const std::string& name,
                        std::string* stored) {
  std::vector<std::string> names;
  Status status = SubkeyNames(key, path, &names);
  if (!status.ok()) return status;
  for (const std::string& candidate : names) {
    // Registry names match without regard to case; the caller gets the spelling the registry
    // keeps.
    if (lstrcmpiA(candidate.c_str(), name.c_str()) == 0) {
      *stored = candidate;
      return Status();
    }
  }
  return Failed(ERROR_FILE_NOT_FOUND, "finding a subkey", path + "\\" + name);
}

Status DeleteTree(HKEY parent, const std::string& name, const std::string& path,
                  REGSAM view) {
  HKEY key;
  // KEY_READ is all the walk needs (the deletes ask for DELETE on each key
  // themselves), and it opens a key whose rights refuse writes too. Below
  // a handle every path stays in the handle's view.
  LONG result = RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ | view, &key);
  // A key that is not there counts as deleted, so the call can be repeated.
  if (result == ERROR_FILE_NOT_FOUND) return Status();
  if (result != ERROR_SUCCESS) return Failed(result, "RegOpenKeyExA", path);
  // All names are collected before the first delete, because deleting during an enumeration by
  // index would shift the keys still to come.
  std::vector<std::string> subkeys;
  Status status = SubkeyNames(key, path, &subkeys);
  // Subkeys go first, since RegDeleteKeyA and RegDeleteKeyExA refuse a key that still has any.
  for (std::size_t i = 0; status.ok() && i < subkeys.size(); ++i)
    status = DeleteTree(key, subkeys[i], path + "\\" + subkeys[i]);
  RegCloseKey(key);
  if (!status.ok()) return status;
  result = view ? RegDeleteKeyExA(parent, name.c_str(), view, 0) : RegDeleteKeyA(parent, name.c_str());
  return result == ERROR_SUCCESS ? Status() : Failed(result, "RegDeleteKeyA", path);
}

Status ReadValues(HKEY key, const std::string& path, std::vector<StoredValue>* values) {
  values->clear();
  DWORD count = 0, longestName = 0, largestData = 0;
  LONG result = RegQueryInfoKeyA(key, NULL, NULL, NULL, NULL, NULL, NULL, &count, &longestName,
                                 &largestData, NULL, NULL);
  if (result != ERROR_SUCCESS) return Failed(result, "RegQueryInfoKeyA", path);
  // The reported name length leaves out the terminator, so a longest name of 4 needs 5 characters.
  // The extra data byte keeps that buffer from being empty when no value holds data.
  std::vector<char> name(longestName + 1);
  std::vector<BYTE> data(largestData + 1);
  for (DWORD index = 0; index < count; ++index) {
    // Both lengths are overwritten with each value's own, so they are reset to the full buffers
    // every time round.
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(data.size());
    result = RegEnumValueA(key, index, name.data(), &nameLength, NULL, &type, data.data(), &size);
    if (result != ERROR_SUCCESS) return Failed(result, "RegEnumValueA in", path);
    values->push_back(StoredValue{std::string(name.data(), nameLength), type,
                                  std::string(reinterpret_cast<const char*>(data.data()), size)});
  }
  return Status();
}

Status ReadTree(HKEY key, const std::string& path, const TreeVisitor& visit) {
  std::vector<StoredValue> values;
  Status status = ReadValues(key, path, &values);
  if (!status.ok()) return status;
  // A key is visited before its subkeys, and visits already made stand if a later key fails.
  visit(path, values);

  std::vector<std::string> subkeys;
  status = SubkeyNames(key, path, &subkeys);
  for (std::size_t i = 0; status.ok() && i < subkeys.size(); ++i) {
    const std::string subPath = path + "\\" + subkeys[i];
    HKEY sub;
    LONG result = RegOpenKeyExA(key, subkeys[i].c_str(), 0, KEY_READ, &sub);
    if (result != ERROR_SUCCESS) return Failed(result, "RegOpenKeyExA", subPath);
    status = ReadTree(sub, subPath, visit);
    // Closed before the loop tests `status`, so a failure further down leaks no handle. The `key`
    // passed in stays the caller's to close.
    RegCloseKey(sub);
  }
  return status;
}

Status SetExactValue(HKEY key, const std::string& path, const StoredValue& value) {
  std::vector<BYTE> bytes(value.data.begin(), value.data.end());
  // This byte is not counted in the size passed: "ab" goes in as size 2 from a buffer "ab#". A
  // string given without its terminator is thus not followed by a zero byte by chance, and an
  // empty value still has a valid pointer.
  bytes.push_back('#');
  LONG result = RegSetValueExA(key, value.name.c_str(), 0, value.type, bytes.data(),
                               static_cast<DWORD>(value.data.size()));
  if (result != ERROR_SUCCESS) return Failed(result, "RegSetValueExA in", path);

  // The spare bytes let a value that came back longer show as a size mismatch: for 2 bytes written
  // the buffer is 10, so 3 stored bytes are read and fail the comparison below.
  std::vector<BYTE> stored(value.data.size() + 8);
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(stored.size());
  result = RegQueryValueExA(key, value.name.c_str(), NULL, &type, stored.data(), &size);
  if (result != ERROR_SUCCESS) return Failed(result, "RegQueryValueExA in", path);
  if (type != value.type || size != value.data.size() ||
      std::string(reinterpret_cast<const char*>(stored.data()), size) != value.data) {
    Status status = Failed(ERROR_INVALID_DATA, "reading back a value in", path);
    status.detail = "\"" + value.name + "\" reads back as type " + std::to_string(type) + ", " +
                    std::to_string(size) + " bytes";
    return status;
  }
  return Status();
}

bool Utf16Of(const std::string& utf8, std::wstring* wide) {
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                        static_cast<int>(utf8.size()), NULL, 0);
  // No units means bad UTF-8 unless the input was empty, which converts to an empty string. `wide`
  // is set only on success.
  if (units <= 0 && !utf8.empty()) return false;
  std::wstring converted(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      &converted[0], units);
  *wide = converted;
  return true;
}

Status CreateUnicodeKey(const std::string& path, HKEY* key, REGSAM view) {
  std::wstring wide;
  if (!Utf16Of(path, &wide)) return Failed(ERROR_INVALID_PARAMETER, "UTF-8 to UTF-16 of", path);
  // Creates missing parent keys as well, and opens the key if it already exists. The caller closes
  // `*key`.
  const LONG result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, wide.c_str(), 0, NULL,
                                      REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | view, NULL, key,
                                      NULL);
  return result == ERROR_SUCCESS ? Status() : Failed(result, "RegCreateKeyExW", path);
}

Status DeleteUnicodeTree(const std::string& path, REGSAM view) {
  std::wstring wide;
  // An empty name would be HKEY_LOCAL_MACHINE itself.
  if (path.empty() || !Utf16Of(path, &wide)) {
    return Failed(ERROR_INVALID_PARAMETER, "UTF-8 to UTF-16 of", path);
  }
  // RegDeleteTreeW asks no view: the tree goes below its parent's handle.
  HKEY parent = HKEY_LOCAL_MACHINE;
  // "A\B\C" opens "A\B" and deletes "C" below it; a path without a backslash is deleted directly
  // below HKEY_LOCAL_MACHINE.
  const std::size_t slash = wide.rfind(L'\\');
  LONG result = ERROR_SUCCESS;
  if (slash != std::wstring::npos) {
    result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide.substr(0, slash).c_str(), 0,
                           KEY_ALL_ACCESS | view, &parent);
    wide = wide.substr(slash + 1);
  }
  if (result == ERROR_SUCCESS) {
    result = RegDeleteTreeW(parent, wide.c_str());
    // Only a parent opened here is closed, not the predefined root.
    if (parent != HKEY_LOCAL_MACHINE) RegCloseKey(parent);
  }
  // A missing parent and a missing tree both count as success, because nothing is left to delete.
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND
             ? Status()
             : Failed(result, "RegDeleteTreeW", path);
}

}  // namespace winreg
