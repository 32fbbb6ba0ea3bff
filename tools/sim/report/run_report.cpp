#include "tools/sim/report/run_report.h"

#include <cstdlib>

#include "tools/sim/effects/changes.h"
#include "tools/sim/files/file_io.h"
#include "tools/sim/report/removal_order.h"
#include "tools/sim/report/report_json.h"
#include "tools/sim/report/trace.h"

namespace sim {

Report InputsReport(const Machine& machine) {
  Report report;
  report.live = machine.live;
  report.liveInput = machine.liveInput;
  report.machine = machine.kind;
  report.views = machine.views;
  for (const Source& source : machine.sources) report.inputs.push_back(source.summary);
  return report;
}

CallReport ReportCall(int number, int calls, const Call& call, const memreg::State& before,
                      const std::vector<memreg::LogEntry>& log, bool traced) {
  CallReport report;
  report.number = number;
  report.calls = calls;
  report.result = call.result;
  report.message = call.message;
  report.handlesLeftOpen = call.handlesLeftOpen;
  report.changes = ComputeChanges(before, call.after);
  for (const OrderDependentRemoval& removal : OrderDependentRemovals(log, before))
    report.notes.push_back(OrderNote(removal));
  report.traced = traced;
  if (traced) report.trace = TraceCall(log, before);
  return report;
}

void ShowReport(std::ostream& out, std::ostream& err, int outFd, const Report& report,
                ReportForm form, const char* version) {
  switch (form) {
    case ReportForm::Json:
      WriteJson(out, report, version);
      break;
    case ReportForm::Quiet:
      PrintQuiet(err, report);
      break;
    case ReportForm::Text:
      if (ColourWanted(IsColourTerminal(outFd), std::getenv("TERM"), std::getenv("NO_COLOR"))) {
        const ColourMode colour(outFd);
        PrintReport(out, report, colour.on());
        out << std::flush;
      } else {
        PrintReport(out, report, false);
      }
      break;
  }
  out << std::flush;
}

}  // namespace sim
