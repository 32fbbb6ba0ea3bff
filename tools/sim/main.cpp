// reg2750-sim: runs AdjustKX2750Entries on the in-memory registry, loaded
// with the call's area from regedit exports or from a built-in sample
// machine, and shows what the call returned and changed. The pieces: the
// command line (options.h), the area (area.h), the loaders (loader.h for
// exports, live_registry.h for this machine's registry), the writer of
// --after (passthrough.h), the changes and the undo (changes.h), the report
// (summary.h, as JSON report_json.h), the trace (trace.h), warnings
// (warnings.h) and file access (file_io.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "entry/entry.h"
#include "regfile/regfile.h"
#include "regfile/regstream.h"
#include "registry/memory/memreg.h"
#include "tools/sim/base/warnings.h"
#include "tools/sim/effects/changes.h"
#include "tools/sim/effects/passthrough.h"
#include "tools/sim/files/file_io.h"
#include "tools/sim/machine/area.h"
#include "tools/sim/machine/live_registry.h"
#include "tools/sim/machine/loader.h"
#include "tools/sim/machine/memreg_sink.h"
#include "tools/sim/machine/sample.h"
#include "tools/sim/options.h"
#include "tools/sim/report/report_json.h"
#include "tools/sim/report/summary.h"

namespace {

const char kProgram[] = "reg2750-sim";

enum Exit { kExitTrue = 0, kExitFalse = 1, kExitBadInput = 2, kExitOutputClosed = 3 };

// One input: a file, standard input or the built-in sample.
struct Source {
  std::string name;
  bool sample = false;
  std::unique_ptr<sim::InputFile> file;
  std::size_t sampleAt = 0;
  sim::InputSummary summary;

