// reg2750-sim: runs AdjustKX2750Entries on the in-memory registry, loaded
// with the call's area from regedit exports or from a built-in sample
// machine, and shows what the call returned and changed. The command line
// is options.h's; each step of a run is a function of the room that owns
// it: the machine opened and loaded (machine/), the outputs checked and
// written (effects/), the calls made (machine/call.h) and reported
// (report/), over file access (files/) and the warnings (base/).
#include <iostream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "registry/memory/memreg.h"
#include "tools/sim/base/warnings.h"
#include "tools/sim/effects/outputs.h"
#include "tools/sim/files/file_io.h"
#include "tools/sim/machine/area.h"
#include "tools/sim/machine/call.h"
#include "tools/sim/machine/machine.h"
#include "tools/sim/machine/memreg_sink.h"
#include "tools/sim/machine/sample.h"
#include "tools/sim/options.h"
#include "tools/sim/report/run_report.h"

namespace {

const char kProgram[] = "reg2750-sim";

enum Exit { kExitTrue = 0, kExitFalse = 1, kExitBadInput = 2, kExitOutputClosed = 3 };

int Fail(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n";
  return kExitBadInput;
}

// `*committed` is set once the files are in place.
int Run(const sim::Options& options, bool* committed) {
  sim::Warnings warnings(std::cerr, options.strict);
  const sim::Area area;
  sim::Machine machine(area, warnings, options.live, options.machine);
  sim::OutputFiles files;
  std::vector<sim::CheckedOutput> outputs;
  std::string error;

  // Every input opened, and every output checked with its temporary file
  // made, before the work.
  if (!sim::OpenInputs(options.inputs, !options.afterOut.empty(), &machine, &files, &error))
    return Fail(error);
  if (!sim::CheckOutputs({{sim::OutputReport::Changes, options.changesOut},
                          {sim::OutputReport::After, options.afterOut},
                          {sim::OutputReport::Undo, options.undoOut},
                          {sim::OutputReport::State, options.saveStateOut}},
                         &files, &outputs, &error))
    return Fail(error);
  // With a file going to standard output, the report goes to standard error.
  std::ostream& out = files.toStandardOutput() ? std::cerr : std::cout;
  const int outFd = files.toStandardOutput() ? 2 : 1;
  const sim::ReportForm form = options.json    ? sim::ReportForm::Json
                               : options.quiet ? sim::ReportForm::Quiet
                                               : sim::ReportForm::Text;
  sim::RunReport shown(form, outFd);

  // The machine to start from: the area of this machine's registry, or of
  // each input in order.
  if (!sim::LoadMachine(&machine, &error)) return Fail(error);
  if (warnings.failed()) return Fail("--strict: the warnings above are errors; nothing is written");
  const memreg::State initial = memreg::Snapshot();
  sim::Report report = sim::InputsReport(machine);

  // The calls, each on the registry the one before left.
  sim::AreaGuard guard(area);
  guard.Install();
  memreg::State before = initial;
  bool result = false;
  for (int number = 1; number <= options.calls; ++number) {
    sim::Call call;
    if (!sim::MakeCall(number, guard, &call, &error)) return Fail(error);
    if (!shown.AddCall(
            sim::ReportCall(number, options.calls, call, before, memreg::Log(), options.trace),
            &error))
      return Fail(error);
    report.calls = number;
    result = call.result;
    before = std::move(call.after);
  }

  // The files written, the state after the calls as a restart leaves it.
  const memreg::State kept = sim::Persistent(before);
  const regfile::WriterOptions layout =
      sim::OutputLayout(machine, options.formatGiven, options.format);
  if (!sim::WriteOutputs(outputs, &machine, initial, kept, layout, &files, &report.outputs, &error))
    return Fail(error);
  *committed = files.Commit(&error) || files.standardOutputFailed();
  if (!*committed) return Fail(error);
  const bool streamed = !files.standardOutputFailed();

  // The files are in place: the report.
  report.warnings = warnings.list();
  report.exitCode = result ? kExitTrue : kExitFalse;
  if (!shown.Show(out, std::cerr, report, REG2750_VERSION, &error)) {
    std::cerr << kProgram << ": " << error << "; the files are written\n";
    return kExitOutputClosed;
  }
  if (!streamed || !out) {
    if (streamed) error = "cannot write the report to standard output (closed?)";
    std::cerr << kProgram << ": " << error << "; the files are written\n";
    return kExitOutputClosed;
  }
  return report.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  sim::PrepareStandardStreams();
  std::vector<std::string> arguments = sim::CommandLine(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(&argument[0]);
  sim::Options options;
  try {
    options = sim::ParseOptions(static_cast<int>(pointers.size()), pointers.data());
  } catch (const sim::UsageError& e) {
    std::cerr << kProgram << ": " << e.what() << "\nTry '" << kProgram << " --help'.\n";
    return kExitBadInput;
  }
  if (options.help) {
    std::cout << sim::kUsage;
    return kExitTrue;
  }
  if (options.printSample) {
    std::cout << sim::kSampleMachine;
    return kExitTrue;
  }
  if (options.version) {
    std::cout << kProgram << " " << REG2750_VERSION << "\n";
    return kExitTrue;
  }
  bool committed = false;
  try {
    return Run(options, &committed);
  } catch (const std::bad_alloc&) {
    // What Run made is gone with it: its temporary files, and with them
    // every output not yet in place.
    std::cerr << kProgram << ": out of memory: the inputs need more than this machine gives; "
              << (committed ? "the files are written" : "nothing is written") << "\n";
    return committed ? kExitOutputClosed : kExitBadInput;
  }
}
