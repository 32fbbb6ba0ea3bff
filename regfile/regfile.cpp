/*
 * Reads .reg text into calls on a Sink and writes keys and values back out as .reg text. Read
 * decodes the bytes, then a Parser takes the header line and the body line by line; ReadBody
 * starts the same Parser after the header, on lines the caller supplies. The Parser remembers
 * whether it is inside a key, so a key line must come before its values, and the Writer holds its
 * caller to the same order. Text data passes between UTF-16LE in a version 5 file and the code
 * page in memory, unless storedData asks for the bytes as they are. The Writer collects text in a
 * buffer, so Finish must be the last call.
 */
#include "regfile/regfile.h"

#include <algorithm>
#include <utility>

#include "common/cp1252.h"
#include "common/utf8.h"
#include "regfile/codepage.h"

namespace regfile {

const char* const kHeaderRegedit4 = "REGEDIT4";
const char* const kHeaderVersion5 = "Windows Registry Editor Version 5.00";

// The pointers serve as identities: CanonicalRoot returns a view of one of these strings, and
// RootIndex and RootIndexOf compare addresses instead of text.
const char* const kRootNames[kRootCount] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE",
    "HKEY_USERS",        "HKEY_CURRENT_CONFIG",
};

// These are the types whose hex bytes are characters, so they are converted between UTF-16LE and
// the code page; other types keep their bytes.
bool IsTextType(std::uint32_t type) {
  return type == kTypeString || type == kTypeExpandString || type == kTypeMultiString;
}

namespace {

std::string Where(const std::string& file, std::size_t line, const std::string& reason) {
  std::string s = file;
  if (line != 0) s += (s.empty() ? "line " : ":") + std::to_string(line);
  if (!s.empty()) s += ": ";
  return s + reason;
}

// Windows orders names folded to upper case, so "_x" (0x5F) sorts after "A".
unsigned char Fold(unsigned char c) {
  // Folds ASCII letters alone. Bytes from 0x80 up stay as they are, so accented letters compare by
  // exact byte and UTF-8 sequences are not damaged.
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

const char kHexDigits[] = "0123456789abcdef";

// Value of a hex digit, or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

std::string_view TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return s.substr(0, n);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  // Ignoring case here is what lets "DWORD:" and "Hex:" pass as value data.
  return s.size() >= prefix.size() && CompareNames(s.substr(0, prefix.size()), prefix) == 0;
}

std::string NoEquivalent(char32_t c) {
  return "character " + CodePointName(c) + " has no equivalent in the machine's code page (" +
         kCodePageName + ")";
}

// Decodes UTF-16LE (without its byte order mark) into UTF-8. On a fault sets
// `error` and `errorLine` (counted in the text decoded so far).
bool Utf16ToUtf8(std::string_view in, std::string* out, std::string* error,
                 std::size_t* errorLine) {
  out->clear();
  out->reserve(in.size() / 2 + 16);
  std::size_t at = out->size();
  const char32_t unpaired = AppendUtf16Le(in, out, &at);
  if (unpaired != 0) {
    *error = "invalid UTF-16: unpaired surrogate " + CodePointName(unpaired);
  } else if (in.size() % 2 != 0) {
    *error = "invalid UTF-16: the file ends in the middle of a character";
    // The odd byte is the last one of the file, so the fault is placed at the end of what was
    // decoded.
    at = out->size();
  } else {
    return true;
  }
  *errorLine = 1 + static_cast<std::size_t>(std::count(out->begin(), out->begin() + at, '\n'));
  return false;
}

// The character at text[*i] (UTF-8), *i moved past it.
char32_t NextUtf8(std::string_view text, std::size_t* i, bool* wellFormed = nullptr) {
  return static_cast<char32_t>(Utf8Next(text.data(), text.size(), i, wellFormed));
}

// Appends character `c` in the code page; one the code page lacks is a
// fault (false, `error` set) unless `replace`: then what the 8-bit
// functions give for it.
bool PutInCodePage(char32_t c, std::string* out, std::string* error, bool replace) {
  // Left unset on purpose: it is read only after UnicodeToCodePage has reported success.
  unsigned char byte;
  if (UnicodeToCodePage(c, &byte)) {
    out->push_back(static_cast<char>(byte));
  } else if (replace) {
    // Two bytes are enough, since a character takes at most two UTF-16 units and gets one '?' for
    // each.
    char bytes[2];
    out->append(bytes, Cp1252NoEquivalent(c, bytes));
  } else {
    *error = NoEquivalent(c);
    return false;
  }
  return true;
}

// Converts UTF-8 text to the code page. On a fault returns false with
// `error` set; a character the code page lacks is a fault unless `replace`.
bool Utf8ToCodePage(std::string_view in, std::string* out, std::string* error,
                    bool replace = false) {
  out->clear();
  out->reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    // ASCII is the same in UTF-8 and in the code page, so these bytes are copied without decoding.
    if (b < 0x80) {
      out->push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    bool wellFormed = false;
    const char32_t c = NextUtf8(in, &i, &wellFormed);
    // Tested before the character is converted, so `replace` covers characters the code page lacks
    // but does not excuse malformed UTF-8. On a fault `out` keeps what was converted before it.
    if (!wellFormed) {
      *error = "invalid UTF-8 text";
      return false;
    }
    if (!PutInCodePage(c, out, error, replace)) return false;
  }
  return true;
}

// Converts UTF-16LE data bytes (a hex(1), hex(2) or hex(7) value of a
// version 5 file) to the code page.
bool Utf16DataToCodePage(std::string_view in, std::string* out, std::string* error,
                         bool replace = false) {
  out->clear();
  out->reserve(in.size() / 2);
  // Needs two bytes for each unit, so an odd last byte would be dropped silently; ParseHex refuses
  // an odd count before it calls this.
  for (std::size_t i = 0; i + 1 < in.size();) {
    const char32_t c = static_cast<char32_t>(Utf16LeNext(in.data(), in.size(), &i));
    if (!PutInCodePage(c, out, error, replace)) return false;
  }
  return true;
}

// The text of a file, decoded, with what is known about it.
struct Text {
  std::string decoded;    // UTF-16 input, as UTF-8
  // Points into `decoded` for UTF-16 input and into the caller's byte string otherwise. Both must
  // stay in place and unchanged while the view is in use, so a Text should not be copied or moved.
  std::string_view view;  // the text after any byte order mark
  Encoding encoding = Encoding::EightBit;
};

// Chooses the encoding from the byte order mark alone. UTF-32LE text also starts with FF FE and is
// decoded here as UTF-16; its header line then fails to match, and MissingHeader recognises it
// from the raw bytes.
void Decode(std::string& bytes, const std::string& file, Text* text) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::string error;
    std::size_t line = 0;
    if (!Utf16ToUtf8(std::string_view(bytes).substr(2), &text->decoded, &error, &line))
      throw Error(file, line, error);
    // Swapping with an empty string frees the memory, where clear() could keep the capacity.
    // Nothing may refer to `bytes` after this, which is why the view is set to `decoded`.
    std::string().swap(bytes);  // release the original at once
    text->view = text->decoded;
    text->encoding = Encoding::Utf16Le;
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text->view = std::string_view(bytes).substr(3);
    text->encoding = Encoding::Utf8;
  } else {
    text->view = bytes;
    text->encoding = Encoding::EightBit;
  }
}

