#include "tools/sim/machine/call.h"

#include "entry/entry.h"

namespace sim {

bool MakeCall(int number, const AreaGuard& guard, Call* call, std::string* error) {
  memreg::ClearLog();
  LPSTR message = nullptr;
  call->result = AdjustKX2750Entries(0, 0, &message) != FALSE;
  if (guard.refused()) {
    *error = "call " + std::to_string(number) + " acted outside the keys the preview loads (" +
             guard.refusedOperation() + "): the preview cannot show what it does on this machine";
    return false;
  }
  call->message = message;
  call->after = memreg::Snapshot();
  call->handlesLeftOpen = memreg::OpenHandleCount();
  return true;
}

}  // namespace sim
