// The files a run writes (--changes, --after, --undo, --save-state): each
// checked, and its temporary file made, before the work (files/file_io.h);
// written from the registry as loaded and as the calls left it, in the
// input's layout unless --format says otherwise; committed by the caller,
// all or none.
#ifndef REG2750_TOOLS_SIM_EFFECTS_OUTPUTS_H
#define REG2750_TOOLS_SIM_EFFECTS_OUTPUTS_H

#include <string>
#include <utility>
#include <vector>

#include "regfile/regfile.h"
#include "registry/memory/memreg.h"
#include "tools/sim/files/file_io.h"
#include "tools/sim/machine/machine.h"

namespace sim {

// A file the run wrote.
struct OutputReport {
  enum Kind { Changes, After, Undo, State };
  Kind kind = Changes;
  std::string path;
  regfile::Format format = regfile::Format::Version5;
};

// An output checked: what it holds and its index in OutputFiles.
struct CheckedOutput {
  OutputReport::Kind kind;
  int index;
};

// Checks each output asked for, in order (a kind with its name on the
// command line, "" when not asked for). False with `error` set at the first
// one refused.
bool CheckOutputs(const std::vector<std::pair<OutputReport::Kind, std::string>>& wanted,
                  OutputFiles* files, std::vector<CheckedOutput>* outputs, std::string* error);

// The layout of the files written: the first input's, or with --live
// regedit's version 5; with `format` given, regedit's layout of it with the
// input's line ends (with --live, CRLF).
regfile::WriterOptions OutputLayout(const Machine& machine, bool formatGiven,
                                    regfile::Format format);

// Writes each output checked: the changes from `initial` (the registry as
// loaded) to `kept` (as the calls left it, as a restart leaves it), their
// undo, the state loaded, or the state after (the inputs passed through
// with the call's area as `kept` has it; with --live the area alone). Each
// file written is listed in `written`. False with `error` set at the first
// that cannot be written.
bool WriteOutputs(const std::vector<CheckedOutput>& outputs, Machine* machine,
                  const memreg::State& initial, const memreg::State& kept,
                  const regfile::WriterOptions& layout, OutputFiles* files,
                  std::vector<OutputReport>* written, std::string* error);

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_EFFECTS_OUTPUTS_H
