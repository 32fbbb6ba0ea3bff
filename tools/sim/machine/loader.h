// The .reg loader of the simulator: reads exports one after another, as
// regedit imports them, in fixed-size pieces (regfile/regstream.h), and
// applies to the in-memory registry only what falls in the call's area
// (area.h): the area's keys with their values, its ancestors as bare keys,
// and the [-KEY] lines that reach into it. Every other line is looked at
// only to find the key lines: its text is neither decoded nor checked, so a
// key the call never reads cannot stop the preview. Memory: one piece of the
// input and the area's own lines, whatever the size of the rest.
#ifndef REG2750_TOOLS_SIM_MACHINE_LOADER_H
#define REG2750_TOOLS_SIM_MACHINE_LOADER_H

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "regfile/regfile.h"
#include "regfile/regstream.h"
#include "tools/sim/base/warnings.h"
#include "tools/sim/machine/area.h"

namespace sim {

// What one input turned out to be.
struct InputSummary {
  std::string name;
  regfile::Format format = regfile::Format::Version5;
  regfile::Encoding encoding = regfile::Encoding::EightBit;
  bool byteOrderMark = false;
  bool crlf = true;  // the header's line end
  std::uint64_t bytes = 0;  // the input's length, as loaded
  bool halfUnit = false;    // UTF-16LE, ending in half a unit (an odd length)
  std::size_t keyLines = 0;      // [KEY] lines
  std::size_t machineLines = 0;  // of them below HKEY_LOCAL_MACHINE
};

// A key line of an input where the writer of --after may act: the key
// lines of the area and its ancestors, those of their direct subkeys
// (before one of which a key the call made goes), the first of each root,
// and one of each run of key lines below the same ancestor (which make it).
// A few thousand on a machine's export, whatever its size.
struct Mark {
  std::uint64_t offset = 0;  // of the line, from the start of the input
  std::uint64_t end = 0;     // Inside: where the key's lines end (the next key line)
  std::size_t line = 0;
  Place place = Place::Outside;
  bool deleting = false;
  std::size_t root = 0;  // index in regfile::kRootNames
  std::string rest;      // the path below the root, from its backslash; UTF-8
  std::string folded;    // the whole path as memreg matches it
};

// Which of the area's keys (and ancestors) the inputs list, for the writer
// of --after.
struct AreaListing {
  // Each input's marks, in file order; inputs in the order loaded.
  std::vector<std::vector<Mark>> marks;
  // Folded full paths (memreg::FoldedName) of the area's and ancestors' key lines.
  std::unordered_set<std::string> listed;
  // An area key listed twice, or a [-KEY] line reaching into the area or an
  // ancestor: the area's keys cannot be written back in place.
  bool inPlace = true;
};

class Loader {
 public:
  Loader(const Area& area, Warnings& warnings) : area_(area), warnings_(warnings) {}

  // Reads one input to its end and applies its area to the registry as it
  // stands (no Reset). Throws regfile::Error at the first fault.
  InputSummary Load(regfile::LineReader& reader);

  // After the last input: the warnings about an area the inputs lack.
  void Finish();

  const AreaListing& listing() const { return listing_; }
  // The inputs' names, "a.reg, b.reg", for warnings about them all.
  const std::string& names() const { return names_; }
  // Whether an input lists HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Wow6432Node,
  // which only 64-bit Windows has (outside the area: not loaded).
  bool classesWow64Node() const { return classesWow64Node_; }

 private:
  const Area& area_;
  Warnings& warnings_;
  AreaListing listing_;
  bool anyArea_ = false;  // a key line of the area or an ancestor in any input
  bool classesWow64Node_ = false;
  std::string names_;     // the inputs' names, for the warnings of Finish
};

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_MACHINE_LOADER_H
