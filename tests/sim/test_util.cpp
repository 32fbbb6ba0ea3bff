/*
 * Builds .reg file bytes from readable text, turns listings into comparable text, and generates
 * random registry operations. Encode and DecodeUtf16 go opposite ways between UTF-8 and marked
 * UTF-16LE; Dump gives states a form in which a failed comparison can be read. The Generator draws
 * everything from one random engine, so adding, removing or reordering a draw changes all that
 * follows for the same seed.
 */
#include "test_util.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "regfile/codepage.h"
#include "testkit/printable.h"

namespace simtest {

namespace {

// UTF-8 to UTF-16 code units, for the test's own readable sources.
std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t c;
    // The lead byte tells how many bytes follow. Nothing is checked, so the text must be
    // well-formed UTF-8.
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three further
    // bytes. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += static_cast<std::size_t>(extra) + 1;
    // Beyond 16 bits a surrogate pair is needed: U+1F30E leaves 0xF30E, whose upper bits give D83C
    // and lower ten DF0E.
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}


}  // namespace

std::string Encode(std::string_view utf8, Enc enc, bool crlf) {
  std::string text;
  for (char c : utf8) {
    // Every LF gets a CR, even one that already has it, so sources should use bare LF when `crlf`
    // is set.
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
  auto unit = [&bytes](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) |
                                 static_cast<unsigned char>(bytes[i + 1]) << 8);
  };
  // Starts after the mark; an odd byte at the end is ignored.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    // Joins a high surrogate only with a low one right after it; an unpaired one is passed on as
    // it stands.
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
        unit(i + 2) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    }
    regfile::AppendUtf8(c, &out);
  }
  return out;
}

std::string Dump(const regfile::Listing& listing) {
  std::string out;
  for (const regfile::KeyData& key : listing) {
    out += "[" + Printable(key.path) + "]\n";
    for (const regfile::ValueData& v : key.values) {
      char type[16];
      std::snprintf(type, sizeof type, "%u", static_cast<unsigned>(v.type));
      out += "  \"" + Printable(v.name) + "\" " + type + ":";
      for (char b : v.data) {
        char hex[4];
        // The cast keeps bytes above 0x7F from being sign-extended into eight digits; a blank, two
        // digits and the NUL fill `hex` exactly.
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

namespace simtest {

// `n` must be at least 1.
int Generator::Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

std::string Generator::Name(bool keyName) {
  static const std::string awkward = "\"[];#@=-, \t\\";
  std::string s;
  int length = 1 + Below(10);
  for (int i = 0; i < length; ++i) {
    int pick = Below(4);
    char c;
    if (pick == 0) {
      c = awkward[static_cast<std::size_t>(Below(static_cast<int>(awkward.size())))];
    } else if (pick == 1) {
      c = static_cast<char>(0x80 + Below(0x80));
    } else {
      // Half of the characters are plain; 18 is the length of this literal.
      c = "abcdefghijXYZ0189_"[Below(18)];
    }
    // In a key name a backslash would separate path levels and make a deeper key.
    if (keyName && c == '\\') c = '_';
    s += c;
  }
  return s;
}

std::string Generator::Bytes(int maxLength) {
  std::string s;
  int length = Below(maxLength + 1);
  for (int i = 0; i < length; ++i) s += static_cast<char>(Below(256));
  return s;
}

std::uint32_t Generator::Type() {
  // Types 1 and 4 are listed twice to come up twice as often.
  static const std::uint32_t types[] = {0, 1, 1, 2, 3, 4, 4, 7, 11, 0x1234};
  return types[Below(10)];
}

std::string Generator::Data(std::uint32_t type) {
  // Most strings and DWORDs are well formed; the remaining shapes give random bytes that may not
  // fit the type, up to 300 of them for shape 3.
  int shape = Below(4);
  if (type == 4 && shape < 3) return std::string("\x2a\x00\x03\x80", 4);
  if ((type == 1 || type == 2) && shape < 2) return Name(false) + '\0';  // text with its NUL
  if (type == 1 && shape == 2) return "";
  return Bytes(shape == 3 ? 300 : 40);
}

void Generator::Value(regfile::Sink& sink) {
  std::uint32_t type = Type();
  // One value in eight has the empty name, the key's default value.
  sink.SetValue(Below(8) == 0 ? std::string() : Name(false), type, Data(type));
}

void Generator::Fill(regfile::Sink& sink) {
  std::vector<std::string> paths;
  // Deleted keys stay in `paths`, so later operations may create them anew or delete them again.
  auto anyPath = [&] {
    return paths[static_cast<std::size_t>(Below(static_cast<int>(paths.size())))];
  };
  int ops = 5 + Below(60);
  for (int i = 0; i < ops; ++i) {
    int what = Below(10);
    if (what < 4 || paths.empty()) {
      // A third of new keys go right below a root; the rest nest under an earlier path.
      std::string path =
          paths.empty() || Below(3) == 0 ? std::string(regfile::kRootNames[Below(5)]) : anyPath();
      path += "\\" + Name(true);
      sink.CreateKey(path);
      paths.push_back(path);
    } else if (what < 8) {
      // CreateKey comes first because it makes the key current for SetValue.
      sink.CreateKey(anyPath());
      Value(sink);
    } else if (what == 8) {
      sink.DeleteKey(anyPath());
    } else {
      sink.CreateKey(regfile::kRootNames[Below(5)]);  // values on a root key too
      Value(sink);
    }
  }
}

}  // namespace simtest
