// The custom action's steps (steps.h) on the registry of the machine this
// runs on: the area read by the preview's live reader with the data as
// stored, written back by the live writer, the saved area in its protected
// key (saved_store.h), the library's call on advapi32. Plain types only, so
// that actions.cpp, which includes the platform's and Windows Installer's
// headers, can call it.
#ifndef REG2750_TOOLS_MSIACTION_LIVE_MACHINE_H
#define REG2750_TOOLS_MSIACTION_LIVE_MACHINE_H

#include <functional>
#include <string>

namespace msiaction {

enum class Step { Deferred, Rollback, Commit };

// One line for the install log; `error` for a line that is an error.
using LineOut = std::function<void(bool error, const std::string& line)>;

// Runs one step for the install of `productCode` (the ProductCode
// property); false when it failed (for the deferred step: the install must
// stop).
bool RunOnThisMachine(Step step, const std::string& productCode, const LineOut& out);

}  // namespace msiaction

#endif  // REG2750_TOOLS_MSIACTION_LIVE_MACHINE_H
