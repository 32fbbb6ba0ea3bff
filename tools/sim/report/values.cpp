/*
 * Turns registry types, raw value bytes and names into UTF-8 text for display. DescribeValue joins
 * the type name, the byte count and the text from Shown, which picks a form by type and falls back
 * to hex when the bytes do not fit that type, so malformed data still shows. QuotedText takes code
 * page bytes, while QuotedValueName takes text that is already UTF-8. The functions keep no state
 * between calls.
 */
#include "tools/sim/report/values.h"

#include <cstdio>
#include <string>

#include "common/kx2750.h"
#include "regfile/codepage.h"

namespace sim {

namespace {

// Shown bytes of data that has no better form.
constexpr std::size_t kHexShown = 32;

// Takes two numbers whatever the format uses; a spare one is ignored. Conversions must be of the
// ll size to match the parameters. The longest result here, a QWORD in hex and decimal, needs 41
// characters.
std::string Format(const char* format, unsigned long long a, unsigned long long b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

std::string HexBytes(const std::vector<BYTE>& data) {
  std::string out;
  for (std::size_t i = 0; i < data.size() && i < kHexShown; ++i)
    out += Format(i == 0 ? "%02llx" : " %02llx", data[i], 0);
  if (data.size() > kHexShown) out += " ...";
  return out;
}

// A multi-string's entries, or false when the data is not a well-formed
// list (each entry ended by its NUL, one more NUL closing the list).
bool ListEntries(const std::vector<BYTE>& data, std::string* shown) {
  // A lone NUL passes and gives [], the list without entries.
  if (data.empty() || data.back() != 0) return false;
  std::string out = "[";
  std::size_t start = 0;
  const std::size_t end = data.size() - 1;  // the closing NUL
  while (start < end) {
    std::size_t nul = start;
    while (nul < end && data[nul] != 0) ++nul;
    // The bytes 41 00 stop here: end is 1 and so is nul, as the single NUL was taken for the
    // closing one. 41 00 00 gives ["A"].
    if (nul == start || nul == end) return false;  // an empty entry, or no entry NUL
    if (start != 0) out += ", ";
    out += QuotedText(&data[start], nul - start);
    start = nul + 1;
  }
  *shown = out + "]";
  return true;
}

unsigned long long Number(const std::vector<BYTE>& data, bool bigEndian) {
  unsigned long long v = 0;
  // Takes the most significant byte first, so little-endian data is read from its end: 07 00 00 00
  // gives 7.
  for (std::size_t i = 0; i < data.size(); ++i)
    v = (v << 8) | data[bigEndian ? i : data.size() - 1 - i];
  return v;
}

std::string Shown(std::uint32_t type, const std::vector<BYTE>& data) {
  if (data.empty()) return "";
  std::size_t nuls = 0;
  for (BYTE b : data) nuls += b == 0;
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // One NUL at the end is the terminator and is dropped. Text with a NUL elsewhere matches
    // neither test and ends up as hex, where the NUL stays visible.
    if (nuls == 1 && data.back() == 0) return QuotedText(data.data(), data.size() - 1);
    if (nuls == 0) return QuotedText(data.data(), data.size()) + " (no NUL)";
  }
  std::string list;
  if (type == REG_MULTI_SZ && ListEntries(data, &list)) return list;
  if ((type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN) && data.size() == 4) {
    unsigned long long v = Number(data, type == REG_DWORD_BIG_ENDIAN);
    return Format("0x%08llx (%llu)", v, v);
  }
  if (type == REG_QWORD && data.size() == 8) {
    unsigned long long v = Number(data, false);
    return Format("0x%016llx (%llu)", v, v);
  }
  return HexBytes(data);
}

}  // namespace

std::string QuotedText(const BYTE* text, std::size_t size) {
  std::string out = "\"";
  for (std::size_t i = 0; i < size; ++i) {
    BYTE b = text[i];
    char16_t c = regfile::CodePageToUnicode(b);
    if (b == '"') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      out += Format("\\x%02llX", b, 0);
    } else {
      regfile::AppendUtf8(c, &out);
    }
  }
  return out + "\"";
}

std::string QuotedValueName(const std::string& name) {
  if (name.empty()) return "(Default)";
  std::string out = "\"";
  for (char ch : name) {
    // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up could compare below
    // 0x20 and be escaped.
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b == '"') {
      out += "\\\"";
    } else if (b < 0x20 || b == 0x7F) {
      out += Format("\\x%02llX", b, 0);
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Formatted(const char* format, int n) {
  char buffer[KX_PATH_CHARS];
  std::snprintf(buffer, sizeof buffer, format, n);
  return buffer;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

std::string TypeName(std::uint32_t type) {
  static const char* const names[] = {
      "REG_NONE",
      "REG_SZ",
      "REG_EXPAND_SZ",
      "REG_BINARY",
      "REG_DWORD",
      "REG_DWORD_BIG_ENDIAN",
      "REG_LINK",
      "REG_MULTI_SZ",
      "REG_RESOURCE_LIST",
      "REG_FULL_RESOURCE_DESCRIPTOR",
      "REG_RESOURCE_REQUIREMENTS_LIST",
      "REG_QWORD",
  };
  // The type number is the index, so the order of names is fixed: 11 gives REG_QWORD, 12 gives
  // "type 0xc".
  if (type < sizeof names / sizeof names[0]) return names[type];
  return Format("type 0x%llx", type, 0);
}

std::string ShownData(std::uint32_t type, const std::vector<BYTE>& data) {
  return Shown(type, data);
}

std::string DescribeValue(std::uint32_t type, const std::vector<BYTE>& data) {
  std::string s = TypeName(type) + " (" + Plural(data.size(), "byte", "bytes") + ")";
  std::string shown = Shown(type, data);
  return shown.empty() ? s : s + " " + shown;
}

}  // namespace sim
