/*
 * Turns the command line into an Options, or throws UsageError with the message to show. CLI11
 * splits the arguments; the number, machine and format are first taken as plain text and converted
 * after the parse, so that their messages are worded here. The checks then run in a fixed order
 * and the first to fail is the one reported. Help, version and the sample are merely recorded for
 * the caller, so --help beside an unknown option is still an error.
 */
#include "tools/sim/options.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <utility>

namespace sim {

// Nothing ties this text to the options registered in ParseOptions: an option added or changed
// there has to be described here by hand.
const char kUsage[] =
    "Usage: reg2750-sim [options] [FILE.reg...]\n"
    "\n"
    "Loads the keys AdjustKX2750Entries can reach from FILE.reg (regedit exports,\n"
    "REGEDIT4 or version 5, read one after another as regedit imports them; '-'\n"
    "reads standard input) into the in-memory registry, or the built-in sample\n"
    "machine when no FILE is given, calls AdjustKX2750Entries(0, 0, &message) and\n"
    "shows the result, the message and every key and value the call created,\n"
    "changed or deleted.\n"
    "\n"
    "Options:\n"
    "  --calls N          make N calls in a row (default 1) and show each call's\n"
    "                     result and changes\n"
    "  --changes OUT.reg  write what the calls changed as a .reg file; imported\n"
    "                     with regedit on the machine FILE came from, it gives the\n"
    "                     state after the calls\n"
    "  --after OUT.reg    write the whole registry after the calls: the input as it\n"
    "                     was, with the keys the call changed written anew\n"
    "  --live             read the call's keys from this machine's registry, for\n"
    "                     reading only (reg2750-sim.exe, the Windows build)\n"
    "  --machine 32|64    the kind of Windows FILE comes from; by default 64 when\n"
    "                     FILE holds HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node (the\n"
    "                     64-bit regedit's export), else 32\n"
    "  --save-state OUT.reg\n"
    "                     write the call's keys as loaded, before the calls: a\n"
    "                     .reg file that previews the same on any machine\n"
    "  --undo OUT.reg     write a .reg file that, imported once the calls ran for\n"
    "                     real, brings every key and value they touched back\n"
    "  --format 4|5       files written: 4 = REGEDIT4 (8-bit text), 5 = Windows\n"
    "                     Registry Editor Version 5.00 (UTF-16LE); by default the\n"
    "                     format of the (first) input\n"
    "  --strict           every warning about the input is an error\n"
    "  --trace            show every registry operation of each call, its result\n"
    "                     and what it meant\n"
    "  --json             the report as one JSON document on standard output\n"
    "  --quiet            no report: only warnings, errors and the exit status\n"
    "  --print-sample     print the built-in sample machine as a REGEDIT4 file\n"
    "  --version          show the version\n"
    "  -h, --help         show this help\n"
    "\n"
    "Warnings and errors go to standard error. The report is coloured on a\n"
    "terminal whose TERM is not 'dumb', unless NO_COLOR is set.\n"
    "Output files are written whole or not at all, once every output is checked: an\n"
    "output may not be an input or another output, nor a directory, nor (with no\n"
    "FILE, the sample) a file that is there; a symbolic link is written through to\n"
    "its target; '-' writes that file to standard output (one output at most), and\n"
    "the report then goes to standard error.\n"
    "Exit status: 0 when the (last) call returned TRUE, 1 when it returned FALSE,\n"
    "2 for bad input or usage, a warning with --strict, or a call that reaches\n"
    "outside the keys loaded (no file is written then), 3 when standard output\n"
    "(or a device named as an output) was closed or full (the files are written).\n";

namespace {

bool ParseCount(const std::string& text, int* count) {
  // Six digits at most keep atoi within the range of an int: 999999 passes and 1000000 is refused
  // by its length, as is 0000007.
  if (text.empty() || text.size() > 6) return false;
  // Digits alone are let through, so a sign or a space, as in +5, is refused where atoi would have
  // taken it.
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *count = std::atoi(text.c_str());
  // Zero, also written 000, is refused here, after *count was already set to 0; the caller must
  // not use the count on false.
  return *count >= 1;
}

// CLI11's own words for a missing value or a value given to a flag, in the
// words the simulator has always used.
[[noreturn]] void Mismatch(const CLI::ArgumentMismatch& e) {
  const std::string what = e.what();
  // find_first_of takes its argument as a set, so the name ends at the first colon or space: a
  // text that begins "--calls: " gives "--calls".
  const std::string name = what.substr(0, what.find_first_of(": "));
  const std::string option = name.rfind("--", 0) == 0 ? name : "--" + name;
  // This rests on CLI11's wording. Should the library word it differently, a value given to a flag
  // would be reported as a missing value.
  if (what.find("flag override") != std::string::npos)
    throw UsageError("option " + option + " takes no value");
  throw UsageError("option " + option + " needs a value");
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
  Options options;
  std::string calls, format, machine;
  // These tell an option given with an empty value from one not given: after --after "" the string
  // is as empty as without the option, and only afterGiven shows the difference.
  bool callsGiven = false, changesGiven = false, afterGiven = false, stateGiven = false,
       undoGiven = false, machineGiven = false;

  CLI::App app;
  app.set_help_flag();  // the help text is kUsage, shown by the caller
  app.allow_extras();   // unknown options are named below, in our words
  // Without disable_flag_override CLI11 would accept a value such as --help=false; with it, that
  // is an ArgumentMismatch, which Mismatch puts into words.
  app.add_flag("-h,--help", options.help)->disable_flag_override();
  app.add_flag("--print-sample", options.printSample)->disable_flag_override();
  app.add_flag("--strict", options.strict)->disable_flag_override();
  app.add_flag("--version", options.version)->disable_flag_override();
  app.add_flag("--trace", options.trace)->disable_flag_override();
  app.add_flag("--json", options.json)->disable_flag_override();
  app.add_flag("--quiet", options.quiet)->disable_flag_override();
  // The callbacks hold references to locals of this function, so the parse has to happen before it
  // returns.
  app.add_option("--calls", calls)->each([&](const std::string&) { callsGiven = true; });
  app.add_option("--changes", options.changesOut)->each([&](const std::string&) {
    changesGiven = true;
  });
  app.add_option("--after", options.afterOut)->each([&](const std::string&) {
    afterGiven = true;
  });
  app.add_flag("--live", options.live)->disable_flag_override();
  app.add_option("--machine", machine)->each([&](const std::string&) { machineGiven = true; });
  app.add_option("--save-state", options.saveStateOut)->each([&](const std::string&) {
    stateGiven = true;
  });
  app.add_option("--undo", options.undoOut)->each([&](const std::string&) { undoGiven = true; });
  app.add_option("--format", format)->each([&](const std::string&) { options.formatGiven = true; });
  // The positional argument gathers every FILE in the order given, which is the order in which
  // they are later opened and loaded.
  app.add_option("FILE", options.inputs);
  // An option given again takes its last value, as it always has.
  for (CLI::Option* option : app.get_options()) {
    // FILE is passed over because TakeLast would keep only the last input; flags, which expect no
    // value, are passed over too. For the rest, --calls 2 --calls 5 makes 5 calls.
    if (option->get_positional() || option->get_expected_min() == 0) continue;
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch& e) {
    // ArgumentMismatch derives from ParseError, so its handler has to stand first or it would
    // never be reached. Mismatch does not return.
    Mismatch(e);
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());
  }
  // As extras are allowed, an unknown option does not stop the parse but ends up here; a bare "--"
  // is no option and is let pass.
  for (const std::string& extra : app.remaining()) {
    if (extra != "--") throw UsageError("unknown option " + extra);
  }