// The lines of a whole text, split at LF (a CR before it dropped).
class TextLines : public LineSource {
 public:
  // Keeps a view, so the text must outlive this object and the lines it hands out.
  explicit TextLines(std::string_view text) : text_(text) {}
  bool Next(std::string_view* line, std::size_t* number, bool* ended) override {
    // Past the end, or at the end of a text whose last line has its line end.
    if (pos_ > text_.size() || (pos_ == text_.size() && pos_ != 0)) return false;
    // `ended` tells the parser whether a line feed was found; a last line without one is a sign
    // that the file was cut short.
    std::size_t end = text_.find('\n', pos_);
    *ended = end != std::string_view::npos;
    if (end == std::string_view::npos) end = text_.size();
    *line = text_.substr(pos_, end - pos_);
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
    // For a last line without a line feed this goes one past the size, which ends the next call.
    // "a\nb" gives two lines and leaves 4 against a size of 3; "a\n" gives one line and leaves 2,
    // equal to the size. An empty text still yields one empty line, because the test for the end
    // exempts position 0.
    pos_ = end + 1;
    *number = ++number_;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t number_ = 0;
};

// Turns lines into sink calls, one key or value at a time. The line source, file name, sink and
// options are held by reference and must outlive the parser. A fault throws an Error at once, so
// the sink has by then received whatever came before it.
class Parser {
 public:
  Parser(LineSource& lines, TextForm form, const std::string& file, Sink& sink,
         const ReadOptions& options)
      : lines_(lines),
        unicodeText_(form.unicodeText),
        utf16Data_(form.utf16Data),
        file_(file),
        sink_(sink),
        options_(options) {}

  // The header line, then the body; `start`: the file's first bytes.
  ReadResult Run(std::string_view start) {
    ReadResult result;
    std::string_view line;
    NextLine(&line);  // even an empty text has a first line
    // The message is worked out from the raw first bytes as well as the line, since decoding can
    // hide what kind of file it is.
    if (!ParseHeader(line, &result.format)) Fail(MissingHeader(start, line));
    // The version decides how hex text data is read, whatever the encoding of the file: a REGEDIT4
    // file saved as UTF-16 still holds 8-bit characters in its hex data.
    utf16Data_ = result.format == Format::Version5;
    RunBody();
    result.lines = lineNumber_;
    return result;
  }

