// The registry of the Windows test programs (Wine's, or Windows' own),
// through the 8-bit API: key trees removed and read back, values stored
// with exactly the bytes given. Shared by the scenario backend and the
// checks of the .reg reader and writer under Wine.
#ifndef REG2750_TESTKIT_WIN_REGISTRY_H
#define REG2750_TESTKIT_WIN_REGISTRY_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace winreg {

// The test programs name keys as the machine stores them (testkit/
// scenario.h): from HKEY_LOCAL_MACHINE they open keys in the 64-bit view,
// where the 32-bit programs' SOFTWARE is SOFTWARE\Wow6432Node. On 32-bit
// Windows the flag changes nothing.
constexpr REGSAM kStoredView = KEY_WOW64_64KEY;

// What a call answered: ERROR_SUCCESS, or the failing call, the key's path
// and the error code.
struct Status {
  LONG code = ERROR_SUCCESS;
  std::string call;
  std::string path;
  std::string detail;  // more about the fault, when there is more to say

  bool ok() const { return code == ERROR_SUCCESS; }
  // `RegOpenKeyExA "SOFTWARE\x" failed with 5`, and the detail after ": ".
  std::string Describe() const;
};

struct StoredValue {
  std::string name;
  DWORD type = 0;
  std::string data;  // the exact bytes
};

// The names of a key's direct subkeys, in enumeration order.
Status SubkeyNames(HKEY key, const std::string& path, std::vector<std::string>* names);

// The name of the subkey of `key` that `name` matches without regard to
// letter case, as the registry stores it; ERROR_FILE_NOT_FOUND when none.
Status StoredSubkeyName(HKEY key, const std::string& path, const std::string& name,
                        std::string* stored);

// Deletes `name` below `parent` with everything under it, deepest first
// (RegDeleteKeyA refuses a key that still has subkeys). A missing key is
// not an error. `path` names the key in messages. `view` is the view a
// `name` from HKEY_LOCAL_MACHINE is in: 0 for the program's own,
// kStoredView for the keys as stored.
Status DeleteTree(HKEY parent, const std::string& name, const std::string& path,
                  REGSAM view = 0);

// Every value of a key, in enumeration order.
Status ReadValues(HKEY key, const std::string& path, std::vector<StoredValue>* values);

// `key` and every key below it, a key before its subkeys, subkeys in
// enumeration order; `path` is the path of `key` the visitor is given, and
// subkeys' paths add "\NAME" to it.
using TreeVisitor =
    std::function<void(const std::string& path, const std::vector<StoredValue>& values)>;
Status ReadTree(HKEY key, const std::string& path, const TreeVisitor& visit);

// Writes one value so that exactly `value.data` is stored, and reads it back
// to make sure. Wine appends a NUL to string data when the byte just after
// the given size is a NUL, so the data is passed from a copy followed by a
// byte that is not one. A value that reads back otherwise answers
// ERROR_INVALID_DATA, with what was read in the detail.
Status SetExactValue(HKEY key, const std::string& path, const StoredValue& value);

// ---- Names in Unicode -------------------------------------------------------
//
// Keys named beyond the machine's code page, which the 8-bit functions above
// cannot reach, go through the UTF-16 functions. Paths are below
// HKEY_LOCAL_MACHINE, in UTF-8.

// `utf8` as UTF-16; false, `*wide` left as it was, when it is not UTF-8.
bool Utf16Of(const std::string& utf8, std::wstring* wide);

// Creates `path` with its missing keys (RegCreateKeyExW) and opens it with
// KEY_ALL_ACCESS. `view` as for DeleteTree.
Status CreateUnicodeKey(const std::string& path, HKEY* key, REGSAM view = 0);

// Removes `path` with everything below it (RegDeleteTreeW, below the
// handle of its parent opened in `view`); a missing key is not an error.
Status DeleteUnicodeTree(const std::string& path, REGSAM view = 0);

}  // namespace winreg

#endif  // REG2750_TESTKIT_WIN_REGISTRY_H
