// What changed between two states of the in-memory registry: keys created
// and deleted, values added, changed and removed; the same as a .reg file
// that, imported on the first state, gives the second byte for byte; and
// the undo of a call, the same computation from the state after it back to
// the state before.
#ifndef REG2750_TOOLS_SIM_EFFECTS_CHANGES_H
#define REG2750_TOOLS_SIM_EFFECTS_CHANGES_H

#include <cstddef>
#include <string>
#include <vector>

#include "regfile/regfile.h"
#include "registry/memory/memreg.h"
#include "tools/sim/machine/area.h"

namespace sim {

struct ValueChange {
  enum Kind { Added, Changed, Removed };
  Kind kind = Added;
  memreg::Value before;  // Changed, Removed
  memreg::Value after;   // Added, Changed
};

struct KeyChange {
  enum Kind { Created, Deleted, Modified };
  Kind kind = Modified;
  // As spelled in the state that has the key (the first one for Deleted).
  std::string path;
  // Created: every value, Added; Deleted: every value, Removed; Modified:
  // the removed values in their old order, then the added and changed ones
  // in their new order.
  std::vector<ValueChange> values;
  // Modified only: the new order of the values (or the spelling of a name)
  // cannot be reached by setting and removing values, so the file removes
  // them all and sets them again in order. The two lists say how.
  bool rewriteValues = false;
  std::vector<std::string> oldNames;
  std::vector<memreg::Value> newValues;
};

struct ChangeCounts {
  std::size_t keysCreated = 0, keysDeleted = 0;
  std::size_t valuesAdded = 0, valuesChanged = 0, valuesRemoved = 0;
};

struct ChangeSet {
  // The deleted keys first, in the first state's order (a key before its
  // subkeys), then the created and modified keys in the second state's.
  std::vector<KeyChange> keys;
  bool empty() const { return keys.empty(); }
  ChangeCounts Count() const;
};

// Keys are matched by path without regard to case. A key whose spelling
// changed (deleted and made again) counts as deleted and created. A root
// key is never created or deleted: missing from a state, it has no values.
ChangeSet ComputeChanges(const memreg::State& before, const memreg::State& after);

// The changes as the operations of a .reg file, handed to `sink` in the
// order a file holds them: DeleteKey for each deleted key not below another
// deleted key, then CreateKey for each created key (even without values)
// and each modified key, with its DeleteValue and SetValue operations.
// Applied to a registry (live_writer.h, memreg_sink.h), they take it from
// the first state to the second as importing the file would.
void ApplyChanges(const ChangeSet& changes, regfile::Sink& sink);

// The same operations written as a .reg file: [-KEY], [KEY], "name"=- and
// the new values.
void WriteChanges(const ChangeSet& changes, regfile::Writer& writer);

// The changes as the bytes of a whole .reg file in the form `options` say
// (names taken in UTF-8, as memreg keeps them).
std::string ChangesFile(const ChangeSet& changes, regfile::WriterOptions options);

// The undo of calls that took the registry from `before` to `after`: the
// changes from `after` back to `before`, so that the file, imported once the
// calls ran for real, brings every key and value they touched back: the
// keys they deleted made again with their values and subkeys, the keys they
// made removed ([-KEY]), changed values set back, added ones removed
// ("name"=-). A key of the area's ancestors (the services root, SOFTWARE,
// ...) that the calls made is not removed, only what they made below it:
// the machine a call runs on has them, and an input that lacks them (an
// export of one branch) must not give a file that deletes them.
ChangeSet ComputeUndo(const memreg::State& before, const memreg::State& after, const Area& area);

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_EFFECTS_CHANGES_H
