// Whole-call scenarios: a registry state before a call of
// AdjustKX2750Entries, the call as the setup program makes it, and the state
// after, compared value by value (type and exact bytes).
//
// The same scenario sources run on two registries: on the host against the
// in-memory registry (host_backend.cpp), and under Wine against the real
// reg2750.dll and Wine's registry (win_backend.cpp). Only the backend
// differs; it owns seeding, reading back and calling.
#ifndef REG2750_TESTS_SUPPORT_SCENARIO_H
#define REG2750_TESTS_SUPPORT_SCENARIO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scenario {

struct Value {
  std::string name;
  std::uint32_t type = 0;
  std::string data;  // the exact bytes
};

struct Key {
  std::string path;  // below HKEY_LOCAL_MACHINE, e.g. "SYSTEM\\Select"
  std::vector<Value> values;
};

using State = std::vector<Key>;

// A fixture in the form of a .reg file's body, paths below
// HKEY_LOCAL_MACHINE and no header:
//   [SYSTEM\CurrentControlSet\Services\NDIS27501]
//   "Unit"="KX27503"            REG_SZ, the text and its NUL
//   "Start"=dword:00000002      REG_DWORD
//   "IpAddr"=hex(1):            REG_SZ of zero bytes
//   "Route"=hex(7):22,4b,00     any type, the bytes as listed
// Lines starting with ';' are comments. A malformed line aborts the test
// program with a message naming it.
State Parse(const std::string& text);

// Keys sorted by path and values by name, without regard to letter case:
// the form two states are compared in.
State Normalized(State state);

// One line per key and value, for failure messages.
std::string Describe(const State& state);

// The top keys a scenario owns; everything below them is removed before a
// scenario seeds its state and is read back after the call.
const std::vector<std::string>& OwnedRoots();

// ---- The backend: one per registry ----------------------------------------

// Removes every owned key, then creates the keys and values of `before`
// through the registry API.
void Seed(const State& before);

// The owned keys as they stand, read through the registry API. The host
// backend leaves out volatile keys, which a restart of the machine drops,
// so that a call creating its keys volatile fails every row that expects
// them; Wine's registry shows volatile keys until its server restarts.
State ReadOwned();

struct Outcome {
  int result = -1;           // the BOOL returned
  bool messageNull = false;  // the message out was cleared to NULL
  std::string message;       // the text it points to otherwise
};

// Calls AdjustKX2750Entries as the setup program does, with a stale
// non-null pointer in the message out.
Outcome Call();

// Open handles after a call, where the backend can count them; -1 where it
// cannot (Wine does not report a process's registry handles).
long OpenHandles();

}  // namespace scenario

#endif  // REG2750_TESTS_SUPPORT_SCENARIO_H
