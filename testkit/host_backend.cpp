// The scenario backend of the host build: the library linked in, on the
// in-memory registry.
#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "entry/entry.h"
#include "registry/memory/memreg.h"
#include "testkit/scenario.h"

namespace scenario {
namespace {

// The closing backslash makes the rest of a matching path start at SYSTEM or SOFTWARE, the form
// OwnedRoots uses.
const std::string kMachine = "HKEY_LOCAL_MACHINE\\";

// The root must be the whole path or be followed by a backslash: KX2750\Linkage belongs to the
// root KX2750, while KX27501 does not and matches through its own root.
bool IsOwned(const std::string& path) {
  for (const std::string& root : OwnedRoots()) {
    if (path.size() >= root.size() && strncasecmp(path.c_str(), root.c_str(), root.size()) == 0 &&
        (path.size() == root.size() || path[root.size()] == '\\')) {
      return true;
    }
  }
  return false;
}

// A scenario whose state cannot be seeded would test something else than it
// says: stop the test program, naming the key.
[[noreturn]] void Unseedable(const std::string& path) {
  std::fprintf(stderr, "scenario key cannot be seeded: %s\n", path.c_str());
  std::abort();
}

// The keys DenyWriteAccess made refuse KEY_SET_VALUE since the last Seed
// (whose Reset lifts every refusal).
std::vector<std::string>& DeniedKeys() {
  static std::vector<std::string> keys;
  return keys;
}

Machine& Asked() {
  static Machine machine = Machine::Windows32;
  return machine;
}

}  // namespace

// Only notes the choice; the in-memory registry takes it over at the next Seed, so call this
// first.
void UseMachine(Machine machine) { Asked() = machine; }

Machine CurrentMachine() { return Asked(); }

// Scenario states hold names as the 8-bit functions see them; the in-memory
// registry keeps them as Unicode.
void Seed(const State& before) {
  // The old registry goes and the machine is set before any key is created, so that the keys below
  // are made on the registry of the chosen machine.
  memreg::Reset();
  memreg::SetMachine(Asked() == Machine::Windows64 ? memreg::Machine::Windows64
                                                   : memreg::Machine::Windows32);
  DeniedKeys().clear();
  for (const Key& key : before) {
    const std::string path = memreg::UnicodeName(kMachine + key.path);
    if (!memreg::CreateKey(path)) Unseedable(path);
    for (const Value& value : key.values) {
      // The bytes are copied by range, so NULs inside the data survive.
      if (!memreg::SetValue(path, memreg::UnicodeName(value.name), value.type,
                            std::vector<BYTE>(value.data.begin(), value.data.end()))) {
        Unseedable(path + " [" + value.name + "]");
      }
    }
  }
  // Cleared last, so that Operations() starts from an empty log after seeding.
  memreg::ClearLog();
}

// What outlasts a restart: a volatile key (and everything below it, all
// volatile) is not read back, as a restart of the machine drops it.
State ReadOwned() {
  State state;
  for (const memreg::Key& key : memreg::Snapshot()) {
    if (key.isVolatile) continue;
    if (key.path.compare(0, kMachine.size(), kMachine) != 0) continue;
    // The prefix is cut off and names go back to their 8-bit form, so the result can be compared
    // with a state from Parse.
    std::string path = memreg::AnsiName(key.path.substr(kMachine.size()));
    if (!IsOwned(path)) continue;
    Key owned{path, {}};
    for (const memreg::Value& value : key.values) {
      owned.values.push_back(Value{memreg::AnsiName(value.name), value.type,
                                   std::string(value.data.begin(), value.data.end())});
    }
    state.push_back(owned);
  }
  return state;
}

Outcome Call() {
  // The pointer starts at a known text: a call that leaves it untouched shows up as the message
  // "stale" and cannot be taken for one that set it to null.
  static char stale[] = "stale";
  LPSTR message = stale;
  Outcome outcome;
  outcome.result = AdjustKX2750Entries(0, 0, &message);
  // Recorded separately because a null pointer and an empty message would otherwise look alike in
  // the outcome's text.
  outcome.messageNull = (message == nullptr);
  if (message) outcome.message = message;
  outcome.stackBalanced = true;
  return outcome;
}

long OpenHandles() { return static_cast<long>(memreg::OpenHandleCount()); }

namespace {

// Mapped by name, so the two enumerations need not share an order. A new operation needs a case
// here and in FromMemreg; a value without one ends in abort.
memreg::Op ToMemreg(Op op) {
  switch (op) {
    case Op::Open: return memreg::Op::Open;
    case Op::Create: return memreg::Op::Create;
    case Op::SetValue: return memreg::Op::SetValue;
    case Op::QueryValue: return memreg::Op::QueryValue;
    case Op::EnumKey: return memreg::Op::EnumKey;
    case Op::DeleteKey: return memreg::Op::DeleteKey;
    case Op::Close: return memreg::Op::Close;
  }
  std::abort();
}

Op FromMemreg(memreg::Op op) {
  switch (op) {
    case memreg::Op::Open: return Op::Open;
    case memreg::Op::Create: return Op::Create;
    case memreg::Op::SetValue: return Op::SetValue;
    case memreg::Op::QueryValue: return Op::QueryValue;
    case memreg::Op::EnumKey: return Op::EnumKey;
    case memreg::Op::DeleteKey: return Op::DeleteKey;
    case memreg::Op::Close: return Op::Close;
  }
  std::abort();
}

}  // namespace

// Copies the log, so the result stays usable after a later Seed has cleared it.
std::vector<Operation> Operations() {
  std::vector<Operation> out;
  out.reserve(memreg::Log().size());
  for (const memreg::LogEntry& entry : memreg::Log()) {
    Operation operation{FromMemreg(entry.op), entry.path, entry.name, entry.index, entry.result};
    operation.view64 = entry.view64;
    out.push_back(operation);
  }
  return out;
}

// The path is passed on as given, without the kMachine prefix that DenyWriteAccess adds. The view
// is not among MakeFault's arguments and must be set before the fault is added.
void Refuse(const Refusal& refusal) {
  memreg::Fault fault = memreg::MakeFault(ToMemreg(refusal.op), refusal.path, refusal.name,
                                          refusal.index, refusal.code, refusal.at);
  fault.view = refusal.view;
  memreg::AddFault(fault);
}

void RefuseAt(std::size_t at, std::int32_t code) { memreg::FailAt(at, code); }

// Call it after Seed, which would lift the refusal again. The path is noted only once the denial
// took hold, so that ClearRefusals can undo it.
void DenyWriteAccess(const std::string& path) {
  if (!memreg::DenyAccess(kMachine + path, KEY_SET_VALUE)) Unseedable(path + " (its rights)");
  DeniedKeys().push_back(path);
}

void ClearRefusals() {
  memreg::ClearFaults();
  // An empty mask denies nothing any more. The result is not checked, so a failure here does not
  // stop the program.
  for (const std::string& path : DeniedKeys()) memreg::DenyAccess(kMachine + path, 0);
  DeniedKeys().clear();
}

std::size_t LongestKeyName() { return memreg::kMaxKeyNameChars; }

// The path is used as it stands, already in the registry's Unicode form, while value names are
// still converted from 8-bit. It adds to the current registry, so it belongs after Seed, whose
// Reset would drop the key.
void CreateUnicodeKey(const std::string& path, const std::vector<Value>& values) {
  if (!memreg::CreateKey(kMachine + path)) Unseedable(path);
  for (const Value& value : values) {
    if (!memreg::SetValue(kMachine + path, memreg::UnicodeName(value.name), value.type,
                          std::vector<BYTE>(value.data.begin(), value.data.end()))) {
      Unseedable(path + " [" + value.name + "]");
    }
  }
}

// A key that is not there counts as removed; only a deletion that fails stops the program.
void RemoveUnicodeKey(const std::string& path) {
  if (memreg::KeyExists(kMachine + path) && !memreg::DeleteTree(kMachine + path)) {
    Unseedable(path + " (its removal)");
  }
}

}  // namespace scenario
