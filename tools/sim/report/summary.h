// The simulator's report: what the inputs were, each call's result,
// message, changes and (with --trace) its registry operations, the
// warnings and the files written. Each call is printed as it is reported
// (PrintCall, PrintQuietCall, report_json.h's CallJson), the rest kept as
// data (Report) and printed around the calls once they are all made: as
// text for a person, as warnings and errors alone (--quiet) or as JSON.
// Values are shown as values.h shows them.
#ifndef REG2750_TOOLS_SIM_REPORT_SUMMARY_H
#define REG2750_TOOLS_SIM_REPORT_SUMMARY_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "regfile/regfile.h"
#include "tools/sim/base/warnings.h"
#include "tools/sim/effects/changes.h"
#include "tools/sim/effects/outputs.h"
#include "tools/sim/machine/live_registry.h"
#include "tools/sim/machine/loader.h"
#include "tools/sim/machine/machine.h"
#include "tools/sim/report/trace.h"

namespace sim {

// "REGEDIT4", "version 5.00"; "UTF-16LE", "UTF-8", "8-bit".
const char* FormatName(regfile::Format format);
const char* EncodingName(regfile::Encoding encoding);

struct CallReport {
  int number = 1;       // 1-based
  int calls = 1;        // how many calls the run makes
  bool result = false;  // what AdjustKX2750Entries returned
  const char* message = nullptr;  // the library's own text (8-bit), or none
  std::size_t handlesLeftOpen = 0;
  ChangeSet changes;
  // What the changes alone do not tell: each removal whose subkeys left
  // behind depend on the order the registry lists them in
  // (removal_order.h), UTF-8.
  std::vector<std::string> notes;
  bool traced = false;  // --trace: `trace` holds the call's operations
  Trace trace;
};

// The report but for its calls, which are printed as they are made.
struct Report {
  bool live = false;        // --live: the call's area of this machine's registry
  LiveSummary liveInput;    // what was read of it
  std::vector<InputSummary> inputs;  // the files otherwise
  MachineKind machine;               // the kind of Windows previewed
  std::vector<DeviceView> views;     // whose logical devices the call reads
  int calls = 0;                     // how many calls were made
  std::vector<Warning> warnings;  // as they went to standard error
  std::vector<OutputReport> outputs;  // effects/outputs.h
  int exitCode = 0;
};

// The report as text: the inputs, the machine and the views read
// (PrintInputs), then each call with a blank line before it (PrintCall;
// `colour` adds ANSI colours), then the files written (PrintFiles).
void PrintInputs(std::ostream& out, const Report& report);
void PrintCall(std::ostream& out, const CallReport& report, bool colour);
void PrintFiles(std::ostream& out, const Report& report);

// "64-bit Windows", and what said so: "--machine 64", "this machine", "the
// inputs hold HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node" (or "hold no").
std::string MachineName(const MachineKind& kind);
std::string MachineReason(const MachineKind& kind);

// --quiet: on `err`, only what went wrong in a call: FALSE (with its
// message), keys left open. Warnings went there already.
void PrintQuietCall(std::ostream& err, const CallReport& call);

// Whether the report is coloured: on a terminal whose TERM is set and not
// "dumb", and never with NO_COLOR set (to anything, even empty). `term` and
// `noColor` are the variables' values, null when unset.
bool ColourWanted(bool terminal, const char* term, const char* noColor);

// 8-bit text of the code page (the library's message) in UTF-8.
std::string MessageText(const char* message);

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_REPORT_SUMMARY_H
