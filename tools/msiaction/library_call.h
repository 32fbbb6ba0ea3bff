// The call as the custom action makes it: discovery's counts, read with the
// library's own functions just before, then AdjustKX2750Entries once. Plain
// types only, so that units on either side of the registry's headers can
// include it; library_call.cpp is built against the registry the library
// runs on (advapi32 in reg2750-msi.dll, the in-memory registry in the
// host's tests).
#ifndef REG2750_TOOLS_MSIACTION_LIBRARY_CALL_H
#define REG2750_TOOLS_MSIACTION_LIBRARY_CALL_H

#include <string>

namespace msiaction {

struct CallOutcome {
  unsigned adapterCount = 0;  // adapter instance services found, 0 to 9
  unsigned unitCount = 0;     // instance services named by logical devices, 0 to 4
  bool named[4] = {};         // named[n - 1]: a logical device names KX2750n
  bool discoveryComplete = false;
  bool result = false;  // what AdjustKX2750Entries returned
  std::string message;  // its message on FALSE
};

CallOutcome CallLibrary();

}  // namespace msiaction

#endif  // REG2750_TOOLS_MSIACTION_LIBRARY_CALL_H
