#include "test_util.h"

#include <cstdio>
#include <stdexcept>

namespace simtest {

namespace {

// UTF-8 to UTF-16 code units, for the test's own readable sources.
std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t c;
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += static_cast<std::size_t>(extra) + 1;
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

void Utf8Put(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Escaped(std::string_view s) {
  std::string out;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

std::string Encode(std::string_view utf8, Enc enc, bool crlf) {
  std::string text;
  for (char c : utf8) {
    if (c == '\n' && crlf) text += '\r';
    text += c;
  }
  if (enc == Enc::EightBit) return text;
  if (enc == Enc::Utf8Bom) return "\xEF\xBB\xBF" + text;
  std::string out = "\xFF\xFE";
  for (char16_t u : Utf8ToUtf16(text)) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

std::string DecodeUtf16(std::string_view bytes) {
  if (bytes.size() < 2 || bytes.substr(0, 2) != "\xFF\xFE")
    throw std::runtime_error("no UTF-16LE byte order mark");
  std::string out;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    char32_t c = static_cast<unsigned char>(bytes[i]) |
                 static_cast<char32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    Utf8Put(c, out);
  }
  return out;
}

std::string Dump(const regfile::Listing& listing) {
  std::string out;
  for (const regfile::KeyData& key : listing) {
    out += "[" + Escaped(key.path) + "]\n";
    for (const regfile::ValueData& v : key.values) {
      char type[16];
      std::snprintf(type, sizeof type, "%u", static_cast<unsigned>(v.type));
      out += "  \"" + Escaped(v.name) + "\" " + type + ":";
      for (char b : v.data) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>(b));
        out += hex;
      }
      out += "\n";
    }
  }
  return out;
}

std::string ReadDump(const std::string& bytes) {
  regfile::Tree tree;
  regfile::Read(bytes, "t.reg", tree);
  return Dump(tree.List());
}

}  // namespace simtest