  // Without --calls the text is not looked at, and options.calls keeps its default.
  if (callsGiven && !ParseCount(calls, &options.calls))
    throw UsageError("--calls needs a whole number from 1 to 999999");
  if (changesGiven && options.changesOut.empty()) throw UsageError("--changes needs a file name");
  if (afterGiven && options.afterOut.empty()) throw UsageError("--after needs a file name");
  if (stateGiven && options.saveStateOut.empty())
    throw UsageError("--save-state needs a file name");
#ifndef _WIN32
  if (options.live)
    throw UsageError("--live reads the registry of the Windows machine it runs on: run "
                     "reg2750-sim.exe --live there (--save-state keeps what it read for a "
                     "preview here)");
#endif
  // Matters on Windows alone, as elsewhere the check above has already thrown for --live.
  if (options.live && !options.inputs.empty())
    throw UsageError("--live reads this machine's registry: no FILE.reg with it");
  if (machineGiven) {
    // Compared as text, so 064 is refused. The value is checked before the clash with --live:
    // --live --machine 48 is told about the 48.
    if (machine == "32" || machine == "64") {
      options.machine = machine == "64" ? 64 : 32;
    } else {
      throw UsageError("--machine is 32 (32-bit Windows) or 64 (64-bit Windows), not '" + machine +
                       "'");
    }
    if (options.live)
      throw UsageError("--machine: --live previews the machine it runs on, of the kind it is");
  }
  if (undoGiven && options.undoOut.empty()) throw UsageError("--undo needs a file name");
  // With both --json and --trace beside --quiet, the message names --json alone.
  if (options.quiet && (options.json || options.trace))
    throw UsageError(std::string("--quiet shows no report: it cannot go with ") +
                     (options.json ? "--json" : "--trace"));
  // formatGiven goes on to OutputLayout together with the format, so that a format nobody chose is
  // not taken for a choice and the files can follow the first input.
  if (options.formatGiven) {
    if (format == "4") {
      options.format = regfile::Format::Regedit4;
    } else if (format == "5") {
      options.format = regfile::Format::Version5;
    } else {
      throw UsageError("--format is 4 (REGEDIT4) or 5 (version 5.00), not '" + format + "'");
    }
  }
  // Standard input can be read through only once, so a second '-' would find nothing left. One '-'
  // among files, as in a.reg - b.reg, is fine and is read in its place.
  std::size_t standardInput = 0;
  for (const std::string& input : options.inputs) {
    if (input == "-") ++standardInput;
    // Tested inside the loop, so an empty name is reported before a repeated '-'.
    if (input.empty()) throw UsageError("an input file name is empty");
  }
  if (standardInput > 1) throw UsageError("standard input ('-') given more than once");
  return options;
}

}  // namespace sim
