// Whole-call scenarios: a registry state before a call of
// AdjustKX2750Entries, the call as the setup program makes it, and the state
// after, compared value by value (type and exact bytes).
//
// The same scenario sources run on two registries: on the host against the
// in-memory registry (host_backend.cpp), and under Wine against the real
// reg2750.dll and Wine's registry (win_backend.cpp). Only the backend
// differs; it owns seeding, reading back and calling.
//
// A state names keys as the machine stores them, as the 64-bit regedit
// lists them on 64-bit Windows: there the 32-bit programs' SOFTWARE (the
// DLL's and the setup program's own view) is SOFTWARE\Wow6432Node, and
// SOFTWARE the 64-bit programs' view. On 32-bit Windows SOFTWARE is the
// one view there is. (fragments::WrittenBy32BitProgram places fixture text
// written as a 32-bit program names its keys.)
#ifndef REG2750_TESTKIT_SCENARIO_H
#define REG2750_TESTKIT_SCENARIO_H

#include <cstddef>
#include <cstdint>
#include <ostream>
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

// The kind of Windows the backend's registry is: 32-bit Windows, or 64-bit
// Windows, where the DLL and the test programs (all 32-bit) run under WoW64.
enum class Machine { Windows32, Windows64 };

// "Windows32", "Windows64": what the tests of one kind of machine carry in
// their names, so that each Wine prefix lists its own kind's
// (cmake/windows.cmake).
const char* MachineName(Machine machine);

// The machine's name, for test output.
void PrintTo(Machine machine, std::ostream* out);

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
// scenario seeds its state and is read back after the call. The logical
// devices' key is owned in both views of 64-bit Windows.
const std::vector<std::string>& OwnedRoots();

// ---- The backend: one per registry ----------------------------------------

// The machine the next Seed makes the registry: on the host the in-memory
// registry becomes either kind (a 32-bit one until asked otherwise); under
// Wine the prefix is the kind it is, and asking for the other kind stops
// the test program, naming both.
void UseMachine(Machine machine);
Machine CurrentMachine();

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
  // The call removed its 12 bytes of arguments from the stack (stdcall);
  // always so on the host, where the compiler makes the call.
  bool stackBalanced = false;
};

// Calls AdjustKX2750Entries as the setup program does, with a stale
// non-null pointer in the message out.
Outcome Call();

// Keys the library opened or created and has not closed. The host counts
// the in-memory registry's handles; under Wine the DLL's registry imports
// are wrapped and count the handles they hand out and take back.
long OpenHandles();

// ---- The library's registry operations, as both backends log them ----------
//
// The in-memory registry's log form (memreg::LogEntry, memreg::Describe) in
// types every test program can include: the Windows programs cannot include
// the in-memory registry's headers next to the platform's.

enum class Op { Open, Create, SetValue, QueryValue, EnumKey, DeleteKey, Close };

struct Operation {
  Op op = Op::Open;
  // The key acted on, relative to HKEY_LOCAL_MACHINE, spelled as the library
  // spelled it: for open and create the key opened, for delete the key
  // deleted (the handle's key joined with the subkey), otherwise the key the
  // handle names.
  std::string path;
  std::string name;         // set, query: the value name; delete: the subkey
  std::uint32_t index = 0;  // enum: the index asked for
  std::int32_t result = 0;  // what the operation answered
  // The key is of the 64-bit view: KEY_WOW64_64KEY asked for the open or
  // create, or the handle it acts through (or below) opened so.
  bool view64 = false;
};

// "open SYSTEM\CurrentControlSet\Services\KX27501 = 0"; set and query add
// "[name]", enum "#index", the 64-bit view "(64-bit view)" before the
// result: the form of memreg::Describe.
std::string Describe(const Operation& operation);

// The library's operations since the last Seed, in the order made.
std::vector<Operation> Operations();

// An operation of the library answers `code` without being made. It matches
// by operation, path (without regard to letter case), value name (empty:
// any) and index (-1: any); `at`, when not 0, restricts it to the operation
// with that 1-based number in Operations(). In force until ClearRefusals or
// the next Seed.
struct Refusal {
  Op op = Op::Open;
  std::string path;
  std::string name;
  long index = -1;
  int view = -1;  // -1: either registry view; 0: the own only; 1: the 64-bit only
  std::int32_t code = 5;  // ERROR_ACCESS_DENIED
  std::size_t at = 0;
};
void Refuse(const Refusal& refusal);

// Operation number `at` (1-based in Operations()), whatever it is.
void RefuseAt(std::size_t at, std::int32_t code);

// The key at `path` keeps its values and subkeys but its rights no longer
// grant KEY_SET_VALUE, as a user's or a policy's rights can leave it: an open
// or create asking for KEY_ALL_ACCESS answers ERROR_ACCESS_DENIED, one
// asking for KEY_READ still succeeds. On Wine its security descriptor
// denies the right; on the host the in-memory registry's key refuses it
// (memreg::DenyAccess). Lifted by ClearRefusals or the next Seed.
void DenyWriteAccess(const std::string& path);

void ClearRefusals();

// ---- Keys the fixture text cannot state --------------------------------------

// The longest key name the registry stores, in characters, as the backend
// finds it: 255 on Windows and in the in-memory registry; Wine stores 256.
std::size_t LongestKeyName();

// Creates the key at `path` (below HKEY_LOCAL_MACHINE, UTF-8) with its
// missing keys, each named in Unicode as given, names the machine's code
// page lacks too (memreg::CreateKey on the host, RegCreateKeyExW under
// Wine), and sets `values` on it (8-bit names and exact bytes, as in a
// State). Seed and ReadOwned go through the 8-bit functions, which cannot
// reach such a key: RemoveUnicodeKey removes it with everything below it,
// and a test does so before either.
void CreateUnicodeKey(const std::string& path, const std::vector<Value>& values);
void RemoveUnicodeKey(const std::string& path);

}  // namespace scenario

#endif  // REG2750_TESTKIT_SCENARIO_H