  // Lines after the header, until the source ends.
  void RunBody() {
    std::string_view line;
    while (NextLine(&line)) {
      ParseLine(line);
      // ended_ describes the line read last, which may be a continuation line of hex data. A blank
      // line or a comment without a line end loses nothing, so it gives no warning.
      if (!ended_ && !TrimLeft(line).empty() && !IsComment(line)) CutOff();
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& reason) const {
    throw Error(file_, lineNumber_, reason);
  }
  // For faults that show up only when a value has been read over several lines; they are reported
  // at the line where the value began.
  [[noreturn]] void FailAt(std::size_t line, const std::string& reason) const {
    throw Error(file_, line, reason);
  }

  // The next line without its line end; false at the end of the text.
  bool NextLine(std::string_view* line) {
    if (!lines_.Next(line, &lineNumber_, &ended_)) return false;
    return true;
  }

  static bool IsComment(std::string_view line) {
    std::string_view s = TrimLeft(line);
    return !s.empty() && (s[0] == ';' || s[0] == '#');
  }

  // The last line of the file has no line end.
  void CutOff() const {
    // Without a warn callback a missing last line end is accepted silently.
    if (options_.warn)
      options_.warn(Error(file_, lineNumber_, "the last line has no line end: " + kCutOff));
  }

  // File text of a path or a name, as the sink takes names.
  void ConvertName(std::string_view in, std::string* out) const {
    // With unicodeNames the sink gets names in UTF-8, whatever the file's encoding; otherwise it
    // gets them in the code page.
    if (options_.unicodeNames) {
      if (unicodeText_) {
        out->assign(in.data(), in.size());
      } else {
        *out = CodePageToUtf8(in);
      }
      return;
    }
    Convert(in, out);
  }

  // File text of string data as the registry stores it: UTF-16LE, with
  // the NUL unit that ends it.
  void StoredText(std::string_view in, std::string* out) const {
    // For example "ab" becomes 61 00 62 00 00 00. Decoded UTF-8 is taken a character at a time,
    // 8-bit text a byte at a time.
    out->clear();
    if (unicodeText_) {
      std::size_t i = 0;
      while (i < in.size())
        AppendEncoded(static_cast<char32_t>(Utf8Next(in.data(), in.size(), &i)),
                      Encoding::Utf16Le, out);
    } else {
      for (char c : in)
        AppendEncoded(CodePageToUnicode(static_cast<unsigned char>(c)), Encoding::Utf16Le, out);
    }
    out->append(2, '\0');
  }

  // File text of string data to the code page.
  void Convert(std::string_view in, std::string* out) const {
    // Eight-bit file text is already in the code page, so it is copied and cannot fail.
    if (!unicodeText_) {
      out->assign(in.data(), in.size());
      return;
    }
    std::string error;
    if (!Utf8ToCodePage(in, out, &error, options_.replaceMissing)) Fail(error);
  }

  // Runs a sink call and turns a SinkError into an Error carrying the file and the current line.
  // Other exceptions pass through unchanged. For hex data that spans lines, the current line is
  // the last one read.
  template <typename F>
  void ToSink(F&& f) const {
    try {
      f();
    } catch (const SinkError& e) {
      Fail(e.what());
    }
  }

  // The first character that is not blank decides the kind of line. The text quoted in the fault
  // is limited to 20 bytes to keep the message short.
  void ParseLine(std::string_view line) {
    std::string_view s = TrimLeft(line);
    if (s.empty() || s[0] == ';' || s[0] == '#') return;
    if (s[0] == '[') return ParseKeyLine(s);
    if (s[0] == '"' || s[0] == '@') return ParseValueLine(s);
    Fail("expected '[KEY]', a value line (\"name\"=... or @=...) or a comment, found '" +
         std::string(s.substr(0, 20)) + "'");
  }

  void ParseKeyLine(std::string_view s) {
    KeyLine key;
    std::string reason;
    // A bad key line without a line end may simply be cut short, as in "[HKEY_USERS\ab", so the
    // message then adds that hint.
    if (!SplitKeyLine(s, &key, &reason)) Fail(reason + (ended_ ? "" : " (" + kCutOff + ")"));
    const bool deleting = key.deleting;
    // The root is stored in its canonical spelling and the rest as the file spells it:
    // "[hkey_users\Ab]" gives "HKEY_USERS\Ab". The rest brings its own leading backslash, so the
    // two are simply joined.
    path_.assign(key.root.data(), key.root.size());
    if (!key.rest.empty()) {
      ConvertName(key.rest, &scratch_);
      path_ += scratch_;
    }
    if (deleting) {
      // A deleted key cannot take values, so a value line straight after "[-KEY]" is a fault until
      // another key is opened.
      inKey_ = false;
      ToSink([&] { sink_.DeleteKey(path_); });
    } else {
      inKey_ = true;
      ToSink([&] { sink_.CreateKey(path_); });
    }
  }

  // Reads a quoted text at s[*i] == '"' with the escapes \\ and \" into
  // `out` (file text, not yet converted); *i ends after the closing quote.
  // \n and \r stand for a line feed and a carriage return: Wine's regedit
  // exports a name or a string holding a line break that way and reads it
  // back so.
  void Quoted(std::string_view s, std::size_t* i, const char* what, std::string* out) const {
    out->clear();
    std::size_t k = *i + 1;
    for (;;) {
      // Copies whole runs up to the next quote or backslash. Both are ASCII, so the search cannot
      // stop inside a UTF-8 sequence.
      std::size_t stop = s.find_first_of("\"\\", k);
      if (stop == std::string_view::npos)
        Fail(std::string("unterminated ") + what + ": the closing '\"' is missing");
      out->append(s.data() + k, stop - k);
      if (s[stop] == '"') {
        *i = stop + 1;
        return;
      }
      // The file text a\\b yields a\b, and a\"b yields a"b. Skipping both characters keeps an
      // escaped quote from being taken for the closing one.
      if (stop + 1 < s.size() && (s[stop + 1] == '\\' || s[stop + 1] == '"')) {
        out->push_back(s[stop + 1]);
        k = stop + 2;
        continue;
      }
      if (stop + 1 < s.size() && (s[stop + 1] == 'n' || s[stop + 1] == 'r')) {
        out->push_back(s[stop + 1] == 'n' ? '\n' : '\r');
        k = stop + 2;
        continue;
      }
      // A backslash at the very end leaves no character to name as an escape. This must come
      // before the message below, which reads s[stop + 1].
      if (stop + 1 >= s.size())
        Fail(std::string("unterminated ") + what + ": the closing '\"' is missing");
      Fail(std::string("unknown escape '\\") + s[stop + 1] + "' in " + what +
           " (the escapes are \\\\, \\\", \\n and \\r)");
    }
  }

  // After a value's data: only blanks and a comment may follow.
  void EndOfValue(std::string_view rest, const char* after) const {
    // Here only ';' begins a comment; '#' does so only at the start of a line.
    rest = TrimLeft(rest);
    if (!rest.empty() && rest[0] != ';')
      Fail(std::string("unexpected text after ") + after + ": '" + std::string(rest.substr(0, 20)) +
           "'");
  }

  void ParseValueLine(std::string_view s) {
    if (!inKey_) Fail("value outside any key: a [KEY] line must come before it");
    std::size_t i = 0;
    if (s[0] == '@') {
      // '@' is the key's default value, passed to the sink as an empty name; a quoted empty name
      // gives the same.
      name_.clear();
      i = 1;
    } else {
      Quoted(s, &i, "value name", &quoted_);
      ConvertName(quoted_, &name_);
    }
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i >= s.size() || s[i] != '=') Fail("expected '=' after the value name");
    ++i;
    while (i < s.size() && IsBlank(s[i])) ++i;
    std::string_view d = s.substr(i);

    if (!d.empty() && d[0] == '-') {
      // The rest of the line is checked before the sink is called, so a faulty line changes
      // nothing. The string and dword forms keep the same order.
      EndOfValue(d.substr(1), "'-'");
      return ToSink([&] { sink_.DeleteValue(name_); });
    }
    if (!d.empty() && d[0] == '"') {
      std::size_t k = 0;
      Quoted(d, &k, "string", &quoted_);
      EndOfValue(d.substr(k), "the closing '\"'");
      if (options_.storedData) {
        StoredText(quoted_, &data_);
      } else {
        Convert(quoted_, &data_);
        // Registry string data includes its terminating NUL, which the file leaves out.
        // QuotableString looks for this same NUL when the value is written again.
        data_.push_back('\0');
      }
      return ToSink([&] { sink_.SetValue(name_, kTypeString, data_); });
    }
    if (StartsWithNoCase(d, "dword:")) return ParseDword(d.substr(6));
    if (StartsWithNoCase(d, "hex")) return ParseHex(d.substr(3));
    Fail("expected the value's data after '=': \"text\", dword:, hex:, hex(N): or -");
  }

