// The saved area's key (saved_store.h) through advapi32.
#include "tools/msiaction/saved_store.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <vector>

namespace msiaction {

const char kSavedAreasPath[] = "SOFTWARE\\ORVANTE\\reg2750";
const char kSavedValueName[] = "Saved area";
const char kSavedKeySecurity[] = "O:BAG:SYD:P(A;;KA;;;SY)(A;;KA;;;BA)";

namespace {

// Widens byte by byte, which is right for ASCII only: the constants above are ASCII, and
// SavedKeyPath lets in just hex digits, dashes and braces.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::string Failed(const char* what, const std::string& path, DWORD code) {
  char number[32];
  std::snprintf(number, sizeof number, ": error %lu", static_cast<unsigned long>(code));
  return std::string(what) + " HKEY_LOCAL_MACHINE\\" + path + number;
}

// Deletes `path` below HKEY_LOCAL_MACHINE with everything below it.
LONG DeleteTree(const std::wstring& path) {
  LONG result = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  if (result != ERROR_SUCCESS) return result;
  // Windows leaves the key itself; Wine may not.
  result = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
  // Not found at this point means the first deletion took the key along with its contents, which
  // is the end wanted.
  return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

// Removes the key at `path` when it has neither values nor subkeys.
void RemoveIfEmpty(const std::string& path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(path).c_str(), 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return;
  // Both start at 1, so that a count the query did not fill in never reads as empty.
  DWORD subkeys = 1, values = 1;
  const LONG result = RegQueryInfoKeyW(key, NULL, NULL, NULL, &subkeys, NULL, NULL, &values, NULL,
                                       NULL, NULL, NULL);
  RegCloseKey(key);
  if (result == ERROR_SUCCESS && subkeys == 0 && values == 0)
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, Wide(path).c_str());
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

bool SavedKeyPath(const std::string& productCode, std::string* path, std::string* error) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  bool guid = productCode.size() == 38 && productCode.front() == '{' && productCode.back() == '}';
  // Positions 1 to 36 lie between the braces; dashes at 9, 14, 19 and 24 leave groups of 8, 4, 4,
  // 4 and 12 hex digits. The first wrong character ends the loop. As no backslash gets through,
  // the code can name only a key directly below kSavedAreasPath.
  for (std::size_t i = 1; guid && i + 1 < productCode.size(); ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    guid = dash ? productCode[i] == '-' : IsHex(productCode[i]);
  }
  if (!guid) {
    *error = "the ProductCode property is not a product code: '" + productCode + "'";
    return false;
  }
  *path = std::string(kSavedAreasPath) + "\\" + productCode;
  return true;
}

bool SaveProtected(const std::string& keyPath, const std::string& bytes, std::string* error) {
  // Allocated by the conversion below, so each return after that succeeds has to LocalFree it.
  PSECURITY_DESCRIPTOR descriptor = NULL;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(kSavedKeySecurity).c_str(),
                                                            SDDL_REVISION_1, &descriptor, NULL)) {
    *error = Failed("cannot build the security descriptor for", keyPath, GetLastError());
    return false;
  }
  const std::wstring path = Wide(keyPath);
  LONG result = DeleteTree(path);
  // Not found is the ordinary case of no leftover. Any other failure stops here: the creation
  // below would open the old key, with its old owner and DACL, instead of making one.
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
    LocalFree(descriptor);
    *error = Failed("cannot remove", keyPath, result);
    return false;
  }
  // Made with the descriptor, so that on Windows nobody else ever opens it;
  // set again right after, since Wine takes no descriptor at creation.
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
  HKEY key;
  DWORD disposition = 0;
  result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, NULL, REG_OPTION_NON_VOLATILE,
                           KEY_SET_VALUE | WRITE_DAC | WRITE_OWNER, &attributes, &key,
                           &disposition);
  if (result != ERROR_SUCCESS) {
    LocalFree(descriptor);
    *error = Failed("cannot create", keyPath, result);
    return false;
  }
  const char* failed = NULL;
  // RegCreateKeyExW succeeds on an existing key too and then ignores the descriptor; only the
  // disposition tells the cases apart. Such a key is refused before any of the area goes into it.
  if (disposition != REG_CREATED_NEW_KEY) {
    failed = "someone else made";  // between the removal and the creation
    result = ERROR_ALREADY_EXISTS;
  } else {
    result = RegSetKeySecurity(
        key, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
        descriptor);
    if (result != ERROR_SUCCESS) {
      failed = "cannot protect";
    } else {
      result = RegSetValueExW(key, Wide(kSavedValueName).c_str(), 0, REG_BINARY,
                              reinterpret_cast<const BYTE*>(bytes.data()),
                              static_cast<DWORD>(bytes.size()));
      if (result != ERROR_SUCCESS) failed = "cannot write the saved area to";
    }
  }
  RegCloseKey(key);
  LocalFree(descriptor);
  if (failed == NULL) return true;
  *error = Failed(failed, keyPath, result);
  // A key another party made is left alone. The cleanup's own result is dropped, so the caller
  // gets the failure that came first.
  if (disposition == REG_CREATED_NEW_KEY) DeleteTree(path);
  return false;
}

// A missing key and a key without the value both return true with *found false; false means the
// store could not be read.
bool LoadProtected(const std::string& keyPath, std::string* bytes, bool* found,
                   std::string* error) {
  *found = false;
  bytes->clear();
  HKEY key;
  LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(keyPath).c_str(), 0, KEY_QUERY_VALUE, &key);
  if (result == ERROR_FILE_NOT_FOUND) return true;
  if (result != ERROR_SUCCESS) {
    *error = Failed("cannot open", keyPath, result);
    return false;
  }
  const std::wstring name = Wide(kSavedValueName);
  DWORD type = 0, size = 0;
  // Called without a buffer to learn the size, then again to fill one; an empty value skips the
  // second call and counts as found.
  result = RegQueryValueExW(key, name.c_str(), NULL, &type, NULL, &size);
  std::vector<BYTE> data(size);
  if (result == ERROR_SUCCESS && size > 0)
    result = RegQueryValueExW(key, name.c_str(), NULL, &type, data.data(), &size);
  RegCloseKey(key);
  if (result == ERROR_FILE_NOT_FOUND) return true;  // made, but never written
  if (result != ERROR_SUCCESS || type != REG_BINARY) {
    *error = Failed("cannot read the saved area from", keyPath,
                    result != ERROR_SUCCESS ? result : ERROR_INVALID_DATA);
    return false;
  }
  bytes->assign(reinterpret_cast<const char*>(data.data()), size);
  *found = true;
  return true;
}

// With kSavedAreasPath as it is, the loop tries SOFTWARE\ORVANTE\reg2750, then SOFTWARE\ORVANTE,
// and ends at SOFTWARE, which has no backslash. The child has to go first, or its parent would
// still count a subkey. The loop also runs when the key was already missing.
bool DiscardProtected(const std::string& keyPath, std::string* error) {
  const LONG result = DeleteTree(Wide(keyPath));
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
    *error = Failed("cannot remove", keyPath, result);
    return false;
  }
  // The parents, deepest first, when nothing else is in them; SOFTWARE stays.
  for (std::string parent = kSavedAreasPath; parent.find('\\') != std::string::npos;
       parent.resize(parent.rfind('\\')))
    RemoveIfEmpty(parent);
  return true;
}

}  // namespace msiaction
