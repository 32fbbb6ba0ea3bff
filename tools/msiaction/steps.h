// The three steps of the setup custom action, whatever machine they run
// on: the call with its area saved first (deferred), the area put back as
// it was (rollback), the saved area discarded (commit). actions.cpp runs
// them inside Windows Installer on this machine's registry (live_machine.h);
// the host's tests run them on the in-memory registry.
//
// Deferred: any saved area a broken earlier install left is discarded; the
// call's area is read as it stands (data as the registry stores them) and
// saved as a .reg file (version 5, stored data); then the call is made
// once, and the log gets what discovery found and what the call did:
// adapter and unit counts, the instance services created and deleted, the
// Route written, the changes counted. FALSE is logged as an error with the
// library's message and fails the step, so that the install rolls back.
// When the area cannot be read or saved, the step fails before the call:
// nothing has changed.
//
// Rollback: the saved area is read back and the changes from the area as
// it stands now back to it are applied (the undo, effects/changes.h): every
// key and value the call created, changed or deleted is as it was, and
// nothing else is touched. A key on the way to the area that the call made
// stays, as in the preview's undo. The area is read once more to tell
// whether it is back as saved; then the saved area is discarded. Without a
// saved area (the deferred step did not get that far) nothing is done.
//
// Commit: the saved area is discarded.
#ifndef REG2750_TOOLS_MSIACTION_STEPS_H
#define REG2750_TOOLS_MSIACTION_STEPS_H

#include <string>
#include <vector>

#include "regfile/regfile.h"
#include "registry/memory/memreg.h"
#include "tools/msiaction/library_call.h"

namespace msiaction {

// What the steps need of the machine they run on.
class Machine {
 public:
  virtual ~Machine() = default;
  // The call's area as it stands: the ancestors as bare keys, every key of
  // the area with its values, in pre-order, full paths from
  // "HKEY_LOCAL_MACHINE\".
  virtual bool ReadArea(memreg::State* area, std::string* error) = 0;
  // Whether string data in the area are UTF-16LE as stored (true), or the
  // 8-bit text of the code page.
  virtual bool Utf16Data() const = 0;
  // The library's call, made once.
  virtual CallOutcome Call() = 0;
  // Where the saved area is kept, for the log.
  virtual std::string SavedPlace() const = 0;
  // Keeps the saved area where no unprivileged user can read or change it.
  virtual bool Save(const std::string& bytes, std::string* error) = 0;
  // The saved area; *found false when there is none.
  virtual bool Load(std::string* bytes, bool* found, std::string* error) = 0;
  // Removes the saved area (none is no fault).
  virtual bool Discard(std::string* error) = 0;
  // Writes to the registry; what it refused since the last call is
  // TakeRefusals'.
  virtual regfile::Sink& Registry() = 0;
  virtual std::vector<std::string> TakeRefusals() = 0;
};

// Where the steps' lines go: the install log.
class Log {
 public:
  virtual ~Log() = default;
  virtual void Info(const std::string& line) = 0;
  virtual void Error(const std::string& line) = 0;
};

// Each line starts with this.
extern const char kLogPrefix[];  // "reg2750: "

// True when the call returned TRUE; false when the install must stop.
bool RunDeferred(Machine& machine, Log& log);
// True when the area is back as saved, or there was nothing to put back.
bool RunRollback(Machine& machine, Log& log);
bool RunCommit(Machine& machine, Log& log);

// The saved area as a file, and back (false with the error for bytes that
// are no saved area, or that hold a key outside the call's area).
std::string SavedAreaFile(const memreg::State& area);
bool ParseSavedArea(const std::string& bytes, memreg::State* area, std::string* error);

}  // namespace msiaction

#endif  // REG2750_TOOLS_MSIACTION_STEPS_H