  void ParseDword(std::string_view d) {
    std::uint32_t v = 0;
    std::size_t n = 0;
    while (n < d.size() && HexValue(d[n]) >= 0) {
      // Tested before the shift, so a ninth digit is a fault and cannot push the first one out of
      // the 32 bits.
      if (n == 8) Fail("expected at most 8 hex digits after 'dword:'");
      v = (v << 4) | static_cast<std::uint32_t>(HexValue(d[n]));
      ++n;
    }
    if (n == 0) Fail("expected 1 to 8 hex digits after 'dword:'");
    EndOfValue(d.substr(n), "the dword's digits");
    // Little-endian order is built by shifting, so it does not depend on the host: "dword:1f"
    // gives the bytes 1f 00 00 00.
    char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    ToSink([&] { sink_.SetValue(name_, kTypeDword, std::string_view(bytes, 4)); });
  }

  void ParseHex(std::string_view d) {
    // Plain "hex:" means binary; a number in parentheses replaces this type.
    std::uint32_t type = kTypeBinary;
    if (!d.empty() && d[0] == '(') {
      std::size_t close = d.find(')');
      // Since d[0] is '(', the position of ')' less one is the digit count: "(2)" has it at 2,
      // giving 1. A missing ')' and an empty "()" both give 0 and fail together; 8 digits just
      // fill the 32-bit type.
      std::size_t digits = close == std::string_view::npos ? 0 : close - 1;
      if (digits == 0 || digits > 8) Fail("expected 'hex(N):' with N of 1 to 8 hex digits");
      type = 0;
      for (std::size_t k = 1; k < close; ++k) {
        int h = HexValue(d[k]);
        if (h < 0) Fail("expected 'hex(N):' with N of 1 to 8 hex digits");
        type = (type << 4) | static_cast<std::uint32_t>(h);
      }
      d.remove_prefix(close + 1);
    }
    if (d.empty() || d[0] != ':') Fail("expected ':' after 'hex' or 'hex(N)'");
    d.remove_prefix(1);

    // HexBytes moves lineNumber_ on over continuation lines, so the first line is kept for later
    // faults.
    const std::size_t valueLine = lineNumber_;
    // Data that needs converting is collected in raw_ and converted into data_ afterwards;
    // anything else goes straight into data_. The address test below tells which case applies.
    std::string& bytes = utf16Data_ && IsTextType(type) && !options_.storedData ? raw_ : data_;
    bytes.clear();
    HexBytes(d, &bytes);
    if (&bytes == &raw_) {
      // UTF-16 units are two bytes each, and the conversion would otherwise ignore the odd one.
      if (raw_.size() % 2 != 0) {
        FailAt(valueLine, "hex(" + std::to_string(type) +
                              ") data in a version 5 file is UTF-16LE and needs an even "
                              "number of bytes, found " +
                              std::to_string(raw_.size()));
      }
      std::string error;
      if (!Utf16DataToCodePage(raw_, &data_, &error, options_.replaceMissing))
        FailAt(valueLine, error);
    }
    // "hex:" with nothing after it is valid and sets the value to empty data.
    ToSink([&] { sink_.SetValue(name_, type, data_); });
  }

