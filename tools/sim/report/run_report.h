// The report of a run, made and shown: each call's part made from the call
// (its result, message and keys left open, its changes and, with --trace,
// its operations), and the whole shown once the files are in place, as
// text (summary.h), as JSON (report_json.h) or, with --quiet, only what went
// wrong.
#ifndef REG2750_TOOLS_SIM_REPORT_RUN_REPORT_H
#define REG2750_TOOLS_SIM_REPORT_RUN_REPORT_H

#include <ostream>
#include <vector>

#include "registry/memory/memreg.h"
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

// Shows the report on `out`, or with ReportForm::Quiet on `err`. The text
// is coloured when `outFd` (the descriptor of `out`) is a terminal that
// wants colours (ColourWanted), the console's mode switched for it and put
// back. `version` is the program's, for the JSON document.
void ShowReport(std::ostream& out, std::ostream& err, int outFd, const Report& report,
                ReportForm form, const char* version);

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_REPORT_RUN_REPORT_H
