// The machine a run starts from: its inputs, the exports named on the
// command line ("-": standard input) or the built-in sample when none is
// named, opened before the work and read one after another as regedit
// imports them; or, with --live, this machine's registry. What is loaded is
// the call's area (area.h), into the in-memory registry, keys as the
// machine stores them; and the kind of Windows the machine is, which the
// in-memory registry is made (memreg::SetMachine).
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

// The kind of Windows the machine is, and what said so: --machine, the
// inputs (64-bit Windows when they hold
// HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node, the 64-bit regedit's export;
// else 32-bit), or, with --live, this machine.
struct MachineKind {
  bool windows64 = false;
  enum class By { Inputs, Option, Live } by = By::Inputs;
};

// A registry view whose logical devices the call reads: on 32-bit Windows
// the one view there is; on 64-bit Windows the 32-bit programs' (the call's
// own) and then the 64-bit programs' view. Its LogDevices key as the
// machine stores it, whether that is there, and its devices (subkeys).
struct DeviceView {
  std::string name;  // "32-bit view", "64-bit view"; "" for 32-bit Windows
  std::string path;  // "HKEY_LOCAL_MACHINE\...\LogDevices"
  bool present = false;
  std::size_t devices = 0;
};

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
  // `bits`: --machine, 32 or 64; 0 to take the kind from the inputs.
  Machine(const Area& area, Warnings& warnings, bool live, int bits = 0)
      : area(area), live(live), bits(bits), warnings(warnings), loader(area, warnings) {}

  const Area& area;
  bool live;                    // --live: this machine's registry
  int bits;                     // --machine, or 0
  Warnings& warnings;
  Loader loader;                // of the sources
  std::vector<Source> sources;  // the inputs otherwise, in order
  LiveSummary liveInput;        // what was read of this machine's registry
  MachineKind kind;             // once loaded
  std::vector<DeviceView> views;  // once loaded, in the order the call reads them
};

// Opens the inputs named, in order, each kept from being replaced by an
// output of `files`; with none named and not live, the built-in sample,
// and then no output may replace a file that is there (a preview of the
// sample is no reason to replace an export), and standard input that holds
// something is said to be left unread.
// `again`: each will be read a second time (--after), so standard input is
// kept in a temporary file. False with `error` set.
bool OpenInputs(const std::vector<std::string>& names, bool again, Machine* machine,
                OutputFiles* files, std::string* error);

// Loads the in-memory registry, emptied first, with the call's area: of
// this machine's registry, or of each source in order (their summaries kept
// in them, warnings to the loader's); then makes it the kind of machine
// decided, and warns where the inputs look like another kind's: --machine
// 32 on a 64-bit machine's export, --machine 64 on an export without
// SOFTWARE\Wow6432Node, an export a 32-bit program made on 64-bit Windows
// (HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Wow6432Node but no
// SOFTWARE\Wow6432Node: the 32-bit view alone). False with `error` set at
// the first input that cannot be read.
bool LoadMachine(Machine* machine, std::string* error);

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_MACHINE_MACHINE_H
