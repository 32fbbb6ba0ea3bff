// The machine a run starts from: its inputs, the exports named on the
// command line ("-": standard input) or the built-in sample when none is
// named, opened before the work and read one after another as regedit
// imports them; or, with --live, this machine's registry. What is loaded is
// the call's area (area.h), into the in-memory registry.
#ifndef REG2750_TOOLS_SIM_MACHINE_MACHINE_H
#define REG2750_TOOLS_SIM_MACHINE_MACHINE_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "regfile/regstream.h"
#include "tools/sim/base/warnings.h"
#include "tools/sim/files/file_io.h"
#include "tools/sim/machine/area.h"
#include "tools/sim/machine/live_registry.h"
#include "tools/sim/machine/loader.h"

namespace sim {

// One input: a file, standard input or the built-in sample.
struct Source {
  std::string name;
  bool sample = false;
  std::unique_ptr<InputFile> file;
  std::size_t sampleAt = 0;
  InputSummary summary;

  // Its bytes for a reader: the sample's from the start; a file's from
  // where its Open or Reopen left it.
  regfile::LineReader::Input Reader();
};

struct Machine {
  Machine(const Area& area, Warnings& warnings, bool live)
      : area(area), live(live), loader(area, warnings) {}

  const Area& area;
  bool live;                    // --live: this machine's registry
  Loader loader;                // of the sources
  std::vector<Source> sources;  // the inputs otherwise, in order
  LiveSummary liveInput;        // what was read of this machine's registry
};

// Opens the inputs named, in order, each kept from being replaced by an
// output of `files`; with none named and not live, the built-in sample.
// `again`: each will be read a second time (--after), so standard input is
// kept in a temporary file. False with `error` set.
bool OpenInputs(const std::vector<std::string>& names, bool again, Machine* machine,
                OutputFiles* files, std::string* error);

// Loads the in-memory registry, emptied first, with the call's area: of
// this machine's registry, or of each source in order (their summaries kept
// in them, warnings to the loader's). False with `error` set at the first
// input that cannot be read.
bool LoadMachine(Machine* machine, std::string* error);

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_MACHINE_MACHINE_H
