// ReadLiveArea (live_registry.h): this machine's registry read through the
// platform's API. This unit includes <windows.h> and none of the in-memory
// registry's headers; what it reads goes to the sink as plain strings.
#include "tools/sim/machine/live_registry.h"

#ifdef _WIN32

#include <cstdio>
#include <vector>

#include "common/utf8.h"
#include "registry/win32/registry_backend.h"
#include "tools/sim/machine/wide_names.h"

namespace sim {

namespace {

const char kMachine[] = "HKEY_LOCAL_MACHINE";

// UTF-16 to UTF-8; false on an unpaired surrogate, which UTF-8 cannot hold.
bool ToUtf8(const wchar_t* text, std::size_t length, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < length;) {
    std::size_t units = 1;
    const unsigned long c = Utf16Decode(
        static_cast<unsigned short>(text[i]),
        i + 1 < length ? static_cast<unsigned short>(text[i + 1]) : 0, &units);
    if (Utf16IsSurrogate(c)) return false;
    i += units;
    char bytes[4];
    out->append(bytes, Utf8Encode(c, bytes));
  }
  return true;
}

// "ERROR_ACCESS_DENIED (5): Access is denied." as far as the system says.
std::string Describe(LONG code) {
  const char* name = code == ERROR_ACCESS_DENIED    ? "ERROR_ACCESS_DENIED"
                     : code == ERROR_FILE_NOT_FOUND ? "ERROR_FILE_NOT_FOUND"
                     : code == ERROR_MORE_DATA      ? "ERROR_MORE_DATA"
                                                    : "error";
  char text[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                 static_cast<DWORD>(code), 0, text, sizeof text, NULL);
  std::string words = text;
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
    words.pop_back();
  char number[32];
  std::snprintf(number, sizeof number, " (%ld)", static_cast<long>(code));
  return std::string(name) + number + (words.empty() ? "" : ": " + words);
}

struct LiveValue {
  std::string name;  // UTF-8
  DWORD type = 0;
  std::string data;  // as RegEnumValueA gives it
};

class Reader {
 public:
  Reader(const Area& area, regfile::Sink& sink, LiveSummary* summary, std::string* error,
         LiveData data, REGSAM view)
      : area_(area), sink_(sink), summary_(summary), error_(error), data_(data), view_(view) {}

  // The subkeys of an ancestor (or of the root), each classified.
  bool Ancestor(HKEY key, const std::string& path) {
    std::vector<std::string> names;
    if (!Subkeys(key, path, &names)) return false;
    for (const std::string& name : names) {
      const std::string child = path + "\\" + name;
      const Place place = area_.Classify(child);
      if (place == Place::Outside) continue;
      HKEY opened;
      if (!Open(key, name, child, &opened)) return false;
      if (opened == NULL) continue;  // gone since it was listed
      bool ok;
      if (place == Place::Ancestor) {
        ok = Key(child) && Ancestor(opened, child);
      } else {
        ok = Subtree(opened, child);
      }
      RegCloseKey(opened);
      if (!ok) return false;
    }
    return true;
  }

 private:
  bool Fail(const std::string& path, const char* what, LONG code) {
    *error_ = "cannot read " + path + " from this machine's registry (" + what + "): " +
              Describe(code);
    return false;
  }

  bool Key(const std::string& path) {
    sink_.CreateKey(path);
    ++summary_->keys;
    return true;
  }

  // Opens `name` below `parent` for reading; *opened is NULL when the key
  // has gone since it was listed.
  bool Open(HKEY parent, const std::string& name, const std::string& path, HKEY* opened) {
    const LONG result =
        RegOpenKeyExW(parent, WideFromUtf8(name).c_str(), 0, KEY_READ | view_, opened);
    if (result == ERROR_FILE_NOT_FOUND) {
      *opened = NULL;
      return true;
    }
    return result == ERROR_SUCCESS || Fail(path, "RegOpenKeyExW", result);
  }

  bool Subkeys(HKEY key, const std::string& path, std::vector<std::string>* names) {
    for (DWORD index = 0;; ++index) {
      wchar_t name[256];
      DWORD length = 256;
      const LONG result = RegEnumKeyExW(key, index, name, &length, NULL, NULL, NULL, NULL);
      if (result == ERROR_NO_MORE_ITEMS) return true;
      if (result != ERROR_SUCCESS) return Fail(path, "RegEnumKeyExW", result);
      std::string utf8;
      if (!ToUtf8(name, length, &utf8)) {
        *error_ = "cannot read a subkey of " + path +
                  ": its name holds an unpaired UTF-16 surrogate, which no .reg file can hold";
        return false;
      }
      names->push_back(utf8);
    }
  }

  // A value's name in UTF-8; false, with the error, when it cannot be one.
  bool NameToUtf8(const wchar_t* name, DWORD length, const std::string& path, std::string* out) {
    if (ToUtf8(name, length, out)) return true;
    *error_ = "cannot read a value of " + path +
              ": its name holds an unpaired UTF-16 surrogate, which no .reg file can hold";
    return false;
  }

  static bool Changed(bool* changed) {
    *changed = true;
    return false;
  }