  // Comma-separated hex bytes, continued over lines that end in a backslash.
  void HexBytes(std::string_view d, std::string* out) {
    std::size_t i = 0;
    for (;;) {
      while (i < d.size() && IsBlank(d[i])) ++i;
      // The end of the line or a comment ends the data, even after a comma; only a backslash
      // carries it on to another line.
      if (i >= d.size() || d[i] == ';') return;
      if (d[i] == '\\') {
        // Blanks may follow the backslash, but a comment may not.
        if (!TrimLeft(d.substr(i + 1)).empty()) Fail("expected a line end after '\\'");
        std::string_view next;
        // With a warn callback the value is kept with the bytes read so far; without one, the cut
        // file is a fault.
        if (!NextLine(&next)) {
          if (!options_.warn) Fail("the file ends where hex data was continued with '\\'");
          options_.warn(Error(file_, lineNumber_,
                              "the file ends where hex data was continued with '\\': " + kCutOff));
          return;
        }
        // Checked here so the message names the real cause; otherwise '[' would be reported as a
        // bad hex byte.
        if (!TrimLeft(next).empty() && TrimLeft(next)[0] == '[') Fail(kKeyLineInHex);
        d = next;
        i = 0;
        continue;
      }
      int hi = HexValue(d[i]);
      int lo = i + 1 < d.size() ? HexValue(d[i + 1]) : -1;
      // One digit is accepted as well as two: "5," has length 1 and gives 0x05. A first character
      // that is no digit gives length 0, a bad byte, which also catches an empty item as in
      // "01,,02".
      std::size_t len = hi < 0 ? 0 : lo < 0 ? 1 : 2;
      // The end of the line counts as a comma, so the last byte needs nothing after it. In "1f2"
      // the character after two digits is '2', and the byte is refused.
      char after = i + len < d.size() ? d[i + len] : ',';
      if (len == 0 || !(after == ',' || after == '\\' || after == ';' || IsBlank(after))) {
        // Cuts the offending text at the next separator, and at 8 characters at most, for the
        // message.
        std::size_t end = d.find_first_of(", \t\\;", i);
        std::string token(d.substr(i, end == std::string_view::npos ? 8 : end - i));
        Fail("bad hex byte '" + token.substr(0, 8) + "' (expected two hex digits)");
      }
      out->push_back(static_cast<char>(len == 2 ? hi * 16 + lo : hi));
      i += len;
      while (i < d.size() && IsBlank(d[i])) ++i;
      // A comma is consumed here, while a backslash or ';' is left for the next round. "01 02"
      // fails because blanks do not separate bytes.
      if (i < d.size() && d[i] == ',') {
        ++i;
      } else if (i < d.size() && d[i] != '\\' && d[i] != ';') {
        Fail("expected ',' between hex bytes");
      }
    }
  }

  LineSource& lines_;
  bool unicodeText_;
  // Run overwrites this from the header; with RunBody alone the caller's setting holds.
  bool utf16Data_ = true;
  const std::string& file_;
  Sink& sink_;
  const ReadOptions& options_;
  // Supplied by the line source, so fault messages follow the source's own numbering.
  std::size_t lineNumber_ = 0;
  bool ended_ = true;  // the line read last has a line end
  bool inKey_ = false;
  // Scratch buffers, reused from line to line.
  std::string path_, scratch_, name_, quoted_, data_, raw_;
};

}  // namespace

// The base class is initialised first, so Where still sees the file name before it is moved into
// file_.
Error::Error(std::string file, std::size_t line, const std::string& reason)
    : std::runtime_error(Where(file, line, reason)),
      file_(std::move(file)),
      line_(line),
      reason_(reason) {}

// Returns a view of the entry in kRootNames, never of `name`, so it stays valid after `name` is
// gone. An unknown root gives an empty view.
std::string_view CanonicalRoot(std::string_view name) {
  for (const char* root : kRootNames)
    if (SameName(name, root)) return root;
  return {};
}

std::size_t RootIndex(std::string_view path) {
  // Takes the part before the first backslash, or the whole path without one. An unknown root
  // gives a null pointer, which matches no entry, so the result is kRootCount.
  std::string_view root = CanonicalRoot(path.substr(0, path.find('\\')));
  for (std::size_t i = 0; i < kRootCount; ++i)
    if (root.data() == kRootNames[i]) return i;
  return kRootCount;
}

std::size_t RootIndexOf(std::string_view canonicalRoot) {
  // Quick for a view that came from CanonicalRoot, whose address identifies it; text from
  // elsewhere falls back to the comparison by name.
  for (std::size_t i = 0; i < kRootCount; ++i)
    if (canonicalRoot.data() == kRootNames[i]) return i;
  return RootIndex(canonicalRoot);
}

// Bytes are compared as unsigned, so those from 0x80 up sort after ASCII even where char is
// signed. When one name begins the other, the shorter comes first.
int CompareNames(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = Fold(static_cast<unsigned char>(a[i]));
    unsigned char y = Fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Two names have equal folded forms exactly when CompareNames returns 0, so the result can stand
// in for the name as a key.
std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
  return folded;
}

// Characters the code page lacks are replaced, not refused. Malformed UTF-8 still stops the
// conversion, and the text before it is returned.
std::string CodePageText(std::string_view utf8) {
  std::string out, error;
  Utf8ToCodePage(utf8, &out, &error, true);
  return out;
}

// Allows blanks after the header, but the case and the start of the line must match exactly.
// *format is left untouched when it returns false.
bool ParseHeader(std::string_view line, Format* format) {
  std::string_view header = TrimRight(line);
  if (header == kHeaderVersion5) {
    *format = Format::Version5;
  } else if (header == kHeaderRegedit4) {
    *format = Format::Regedit4;
  } else {
    return false;
  }
  return true;
}

