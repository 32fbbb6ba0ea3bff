// The call's area as the tools match paths against it: every key one call
// can read, create, change or delete (the subtrees of common/call_area.h)
// and their ancestors, as full paths below HKEY_LOCAL_MACHINE.
//
// Matching follows the registry's letter-case rules. The area's names are
// all ASCII, and in the registry's folding no character outside ASCII is
// the same as an ASCII letter (the dotless i, the long s and the Kelvin sign
// stay apart from I, S and k under Wine), so ASCII folding matches exactly.
// Paths may be UTF-8 or 8-bit text alike. No registry and no file access:
// the loaders of every front end share it (the .reg loader, a live one).
#ifndef REG2750_TOOLS_SIM_MACHINE_AREA_H
#define REG2750_TOOLS_SIM_MACHINE_AREA_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class Place {
  Outside,   // the call never acts on it
  Ancestor,  // on the way to the area: opened or created, never read
  Inside,    // in one of the area's subtrees
};

class Area {
 public:
  // The call's area.
  Area();
  ~Area();
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;

  // Where a full path ("HKEY_LOCAL_MACHINE\SYSTEM\..."; the root in any
  // letter case, HKLM too) lies. A root key is an ancestor when it is
  // HKEY_LOCAL_MACHINE, outside otherwise.
  Place Classify(std::string_view path) const;
  // The same, and whether the key's parent lies in the area or is an
  // ancestor of it (the key is then where a key the call makes may go).
  Place Classify(std::string_view path, bool* parentInArea) const;
  // The start of `path` that names the deepest of the area's ancestors on
  // its way, which a key line of the path makes exist:
  // HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services for
  // HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\Tcpip\Linkage;
  // the path itself for an ancestor, the root alone for a path that leaves
  // the ancestors at once, empty outside HKEY_LOCAL_MACHINE.
  std::string_view DeepestAncestor(std::string_view path) const;

 private:
  struct Node;
  std::unique_ptr<Node> root_;  // HKEY_LOCAL_MACHINE
};

// The services root, for the warning about inputs without it.
extern const char kServicesRootPath[];  // "HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services"

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_MACHINE_AREA_H
