// reg2750-sim: runs AdjustKX2750Entries on the in-memory registry, loaded
// with the call's area from regedit exports or from a built-in sample
// machine, and shows what the call returned and changed. The pieces: the
// command line (options.h), the area (area.h), the loaders (loader.h for
// exports, live_registry.h for this machine's registry), the writer of
// --after (passthrough.h), the report (summary.h), warnings (warnings.h)
// and file access (file_io.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "area.h"
#include "changes.h"
#include "entry/entry.h"
#include "file_io.h"
#include "live_registry.h"
#include "loader.h"
#include "memreg_sink.h"
#include "options.h"
#include "passthrough.h"
#include "regfile.h"
#include "regstream.h"
#include "registry/memory/memreg.h"
#include "sample.h"
#include "summary.h"
#include "warnings.h"

namespace {

const char kProgram[] = "reg2750-sim";

enum Exit { kExitTrue = 0, kExitFalse = 1, kExitBadInput = 2, kExitOutputClosed = 3 };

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
                                   : source.file->Open(input, &error);
    if (!open) return Fail(error);
    source.name = source.file->name();
    files.Protect(source.name, source.file->identity());
    sources.push_back(std::move(source));
  }

  // Every output checked, and its temporary file made, before the work.
  const int changesFile = options.changesOut.empty() ? -1 : files.Add(options.changesOut, &error);
  if (!options.changesOut.empty() && changesFile < 0) return Fail(error);
  const int afterFile = after ? files.Add(options.afterOut, &error) : -1;
  if (after && afterFile < 0) return Fail(error);
  const int stateFile =
      options.saveStateOut.empty() ? -1 : files.Add(options.saveStateOut, &error);
  if (!options.saveStateOut.empty() && stateFile < 0) return Fail(error);

  // The report is built first and shown once the files are written; with
  // a file going to standard output it goes to standard error.
  std::ostream& out = files.toStandardOutput() ? std::cerr : std::cout;
  const int outFd = files.toStandardOutput() ? 2 : 1;
  std::ostringstream report;
  auto failShowing = [&](const std::string& message) {
    out << report.str() << std::flush;
    return Fail(message);
  };

  // The machine to start from: the area of this machine's registry, or of
  // each input in order.
  memreg::Reset();
  sim::Loader loader(area, warnings);
  if (options.live) {
    sim::MemregSink sink;
    sim::LiveSummary live;
    try {
      if (!sim::ReadLiveArea(area, sink, &live, &error)) return Fail(error);
    } catch (const regfile::SinkError& e) {
      return Fail(e.what());
    }
    report << "Input: this machine's registry (" << live.keys << " keys and " << live.values
           << " values of the call's area, read only)\n";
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
  for (const Source& source : sources) {
    const sim::InputSummary& s = source.summary;
    report << "Input: " << s.name << " (" << FormatName(s.format) << ", "
           << EncodingName(s.encoding) << "; " << s.keyLines << " keys, " << s.machineLines
           << " under HKEY_LOCAL_MACHINE)\n";
  }

  sim::AreaGuard guard(area);
  guard.Install();
  const bool colour = sim::IsColourTerminal(outFd) && std::getenv("NO_COLOR") == nullptr;
  memreg::State before = initial;
  BOOL result = FALSE;
  for (int call = 1; call <= options.calls; ++call) {
    LPSTR message = nullptr;
    result = AdjustKX2750Entries(0, 0, &message);
    if (guard.refused()) {
      return failShowing("call " + std::to_string(call) +
                         " acted outside the keys the preview loads (" +
                         guard.refusedOperation() +
                         "): the preview cannot show what it does on this machine");
    }
    memreg::State now = memreg::Snapshot();
    sim::ChangeSet changes = sim::ComputeChanges(before, now);
    sim::CallReport callReport;
    callReport.number = call;
    callReport.calls = options.calls;
    callReport.result = result != FALSE;
    callReport.message = message;
    callReport.handlesLeftOpen = memreg::OpenHandleCount();
    callReport.changes = &changes;
    report << "\n";
    sim::PrintCall(report, callReport, colour);
    before = std::move(now);
  }

  // The files written: in the input's layout unless --format says otherwise
  // (with --live, regedit's version 5); the state after the calls as a
  // restart leaves it.
  const memreg::State kept = sim::Persistent(before);
  const sim::Layout layout =
      options.formatGiven ? sim::RegeditLayout(options.format,
                                               options.live || sources.front().summary.crlf)
      : options.live      ? sim::RegeditLayout(regfile::Format::Version5, true)
                          : sim::LayoutOf(sources.front().summary);
  regfile::WriterOptions writerOptions;
  writerOptions.format = layout.format;
  writerOptions.encoding = layout.encoding;
  writerOptions.byteOrderMark = layout.byteOrderMark;
  writerOptions.crlf = layout.crlf;
  writerOptions.unicodeNames = true;
  // A whole state, or the changes between two, as one file.
  auto writeFile = [&](int index, auto&& write) {
    std::string bytes;
    {
      regfile::Writer writer(writerOptions, [&](std::string_view b) { bytes.append(b); });
      write(writer);
      writer.Finish();
    }
    return files.Write(index, bytes, &error);
  };
  try {
    if (changesFile >= 0 &&
        !writeFile(changesFile, [&](regfile::Writer& writer) {
          sim::WriteChanges(sim::ComputeChanges(initial, kept), writer);
        })) {
      return failShowing(error);
    }
    if (afterFile >= 0 && options.live) {
      // No export to pass through: the call's area as the calls left it.
      if (!writeFile(afterFile, [&](regfile::Writer& writer) { sim::WriteState(kept, writer); }))
        return failShowing(error);
    } else if (afterFile >= 0) {
      bool writeFailed = false;
      sim::AfterWriter writer(area, loader.listing(), initial, kept, layout,
                              [&](std::string_view b) {
                                if (!writeFailed && !files.Write(afterFile, b, &error))
                                  writeFailed = true;
                              });
      for (Source& source : sources) {
        if (!source.sample && !source.file->Reopen(&error)) return failShowing(error);
        regfile::LineReader reader(source.Reader(), source.name);
        writer.Input(reader, source.summary);
        if (writeFailed) return failShowing(error);
      }
      writer.Finish();
      if (writeFailed) return failShowing(error);
    }
    if (stateFile >= 0 &&
        !writeFile(stateFile, [&](regfile::Writer& writer) { sim::WriteState(initial, writer); }))
      return failShowing(error);
  } catch (const regfile::Error& e) {
    return failShowing(std::string("cannot write the registry as a .reg file: ") + e.what());
  }
  const bool committed = files.Commit(&error);
  if (!committed && !files.standardOutputFailed()) return failShowing(error);

  const char* format = FormatName(layout.format);
  if (changesFile >= 0 || afterFile >= 0 || stateFile >= 0) report << "\n";
  if (changesFile >= 0)
    report << "Changes written to " << files.DisplayName(changesFile) << " (" << format << ")\n";
  if (afterFile >= 0)
    report << "State after the call" << (options.calls > 1 ? "s" : "") << " written to "
           << files.DisplayName(afterFile) << " (" << format << ")\n";
  if (stateFile >= 0)
    report << "State before the call" << (options.calls > 1 ? "s" : "") << " written to "
           << files.DisplayName(stateFile) << " (" << format << ")\n";
  out << report.str() << std::flush;
  if (!committed || !out) {
    if (committed) error = "cannot write the report to standard output (closed?)";
    std::cerr << kProgram << ": " << error << "; the files are written\n";
    return kExitOutputClosed;
  }
  return result ? kExitTrue : kExitFalse;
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
  return Run(options);
}