std::string MissingHeader(std::string_view start, std::string_view firstLine) {
  // Gives 0x100 past the end, a value no byte has, so a missing byte is mistaken neither for a
  // zero nor for a character. The tests against 0x100 below rely on it.
  auto at = [&](std::size_t i) { return i < start.size() ? static_cast<unsigned char>(start[i]) : 0x100u; };
  auto begins = [&](std::string_view magic) { return start.substr(0, magic.size()) == magic; };
  struct Kind {
    std::string_view magic;
    const char* what;
  };
  // Lengths are given explicitly because a signature may hold a NUL, where a plain C string would
  // end. One literal is split in two because a hex escape would otherwise take in the digit that
  // follows it.
  static const Kind kinds[] = {
      {std::string_view("\x1f\x8b", 2), "gzip-compressed, not a .reg file: uncompress it first"},
      {std::string_view("BZh", 3), "bzip2-compressed, not a .reg file: uncompress it first"},
      {std::string_view("\xfd" "7zXZ\0", 6), "xz-compressed, not a .reg file: uncompress it first"},
      {std::string_view("\x28\xb5\x2f\xfd", 4),
       "Zstandard-compressed, not a .reg file: uncompress it first"},
      {std::string_view("PK\x03\x04", 4), "a ZIP archive, not a .reg file: take the .reg file out of it"},
      {std::string_view("PK\x05\x06", 4), "an empty ZIP archive, not a .reg file"},
      {std::string_view("7z\xbc\xaf\x27\x1c", 6),
       "a 7-Zip archive, not a .reg file: take the .reg file out of it"},
      {std::string_view("MSCF", 4), "a cabinet archive, not a .reg file: take the .reg file out of it"},
      {std::string_view("regf", 4),
       "a registry hive, not a .reg file: export its keys with regedit (File, Export)"},
  };
  for (const Kind& kind : kinds)
    if (begins(kind.magic)) return std::string("the file is ") + kind.what;
  // Must be tested before the UTF-16 cases. Without a mark, an ASCII first character shows the
  // width: one nonzero byte among three zeros, in the first place for little-endian and the last
  // for big-endian.
  const bool utf32Le = begins(std::string_view("\xff\xfe\0\0", 4)) ||
                       (at(0) != 0 && at(1) == 0 && at(2) == 0 && at(3) == 0);
  const bool utf32Be = begins(std::string_view("\0\0\xfe\xff", 4)) ||
                       (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) != 0 && at(3) < 0x100);
  const char* const asRegedit = ": save it as UTF-16LE with its byte order mark, as regedit writes it";
  if (utf32Le || utf32Be)
    return std::string("the file is UTF-32 text (") + (utf32Le ? "little" : "big") + "-endian)" +
           asRegedit;
  if (begins("\xfe\xff") || (at(0) == 0 && at(1) != 0 && at(1) < 0x100))
    return std::string("the file is UTF-16 big-endian text") + asRegedit;
  // An ASCII header in UTF-16LE has zero for every second byte; two characters are checked to be
  // surer of the pattern.
  if (at(0) != 0 && at(0) < 0x100 && at(1) == 0 && at(2) != 0 && at(2) < 0x100 && at(3) == 0)
    return std::string("the file is UTF-16LE text without a byte order mark (FF FE)") + asRegedit;
  // Lines are split at LF, so a file with CR alone arrives as one long line. It is recognised when
  // a valid header stands before the first CR and more text follows it.
  const std::size_t cr = firstLine.find('\r');
  Format format;
  if (cr != std::string_view::npos && cr + 1 < firstLine.size() &&
      ParseHeader(firstLine.substr(0, cr), &format))
    return "the file's lines end in CR alone: save it with CR LF line ends, as regedit writes them";
  return "missing header: expected '" + std::string(kHeaderVersion5) + "' or '" + kHeaderRegedit4 +
         "' as the first line";
}

// Fills `key` with views: the root points into kRootNames and the rest into `line`, so `line` must
// outlive `key`. On failure some fields may already be set and only `reason` should be used.
bool SplitKeyLine(std::string_view line, KeyLine* key, std::string* reason) {
  std::string_view s = TrimRight(TrimLeft(line));
  if (s.empty() || s[0] != '[') {
    *reason = "expected '[' at the start of the key line";
    return false;
  }
  if (s.back() != ']' || s.size() < 2) {
    *reason = "expected ']' at the end of the key line";
    return false;
  }
  // The closing bracket is the last character of the line, so a ']' inside a name is kept:
  // "[HKEY_USERS\a]b]" names the key "a]b".
  std::string_view inner = s.substr(1, s.size() - 2);
  key->deleting = !inner.empty() && inner[0] == '-';
  if (key->deleting) inner.remove_prefix(1);
  if (inner.empty()) {
    *reason = "expected a key name between '[' and ']'";
    return false;
  }
  std::size_t slash = inner.find('\\');
  std::string_view rootName = inner.substr(0, slash);
  key->root = CanonicalRoot(rootName);
  if (key->root.empty()) {
    *reason = "unknown root key '" + std::string(rootName) +
              "' (expected HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, "
              "HKEY_USERS or HKEY_CURRENT_CONFIG)";
    return false;
  }
  // Keeps the leading backslash, so root and rest join into a path. "[HKEY_USERS\]" leaves a lone
  // backslash, which the next test refuses as an empty key name.
  key->rest = slash == std::string_view::npos ? std::string_view() : inner.substr(slash);
  if (!key->rest.empty() &&
      (key->rest.find("\\\\") != std::string_view::npos || key->rest.back() == '\\')) {
    *reason = "empty key name in '" + std::string(inner) + "'";
    return false;
  }
  if (key->deleting && key->rest.empty()) {
    *reason = "a root key cannot be deleted";
    return false;
  }
  return true;
}

// Stops at the first malformed sequence; empty text is valid.
bool ValidUtf8(std::string_view text) {
  bool wellFormed = true;
  for (std::size_t i = 0; i < text.size() && wellFormed;) NextUtf8(text, &i, &wellFormed);
  return wellFormed;
}

bool HasNonAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

const std::string kCutOff = "the file may be cut off";
const std::string kKeyLineInHex =
    "a key line where the hex data of the value before was continued with '\\': the value is "
    "cut short";

