// The report of a run, made and shown: each call's part made from the call
// (its result, message and keys left open, its changes and, with --trace,
// its operations) and printed at once, in the form asked for, into a spool
// (files/file_io.h), so that a run of many calls keeps their text rather
// than their changes and traces, and past a few MiB not even that in
// memory; the whole shown once the files are in place, as text
// (summary.h), as JSON (report_json.h) or, with --quiet, only what went
// wrong.
#ifndef REG2750_TOOLS_SIM_REPORT_RUN_REPORT_H
#define REG2750_TOOLS_SIM_REPORT_RUN_REPORT_H

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "registry/memory/memreg.h"
#include "tools/sim/files/file_io.h"
#include "tools/sim/machine/call.h"
#include "tools/sim/machine/machine.h"
#include "tools/sim/report/summary.h"

namespace sim {

// The report's inputs: the files loaded, or this machine's registry.
Report InputsReport(const Machine& machine);

// Call `number` of `calls`: its changes from `before`, the registry as the
// call found it, and the notes on its removals from `log` (the call's
// operations); with `traced`, its trace.
CallReport ReportCall(int number, int calls, const Call& call, const memreg::State& before,
                      const std::vector<memreg::LogEntry>& log, bool traced);

enum class ReportForm { Text, Json, Quiet };

class RunReport {
 public:
  // The report in `form`, to be shown on the descriptor `outFd` (1 or 2).
  // The text is coloured when that is a terminal that wants colours
  // (ColourWanted), the console's mode switched for it until the object
  // goes.
  RunReport(ReportForm form, int outFd);
  ~RunReport();

  // Prints the call's part; false with `error` set when it cannot be kept.
  bool AddCall(const CallReport& call, std::string* error);

  // Shows the report on `out`, or with ReportForm::Quiet on `err`, the
  // calls' parts in their place. `version` is the program's, for the JSON
  // document. False with `error` set when the calls' parts cannot be read
  // back.
  bool Show(std::ostream& out, std::ostream& err, const Report& report, const char* version,
            std::string* error);

 private:
  ReportForm form_;
  std::unique_ptr<ColourMode> colourMode_;
  bool colour_ = false;
  Spool calls_;
  int count_ = 0;
};

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_REPORT_RUN_REPORT_H
