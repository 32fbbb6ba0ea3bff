// reg2750-sim: runs AdjustKX2750Entries on the in-memory registry, loaded
// with the call's area from regedit exports or from a built-in sample
// machine, and shows what the call returned and changed. The pieces: the
// command line (options.h), the area (area.h), the loader (loader.h), the
// writer of --after (passthrough.h), the changes and the undo (changes.h),
// the report (summary.h, as JSON report_json.h), the trace (trace.h),
// warnings (warnings.h) and file access (file_io.h).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "area.h"
#include "changes.h"
#include "entry/entry.h"
#include "file_io.h"
#include "loader.h"
#include "memreg_sink.h"
#include "options.h"
#include "passthrough.h"
#include "regfile.h"
#include "regstream.h"
#include "registry/memory/memreg.h"
#include "report_json.h"
#include "sample.h"
#include "summary.h"
#include "warnings.h"

namespace {

const char kProgram[] = "reg2750-sim";

enum Exit { kExitTrue = 0, kExitFalse = 1, kExitBadInput = 2 };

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
  if (options.inputs.empty()) {
    Source sample;
    sample.name = "built-in sample";
    sample.sample = true;
    sources.push_back(std::move(sample));
  }
  for (const std::string& input : options.inputs) {
    Source source;
    source.file = std::make_unique<sim::InputFile>();
    std::string error;
    const bool open = input == "-" ? source.file->OpenStandardInput(after, &error)
                                   : source.file->Open(input, &error);
    if (!open) return Fail(error);
    source.name = source.file->name();
    sources.push_back(std::move(source));
  }

  // The machine to start from: the area of each input, in order.
  memreg::Reset();
  sim::Loader loader(area, warnings);
  try {
    for (Source& source : sources) {
      regfile::LineReader reader(source.Reader(), source.name);
      source.summary = loader.Load(reader);
    }
  } catch (const regfile::Error& e) {
    return Fail(e.what());
  }
  loader.Finish();
  if (warnings.failed()) return Fail("--strict: the warnings above are errors; nothing is written");

  const memreg::State initial = memreg::Snapshot();
  sim::Report report;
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

  // The files written: in the input's layout unless --format says otherwise;
  // the state after the calls as a restart leaves it.
  const memreg::State kept = sim::Persistent(before);
  const sim::InputSummary& first = sources.front().summary;
  const sim::Layout layout = options.formatGiven ? sim::RegeditLayout(options.format, first.crlf)
                                                 : sim::LayoutOf(first);
  regfile::WriterOptions writerOptions;
  writerOptions.format = layout.format;
  writerOptions.encoding = layout.encoding;
  writerOptions.byteOrderMark = layout.byteOrderMark;
  writerOptions.crlf = layout.crlf;
  sim::OutputFiles files;
  std::string error;
  auto writeWhole = [&](const std::string& path, sim::OutputReport::Kind kind,
                        const std::string& bytes) {
    const int index = files.Add(path, &error);
    if (index < 0 || !files.Write(index, bytes, &error)) return false;
    report.outputs.push_back({kind, path, layout.format});
    return true;
  };
  try {
    if (!options.changesOut.empty() &&
        !writeWhole(options.changesOut, sim::OutputReport::Changes,
                    sim::ChangesFile(sim::ComputeChanges(initial, kept), writerOptions)))
      return Fail(error);
    if (after) {
      const int index = files.Add(options.afterOut, &error);
      if (index < 0) return Fail(error);
      bool writeFailed = false;
      sim::AfterWriter writer(area, loader.listing(), initial, kept, layout,
                              [&](std::string_view b) {
                                if (!writeFailed && !files.Write(index, b, &error))
                                  writeFailed = true;
                              });
      for (Source& source : sources) {
        if (!source.sample && !source.file->Reopen(&error)) return Fail(error);
        regfile::LineReader reader(source.Reader(), source.name);
        writer.Input(reader, source.summary);
        if (writeFailed) return Fail(error);
      }
      writer.Finish();
      if (writeFailed) return Fail(error);
      report.outputs.push_back({sim::OutputReport::After, options.afterOut, layout.format});
    }
    if (!options.undoOut.empty() &&
        !writeWhole(options.undoOut, sim::OutputReport::Undo,
                    sim::ChangesFile(sim::ComputeUndo(initial, kept, area), writerOptions)))
      return Fail(error);
  } catch (const regfile::Error& e) {
    return Fail(std::string("cannot write the registry as a .reg file: ") + e.what());
  }
  if (!files.Commit(&error)) return Fail(error);

  // The files are in place: the report.
  report.warnings = warnings.list();
  report.exitCode = result ? kExitTrue : kExitFalse;
  if (options.json) {
    sim::WriteJson(std::cout, report, REG2750_VERSION);
  } else if (options.quiet) {
    sim::PrintQuiet(std::cerr, report);
  } else {
    const bool colour =
        sim::ColourWanted(::isatty(STDOUT_FILENO), std::getenv("TERM"), std::getenv("NO_COLOR"));
    sim::PrintReport(std::cout, report, colour);
  }
  return report.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  sim::Options options;
  try {
    options = sim::ParseOptions(argc, argv);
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
