#include "tests/windows/sim/wine_tools.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "testkit/printable.h"

namespace winsim {
namespace {

std::string LastError(const char* what, const std::string& path) {
  return std::string(what) + " \"" + path + "\" failed with error " +
         std::to_string(GetLastError());
}


std::string DescribeValue(const regfile::ValueData& value) {
  std::string out = "\"" + Printable(value.name) + "\" type " + std::to_string(value.type) + ", " +
                    std::to_string(value.data.size()) + " bytes:";
  for (char b : value.data) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>(b));
    out += hex;
  }
  return out;
}

bool NameLess(const std::string& a, const std::string& b) {
  return regfile::CompareNames(a, b) < 0;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    *error = LastError("opening", path);
    return false;
  }
  bytes->clear();
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, NULL)) {
      *error = LastError("reading", path);
      CloseHandle(file);
      return false;
    }
    if (got == 0) break;
    bytes->append(buffer, got);
  }
  CloseHandle(file);
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error) {
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    *error = LastError("creating", path);
    return false;
  }
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL) &&
            written == bytes.size();
  if (!ok) *error = LastError("writing", path);
  CloseHandle(file);
  return ok;
}

std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 4];
  DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, NULL);
  if (length == 0 || length >= sizeof full) return path;
  return std::string(full, length);
}

int Run(const std::string& commandLine, std::string* error) {
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
    *error = LastError("starting", commandLine);
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

int Regedit(const std::string& arguments, std::string* error) {
  return Run("regedit.exe " + arguments, error);
}

winreg::Status ReadMachineTree(const std::string& path, regfile::Listing* listing,
                               REGSAM view) {
  listing->clear();
  HKEY key;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key);
  if (result == ERROR_FILE_NOT_FOUND) return winreg::Status();
  if (result != ERROR_SUCCESS) {
    winreg::Status status;
    status.code = result;
    status.call = "RegOpenKeyExA";
    status.path = path;
    return status;
  }
  winreg::Status status = winreg::ReadTree(
      key, "HKEY_LOCAL_MACHINE\\" + path,
      [listing](const std::string& keyPath, const std::vector<winreg::StoredValue>& values) {
        regfile::KeyData read{keyPath, {}};
        for (const winreg::StoredValue& value : values)
          read.values.push_back(regfile::ValueData{value.name, value.type, value.data});
        listing->push_back(read);
      });
  RegCloseKey(key);
  return status;
}

regfile::Listing Normalized(regfile::Listing listing) {
  for (regfile::KeyData& key : listing) {
    std::stable_sort(key.values.begin(), key.values.end(),
                     [](const regfile::ValueData& a, const regfile::ValueData& b) {
                       return NameLess(a.name, b.name);
                     });
  }
  std::stable_sort(listing.begin(), listing.end(),
                   [](const regfile::KeyData& a, const regfile::KeyData& b) {
                     return NameLess(a.path, b.path);
                   });
  return listing;
}

regfile::Listing Below(const regfile::Listing& listing, const std::string& path) {
  regfile::Listing below;
  for (const regfile::KeyData& key : listing) {
    std::string_view p = key.path;
    if (p.size() < path.size() || !regfile::SameName(p.substr(0, path.size()), path)) continue;
    if (p.size() > path.size() && p[path.size()] != '\\') continue;
    below.push_back(key);
  }
  return below;
}

std::string Describe(const regfile::Listing& listing) {
  std::string out;
  for (const regfile::KeyData& key : listing) {
    out += "[" + Printable(key.path) + "]\n";
    for (const regfile::ValueData& value : key.values) out += "  " + DescribeValue(value) + "\n";
  }
  return out;
}

std::string Differences(const regfile::Listing& expected, const regfile::Listing& actual,
                        const char* expectedName, const char* actualName) {
  std::string out;
  auto only = [&out](const char* side, const regfile::KeyData& key) {
    out += "key only in " + std::string(side) + ": [" + Printable(key.path) + "]\n";
    for (const regfile::ValueData& value : key.values) out += "    " + DescribeValue(value) + "\n";
  };
  std::size_t e = 0, a = 0;
  while (e < expected.size() || a < actual.size()) {
    int order = e == expected.size() ? 1
                : a == actual.size() ? -1
                                     : regfile::CompareNames(expected[e].path, actual[a].path);
    if (order < 0) {
      only(expectedName, expected[e++]);
      continue;
    }
    if (order > 0) {
      only(actualName, actual[a++]);
      continue;
    }
    const regfile::KeyData& ek = expected[e++];
    const regfile::KeyData& ak = actual[a++];
    const std::string where = "[" + Printable(ek.path) + "] ";
    if (ek.path != ak.path) {
      out += where + "spelled [" + Printable(ak.path) + "] in " + actualName + "\n";
    }
    std::size_t i = 0, j = 0;
    while (i < ek.values.size() || j < ak.values.size()) {
      int v = i == ek.values.size()   ? 1
              : j == ak.values.size() ? -1
                                      : regfile::CompareNames(ek.values[i].name, ak.values[j].name);
      if (v < 0) {
        out +=
            where + "value only in " + expectedName + ": " + DescribeValue(ek.values[i++]) + "\n";
      } else if (v > 0) {
        out += where + "value only in " + actualName + ": " + DescribeValue(ak.values[j++]) + "\n";
      } else {
        const regfile::ValueData& ev = ek.values[i++];
        const regfile::ValueData& av = ak.values[j++];
        if (!(ev == av)) {
          out += where + "value differs:\n    " + expectedName + ": " + DescribeValue(ev) +
                 "\n    " + actualName + ": " + DescribeValue(av) + "\n";
        }
      }
    }
  }
  return out;
}

}  // namespace winsim
