// The scenario backend of the host build: the library linked in, on the
// in-memory registry.
#include <strings.h>

#include "entry/entry.h"
#include "registry/memory/memreg.h"
#include "tests/support/scenario.h"

namespace scenario {
namespace {

const std::string kMachine = "HKEY_LOCAL_MACHINE\\";

bool IsOwned(const std::string& path) {
  for (const std::string& root : OwnedRoots()) {
    if (path.size() >= root.size() && strncasecmp(path.c_str(), root.c_str(), root.size()) == 0 &&
        (path.size() == root.size() || path[root.size()] == '\\')) {
      return true;
    }
  }
  return false;
}

}  // namespace

void Seed(const State& before) {
  memreg::Reset();
  for (const Key& key : before) {
    memreg::CreateKey(kMachine + key.path);
    for (const Value& value : key.values) {
      memreg::SetValue(kMachine + key.path, value.name, value.type,
                       std::vector<BYTE>(value.data.begin(), value.data.end()));
    }
  }
  memreg::ClearLog();
}

State ReadOwned() {
  State state;
  for (const memreg::Key& key : memreg::Snapshot()) {
    if (key.path.compare(0, kMachine.size(), kMachine) != 0) continue;
    std::string path = key.path.substr(kMachine.size());
    if (!IsOwned(path)) continue;
    Key owned{path, {}};
    for (const memreg::Value& value : key.values) {
      owned.values.push_back(
          Value{value.name, value.type, std::string(value.data.begin(), value.data.end())});
    }
    state.push_back(owned);
  }
  return state;
}

Outcome Call() {
  static char stale[] = "stale";
  LPSTR message = stale;
  Outcome outcome;
  outcome.result = AdjustKX2750Entries(0, 0, &message);
  outcome.messageNull = (message == nullptr);
  if (message) outcome.message = message;
  return outcome;
}

long OpenHandles() { return static_cast<long>(memreg::OpenHandleCount()); }

}  // namespace scenario
