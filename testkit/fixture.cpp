// Parsing, normalising and describing scenario states and logged
// operations; the owned keys.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "common/kx2750.h"
#include "testkit/scenario.h"

namespace scenario {
namespace {

// Ends the program with the offending text on stderr. It never returns, so callers carry no error
// path: ParseValue can end its chain of forms with it.
[[noreturn]] void Malformed(const std::string& line, const char* why) {
  std::fprintf(stderr, "fixture line \"%s\": %s\n", line.c_str(), why);
  std::abort();
}

// The cast to unsigned char matters for bytes above 0x7f, which a signed char would hand to
// tolower as negative numbers, outside its domain.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A quoted text starting at `pos` (on the opening quote); returns the text
// and moves `pos` past the closing quote.
std::string QuotedText(const std::string& line, std::size_t& pos) {
  std::string text;
  for (++pos; pos < line.size() && line[pos] != '"'; ++pos) {
    if (line[pos] == '\\' && pos + 1 < line.size()) ++pos;
    text += line[pos];
  }
  if (pos >= line.size()) Malformed(line, "unterminated string");
  ++pos;
  return text;
}

// Blanks around an item and empty items are dropped, so an empty list gives no bytes at all; "41,
// 42,00" gives three.
std::string HexBytes(const std::string& line, const std::string& list) {
  std::string bytes;
  std::stringstream items(list);
  std::string item;
  while (std::getline(items, item, ',')) {
    item.erase(std::remove_if(item.begin(), item.end(), ::isspace), item.end());
    if (item.empty()) continue;
    if (item.size() != 2 || !std::isxdigit(static_cast<unsigned char>(item[0])) ||
        !std::isxdigit(static_cast<unsigned char>(item[1]))) {
      Malformed(line, "bad hex byte");
    }
    bytes += static_cast<char>(std::strtoul(item.c_str(), nullptr, 16));
  }
  return bytes;
}

// Needs a line that is trimmed and not empty, as Parse passes it, since line[0] is read at once. A
// leading @ leaves the name empty, which is the key's default value.
Value ParseValue(const std::string& line) {
  Value value;
  std::size_t pos = 0;
  if (line[0] == '@') {
    pos = 1;
  } else {
    value.name = QuotedText(line, pos);
  }
  if (pos >= line.size() || line[pos] != '=') Malformed(line, "expected =");
  std::string data = line.substr(pos + 1);
  if (!data.empty() && data[0] == '"') {
    std::size_t at = 0;
    value.type = 1;  // REG_SZ
    // The closing NUL is part of the data, as a program storing a REG_SZ counts it: "NO" becomes
    // three bytes. Data without a NUL has to be written in the hex(1): form.
    value.data = QuotedText(data, at) + '\0';
  } else if (data.rfind("dword:", 0) == 0) {
    // Six characters of "dword:" and eight digits make 14.
    if (data.size() != 14) Malformed(line, "dword needs eight hex digits");
    unsigned long dword = std::strtoul(data.c_str() + 6, nullptr, 16);
    value.type = 4;  // REG_DWORD
    // Lowest byte first, as Windows stores a REG_DWORD: dword:0003007f becomes 7f 00 03 00.
    for (int i = 0; i < 4; ++i) value.data += static_cast<char>((dword >> (8 * i)) & 0xff);
  } else if (data.rfind("hex:", 0) == 0) {
    value.type = 3;  // REG_BINARY
    value.data = HexBytes(line, data.substr(4));
  } else if (data.rfind("hex(", 0) == 0) {
    std::size_t close = data.find("):");
    if (close == std::string::npos) Malformed(line, "expected hex(N):");
    // The number in the parentheses is hexadecimal; strtoul stops at the closing one. The bytes
    // begin two characters after it, past "):".
    value.type = static_cast<std::uint32_t>(std::strtoul(data.c_str() + 4, nullptr, 16));
    value.data = HexBytes(line, data.substr(close + 2));
  } else {
    Malformed(line, "unknown value form");
  }
  return value;
}

// As in a .reg file, a key listed again adds to the key, and a value set
// again replaces the earlier data.
std::size_t KeyOf(State& state, const std::string& path) {
  // Returns an index and not a reference, because a later push_back may move the keys. The
  // spelling of the first listing is kept.
  for (std::size_t i = 0; i < state.size(); ++i) {
    if (Lower(state[i].path) == Lower(path)) return i;
  }
  state.push_back(Key{path, {}});
  return state.size() - 1;
}

void SetValueOf(Key& key, const Value& value) {
  for (Value& existing : key.values) {
    if (Lower(existing.name) == Lower(value.name)) {
      // The whole value is overwritten in its old place, name included, so the last spelling wins
      // here, unlike for keys.
      existing = value;
      return;
    }
  }
  key.values.push_back(value);
}

}  // namespace

State Parse(const std::string& text) {
  State state;
  // Marks that no key line has been seen yet; a value line met in this state is refused.
  std::size_t current = SIZE_MAX;
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Counting \r as blank lets text with CRLF line ends parse the same. Blank lines and those
    // starting with a semicolon are skipped.
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == ';') continue;
    line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    if (line[0] == '[') {
      if (line.back() != ']') Malformed(line, "expected ]");
      // Only the listed key is added, not the keys above it; a state that is to hold them must
      // list them.
      current = KeyOf(state, line.substr(1, line.size() - 2));
    } else {
      if (current == SIZE_MAX) Malformed(line, "value outside any key");
      SetValueOf(state[current], ParseValue(line));
    }
  }
  return state;
}

