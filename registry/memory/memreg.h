// Test hooks of the in-memory registry (host build only; the library's logic
// never includes this header).
//
// The registry itself is answered through the Win32 operations declared in
// memreg_api.h. This header adds what tests, the simulator and benchmarks
// need around those operations: seeding and reading the whole state,
// counting open handles, making chosen operations fail with a chosen code,
// making keys refuse access rights, and the log of operations in the order
// they were made.
//
// Paths: a full path names its root ("HKEY_LOCAL_MACHINE\SYSTEM\Select");
// the short root names HKLM, HKCU, HKCR, HKU and HKCC are accepted too, and
// a path that names no root is taken below HKEY_LOCAL_MACHINE.
//
// Names are Unicode, as the platform keeps them: the hooks and State take
// and give UTF-8. The seven operations take and give 8-bit text in the
// machine's code page, Windows-1252 (common/cp1252.h), converted at their
// boundary: an enumerated name the code page cannot hold comes out with one
// '?' for each UTF-16 unit of the character it lacks (so two for U+1F30E),
// as under Wine, and opening that '?' name finds no key. (The platform also
// maps some characters to a near letter, U+212A KELVIN SIGN to 'K'; here
// every character outside the code page is '?'.) Value data are bytes, as
// the 8-bit operations see them. Names compare without regard to letter
// case as Wine's registry compares them: ASCII letters, and every character
// whose capital maps back to it (e and E acute, omega and Omega); not the
// pairs whose mapping goes elsewhere one way (dotless i and I, long s and
// S), and not characters beyond U+FFFF (tests/registry/names_test.cpp asks
// both registries). Key name limits count UTF-16 units.
#ifndef REG2750_REGISTRY_MEMORY_MEMREG_H
#define REG2750_REGISTRY_MEMORY_MEMREG_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "memreg_api.h"

