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
#include "regfile.h"
#include "registry/memory/memreg.h"
#include "sample.h"
#include "summary.h"

namespace {

const char kProgram[] = "reg2750-sim";

enum Exit { kExitTrue = 0, kExitFalse = 1, kExitBadInput = 2 };

const char kUsage[] =
    "Usage: reg2750-sim [options] [FILE.reg]\n"
    "\n"
    "Loads FILE.reg (a regedit export, REGEDIT4 or version 5) into the in-memory\n"
    "registry, or the built-in sample machine when no FILE is given, calls\n"
    "AdjustKX2750Entries(0, 0, &message) and shows the result, the message and\n"
    "every key and value the call created, changed or deleted.\n"
    "\n"
    "Options:\n"
    "  --calls N          make N calls in a row (default 1) and show each call's\n"
    "                     result and changes\n"
    "  --changes OUT.reg  write what the calls changed as a .reg file; imported\n"
    "                     with regedit on the machine FILE came from, it gives the\n"
    "                     state after the calls\n"
    "  --after OUT.reg    write the whole registry after the calls\n"
    "  --format 4|5       files written: 4 = REGEDIT4 (8-bit text), 5 = Windows\n"
    "                     Registry Editor Version 5.00 (UTF-16LE), default 5\n"
    "  --print-sample     print the built-in sample machine as a REGEDIT4 file\n"
    "  -h, --help         show this help\n"
    "\n"
    "Output is coloured on a terminal unless NO_COLOR is set.\n"
    "Exit status: 0 when the (last) call returned TRUE, 1 when it returned FALSE,\n"
    "2 for bad input or usage (no file is written then).\n";

struct Options {
  std::string input;  // empty: the built-in sample
  int calls = 1;
  std::string changesOut;
  std::string afterOut;
  regfile::Format format = regfile::Format::Version5;
  bool help = false;
  bool printSample = false;
};

struct UsageError {
  std::string message;
};

bool ParseCount(const std::string& text, int* count) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *count = std::atoi(text.c_str());
  return *count >= 1;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!options.input.empty()) throw UsageError{"more than one input file given"};
      options.input = arg;
      continue;
    }
    if (arg == "--") {
      optionsDone = true;
      continue;
    }
    std::string value;
    bool inlineValue = false;
    std::size_t eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      inlineValue = true;
    }
    auto takeValue = [&]() {
      if (inlineValue) return value;
      if (i + 1 >= argc) throw UsageError{"option " + arg + " needs a value"};
      return std::string(argv[++i]);
    };
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--print-sample") {
      options.printSample = true;
    } else if (arg == "--calls") {
      if (!ParseCount(takeValue(), &options.calls))
        throw UsageError{"--calls needs a whole number from 1 to 999999"};
    } else if (arg == "--changes") {
      options.changesOut = takeValue();
      if (options.changesOut.empty()) throw UsageError{"--changes needs a file name"};
    } else if (arg == "--after") {
      options.afterOut = takeValue();
      if (options.afterOut.empty()) throw UsageError{"--after needs a file name"};
    } else if (arg == "--format") {
      std::string f = takeValue();
      if (f == "4") {
        options.format = regfile::Format::Regedit4;
      } else if (f == "5") {
        options.format = regfile::Format::Version5;
      } else {
        throw UsageError{"--format is 4 (REGEDIT4) or 5 (version 5.00), not '" + f + "'"};
      }
    } else {
      throw UsageError{"unknown option " + arg};
    }
    if (inlineValue && (arg == "-h" || arg == "--help" || arg == "--print-sample"))
      throw UsageError{"option " + arg + " takes no value"};
  }
  if (!options.changesOut.empty() && options.changesOut == options.afterOut)
    throw UsageError{"--changes and --after name the same file"};
  return options;
}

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

int Run(const Options& options) {
  // The machine to start from.
  std::string bytes;
  std::string name = options.input;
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
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << kProgram << ": " << e.message << "\nTry '" << kProgram << " --help'.\n";
    return kExitBadInput;
  }
  if (options.help) {
    std::cout << kUsage;
    return kExitTrue;
  }
  if (options.printSample) {
    std::cout << sim::kSampleMachine;
    return kExitTrue;
  }
  return Run(options);
}
