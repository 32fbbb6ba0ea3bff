/*
 * Writes the report as text for a person, and the short form that tells only of failures.
 * PrintInputs, PrintCall and PrintFiles each write one section to the stream they are given and
 * keep nothing between calls, so their caller sets the order. Colour goes through one Painter made
 * in PrintCall and handed to PrintKey, which lets the same code write plain and coloured text.
 */
#include "tools/sim/report/summary.h"

#include <algorithm>
#include <string>

#include "common/kx2750.h"
#include "regfile/codepage.h"
#include "tools/sim/base/warnings.h"
#include "tools/sim/report/values.h"

namespace sim {

namespace {

// ANSI escape sequences. kReset ends colour and bold together, so a piece that uses both needs one
// reset.
const char* const kGreen = "\x1b[32m";
const char* const kRed = "\x1b[31m";
const char* const kYellow = "\x1b[33m";
const char* const kBold = "\x1b[1m";
const char* const kDim = "\x1b[2m";
const char* const kReset = "\x1b[0m";

// Display width of UTF-8 text: its characters.
std::size_t Width(const std::string& s) {
  std::size_t n = 0;
  // Counts the bytes that do not continue a character (10xxxxxx in binary). "é" is C3 A9: C3
  // counts, A9 does not, so its width is 1.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Wraps one piece of text in a colour and a reset, or hands it back unchanged when colours are
// off. Pieces must not be nested: the inner reset would end the outer colour as well.
class Painter {
 public:
  explicit Painter(bool on) : on_(on) {}
  std::string operator()(const char* colour, const std::string& text) const {
    return on_ ? colour + text + kReset : text;
  }

 private:
  bool on_;
};

// Green "+" for what the call made, red "-" for what it took away, yellow
// "~" for what it changed.
struct Marking {
  const char* colour;
  const char* mark;
};

// `made` is tested first and wins if both are set; neither means changed.
Marking MarkOf(bool made, bool takenAway) {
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

  // The widest name is found before anything is printed, over the same names as the loop below. So
  // `width - Width(name)` there cannot go below zero, which in an unsigned type would ask for a
  // huge run of blanks.
  std::size_t width = 0;
  for (const ValueChange& v : key.values) {
    const memreg::Value& shown = v.kind == ValueChange::Removed ? v.before : v.after;
    width = std::max(width, Width(QuotedValueName(shown.name)));
  }
  for (const ValueChange& v : key.values) {
    const memreg::Value& shown = v.kind == ValueChange::Removed ? v.before : v.after;
    const Marking mark = MarkOf(v.kind == ValueChange::Added, v.kind == ValueChange::Removed);
    std::string name = QuotedValueName(shown.name);
    out << "      " << paint(mark.colour, std::string(mark.mark) + " " + name)
        << std::string(width - Width(name) + 2, ' ') << DescribeValue(shown.type, shown.data)
        << "\n";
    // The blanks put the old data right under the new. With a width of 10 the new data starts
    // after 6 + 2 + 10 + 2 = 20 columns, and the old after 6 + 10 + 4, the 4 being "was ".
    if (v.kind == ValueChange::Changed) {
      out << "      " << std::string(width, ' ')
          << paint(kDim, "was " + DescribeValue(v.before.type, v.before.data)) << "\n";
    }
  }
}

}  // namespace

void PrintCall(std::ostream& out, const CallReport& report, bool colour) {
  Painter paint(colour);
  out << "Call " << report.number;
  if (report.calls > 1) out << " of " << report.calls;
  const std::string result = report.result ? "TRUE" : "FALSE";
  // Bold is added to the text itself, so it needs its own test of `colour`; the Painter drops only
  // the colour it is given.
  out << ": " << paint(report.result ? kGreen : kRed, colour ? kBold + result : result) << "\n";
  out << "  message: ";
  if (report.message)
    out << QuotedText(reinterpret_cast<const BYTE*>(report.message),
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
  for (const std::string& note : report.notes)
    out << "  " << paint(kYellow, "note:") << " " << note << "\n";
  if (report.traced) {
    std::size_t operations = 0;
    // Notes among the steps have number 0 and are not operations, so they are left out of the
    // count.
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
    // EightBit leaves the switch for the return below, which also answers for a value outside the
    // enumeration.
    case regfile::Encoding::EightBit:
      break;
  }
  return "8-bit";
}

std::string MachineName(const MachineKind& kind) {
  return kind.windows64 ? "64-bit Windows" : "32-bit Windows";
}

std::string MachineReason(const MachineKind& kind) {
  switch (kind.by) {
    case MachineKind::By::Option:
      return kind.windows64 ? "--machine 64" : "--machine 32";
    case MachineKind::By::Live:
      return "this machine";
    case MachineKind::By::Inputs:
      break;
  }
  // KX_WOW64_NODE is a string literal joined to the path by the compiler, so it must stay a macro
  // and cannot become a variable.
  return std::string("the inputs hold ") + (kind.windows64 ? "" : "no ") +
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\" KX_WOW64_NODE;
}

void PrintInputs(std::ostream& out, const Report& report) {
  if (report.live) {
    out << "Input: this machine's registry (" << report.liveInput.keys << " keys and "
        << report.liveInput.values << " values of the call's area, read only)\n";
  }
  for (const InputSummary& s : report.inputs) {
    out << "Input: " << s.name << " (" << FormatName(s.format) << ", " << EncodingName(s.encoding)
        << "; " << s.keyLines << " keys, " << s.machineLines << " under HKEY_LOCAL_MACHINE)\n";
  }
  // The line ends in a colon because the views follow, one to a line. A view that is not there is
  // still listed, so that it is not taken for one without devices.
  out << "Machine: " << MachineName(report.machine) << " (" << MachineReason(report.machine)
      << "); the call reads the logical devices of "
      << (report.views.size() > 1 ? "both registry views" : "its one registry view") << ":\n";
  for (const DeviceView& view : report.views) {
    out << "  " << (view.name.empty() ? "" : view.name + ": ") << view.path << ", "
        << (view.present ? Plural(view.devices, "device", "devices") : std::string("not there"))
        << "\n";
  }
}

void PrintFiles(std::ostream& out, const Report& report) {
  if (!report.outputs.empty()) out << "\n";
  const bool several = report.calls > 1;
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

// Writes nothing for a call that returned TRUE and left no key open. The two tests are
// independent: a call can give both lines.
void PrintQuietCall(std::ostream& err, const CallReport& call) {
  if (call.handlesLeftOpen != 0)
    ShowWarning(err, "call " + std::to_string(call.number) + " left " +
                         Plural(call.handlesLeftOpen, "key", "keys") + " open");
  if (!call.result) {
    err << "reg2750-sim: call " << call.number << " returned FALSE";
    if (call.message) err << ": " << MessageText(call.message);
    err << "\n";
  }
}

bool ColourWanted(bool terminal, const char* term, const char* noColor) {
  // The null test has to come before `term` is made into a string or read below.
  if (!terminal || noColor != nullptr || term == nullptr) return false;
  return std::string(term) != "dumb" && *term != '\0';
}

// Takes a message that is there: PrintQuietCall tests for null before it calls this.
std::string MessageText(const char* message) { return regfile::CodePageToUtf8(message); }

}  // namespace sim
