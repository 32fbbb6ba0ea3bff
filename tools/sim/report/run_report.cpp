/*
 * Turns what a run did into printed parts and joins them at the end. ReportCall gathers the data
 * of one call, AddCall prints it at once into the spool calls_, and Show copies the spool to its
 * place between the inputs and the files written. The form is fixed at construction, so the text
 * AddCall spooled suits the document Show builds around it.
 */
#include "tools/sim/report/run_report.h"

#include <cstdlib>
#include <sstream>

#include "tools/sim/effects/changes.h"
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

// Only the pointer of the message is copied, so its text must live until AddCall has printed the
// report.
CallReport ReportCall(int number, int calls, const Call& call, const memreg::State& before,
                      const std::vector<memreg::LogEntry>& log, bool traced) {
  CallReport report;
  report.number = number;
  report.calls = calls;
  report.result = call.result;
  report.message = call.message;
  report.handlesLeftOpen = call.handlesLeftOpen;
  report.changes = ComputeChanges(before, call.after);
  // Done with or without a trace, so that the notes show in an untraced report too.
  for (const OrderDependentRemoval& removal : OrderDependentRemovals(log, before))
    report.notes.push_back(OrderNote(removal));
  report.traced = traced;
  if (traced) report.trace = TraceCall(log, before);
  return report;
}

RunReport::RunReport(ReportForm form, int outFd) : form_(form) {
  if (form_ == ReportForm::Text &&
      ColourWanted(IsColourTerminal(outFd), std::getenv("TERM"), std::getenv("NO_COLOR"))) {
    colourMode_ = std::make_unique<ColourMode>(outFd);
    colour_ = colourMode_->on();
  }
}

RunReport::~RunReport() = default;

bool RunReport::AddCall(const CallReport& call, std::string* error) {
  std::ostringstream part;
  switch (form_) {
    case ReportForm::Json:
      // The comma goes before each part but the first: calls A, B and C are spooled with two
      // commas and none at the end, where JSON allows none.
      if (count_ > 0) part << ",\n";
      part << CallJson(call);
      break;
    case ReportForm::Quiet:
      PrintQuietCall(part, call);
      break;
    case ReportForm::Text:
      part << "\n";
      PrintCall(part, call, colour_);
      break;
  }
  ++count_;
  return calls_.Append(part.str(), error);
}

bool RunReport::Show(std::ostream& out, std::ostream& err, const Report& report,
                     const char* version, std::string* error) {
  // Set to false by the copy alone. What follows the calls is still printed then, so the caller
  // learns of the gap from the return value and `error`.
  bool read = true;
  auto calls = [&](std::ostream& to) {
    read = calls_.CopyTo([&to](std::string_view bytes) { to.write(bytes.data(), bytes.size()); },
                         error);
  };
  switch (form_) {
    case ReportForm::Json:
      WriteJson(out, report, version, calls);
      break;
    case ReportForm::Quiet:
      calls(err);
      break;
    case ReportForm::Text:
      PrintInputs(out, report);
      calls(out);
      PrintFiles(out, report);
      break;
  }
  out << std::flush;
  return read;
}

}  // namespace sim
