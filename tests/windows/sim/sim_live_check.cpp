// The Windows side of the check of reg2750-sim.exe --live (sim-live.sh):
// whole-call rows seeded through the scenario backend, the whole of
// HKEY_LOCAL_MACHINE written out to compare before and after the preview,
// and the real DLL called on what the preview read.
//
//   sim-live-check ACTION...   the actions in order, in one process:
//     rows          the whole-call rows' names, one a line: those of the
//                   prefix's kind of Windows (WholeCallRowsOn)
//     seed ROW      the owned keys removed, the row's state before the
//                   call seeded (scenario::Seed)
//     dump FILE     every key below HKEY_LOCAL_MACHINE, as stored (both
//                   views of 64-bit Windows), in enumeration
//                   order, with its class and last write time, and every
//                   value with its type and bytes, names read with the
//                   UTF-16 functions: a file that differs when anything
//                   was changed, even a key deleted and made again as it
//                   was (its time). (Wine's registry keeps a value written
//                   again with the same type and bytes as it was, time
//                   and all, so such a write cannot be seen here; the
//                   check of the program's imports, windows.file.sim_*,
//                   shows it has no function to write with.)
//     call FILE     AdjustKX2750Entries of reg2750.dll beside this program
//                   (scenario::Call): "result: TRUE" or "result: FALSE",
//                   then "message: TEXT" or "message: (no message)", as
//                   kx-setuphost prints them
//
// Exit code 0 when every action was done, 2 otherwise.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testkit/scenario.h"
#include "testkit/scenario_rows.h"

namespace {

std::string Utf8(const wchar_t* text, DWORD length) {
  if (length == 0) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), NULL, 0, NULL, NULL);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], n, NULL, NULL);
  return out;
}

void Hex(std::string* out, const BYTE* bytes, DWORD size) {
  char two[4];
  for (DWORD i = 0; i < size; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    *out += two;
  }
}

// One key and everything below it; false (with a message) on a failure.
bool Dump(HKEY key, const std::string& path, std::string* out) {
  wchar_t className[1024];
  DWORD classLength = 1024, subkeys = 0, nameChars = 0, values = 0, valueNameChars = 0,
        dataBytes = 0;
  FILETIME written = {0, 0};
  LONG result = RegQueryInfoKeyW(key, className, &classLength, NULL, &subkeys, &nameChars, NULL,
                                 &values, &valueNameChars, &dataBytes, NULL, &written);
  if (result != ERROR_SUCCESS) {  // Wine's Perflib\009 stands for performance data
    *out += "[" + path + "] no key information: " + std::to_string(result) + "\n";
    return true;
  }
  char time[32];
  std::snprintf(time, sizeof time, "%08lx%08lx", written.dwHighDateTime, written.dwLowDateTime);
  *out += "[" + path + "] class \"" + Utf8(className, classLength) + "\" written " + time + "\n";
  std::vector<wchar_t> name(valueNameChars + 1);
  std::vector<BYTE> data(dataBytes + 1);
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size()), type;
    result = RegEnumValueW(key, index, name.data(), &length, NULL, &type, data.data(), &size);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) {
      std::fprintf(stderr, "sim-live-check: RegEnumValueW %s #%lu: %ld\n", path.c_str(), index,
                   result);
      return false;
    }
    char head[32];
    std::snprintf(head, sizeof head, "\" type %lu: ", type);
    *out += "  \"" + Utf8(name.data(), length) + head;
    Hex(out, data.data(), size);
    *out += "\n";
  }
  std::vector<wchar_t> subkey(nameChars + 1);
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(subkey.size());
    result = RegEnumKeyExW(key, index, subkey.data(), &length, NULL, NULL, NULL, NULL);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) {
      std::fprintf(stderr, "sim-live-check: RegEnumKeyExW %s #%lu: %ld\n", path.c_str(), index,
                   result);
      return false;
    }
    HKEY child;
    const std::string childPath = path + "\\" + Utf8(subkey.data(), length);
    // The keys as stored: both views of 64-bit Windows.
    result = RegOpenKeyExW(key, subkey.data(), 0, KEY_READ | KEY_WOW64_64KEY, &child);
    if (result != ERROR_SUCCESS) {
      *out += "[" + childPath + "] cannot be opened: " + std::to_string(result) + "\n";
      continue;
    }
    const bool ok = Dump(child, childPath, out);
    RegCloseKey(child);
    if (!ok) return false;
  }
  return true;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "sim-live-check: cannot write %s\n", path.c_str());
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

bool Seed(const std::string& name) {
  for (const WholeCall& row : WholeCallRowsOn(scenario::CurrentMachine())) {
    if (name != row.name) continue;
    scenario::Seed(scenario::Parse(row.before));
    return true;
  }
  std::fprintf(stderr, "sim-live-check: no whole-call row %s\n", name.c_str());
  return false;
}

bool Call(const std::string& path) {
  const scenario::Outcome outcome = scenario::Call();
  std::string text = std::string("result: ") + (outcome.result ? "TRUE" : "FALSE") + "\n";
  text += "message: " + (outcome.messageNull ? std::string("(no message)") : outcome.message) + "\n";
  return WriteFile(path, text);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string action = argv[i];
    const bool hasArgument = i + 1 < argc;
    bool ok = false;
    if (action == "rows") {
      for (const WholeCall& row : WholeCallRowsOn(scenario::CurrentMachine()))
        std::printf("%s\n", row.name);
      ok = true;
    } else if (action == "seed" && hasArgument) {
      ok = Seed(argv[++i]);
    } else if (action == "dump" && hasArgument) {
      std::string out;
      ok = Dump(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", &out) && WriteFile(argv[++i], out);
    } else if (action == "call" && hasArgument) {
      ok = Call(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: sim-live-check [rows | seed ROW | dump FILE | call FILE]...\n");
      return 2;
    }
    if (!ok) return 2;
  }
  return 0;
}
