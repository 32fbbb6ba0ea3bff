// The writer of --after: the inputs again, line for line, with only the
// call's area written anew. Every line outside the area's keys is copied as
// it was read (or transcoded, when the file written has another format or
// encoding than an input); each area key the call changed is written in its
// input's place, keeping the lines of the values the call left alone; keys
// the call created go where regedit would list them (before the first key
// line that comes after them in the registry's order), and keys it deleted
// are left out. When the call changed nothing and the format is the
// input's, the output is the input byte for byte.
//
// When the inputs list an area key more than once, or delete keys with a
// [-KEY] line that reaches into the area, the area's keys cannot be written
// in place: they are then left out where they stand and written once, as
// they are after the call, at the end.
//
// Memory: one piece of input, one area key's lines and the area's states.
#ifndef REG2750_TOOLS_SIM_EFFECTS_PASSTHROUGH_H
#define REG2750_TOOLS_SIM_EFFECTS_PASSTHROUGH_H

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "regfile/regfile.h"
#include "regfile/regstream.h"
#include "registry/memory/memreg.h"
#include "tools/sim/machine/area.h"
#include "tools/sim/machine/loader.h"

namespace sim {

// An input's own layout: its format, encoding, byte order mark and line
// ends, as the files written take them.
regfile::WriterOptions LayoutOf(const InputSummary& input);

class AfterWriter {
 public:
  using Output = std::function<void(std::string_view bytes)>;

  // `before` and `after`: the registry as loaded and after the calls.
  AfterWriter(const Area& area, const AreaListing& listing, const memreg::State& before,
              const memreg::State& after, const regfile::WriterOptions& layout,
              Output output);
  ~AfterWriter();

  // Each input in the order it was loaded, read again from its start.
  // Throws regfile::Error (a character the layout cannot hold, naming its
  // line).
  void Input(regfile::LineReader& reader, const InputSummary& summary);
  // The keys still to write; the end of the file.
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_EFFECTS_PASSTHROUGH_H
