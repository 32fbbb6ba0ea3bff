// The command line of reg2750-sim: its options, parsed with CLI11, and the
// usage text. Kept apart from the run itself so that other front ends and
// later options share one definition of what each option means.
#ifndef REG2750_TOOLS_SIM_OPTIONS_H
#define REG2750_TOOLS_SIM_OPTIONS_H

#include <stdexcept>
#include <string>
#include <vector>

#include "regfile/regfile.h"

namespace sim {

struct Options {
  std::vector<std::string> inputs;  // empty: the built-in sample; "-": standard input
  int calls = 1;
  std::string changesOut;
  std::string afterOut;
  std::string saveStateOut;  // the state loaded, before the calls
  bool live = false;         // this machine's registry (the Windows build)
  int machine = 0;           // --machine: 32 or 64; 0: the inputs say
  std::string undoOut;
  bool formatGiven = false;  // false: the files are written in the input's format
  regfile::Format format = regfile::Format::Version5;
  bool strict = false;  // every warning is an error
  bool help = false;
  bool printSample = false;
  bool version = false;
  bool trace = false;  // every registry operation of each call, with what it meant
  bool json = false;   // the report as one JSON document
  bool quiet = false;  // only warnings, errors and the exit code
};

// Bad usage; what() is the message shown before the hint to try --help.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws UsageError.
Options ParseOptions(int argc, char** argv);

extern const char kUsage[];

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_OPTIONS_H