  // One try at the values of a key: false (and *changed) when the key
  // changed between the two enumerations.
  bool Values(HKEY key, const std::string& path, std::vector<LiveValue>* values, bool* changed) {
    values->clear();
    *changed = false;
    DWORD nameChars = 0, dataBytes = 0;
    LONG result = RegQueryInfoKeyW(key, NULL, NULL, NULL, NULL, NULL, NULL, NULL, &nameChars,
                                   &dataBytes, NULL, NULL);
    if (result != ERROR_SUCCESS) return Fail(path, "RegQueryInfoKeyW", result);
    std::vector<wchar_t> wideName(nameChars + 1);
    std::vector<char> ansiName(2 * nameChars + 2), expected(2 * nameChars + 2);
    std::vector<BYTE> data(dataBytes + 1);
    for (DWORD index = 0;; ++index) {
      // The name, as the registry keeps it, and with stored data the data.
      const bool stored = data_ == LiveData::Stored;
      DWORD wideLength = static_cast<DWORD>(wideName.size()), wideType = 0;
      DWORD size = static_cast<DWORD>(data.size());
      result = RegEnumValueW(key, index, wideName.data(), &wideLength, NULL, &wideType,
                             stored ? data.data() : NULL, stored ? &size : NULL);
      if (result == ERROR_NO_MORE_ITEMS) return true;
      if (result == ERROR_MORE_DATA) return Changed(changed);
      if (result != ERROR_SUCCESS) return Fail(path, "RegEnumValueW", result);
      if (stored) {
        LiveValue value;
        if (!NameToUtf8(wideName.data(), wideLength, path, &value.name)) return false;
        value.type = wideType;
        value.data.assign(reinterpret_cast<const char*>(data.data()), size);
        values->push_back(std::move(value));
        continue;
      }
      // The data, as the 8-bit functions give it.
      DWORD ansiLength = static_cast<DWORD>(ansiName.size()), type = 0;
      result = RegEnumValueA(key, index, ansiName.data(), &ansiLength, NULL, &type, data.data(),
                             &size);
      if (result == ERROR_MORE_DATA && size > data.size()) {
        data.resize(size);
        ansiLength = static_cast<DWORD>(ansiName.size());
        result = RegEnumValueA(key, index, ansiName.data(), &ansiLength, NULL, &type,
                               data.data(), &size);
      }
      if (result == ERROR_NO_MORE_ITEMS || result == ERROR_MORE_DATA) return Changed(changed);
      if (result != ERROR_SUCCESS) return Fail(path, "RegEnumValueA", result);
      // Both calls named the same value: the 8-bit name is the UTF-16
      // one in the code page.
      const int expectedLength =
          WideCharToMultiByte(CP_ACP, 0, wideName.data(), static_cast<int>(wideLength),
                              expected.data(), static_cast<int>(expected.size()), NULL, NULL);
      if (type != wideType || expectedLength != static_cast<int>(ansiLength) ||
          std::string(expected.data(), ansiLength) != std::string(ansiName.data(), ansiLength)) {
        return Changed(changed);
      }
      LiveValue value;
      if (!NameToUtf8(wideName.data(), wideLength, path, &value.name)) return false;
      value.type = type;
      value.data.assign(reinterpret_cast<const char*>(data.data()), size);
      values->push_back(std::move(value));
    }
  }

  // A key of the area with its values and everything below it.
  bool Subtree(HKEY key, const std::string& path) {
    std::vector<LiveValue> values;
    bool changed = true;
    for (int attempt = 0; changed && attempt < 5; ++attempt) {
      if (!Values(key, path, &values, &changed) && !changed) return false;
    }
    if (changed) {
      *error_ = "cannot read the values of " + path + ": they keep changing while read";
      return false;
    }
    Key(path);
    for (const LiveValue& value : values) {
      sink_.SetValue(value.name, value.type, value.data);
      ++summary_->values;
    }
    std::vector<std::string> names;
    if (!Subkeys(key, path, &names)) return false;
    for (const std::string& name : names) {
      const std::string child = path + "\\" + name;
      HKEY opened;
      if (!Open(key, name, child, &opened)) return false;
      if (opened == NULL) continue;
      const bool ok = Subtree(opened, child);
      RegCloseKey(opened);
      if (!ok) return false;
    }
    return true;
  }

  const Area& area_;
  regfile::Sink& sink_;
  LiveSummary* summary_;
  std::string* error_;
  LiveData data_;
  REGSAM view_;  // 0, or KEY_WOW64_64KEY on 64-bit Windows
};

}  // namespace

bool ReadLiveArea(const Area& area, regfile::Sink& sink, LiveSummary* summary,
                  std::string* error, LiveData data) {
  *summary = LiveSummary();
  summary->windows64 = RunsUnderWow64();
  Reader reader(area, sink, summary, error, data, summary->windows64 ? KEY_WOW64_64KEY : 0);
  return reader.Ancestor(HKEY_LOCAL_MACHINE, kMachine);
}

}  // namespace sim

#else  // not _WIN32

namespace sim {

bool ReadLiveArea(const Area&, regfile::Sink&, LiveSummary* summary, std::string* error,
                  LiveData) {
  *summary = LiveSummary();
  *error = "this build has no live registry to read: --live needs reg2750-sim.exe on Windows";
  return false;
}

}  // namespace sim

#endif