// Works on its own copy and changes order only, not spelling. A backslash sorts after digits, so
// KX27501 comes between KX2750 and KX2750\Linkage: keys below a key need not follow it directly.
State Normalized(State state) {
  auto byLowerName = [](const Value& a, const Value& b) { return Lower(a.name) < Lower(b.name); };
  for (Key& key : state) std::sort(key.values.begin(), key.values.end(), byLowerName);
  std::sort(state.begin(), state.end(),
            [](const Key& a, const Key& b) { return Lower(a.path) < Lower(b.path); });
  return state;
}

std::string Describe(const State& state) {
  std::string out;
  char hex[4];
  for (const Key& key : Normalized(state)) {
    out += "[" + key.path + "]\n";
    for (const Value& value : key.values) {
      out += "  \"" + value.name + "\" type " + std::to_string(value.type) + ", " +
             std::to_string(value.data.size()) + " bytes:";
      // Taken as unsigned char so that a byte such as ff prints as two digits; a negative value
      // would be widened and cut off by the four-character buffer.
      for (unsigned char c : value.data) {
        std::snprintf(hex, sizeof hex, " %02x", c);
        out += hex;
      }
      out += "\n";
    }
  }
  return out;
}

std::string Describe(const Operation& operation) {
  // Indexed by the enumerator's value, so the names must stay in the order in which Op declares
  // its members.
  static const char* const kNames[] = {"open", "create", "set", "query", "enum", "delete", "close"};
  std::string text = kNames[static_cast<int>(operation.op)];
  text += ' ';
  text += operation.path.empty() ? std::string("HKEY_LOCAL_MACHINE") : operation.path;
  if (operation.op == Op::SetValue || operation.op == Op::QueryValue) {
    text += " [" + operation.name + "]";
  } else if (operation.op == Op::EnumKey) {
    text += " #" + std::to_string(operation.index);
  }
  if (operation.view64) text += " (64-bit view)";
  return text + " = " + std::to_string(operation.result);
}

const char* MachineName(Machine machine) {
  return machine == Machine::Windows64 ? "Windows64" : "Windows32";
}

void PrintTo(Machine machine, std::ostream* out) { *out << MachineName(machine); }

// Built on the first call and shared after that. KX2750 does not cover KX27501, because IsOwned
// wants a whole path component, so each numbered service is listed by itself.
const std::vector<std::string>& OwnedRoots() {
  static const std::vector<std::string> roots = [] {
    const std::string services = "SYSTEM\\CurrentControlSet\\Services\\";
    std::vector<std::string> list = {services + "KX2750", services + "Ndis2750",
                                     services + "EventLog\\System\\KX2750",
                                     "SOFTWARE\\HALBERK",
                                     "SOFTWARE\\" KX_WOW64_NODE "\\HALBERK"};
    for (int n = 1; n <= 4; ++n) list.push_back(services + "KX2750" + std::to_string(n));
    for (int n = 1; n <= 10; ++n) list.push_back(services + "NDIS2750" + std::to_string(n));
    return list;
  }();
  return roots;
}

}  // namespace scenario