std::string Utf8Note() {
  return std::string("a version 5.00 file without a byte order mark, and valid UTF-8 throughout: "
                     "read as UTF-8");
}

void ReadBody(LineSource& lines, TextForm form, std::string_view fileName, Sink& sink,
              const ReadOptions& options) {
  // The parser holds a reference to a std::string, so the name is copied into a local that lives
  // as long as the parse. With no header line to read, `form` must already say whether hex text
  // data is UTF-16LE.
  const std::string file(fileName);
  Parser(lines, form, file, sink, options).RunBody();
}

ReadResult Read(std::string bytes, std::string_view fileName, Sink& sink,
                const ReadOptions& options) {
  const std::string file(fileName);
  // Copied before Decode, which may empty `bytes`, so MissingHeader can still look at the raw
  // start of the file.
  const std::string start = bytes.substr(0, 64);
  Text text;
  Decode(bytes, file, &text);
  Format format = Format::Regedit4;
  if (text.encoding == Encoding::EightBit &&
      ParseHeader(text.view.substr(0, text.view.find('\n')), &format) &&
      format == Format::Version5 && HasNonAscii(text.view) && ValidUtf8(text.view)) {
    text.encoding = Encoding::Utf8;
    if (options.warn) options.warn(Error(file, 0, Utf8Note()));
  }
  TextLines lines(text.view);
  // UTF-16 input has become UTF-8 by now, so either Unicode encoding counts as Unicode text. The
  // second field is provisional: Run sets it from the header.
  TextForm form{text.encoding != Encoding::EightBit, true};
  ReadResult result = Parser(lines, form, file, sink, options).Run(start);
  result.encoding = text.encoding;
  return result;
}

// ---- Writer ------------------------------------------------------------------------

