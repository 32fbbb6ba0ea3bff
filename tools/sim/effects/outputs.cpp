/*
 * Reserves the requested output files and later fills them from the registry states before and
 * after the calls. CheckOutputs turns each name into an index in OutputFiles, and WriteOutputs
 * writes by that index, with content chosen by kind. The after state is the one kind that may read
 * the inputs a second time, streaming them through AfterWriter. Failed file operations return
 * false with the error set, while regfile::Error exceptions are caught in WriteOutputs and turned
 * into the same form.
 */
#include "tools/sim/effects/outputs.h"

#include <string_view>

#include "regfile/regstream.h"
#include "tools/sim/effects/changes.h"
#include "tools/sim/effects/passthrough.h"
#include "tools/sim/machine/memreg_sink.h"

namespace sim {

// When a name is refused, the outputs accepted before it stay in `outputs`.
bool CheckOutputs(const std::vector<std::pair<OutputReport::Kind, std::string>>& wanted,
                  OutputFiles* files, std::vector<CheckedOutput>* outputs, std::string* error) {
  for (const auto& output : wanted) {
    if (output.second.empty()) continue;
    const int index = files->Add(output.second, error);
    if (index < 0) return false;
    outputs->push_back(CheckedOutput{output.first, index});
  }
  return true;
}

// Without `live` there must be at least one source, as front() on an empty list is undefined;
// testing `live` first keeps the list untouched otherwise.
regfile::WriterOptions OutputLayout(const Machine& machine, bool formatGiven,
                                    regfile::Format format) {
  if (formatGiven) {
    regfile::WriterOptions layout = regfile::RegeditLayout(format);
    layout.crlf = machine.live || machine.sources.front().summary.crlf;  // the input's line ends
    return layout;
  }
  return machine.live ? regfile::RegeditLayout(regfile::Format::Version5)
                      : LayoutOf(machine.sources.front().summary);
}

namespace {

// The state after the calls: each input passed through, the call's area
// written anew.
bool WriteAfter(int index, Machine* machine, const memreg::State& initial,
                const memreg::State& kept, const regfile::WriterOptions& layout,
                OutputFiles* files, std::string* error) {
  bool written = true;
  AfterWriter writer(machine->area, machine->loader.listing(), initial, kept, layout,
                     [&](std::string_view b) {
                       // The callback cannot return a failure, so the flag carries it out. Once it
                       // is false, later pieces are discarded and the first error message is kept.
                       if (written && !files->Write(index, b, error)) written = false;
                     });
  for (Source& source : machine->sources) {
    if (!source.sample && !source.file->Reopen(error)) return false;
    regfile::LineReader reader(source.Reader(), source.name);
    writer.Input(reader, source.summary);
    if (!written) break;
  }
  // Finish writes the keys still pending and any bytes held back, so it can itself clear
  // `written`; the flag is therefore returned after it.
  if (written) writer.Finish();
  return written;
}

bool WriteOutput(const CheckedOutput& output, Machine* machine, const memreg::State& initial,
                 const memreg::State& kept, const regfile::WriterOptions& layout,
                 OutputFiles* files, std::string* error) {
  switch (output.kind) {
    case OutputReport::Changes:
      return files->Write(output.index, ChangesFile(ComputeChanges(initial, kept), layout), error);
    case OutputReport::Undo:
      return files->Write(output.index,
                          ChangesFile(ComputeUndo(initial, kept, machine->area), layout), error);
    case OutputReport::State:
      // This kind takes `initial`, the registry before the calls, unlike the after state below.
      return files->Write(output.index, StateFile(initial, layout), error);
    case OutputReport::After:
      // With --live there is no export to pass through: the call's area as
      // the calls left it.
      if (machine->live) return files->Write(output.index, StateFile(kept, layout), error);
      return WriteAfter(output.index, machine, initial, kept, layout, files, error);
  }
  return true;
}

}  // namespace

bool WriteOutputs(const std::vector<CheckedOutput>& outputs, Machine* machine,
                  const memreg::State& initial, const memreg::State& kept,
                  const regfile::WriterOptions& layout, OutputFiles* files,
                  std::vector<OutputReport>* written, std::string* error) {
  try {
    for (const CheckedOutput& output : outputs) {
      if (!WriteOutput(output, machine, initial, kept, layout, files, error)) return false;
      // Listed only once its write succeeded, so after a failure `written` names just the outputs
      // before the failing one.
      written->push_back({output.kind, files->DisplayName(output.index), layout.format});
    }
  } catch (const regfile::Error& e) {
    *error = std::string("cannot write the registry as a .reg file: ") + e.what();
    return false;
  }
  return true;
}

}  // namespace sim