namespace memreg {

// ---- State ------------------------------------------------------------------

struct Value {
  std::string name;         // "" is the key's default value (UTF-8)
  DWORD type = REG_NONE;
  std::vector<BYTE> data;   // the exact bytes stored, zero bytes allowed
};

struct Key {
  std::string path;           // full path, root spelled out, case as created (UTF-8)
  std::vector<Value> values;  // in the order each value was first set
  bool isVolatile = false;    // made with REG_OPTION_VOLATILE: a restart drops it
};

// Every key of the registry in pre-order (a key before its subkeys), roots
// first in the order HKCR, HKCU, HKLM, HKU, HKCC, subkeys in enumeration
// order. A root is listed only when it holds values.
using State = std::vector<Key>;

// Empties the registry to its bare roots, a 32-bit machine's (see
// SetMachine); closes every handle, clears the faults and the log. Handle
// values are never handed out twice, so a handle kept from before a Reset
// answers ERROR_INVALID_HANDLE.
void Reset();

// Reset, then creates every key of the state (with missing intermediate
// keys) and sets its values in order. A volatile key's missing intermediate
// keys are volatile too, as RegCreateKeyExA makes them. A path the hooks
// refuse (see below), or a non-volatile key below a volatile one, throws
// std::invalid_argument.
void Load(const State& state);

// The whole registry as it stands.
State Snapshot();

// Direct edits, outside the operation log and the faults. Each returns
// false when the path does not name a key below a root (or, for the value
// edits and DeleteTree, when the key does not exist; for RemoveValue also
// when the value does not). A path that names only a root is the root
// itself: it takes values, and DeleteTree refuses it. The hooks take paths
// of any length but refuse a leading backslash and key names longer than
// kMaxKeyNameChars. The keys CreateKey makes are non-volatile, except below
// a volatile key: there they are volatile, as the registry holds nothing
// else below one.
bool CreateKey(const std::string& path);
bool SetValue(const std::string& path, const std::string& name, DWORD type,
              const std::vector<BYTE>& data);
bool RemoveValue(const std::string& path, const std::string& name);
bool DeleteTree(const std::string& path);  // the key and everything below it
bool KeyExists(const std::string& path);

// Number of handles opened or created and not yet closed.
std::size_t OpenHandleCount();

// A name in the form in which names match (see above), for tools that
// compare names as the registry does; its order is the order subkeys are
// listed in, as on Windows.
std::string FoldedName(const std::string& name);

// A name in the form Wine's registry orders subkeys by (folded to small
// letters), for tools that tell where Wine lists subkeys otherwise.
std::string WineOrderName(const std::string& name);

// A name (UTF-8) as the 8-bit operations give it, and 8-bit text of the
// code page as the registry keeps it (UTF-8).
std::string AnsiName(const std::string& name);
std::string UnicodeName(const std::string& ansi);

// ---- The machine: 32-bit Windows, or 64-bit Windows under WoW64 ----------------
//
// The registry is a 32-bit Windows machine's until SetMachine makes it a
// 64-bit one, as the 32-bit programs that make the seven operations (the
// library, and the tools and tests on it) see that under WoW64; Reset and
// Load make it a 32-bit machine's again. On 64-bit Windows, as Wine 8 gives
// it (measured in a 64-bit prefix; tests/registry/views_test.cpp asks both
// registries):
//  - there is one tree, the one a 64-bit program sees (its "64-bit view");
//    the hooks and Snapshot take and give that tree, with the 32-bit
//    programs' keys below HKLM\SOFTWARE\Wow6432Node, as the 64-bit regedit
//    exports them;
//  - a 32-bit program's HKLM\SOFTWARE is HKLM\SOFTWARE\Wow6432Node (its
//    "32-bit view"): an open, create or delete whose path from
//    HKEY_LOCAL_MACHINE starts with SOFTWARE is walked through Wow6432Node
//    (SOFTWARE\X is SOFTWARE\Wow6432Node\X, and SOFTWARE alone is
//    Wow6432Node itself, whose subkeys are the 32-bit view's), unless the
//    name after SOFTWARE is Wow6432Node already or the open or create asks
//    KEY_WOW64_64KEY: then the path stands as given (the 64-bit view).
//    RegDeleteKeyA asks no rights: its path is always redirected. Below a
//    handle of either view, paths stand as given, with or without the flag;
//  - HKLM\SYSTEM, and every key not below HKLM\SOFTWARE, is one and the
//    same in both views. (The keys 64-bit Windows redirects or shares below
//    SOFTWARE\Classes are not modelled: the library reads none.)
// On a 32-bit machine KEY_WOW64_64KEY changes nothing, as on Windows. The
// log tells which view an operation acted in (LogEntry::view64).
enum class Machine { Windows32, Windows64 };
void SetMachine(Machine machine);
Machine CurrentMachine();

// The name of the key that holds a 32-bit program's SOFTWARE on 64-bit
// Windows, as the registry spells it.
extern const char kWow64Node[];  // "Wow6432Node"

// ---- Access rights and volatility ---------------------------------------------
//
// A handle keeps the rights it was granted when it was opened or created:
// the rights asked for, with the generic rights mapped (GENERIC_READ to
// KEY_READ, GENERIC_WRITE to KEY_WRITE, GENERIC_EXECUTE to KEY_EXECUTE,
// GENERIC_ALL to KEY_ALL_ACCESS), the KEY_WOW64_ bits dropped, and
// MAXIMUM_ALLOWED standing for every right of KEY_ALL_ACCESS the key does
// not refuse. A predefined root grants every right. RegSetValueExA needs
// KEY_SET_VALUE of its handle, RegQueryValueExA KEY_QUERY_VALUE and
// RegEnumKeyExA KEY_ENUMERATE_SUB_KEYS; without it they answer
// ERROR_ACCESS_DENIED, after ERROR_INVALID_HANDLE and before
// ERROR_KEY_DELETED and their argument checks (Wine checks a reserved
// argument first). Opening, creating or deleting a subkey through a handle
// needs no right of the handle (creation is checked against the key
// itself, see DenyAccess), and neither does closing it.
//
// A key keeps whether it is volatile: made by RegCreateKeyExA with
// REG_OPTION_VOLATILE, which makes every key it creates volatile. An
// existing key keeps its volatility whatever options open it. A create that
// would make a non-volatile key below a volatile one, the last key or a
// missing one on the way, answers ERROR_CHILD_MUST_BE_VOLATILE and creates
// nothing. Key::isVolatile in a Snapshot tells which keys a restart drops.

// Makes the existing key `path` refuse `rights` (generic rights mapped as
// above) from now on, as a security descriptor with an entry denying them
// does; each call replaces the refusal before, and 0 lifts it. Handles
// already open keep the rights they were granted. Then:
//  - opening the key, or RegCreateKeyExA of it, asking any refused right
//    answers ERROR_ACCESS_DENIED; asking none opens it. With KEY_SET_VALUE
//    refused, KEY_ALL_ACCESS and KEY_WRITE fail and KEY_READ opens it.
//    Rights count bit by bit: KEY_WRITE and KEY_READ share READ_CONTROL, so
//    refusing KEY_WRITE refuses KEY_READ too. MAXIMUM_ALLOWED opens it with
//    the rights it does not refuse.
//  - keys below it still open with any rights, and a subkey created below
//    it does not inherit the refusal.
//  - a create that must make a missing key on the way to its last one opens
//    each existing key of its path below the handle's key with the rights
//    asked, so a refusing key there fails it (ERROR_ACCESS_DENIED, nothing
//    created); a create of only the last key does not look at the keys
//    above it except as the next point says.
//  - with KEY_CREATE_SUB_KEY refused, no subkey is created directly below
//    it, and with DELETE refused, RegDeleteKeyA does not delete it (both
//    ERROR_ACCESS_DENIED), as documented for Windows; Wine checks neither.
// DenyAccess is no operation (not logged, no fault); the opens it refuses
// are logged as any. Reset and Load clear every refusal.
// Returns false, changing nothing, when `path` names a root or no key.
bool DenyAccess(const std::string& path, REGSAM rights);

// ---- Operations log and faults ---------------------------------------------

enum class Op { Open, Create, SetValue, QueryValue, EnumKey, DeleteKey, Close };

const char* OpName(Op op);  // "open", "create", "set", "query", "enum", "delete", "close"

struct LogEntry {
  Op op;
  std::string path;   // the key acted on, relative to HKEY_LOCAL_MACHINE when
                      // below it (else with its root): for open and create the
                      // key opened, for delete the key deleted, otherwise the
                      // key the handle names; spelled as the caller spelled it
                      // (8-bit text, as the operations take it)
  std::string name;   // set, query: the value name; delete: the subkey argument
  DWORD index = 0;    // enum: the index asked for
  LONG result = ERROR_SUCCESS;
  // The key is of the 64-bit view: KEY_WOW64_64KEY was asked for the open
  // or create, or the handle it acts through (or below) was opened so. The
  // path is spelled as the caller spelled it either way.
  bool view64 = false;
  // What an operation carried, for traces that show why a call did what it
  // did: set: the type and bytes it was asked to write (written or not);
  // query: the value's type when found, and the bytes copied to the
  // caller's buffer (none when it gave none or too small a one); enum: the
  // subkey name it gave (8-bit text).
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  std::string subkey;
};

// Every operation made since the last Reset or ClearLog, in order, failing
// ones included. An operation through a handle that names no key is logged
// with the path "<invalid>".
const std::vector<LogEntry>& Log();
void ClearLog();

// "open SYSTEM\CurrentControlSet\Services\KX27501 = 0", for messages; set and
// query add "[name]", enum "#index", and an operation in the 64-bit view
// "(64-bit view)" before the result; the empty path of HKEY_LOCAL_MACHINE
// itself is shown as "HKEY_LOCAL_MACHINE".
std::string Describe(const LogEntry& entry);

// A fault makes matching operations fail with `code` and change nothing.
// `path` matches the log entry's path (8-bit text, without regard to ASCII
// case), in either registry view; an empty
// name matches any name, an index of -1 any index. `times` is how many
// matching calls fail (-1: all of them). `at`, when not 0, restricts the
// fault to the operation with that 1-based number in the log. A fault's path
// may name its root as the hooks do ("HKLM\SYSTEM" matches the logged
// "SYSTEM"). The faults are tried in the order added; the first that matches
// fires. A firing fault comes before every other check; a failing close
// still releases its handle.
struct Fault {
  Op op = Op::Open;
  std::string path;
  std::string name;
  long index = -1;
  int view = -1;  // -1: either view; 0: the own view only; 1: the 64-bit view only
  LONG code = ERROR_ACCESS_DENIED;
  int times = -1;
  std::uint64_t at = 0;
};

void AddFault(const Fault& fault);
void ClearFaults();

// The fault on `op` at `path`, with the name, index, code and operation
// number as Fault describes them, firing every time it matches: what the
// shorthands below add, and what tests build their rows of faults from.
Fault MakeFault(Op op, const std::string& path, const std::string& name = "", long index = -1,
                LONG code = ERROR_ACCESS_DENIED, std::uint64_t at = 0);

// The guard of the part of a registry that was loaded (the simulator loads
// only the keys a call can reach). It is asked before every operation except
// a close, with the entry about to be logged, once the handle is known to be
// live (after the faults); when it answers false the operation changes
// nothing and fails with ERROR_ACCESS_DENIED. The guard keeps its own record
// of what it refused. Reset removes it; an empty guard allows everything.
using Guard = std::function<bool(const LogEntry& entry)>;
void SetGuard(Guard guard);

// Shorthands for the common faults.
void FailOpen(const std::string& path, LONG code = ERROR_ACCESS_DENIED);
void FailCreate(const std::string& path, LONG code = ERROR_ACCESS_DENIED);
void FailSet(const std::string& keyPath, const std::string& valueName,
             LONG code = ERROR_ACCESS_DENIED);
void FailQuery(const std::string& keyPath, const std::string& valueName,
               LONG code = ERROR_ACCESS_DENIED);
void FailEnum(const std::string& keyPath, long index, LONG code = ERROR_ACCESS_DENIED);
void FailDelete(const std::string& path, LONG code = ERROR_ACCESS_DENIED);
// Operation number `at` (1-based, counted in the log), whatever it is.
void FailAt(std::uint64_t at, LONG code);

// ---- Limits it keeps, as the real registry does -------------------------------

enum : std::size_t {
  kMaxPathChars = 260,     // longer 8-bit paths: ERROR_MORE_DATA
  kMaxKeyNameChars = 255,  // a longer key name component: ERROR_INVALID_PARAMETER
};

}  // namespace memreg

#endif  // REG2750_REGISTRY_MEMORY_MEMREG_H
