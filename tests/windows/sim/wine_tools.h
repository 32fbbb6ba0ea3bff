// What the Windows-side checks of the .reg reader and writer share: files,
// regedit run as a child process, key trees of the registry in the form the
// reader gives them, and comparisons of two such trees that say what
// differs.
#ifndef REG2750_TESTS_WINDOWS_SIM_WINE_TOOLS_H
#define REG2750_TESTS_WINDOWS_SIM_WINE_TOOLS_H

#include <windows.h>

#include <string>

#include "regfile/regtree.h"
#include "testkit/win_registry.h"

namespace winsim {

// Whole files; false (and the error in `*error`) when the file cannot be
// read or written.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error);
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error);

// The full path of a file, as a child process needs it.
std::string FullPath(const std::string& path);

// Runs a command line and waits for its end: the exit code, or -1 (and the
// error in `*error`) when it could not be started.
int Run(const std::string& commandLine, std::string* error);

// regedit with these arguments ("/s FILE", "/e FILE KEY").
int Regedit(const std::string& arguments, std::string* error);

// The key HKEY_LOCAL_MACHINE\`path` and everything below it, with paths
// that start "HKEY_LOCAL_MACHINE\", as the reader lists a file: `path` as
// given, the names below it as stored. Empty when the key is missing.
// `view`: the program's own (0), or the keys as stored (winreg::
// kStoredView).
winreg::Status ReadMachineTree(const std::string& path, regfile::Listing* listing,
                               REGSAM view = 0);

// Keys sorted by path, values by name, both without regard to letter case:
// the form two trees are compared in.
regfile::Listing Normalized(regfile::Listing listing);

// The keys of `listing` that are `path` or below it (letter case ignored).
regfile::Listing Below(const regfile::Listing& listing, const std::string& path);

// One line per key and value, bytes in hex, for messages.
std::string Describe(const regfile::Listing& listing);

// "" when the two normalized listings are the same; otherwise a line for each
// key or value that differs, naming `expectedName` and `actualName`.
std::string Differences(const regfile::Listing& expected, const regfile::Listing& actual,
                        const char* expectedName, const char* actualName);

}  // namespace winsim

#endif  // REG2750_TESTS_WINDOWS_SIM_WINE_TOOLS_H