namespace {

constexpr std::size_t kFlushBytes = 1 << 20;
// Hex data breaks after the comma that reaches this column, as regedit does,
// so no line (with its trailing backslash) reaches 80 columns.
constexpr std::size_t kHexWrapColumn = 76;

// Names and paths have no hex form to fall back on, so text that would break the line is refused.
// The explicit length of 3 keeps the NUL in the search set.
void CheckWritable(std::string_view text, const char* what) {
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    throw Error("", 0,
                std::string(what) +
                    " holds a line break or a NUL and cannot be "
                    "written to a .reg file");
}

// A quoted string reads back with exactly one NUL at its end, so only data of that shape may use
// it. "ab" without a NUL, or with a second one inside, is written as hex and keeps its exact
// bytes.
bool QuotableString(std::uint32_t type, std::string_view data) {
  if (type != kTypeString || data.empty() || data.back() != '\0') return false;
  std::string_view text = data.substr(0, data.size() - 1);
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

WriterOptions RegeditLayout(Format format) {
  WriterOptions options;
  options.format = format;
  options.encoding = format == Format::Version5 ? Encoding::Utf16Le : Encoding::EightBit;
  options.byteOrderMark = format == Format::Version5;  // 8-bit text has none
  return options;
}

Writer::Writer(Format format, Output output) : Writer(RegeditLayout(format), std::move(output)) {}

Writer::Writer(const WriterOptions& options, Output output)
    : format_(options.format), options_(options), output_(std::move(output)) {
  // Set before the early return, so a writer without a header can go on adding values to a key
  // opened elsewhere.
  inKey_ = options_.inKey;
  if (!options_.header) return;
  // The mark goes into the buffer directly, because Text would treat its bytes as code page
  // characters and encode them.
  if (options_.byteOrderMark && options_.encoding == Encoding::Utf16Le) buffer_ += "\xFF\xFE";
  if (options_.byteOrderMark && options_.encoding == Encoding::Utf8) buffer_ += "\xEF\xBB\xBF";
  Text(format_ == Format::Version5 ? kHeaderVersion5 : kHeaderRegedit4);
  EndLine();
}

// Can fail for EightBit alone, when the code page lacks the character. UTF-16 units are written
// low byte first, and a character beyond U+FFFF takes two of them.
bool AppendEncoded(char32_t c, Encoding encoding, std::string* out) {
  switch (encoding) {
    case Encoding::Utf16Le: {
      unsigned short units[2];
      const std::size_t n = Utf16Encode(c, units);
      for (std::size_t k = 0; k < n; ++k) {
        out->push_back(static_cast<char>(units[k] & 0xFF));
        out->push_back(static_cast<char>(units[k] >> 8));
      }
      return true;
    }
    case Encoding::Utf8:
      AppendUtf8(c, out);
      return true;
    case Encoding::EightBit:
      break;
  }
  unsigned char byte = 0;
  if (!UnicodeToCodePage(c, &byte)) return false;
  out->push_back(static_cast<char>(byte));
  return true;
}

// Leaves column_ to its callers, which count one column per character however many bytes it takes.
void Writer::Unit(char32_t c) {
  if (!AppendEncoded(c, options_.encoding, &buffer_))
    throw Error("", 0, "character " + CodePointName(c) + " cannot be written to 8-bit text (" +
                           kCodePageName + ")");
}

// `c` is a byte of the code page, not of UTF-8. In a Unicode encoding it is converted first, so
// text already in UTF-8 must go through Name.
void Writer::Text(char c) {
  if (options_.encoding == Encoding::EightBit) {
    buffer_.push_back(c);
  } else {
    Unit(CodePageToUnicode(static_cast<unsigned char>(c)));
  }
  ++column_;
}

void Writer::Text(std::string_view text) {
  // Eight-bit output needs no conversion, so the text is appended in one piece with the same
  // column count.
  if (options_.encoding == Encoding::EightBit) {
    buffer_.append(text.data(), text.size());
    column_ += text.size();
    return;
  }
  for (char c : text) Text(c);
}

// With unicodeNames the name is UTF-8 and is encoded by character; for 8-bit output, a character
// the code page lacks throws from Unit.
void Writer::Name(std::string_view name) {
  if (!options_.unicodeNames) return Text(name);
  for (std::size_t i = 0; i < name.size();) {
    Unit(NextUtf8(name, &i));
    ++column_;
  }
}

void Writer::EndLine() {
  if (options_.crlf) Text('\r');
  Text('\n');
  column_ = 0;
  // The size is tested only after a line end, so a flush made here passes on whole lines.
  if (buffer_.size() >= kFlushBytes) Flush();
}

void Writer::Flush() {
  if (buffer_.empty()) return;
  // The buffer is cleared after the call returns, so an output that throws leaves the text in it.
  output_(buffer_);
  buffer_.clear();
}

void Writer::KeyLine(std::string_view path, bool deleting) {
  // Both checks come before any output, so a refused path leaves no partial line behind.
  CheckWritable(path, "a key path");
  if (RootIndex(path) == kRootCount)
    throw Error("", 0, "the key path '" + std::string(path) + "' names no root key");
  if (options_.blankBeforeKey) EndLine();  // the blank line before each key
  Text(deleting ? "[-" : "[");
  Name(path);
  Text(']');
  EndLine();
}

void Writer::Key(std::string_view path) {
  KeyLine(path, false);
  // Set after the line is written; if KeyLine throws, the earlier state stands.
  inKey_ = true;
}

void Writer::DeleteKey(std::string_view path) {
  KeyLine(path, true);
  inKey_ = false;
}

void Writer::NamePrefix(std::string_view name) {
  if (!inKey_) throw Error("", 0, "a value was written outside any key");
  CheckWritable(name, "a value name");
  // An empty name is written as '@', which the parser reads back as an empty name.
  if (name.empty()) {
    Text('@');
  } else {
    Text('"');
    std::string escaped;
    for (char c : name) {
      // Undone by Quoted on reading: the name a"b is written as a\"b. Both characters are ASCII,
      // so escaping byte by byte does not split a UTF-8 sequence.
      if (c == '\\' || c == '"') escaped.push_back('\\');
      escaped.push_back(c);
    }
    Name(escaped);
    Text('"');
  }
  Text('=');
}

void Writer::DeleteValue(std::string_view name) {
  NamePrefix(name);
  Text('-');
  EndLine();
}

void Writer::Value(std::string_view name, std::uint32_t type, std::string_view data) {
  NamePrefix(name);
  // With storedData a string holds raw bytes instead of code page text, so it is written as hex.
  // The final NUL is left out of the quoted form, since the parser adds it.
  if (!options_.storedData && QuotableString(type, data)) {
    Text('"');
    for (char c : data.substr(0, data.size() - 1)) {
      if (c == '\\' || c == '"') Text('\\');
      Text(c);
    }
    Text('"');
  } else if (type == kTypeDword && data.size() == 4) {
    std::uint32_t v = 0;
    // Starts from the last byte because the data is little-endian: 1f 00 00 00 gives 0x1f, written
    // with all eight digits as "dword:0000001f".
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[i]);
    Text("dword:");
    for (int i = 7; i >= 0; --i) Text(kHexDigits[(v >> (4 * i)) & 0xF]);
  } else {
    HexData(type, data);
  }
  EndLine();
}

void Writer::HexData(std::uint32_t type, std::string_view bytes) {
  // The digit loop shifts `type` down to zero, so the original is kept for the text test below.
  const std::uint32_t original = type;
  if (type == kTypeBinary) {
    Text("hex:");
  } else {
    Text("hex(");
    char digits[8];
    int n = 0;
    // Digits come out lowest first and are written in reverse. Testing at the end gives type 0 its
    // one digit, "hex(0):".
    do {
      digits[n++] = kHexDigits[type & 0xF];
      type >>= 4;
    } while (type != 0);
    while (n > 0) Text(digits[--n]);
    Text("):");
  }
  std::string wide;
  // The reverse of what ParseHex does: for version 5 the code page bytes 41 00 become 41,00,00,00.
  // `wide` is declared outside the block because `bytes` then points into it.
  if (format_ == Format::Version5 && IsTextType(original) && !options_.storedData) {
    wide.reserve(bytes.size() * 2);
    for (char c : bytes)
      AppendEncoded(CodePageToUnicode(static_cast<unsigned char>(c)), Encoding::Utf16Le, &wide);
    bytes = wide;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    Text(kHexDigits[b >> 4]);
    Text(kHexDigits[b & 0xF]);
    // Leaves before the comma and the wrap, so the data cannot end in a backslash that continues
    // into nothing. Empty data writes nothing after the colon.
    if (i + 1 == bytes.size()) break;
    Text(',');
    // A continuation line starts with two spaces and grows by 3 columns a byte, so it breaks after
    // 25 bytes at column 77, and the backslash makes 78.
    if (column_ >= kHexWrapColumn) {
      Text('\\');
      EndLine();
      Text("  ");
    }
  }
}

void Writer::EndKey() { EndLine(); }

// Adds a closing blank line and passes on text still below the flush size, which would otherwise
// stay in the buffer. A second call would add another blank line.
void Writer::Finish() {
  EndLine();
  Flush();
}

std::string StringWriter::Take() {
  // Must come before the move, so that text still buffered is passed on first. bytes_ is moved
  // out, so this is meant to be called once, at the end.
  writer_.Finish();
  return std::move(bytes_);
}

}  // namespace regfile
