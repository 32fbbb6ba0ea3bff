/*
 * Prints the simulator's results as text. PrintReport goes through the inputs, then the calls,
 * then the files written; PrintCall writes one call's result, message and changes, plus its trace
 * when there is one, and leaves the changed keys to PrintKey. PrintQuiet is the short form, which
 * reports just failed calls and keys left open. Colour comes in as a flag and reaches the output
 * through a Painter, so the same code prints with and without it; ColourWanted works out whether a
 * terminal should get it.
 */
#include "tools/sim/summary.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "regfile/codepage.h"
#include "tools/sim/warnings.h"

namespace sim {

namespace {

const char* const kGreen = "\x1b[32m";
const char* const kRed = "\x1b[31m";
const char* const kYellow = "\x1b[33m";
const char* const kBold = "\x1b[1m";
const char* const kDim = "\x1b[2m";
// Ends colour, bold and dim together, so one reset is enough after several codes.
const char* const kReset = "\x1b[0m";

// Shown bytes of data that has no better form.
constexpr std::size_t kHexShown = 32;

std::string Format(const char* format, unsigned long long a, unsigned long long b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

// 8-bit text for the terminal, in double quotes: the code page's characters
// in UTF-8, a double quote as \", controls as \xNN. Backslashes stay as they
// are, so paths read as they are written.
std::string Quote(const BYTE* text, std::size_t size) {
  std::string out = "\"";
  for (std::size_t i = 0; i < size; ++i) {
    BYTE b = text[i];
    char16_t c = regfile::CodePageToUnicode(b);
    if (b == '"') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      // The test is on the Unicode character but the escape shows the byte as stored, so it can be
      // found again in the data.
      out += Format("\\x%02llX", b, 0);
    } else {
      regfile::AppendUtf8(c, &out);
    }
  }
  return out + "\"";
}

std::string HexBytes(const std::vector<BYTE>& data) {
  std::string out;
  for (std::size_t i = 0; i < data.size() && i < kHexShown; ++i)
    out += Format(i == 0 ? "%02llx" : " %02llx", data[i], 0);
  // 33 bytes print as 32 and the dots; exactly 32 print without them.
  if (data.size() > kHexShown) out += " ...";
  return out;
}

// A multi-string's entries, or false when the data is not a well-formed
// list (each entry ended by its NUL, one more NUL closing the list).
bool ListEntries(const std::vector<BYTE>& data, std::string* shown) {
  if (data.empty() || data.back() != 0) return false;
  std::string out = "[";
  std::size_t start = 0;
  const std::size_t end = data.size() - 1;  // the closing NUL
  // For 41 00 42 00 00, end is 4: the entries start at 0 and 2, start then reaches 4 and the
  // result is ["A", "B"].
  while (start < end) {
    std::size_t nul = start;
    while (nul < end && data[nul] != 0) ++nul;
    if (nul == start || nul == end) return false;  // an empty entry, or no entry NUL
    if (start != 0) out += ", ";
    out += Quote(&data[start], nul - start);
    start = nul + 1;
  }
  *shown = out + "]";
  return true;
}

unsigned long long Number(const std::vector<BYTE>& data, bool bigEndian) {
  unsigned long long v = 0;
  // Callers check for 4 or 8 bytes first; beyond 8, the most significant bytes would be shifted
  // out.
  for (std::size_t i = 0; i < data.size(); ++i)
    v = (v << 8) | data[bigEndian ? i : data.size() - 1 - i];
  return v;
}

std::string Shown(std::uint32_t type, const std::vector<BYTE>& data) {
  if (data.empty()) return "";
  std::size_t nuls = 0;
  for (BYTE b : data) nuls += b == 0;
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    if (nuls == 1 && data.back() == 0) return Quote(data.data(), data.size() - 1);
    // The registry can hold a string without its terminator, so the text is marked rather than
    // shown as if it were complete.
    if (nuls == 0) return Quote(data.data(), data.size()) + " (no NUL)";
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
  // Reached by other types and by data that fails its type's test, such as a REG_DWORD of 3 bytes.
  return HexBytes(data);
}

// A value name (UTF-8, as the registry keeps names) in double quotes, a
// double quote as \", controls as \xNN.
std::string ValueName(const std::string& name) {
  if (name.empty()) return "(Default)";
  std::string out = "\"";
  for (char ch : name) {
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

// Display width of UTF-8 text: its characters.
std::size_t Width(const std::string& s) {
  std::size_t n = 0;
  // Skips continuation bytes (10xxxxxx), so C3 A9 counts as one. Assumes that a character fills
  // one column.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Wraps text in a colour code and a reset, or returns it unchanged, so callers need no test of
// their own. Painted text must not be measured with Width, which would count the characters of the
// codes.
class Painter {
 public:
  explicit Painter(bool on) : on_(on) {}
  std::string operator()(const char* colour, const std::string& text) const {
    return on_ ? colour + text + kReset : text;
  }

 private:
  bool on_;
};

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Green "+" for what the call made, red "-" for what it took away, yellow
// "~" for what it changed.
struct Marking {
  const char* colour;
  const char* mark;
};

Marking MarkOf(bool made, bool takenAway) {
  // made is tested first; with neither flag set the thing existed before and after, hence the mark
  // for a change.
  if (made) return {kGreen, "+"};
  if (takenAway) return {kRed, "-"};
  return {kYellow, "~"};
}

void PrintKey(std::ostream& out, const KeyChange& key, const Painter& paint) {
  const Marking keyMark = MarkOf(key.kind == KeyChange::Created, key.kind == KeyChange::Deleted);
  std::string note = key.kind == KeyChange::Created   ? "  (key created)"
                     : key.kind == KeyChange::Deleted ? "  (key deleted)"
                     : key.rewriteValues              ? "  (values set again in a new order)"
                                                      : "";
  out << "  " << paint(keyMark.colour, std::string(keyMark.mark) + " " + key.path) << note << "\n";

  std::size_t width = 0;
  // A first pass finds the widest name, since the column of the data must be known before the
  // first line is printed.
  for (const ValueChange& v : key.values) {
    // A removed value has its content in before; the others are shown as the call left them.
    const memreg::Value& shown = v.kind == ValueChange::Removed ? v.before : v.after;
    width = std::max(width, Width(ValueName(shown.name)));
  }
  for (const ValueChange& v : key.values) {
    const memreg::Value& shown = v.kind == ValueChange::Removed ? v.before : v.after;
    const Marking mark = MarkOf(v.kind == ValueChange::Added, v.kind == ValueChange::Removed);
    std::string name = ValueName(shown.name);
    // The padding is worked out from the bare name. With (Default) as the widest at 9, "Unit" in
    // its quotes takes 6 and gets 9 - 6 + 2 = 5 spaces. width is the maximum over the same names,
    // so the subtraction cannot wrap.
    out << "      " << paint(mark.colour, std::string(mark.mark) + " " + name)
        << std::string(width - Width(name) + 2, ' ') << DescribeValue(shown.type, shown.data)
        << "\n";
    if (v.kind == ValueChange::Changed) {
      // Puts the old data right under the new: the mark with its space and the two spaces of
      // padding take 4 columns, and so does "was" with its space.
      out << "      " << std::string(width, ' ')
          << paint(kDim, "was " + DescribeValue(v.before.type, v.before.data)) << "\n";
    }
  }
}

}  // namespace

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

void PrintCall(std::ostream& out, const CallReport& report, bool colour) {
  Painter paint(colour);
  out << "Call " << report.number;
  if (report.calls > 1) out << " of " << report.calls;
  const std::string result = report.result ? "TRUE" : "FALSE";
  // Bold goes inside the painted text and is added just when colour is on, since Painter would
  // pass the code through to plain output.
  out << ": " << paint(report.result ? kGreen : kRed, colour ? kBold + result : result) << "\n";
  out << "  message: ";
  // A null message prints as none without quotes, which keeps it apart from an empty one.
  if (report.message)
    out << Quote(reinterpret_cast<const BYTE*>(report.message),
                 std::char_traits<char>::length(report.message));
  else
    out << "none";
  out << "\n";
  if (report.handlesLeftOpen != 0)
    out << "  "
        << paint(kRed, "warning: " + Plural(report.handlesLeftOpen, "key", "keys") +
                           " left open by the call")
        << "\n";
  const ChangeSet& changes = report.changes;
  if (changes.empty()) {
    out << "  changes: none\n";
  } else {
    ChangeCounts n = changes.Count();
    out << "  changes: keys " << n.keysCreated << " created, " << n.keysDeleted
        << " deleted; values " << n.valuesAdded << " added, " << n.valuesChanged << " changed, "
        << n.valuesRemoved << " removed\n";
    for (const KeyChange& key : changes.keys) PrintKey(out, key, paint);
  }
  if (report.traced) {
    std::size_t operations = 0;
    // Notes have number 0 and are not counted, though PrintTrace gets them too.
    for (const TraceStep& step : report.trace) operations += step.number != 0;
    out << "  trace: " << Plural(operations, "registry operation", "registry operations")
        << ", keys below HKEY_LOCAL_MACHINE\n";
    PrintTrace(out, report.trace, "  ");
  }
}

const char* FormatName(regfile::Format format) {
  return format == regfile::Format::Version5 ? "version 5.00" : "REGEDIT4";
}

const char* EncodingName(regfile::Encoding encoding) {
  switch (encoding) {
    case regfile::Encoding::Utf16Le:
      return "UTF-16LE";
    case regfile::Encoding::Utf8:
      return "UTF-8";
    case regfile::Encoding::EightBit:
      break;
  }
  return "8-bit";
}

void PrintReport(std::ostream& out, const Report& report, bool colour) {
  if (report.live) {
    out << "Input: this machine's registry (" << report.liveInput.keys << " keys and "
        << report.liveInput.values << " values of the call's area, read only)\n";
  }
  for (const InputSummary& s : report.inputs) {
    out << "Input: " << s.name << " (" << FormatName(s.format) << ", " << EncodingName(s.encoding)
        << "; " << s.keyLines << " keys, " << s.machineLines << " under HKEY_LOCAL_MACHINE)\n";
  }
  for (const CallReport& call : report.calls) {
    out << "\n";
    PrintCall(out, call, colour);
  }
  if (!report.outputs.empty()) out << "\n";
  // Affects the wording alone: the state and undo lines say "calls" after a run of more than one.
  const bool several = report.calls.size() > 1;
  for (const OutputReport& file : report.outputs) {
    switch (file.kind) {
      case OutputReport::Changes:
        out << "Changes written to ";
        break;
      case OutputReport::After:
        out << "State after the call" << (several ? "s" : "") << " written to ";
        break;
      case OutputReport::Undo:
        out << "Undo of the call" << (several ? "s" : "") << " written to ";
        break;
      case OutputReport::State:
        out << "State before the call" << (several ? "s" : "") << " written to ";
        break;
    }
    out << file.path << " (" << FormatName(file.format) << ")\n";
  }
}

// Writes nothing for a call that returned TRUE and left no key open. A call can get both lines,
// the warning first.
void PrintQuiet(std::ostream& err, const Report& report) {
  for (const CallReport& call : report.calls) {
    if (call.handlesLeftOpen != 0)
      ShowWarning(err, "call " + std::to_string(call.number) + " left " +
                           Plural(call.handlesLeftOpen, "key", "keys") + " open");
    if (!call.result) {
      err << "reg2750-sim: call " << call.number << " returned FALSE";
      if (call.message) err << ": " << MessageText(call.message);
      err << "\n";
    }
  }
}

bool ColourWanted(bool terminal, const char* term, const char* noColor) {
  // noColor counts when it is set, even to an empty string. term is tested for null here because
  // the next line builds a string from it.
  if (!terminal || noColor != nullptr || term == nullptr) return false;
  return std::string(term) != "dumb" && *term != '\0';
}

// The pointer goes on untested; PrintQuiet checks it for null before it calls.
std::string MessageText(const char* message) { return regfile::CodePageToUtf8(message); }

}  // namespace sim