  regfile::LineReader::Input Reader() {
    if (!sample) return [this](char* b, std::size_t n) { return file->Read(b, n); };
    sampleAt = 0;
    return [this](char* b, std::size_t n) {
      const std::size_t size = std::strlen(sim::kSampleMachine);
      const std::size_t take = std::min(n, size - sampleAt);
      std::memcpy(b, sim::kSampleMachine + sampleAt, take);
      sampleAt += take;
      return take;
    };
  }
};

int Fail(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n";
  return kExitBadInput;
}

int Run(const sim::Options& options) {
  sim::Warnings warnings(std::cerr, options.strict);
  const sim::Area area;
  const bool after = !options.afterOut.empty();

  std::vector<Source> sources;
  if (options.inputs.empty() && !options.live) {
    Source sample;
    sample.name = "built-in sample";
    sample.sample = true;
    sources.push_back(std::move(sample));
  }
  sim::OutputFiles files;
  std::string error;
  for (const std::string& input : options.inputs) {
    Source source;
    source.file = std::make_unique<sim::InputFile>();
    const bool open = input == "-" ? source.file->OpenStandardInput(after, &error)
                                   : source.file->Open(input, after, &error);
    if (!open) return Fail(error);
    source.name = source.file->name();
    files.Protect(source.name, source.file->identity());
    sources.push_back(std::move(source));
  }

  // Every output checked, and its temporary file made, before the work.
  struct Output {
    const std::string& path;
    sim::OutputReport::Kind kind;
    int index;
  };
  std::vector<Output> outputs;
  for (auto wanted : {std::make_pair(&options.changesOut, sim::OutputReport::Changes),
                      std::make_pair(&options.afterOut, sim::OutputReport::After),
                      std::make_pair(&options.undoOut, sim::OutputReport::Undo),
                      std::make_pair(&options.saveStateOut, sim::OutputReport::State)}) {
    if (wanted.first->empty()) continue;
    const int index = files.Add(*wanted.first, &error);
    if (index < 0) return Fail(error);
    outputs.push_back(Output{*wanted.first, wanted.second, index});
  }
  // With a file going to standard output, the report goes to standard error.
  std::ostream& out = files.toStandardOutput() ? std::cerr : std::cout;
  const int outFd = files.toStandardOutput() ? 2 : 1;

  // The machine to start from: the area of this machine's registry, or of
  // each input in order.
  memreg::Reset();
  sim::Loader loader(area, warnings);
  sim::Report report;
  if (options.live) {
    sim::MemregSink sink;
    report.live = true;
    try {
      if (!sim::ReadLiveArea(area, sink, &report.liveInput, &error)) return Fail(error);
    } catch (const regfile::SinkError& e) {
      return Fail(e.what());
    }
  } else {
    try {
      for (Source& source : sources) {
        regfile::LineReader reader(source.Reader(), source.name);
        source.summary = loader.Load(reader);
      }
    } catch (const regfile::Error& e) {
      return Fail(e.what());
    }
    loader.Finish();
  }
  if (warnings.failed()) return Fail("--strict: the warnings above are errors; nothing is written");

  const memreg::State initial = memreg::Snapshot();
  for (const Source& source : sources) report.inputs.push_back(source.summary);

  sim::AreaGuard guard(area);
  guard.Install();
  memreg::State before = initial;
  BOOL result = FALSE;
  for (int call = 1; call <= options.calls; ++call) {
    memreg::ClearLog();
    LPSTR message = nullptr;
    result = AdjustKX2750Entries(0, 0, &message);
    if (guard.refused()) {
      return Fail("call " + std::to_string(call) + " acted outside the keys the preview loads (" +
                  guard.refusedOperation() +
                  "): the preview cannot show what it does on this machine");
    }
    memreg::State now = memreg::Snapshot();
    sim::CallReport callReport;
    callReport.number = call;
    callReport.calls = options.calls;
    callReport.result = result != FALSE;
    callReport.message = message;
    callReport.handlesLeftOpen = memreg::OpenHandleCount();
    callReport.changes = sim::ComputeChanges(before, now);
    callReport.traced = options.trace;
    if (options.trace) callReport.trace = sim::TraceCall(memreg::Log(), before);
    report.calls.push_back(std::move(callReport));
    before = std::move(now);
  }

  // The files written: in the input's layout unless --format says otherwise
  // (with --live, regedit's version 5); the state after the calls as a
  // restart leaves it.
  const memreg::State kept = sim::Persistent(before);
  regfile::WriterOptions layout;
  if (options.formatGiven) {
    layout = regfile::RegeditLayout(options.format);
    layout.crlf = options.live || sources.front().summary.crlf;  // the input's line ends
  } else {
    layout = options.live ? regfile::RegeditLayout(regfile::Format::Version5)
                          : sim::LayoutOf(sources.front().summary);
  }
  try {
    for (const Output& output : outputs) {
      bool written = true;
      switch (output.kind) {
        case sim::OutputReport::Changes:
          written = files.Write(output.index,
                                sim::ChangesFile(sim::ComputeChanges(initial, kept), layout),
                                &error);
          break;
        case sim::OutputReport::Undo:
          written = files.Write(
              output.index, sim::ChangesFile(sim::ComputeUndo(initial, kept, area), layout),
              &error);
          break;
        case sim::OutputReport::State:
          written = files.Write(output.index, sim::StateFile(initial, layout), &error);
          break;
        case sim::OutputReport::After:
          if (options.live) {
            // No export to pass through: the call's area as the calls left it.
            written = files.Write(output.index, sim::StateFile(kept, layout), &error);
            break;
          }
          sim::AfterWriter writer(area, loader.listing(), initial, kept, layout,
                                  [&](std::string_view b) {
                                    if (written && !files.Write(output.index, b, &error))
                                      written = false;
                                  });
          for (Source& source : sources) {
            if (!source.sample && !source.file->Reopen(&error)) return Fail(error);
            regfile::LineReader reader(source.Reader(), source.name);
            writer.Input(reader, source.summary);
            if (!written) break;
          }
          if (written) writer.Finish();
          break;
      }
      if (!written) return Fail(error);
      report.outputs.push_back({output.kind, files.DisplayName(output.index), layout.format});
    }
  } catch (const regfile::Error& e) {
    return Fail(std::string("cannot write the registry as a .reg file: ") + e.what());
  }
  const bool committed = files.Commit(&error);
  if (!committed && !files.standardOutputFailed()) return Fail(error);

  // The files are in place: the report.
  report.warnings = warnings.list();
  report.exitCode = result ? kExitTrue : kExitFalse;
  if (options.json) {
    sim::WriteJson(out, report, REG2750_VERSION);
  } else if (options.quiet) {
    sim::PrintQuiet(std::cerr, report);
  } else {
    // The console's mode is switched only for a coloured report, and put back.
    if (sim::ColourWanted(sim::IsColourTerminal(outFd), std::getenv("TERM"),
                          std::getenv("NO_COLOR"))) {
      const sim::ColourMode colour(outFd);
      sim::PrintReport(out, report, colour.on());
      out << std::flush;
    } else {
      sim::PrintReport(out, report, false);
    }
  }
  out << std::flush;
  if (!committed || !out) {
    if (committed) error = "cannot write the report to standard output (closed?)";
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
  return Run(options);
}
