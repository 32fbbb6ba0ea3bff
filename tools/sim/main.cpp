// reg2750-sim: runs AdjustKX2750Entries on the in-memory registry, loaded
// from a regedit export or from a built-in sample machine, and shows what
// the call returned and changed.
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "changes.h"
#include "entry/entry.h"
#include "file_io.h"
#include "memreg_sink.h"
#include "options.h"
#include "regfile.h"
#include "registry/memory/memreg.h"
#include "sample.h"
#include "summary.h"

namespace {

const char kProgram[] = "reg2750-sim";

enum Exit { kExitTrue = 0, kExitFalse = 1, kExitBadInput = 2 };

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

std::string Bytes(const regfile::Format format, const std::function<void(regfile::Writer&)>& body) {
  regfile::StringWriter out(format);
  body(out.writer());
  return out.Take();
}

int Run(const sim::Options& options) {
  // The machine to start from.
  std::string bytes;
  std::string name = options.inputs.empty() ? std::string() : options.inputs[0];
  if (name.empty()) {
    bytes = sim::kSampleMachine;
    name = "built-in sample";
  } else {
    std::string error;
    if (!sim::ReadWholeFile(name, &bytes, &error)) {
      std::cerr << kProgram << ": " << error << "\n";
      return kExitBadInput;
    }
  }
  memreg::Reset();
  sim::MemregSink sink;
  regfile::ReadResult read;
  try {
    read = regfile::Read(std::move(bytes), name, sink);
  } catch (const regfile::Error& e) {
    std::cerr << kProgram << ": " << e.what() << "\n";
    return kExitBadInput;
  }
  const memreg::State initial = memreg::Snapshot();
  const std::size_t machineRoot = regfile::RootIndex("HKEY_LOCAL_MACHINE");
  std::size_t machineKeys = 0;
  for (const memreg::Key& key : initial) machineKeys += regfile::RootIndex(key.path) == machineRoot;
  std::cout << "Input: " << name << " (" << FormatName(read.format) << ", "
            << EncodingName(read.encoding) << "; " << initial.size() << " keys, " << machineKeys
            << " under HKEY_LOCAL_MACHINE)\n";

  const bool colour = ::isatty(STDOUT_FILENO) && std::getenv("NO_COLOR") == nullptr;
  memreg::State before = initial;
  BOOL result = FALSE;
  for (int call = 1; call <= options.calls; ++call) {
    LPSTR message = nullptr;
    result = AdjustKX2750Entries(0, 0, &message);
    memreg::State after = memreg::Snapshot();
    sim::ChangeSet changes = sim::ComputeChanges(before, after);
    sim::CallReport report;
    report.number = call;
    report.calls = options.calls;
    report.result = result != FALSE;
    report.message = message;
    report.handlesLeftOpen = memreg::OpenHandleCount();
    report.changes = &changes;
    std::cout << "\n";
    sim::PrintCall(std::cout, report, colour);
    before = std::move(after);
  }

  std::vector<std::pair<std::string, std::string>> files;
  try {
    if (!options.changesOut.empty()) {
      sim::ChangeSet all = sim::ComputeChanges(initial, before);
      files.emplace_back(options.changesOut, Bytes(options.format, [&](regfile::Writer& w) {
                           sim::WriteChanges(all, w);
                         }));
    }
    if (!options.afterOut.empty()) {
      files.emplace_back(options.afterOut, Bytes(options.format, [&](regfile::Writer& w) {
                           sim::WriteState(before, w);
                         }));
    }
  } catch (const regfile::Error& e) {
    std::cerr << kProgram << ": cannot write the registry as a .reg file: " << e.what() << "\n";
    return kExitBadInput;
  }
  std::string error;
  if (!sim::WriteFilesAtomically(files, &error)) {
    std::cerr << kProgram << ": " << error << "\n";
    return kExitBadInput;
  }
  if (!files.empty()) std::cout << "\n";
  if (!options.changesOut.empty())
    std::cout << "Changes written to " << options.changesOut << " (" << FormatName(options.format)
              << ")\n";
  if (!options.afterOut.empty())
    std::cout << "State after the call" << (options.calls > 1 ? "s" : "") << " written to "
              << options.afterOut << " (" << FormatName(options.format) << ")\n";
  return result ? kExitTrue : kExitFalse;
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
  return Run(options);
}
