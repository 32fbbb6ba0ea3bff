// Wrapping a loaded module's registry imports: the walk of its import
// directory, the seven wrappers, their log, handle count and refusals.
//
// The walk follows the PE format: the DOS header's e_lfanew leads to the NT
// headers; the optional header's import data directory gives the RVA of an
// array of import descriptors ending in a zeroed one. Each descriptor names
// a DLL (Name) and two parallel arrays of 32-bit thunks: the import lookup
// table (OriginalFirstThunk), whose entries are RVAs of a hint and a name
// (or ordinals, high bit set), and the import address table (FirstThunk),
// whose entries the loader has replaced with the functions' addresses. A
// slot of the address table is what the module's code calls through.
#include "testkit/win_dll_imports.h"

#include <cstring>
#include <map>

namespace dllimports {
namespace {

using scenario::Op;
using scenario::Operation;

// These signatures have to agree with the ADVAPI32 functions to the letter, WINAPI included: the
// wrappers pass the module's own arguments on through them, and a mismatch would corrupt the
// stack.
typedef LONG(WINAPI* OpenFunction)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY);
typedef LONG(WINAPI* CreateFunction)(HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM,
                                     LPSECURITY_ATTRIBUTES, PHKEY, LPDWORD);
typedef LONG(WINAPI* SetFunction)(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD);
typedef LONG(WINAPI* QueryFunction)(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
typedef LONG(WINAPI* EnumFunction)(HKEY, DWORD, LPSTR, LPDWORD, LPDWORD, LPSTR, LPDWORD,
                                   PFILETIME);
typedef LONG(WINAPI* DeleteFunction)(HKEY, LPCSTR);
typedef LONG(WINAPI* CloseFunction)(HKEY);

// The functions the slots held before they were wrapped.
struct Originals {
  OpenFunction open = nullptr;
  CreateFunction create = nullptr;
  SetFunction set = nullptr;
  QueryFunction query = nullptr;
  EnumFunction enumerate = nullptr;
  DeleteFunction remove = nullptr;
  CloseFunction close = nullptr;
} originals;

// One row tying an import's name to its wrapper, to the member of `originals` that saves what the
// slot held, and to the slot itself. `address` stays null until FindSlots meets the name, which is
// how a lacking import is noticed.
struct Slot {
  const char* name;
  void* wrapper;
  void** original;       // where Originals keeps what the slot held
  DWORD* address = nullptr;  // the slot, once found
};

// A refusal and how it is matched: by operation, path and the optional name, index and view, or by
// the call's number alone.
struct Refusing {
  scenario::Refusal refusal;
  bool anyOperation = false;  // RefuseAt: whatever operation has the number
};

// What a later call on the handle needs for its log entry. It is kept from the call that opened
// the key, because the handle value itself tells neither path nor view.
struct Handle {
  std::string path;
  int call;  // the call (1-based) that handed it out
  bool view64;  // opened in the 64-bit view (scenario::Operation::view64)
};

// Everything kept between calls. Reset empties the calls, refusals and handles but leaves `slots`
// and `wrapped`, so the module stays wrapped from one test to the next. Nothing here is locked:
// the wrapped calls have to come one at a time.
struct State {
  std::vector<Call> calls;
  std::vector<Refusing> refusals;
  std::map<HKEY, Handle> handles;  // handed to the module and not closed
  std::vector<Slot> slots;
  bool wrapped = false;
};

// Built on first use, so a wrapper or a test finds it ready whatever the order of static
// initialisation.
State& Wrapping() {
  static State state;
  return state;
}

// Folds ASCII letters only; other bytes compare as they are, whatever the locale.
char FoldChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Registry and DLL names ignore case, so "advapi32.DLL" equals "ADVAPI32.dll". The length check
// comes first because the loop indexes both strings by the length of `a`.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  }
  return true;
}

// An empty side adds no backslash: "" with "A" gives "A", which keeps paths below
// HKEY_LOCAL_MACHINE free of a leading one, and "A" with "" stays "A".
std::string Join(const std::string& base, const std::string& sub) {
  if (base.empty()) return sub;
  if (sub.empty()) return base;
  return base + "\\" + sub;
}

// The predefined roots are constants, from HKEY_CLASSES_ROOT (0x80000000) to HKEY_DYN_DATA
// (0x80000006), not handles that an open allocated.
bool IsPredefined(HKEY key) {
  const ULONG_PTR value = reinterpret_cast<ULONG_PTR>(key);
  return value >= 0x80000000u && value <= 0x80000006u;
}

// The log path of a key handle, its number in Call::key and its view, as
// memreg logs them: keys below HKEY_LOCAL_MACHINE without the root, other
// roots by name.
void NameKey(HKEY key, std::string* path, int* number, bool* view64) {
  *number = -1;
  *view64 = false;
  if (key == HKEY_LOCAL_MACHINE) {
    *path = "";
    *number = 0;
    return;
  }
  struct Root {
    HKEY key;
    const char* name;
  };
  // These roots keep the number -1, so in the log only the path tells them apart.
  static const Root roots[] = {{HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
                               {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
                               {HKEY_USERS, "HKEY_USERS"},
                               {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"}};
  for (const Root& root : roots) {
    if (key == root.key) {
      *path = root.name;
      return;
    }
  }
  // A handle missing from the map was not handed out by a wrapped open or create, or has been
  // closed since. It is only named as invalid here; unless a refusal matches, the call still goes
  // to the original.
  auto it = Wrapping().handles.find(key);
  if (it == Wrapping().handles.end()) {
    *path = "<invalid>";
    return;
  }
  *path = it->second.path;
  *number = it->second.call;
  *view64 = it->second.view64;
}

// Starts a log entry from the handle's record. It has to run while that record exists:
// WrappedClose calls it before erasing, or a closed key would be logged as invalid.
Call Begin(Op op, HKEY key) {
  Call call;
  call.operation.op = op;
  NameKey(key, &call.operation.path, &call.key, &call.operation.view64);
  return call;
}

// The code of the first refusal that matches the call about to be logged.
bool Refused(const Operation& operation, LONG* code) {
  // The current call is not in the log yet, so its number is one more than the log's size: with
  // two calls logged this is call 3, and a refusal whose `at` is 3 applies.
  const std::size_t number = Wrapping().calls.size() + 1;
  // Refusals are tried in the order they were added and stay in the list after matching, so one
  // with `at` 0 answers each matching call until it is cleared.
  for (const Refusing& refusing : Wrapping().refusals) {
    const scenario::Refusal& refusal = refusing.refusal;
    if (refusal.at != 0 && refusal.at != number) continue;
    if (!refusing.anyOperation) {
      if (refusal.op != operation.op || !SameName(refusal.path, operation.path)) continue;
      // An empty name, an index of -1 or a view of -1 leaves that part unchecked. A view of 1
      // matches only calls in the 64-bit view, any other value only calls outside it.
      if (!refusal.name.empty() && !SameName(refusal.name, operation.name)) continue;
      if (refusal.index != -1 && static_cast<DWORD>(refusal.index) != operation.index) continue;
      if (refusal.view != -1 && (refusal.view == 1) != operation.view64) continue;
    }
    *code = refusal.code;
    return true;
  }
  return false;
}

// The last step of each wrapper and the only place where the log grows. Refused and Track count on
// that when they number the current call as size plus one. `call` is moved from here and must not
// be read afterwards.
LONG Finish(Call& call, LONG result) {
  call.operation.result = result;
  Wrapping().calls.push_back(std::move(call));
  return result;
}

// A handle the module was just handed by the call about to be logged.
void Track(HKEY key, const std::string& path, bool view64) {
  // Opening a root with an empty subkey can hand back the root itself. Tracking it would count as
  // an unclosed handle, and Reset would close it.
  if (IsPredefined(key)) return;
  // Assignment replaces an entry already held under the same handle value, so the latest open
  // names the key.
  Wrapping().handles[key] = Handle{path, static_cast<int>(Wrapping().calls.size() + 1), view64};
}

// ---- The wrappers ---------------------------------------------------------------

// An open or a create: `make` makes the real call.
template <typename Make>
LONG Opening(Op op, HKEY key, LPCSTR subkey, DWORD options, REGSAM access, PHKEY result,
             Make make) {
  Call call = Begin(op, key);
  call.subkey = subkey ? subkey : "";
  // From here the path is that of the key being opened, not of its parent, and refusals are
  // matched against it: opening "B" on a handle logged as "A" is matched as "A\B".
  call.operation.path = Join(call.operation.path, call.subkey);
  call.access = access;
  call.options = options;
  // The 64-bit view comes from the parent handle or from the access mask. Track stores the
  // outcome, so keys opened below inherit it.
  call.operation.view64 = call.operation.view64 || (access & KEY_WOW64_64KEY) != 0;
  LONG code;
  if (Refused(call.operation, &code)) {
    // The original is not called, so the out handle is cleared here instead of keeping whatever
    // the caller had in it.
    if (result) *result = NULL;
    return Finish(call, code);
  }
  LONG answer = make();
  // Track has to come before Finish, because it records the number of the call that is not logged
  // yet. After a failed call there is no handle to track.
  if (answer == ERROR_SUCCESS && result) Track(*result, call.operation.path, call.operation.view64);
  return Finish(call, answer);
}

// The lambda may capture by reference because Opening runs it before returning.
LONG WINAPI WrappedOpen(HKEY key, LPCSTR subkey, DWORD options, REGSAM access, PHKEY result) {
  return Opening(Op::Open, key, subkey, options, access, result,
                 [&] { return originals.open(key, subkey, options, access, result); });
}

LONG WINAPI WrappedCreate(HKEY key, LPCSTR subkey, DWORD reserved, LPSTR keyClass, DWORD options,
                          REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                          LPDWORD disposition) {
  return Opening(Op::Create, key, subkey, options, access, result, [&] {
    return originals.create(key, subkey, reserved, keyClass, options, access, security, result,
                            disposition);
  });
}

LONG WINAPI WrappedSet(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size) {
  Call call = Begin(Op::SetValue, key);
  call.operation.name = name ? name : "";
  call.type = type;
  // Copies exactly `size` bytes, zero bytes and terminators included. A null pointer or a zero
  // size logs empty data, while the original still gets the arguments as they came.
  if (data && size) call.data.assign(reinterpret_cast<const char*>(data), size);
  LONG code;
  if (Refused(call.operation, &code)) return Finish(call, code);
  return Finish(call, originals.set(key, name, reserved, type, data, size));
}

LONG WINAPI WrappedQuery(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size) {
  Call call = Begin(Op::QueryValue, key);
  call.operation.name = name ? name : "";
  call.typeWanted = type != NULL;
  call.dataWanted = data != NULL;
  call.sizeWanted = size != NULL;
  // Has to be read before the real call, which overwrites *size with the length of the data.
  call.capacity = size ? *size : 0;
  LONG code;
  // A refusal leaves the caller's type, data and size as they were.
  if (Refused(call.operation, &code)) return Finish(call, code);
  return Finish(call, originals.query(key, name, reserved, type, data, size));
}

LONG WINAPI WrappedEnum(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD reserved,
                        LPSTR keyClass, LPDWORD classChars, PFILETIME written) {
  Call call = Begin(Op::EnumKey, key);
  call.operation.index = index;
  // Taken before the call, which replaces *nameChars with the length of the name found.
  call.capacity = nameChars ? *nameChars : 0;
  LONG code;
  if (Refused(call.operation, &code)) return Finish(call, code);
  return Finish(call, originals.enumerate(key, index, name, nameChars, reserved, keyClass,
                                          classChars, written));
}

LONG WINAPI WrappedDelete(HKEY key, LPCSTR subkey) {
  Call call = Begin(Op::DeleteKey, key);
  call.subkey = subkey ? subkey : "";
  // The subkey is logged as the name too, so a refusal has to match the full path and may also
  // give the subkey as it was passed.
  call.operation.name = call.subkey;
  if (call.operation.path != "<invalid>") call.operation.path = Join(call.operation.path, call.subkey);
  LONG code;
  if (Refused(call.operation, &code)) return Finish(call, code);
  return Finish(call, originals.remove(key, subkey));
}

LONG WINAPI WrappedClose(HKEY key) {
  Call call = Begin(Op::Close, key);
  LONG code = ERROR_SUCCESS;
  // Here a refusal changes only the answer. The original close runs either way, so a test that
  // refuses closes does not leak the module's keys.
  const bool refused = Refused(call.operation, &code);
  LONG answer = originals.close(key);
  // Erasing a handle that is not in the map, such as a root, does nothing.
  Wrapping().handles.erase(key);
  return Finish(call, refused ? code : answer);
}

// ---- The walk ---------------------------------------------------------------------

std::vector<Slot> SlotTable() {
  // Each row has to pair a wrapper with the member of `originals` of the same signature; the casts
  // to void pointers keep the compiler from checking it. The names are spelled as exported, since
  // FindSlots compares them with case.
  return {
      {"RegOpenKeyExA", reinterpret_cast<void*>(&WrappedOpen),
       reinterpret_cast<void**>(&originals.open)},
      {"RegCreateKeyExA", reinterpret_cast<void*>(&WrappedCreate),
       reinterpret_cast<void**>(&originals.create)},
      {"RegSetValueExA", reinterpret_cast<void*>(&WrappedSet),
       reinterpret_cast<void**>(&originals.set)},
      {"RegQueryValueExA", reinterpret_cast<void*>(&WrappedQuery),
       reinterpret_cast<void**>(&originals.query)},
      {"RegEnumKeyExA", reinterpret_cast<void*>(&WrappedEnum),
       reinterpret_cast<void**>(&originals.enumerate)},
      {"RegDeleteKeyA", reinterpret_cast<void*>(&WrappedDelete),
       reinterpret_cast<void**>(&originals.remove)},
      {"RegCloseKey", reinterpret_cast<void*>(&WrappedClose),
       reinterpret_cast<void**>(&originals.close)},
  };
}

// Finds the address-table slot of each of `slots` in the module's ADVAPI32
// descriptor.
bool FindSlots(HMODULE module, std::vector<Slot>& slots, std::string* error) {
  // A loaded module's handle is the address its image is mapped at, so an RVA is turned into a
  // pointer by adding it to `base`.
  const BYTE* base = reinterpret_cast<const BYTE*>(module);
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
    *error = "no DOS header";
    return false;
  }
  const IMAGE_NT_HEADERS32* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  // The magic is checked before anything behind it is used: a 64-bit image has another optional
  // header layout and 64-bit thunks, which the types below would misread.
  if (nt->Signature != IMAGE_NT_SIGNATURE ||
      nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
    *error = "not a 32-bit PE image";
    return false;
  }
  // The import entry has index 1, so the directory needs at least two entries before it may be
  // indexed.
  if (nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT) {
    *error = "no import directory";
    return false;
  }
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) {
    *error = "no import directory";
    return false;
  }
  bool sawAdvapi = false;
  for (const IMAGE_IMPORT_DESCRIPTOR* descriptor =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       descriptor->Name != 0; ++descriptor) {
    const char* dll = reinterpret_cast<const char*>(base + descriptor->Name);
    if (!SameName(dll, "ADVAPI32.dll")) continue;
    sawAdvapi = true;
    // The address table cannot stand in for the lookup table: after loading it holds addresses, no
    // longer names.
    if (descriptor->OriginalFirstThunk == 0) {
      *error = "the ADVAPI32 imports have no lookup table with their names";
      return false;
    }
    const IMAGE_THUNK_DATA32* lookup =
        reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + descriptor->OriginalFirstThunk);
    DWORD* address = reinterpret_cast<DWORD*>(const_cast<BYTE*>(base) + descriptor->FirstThunk);
    // The two tables run in step: entry n of the lookup table names slot n of the address table.
    // Skipping an ordinal import still advances both, so the pairing holds.
    for (; lookup->u1.AddressOfData != 0; ++lookup, ++address) {
      if (lookup->u1.Ordinal & IMAGE_ORDINAL_FLAG32) continue;  // by ordinal: no name
      const IMAGE_IMPORT_BY_NAME* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + lookup->u1.AddressOfData);
      const char* name = reinterpret_cast<const char*>(byName->Name);
      for (Slot& slot : slots) {
        if (std::strcmp(slot.name, name) == 0) slot.address = address;
      }
    }
  }
  if (!sawAdvapi) {
    *error = "no ADVAPI32.dll imports";
    return false;
  }
  // Gathers all the lacking names before failing, so the message can read "ADVAPI32.dll imports
  // lack RegSetValueExA, RegCloseKey".
  std::string missing;
  for (const Slot& slot : slots) {
    if (!slot.address) missing += std::string(missing.empty() ? "" : ", ") + slot.name;
  }
  if (!missing.empty()) {
    *error = "ADVAPI32.dll imports lack " + missing;
    return false;
  }
  return true;
}

// The address table may lie in a read-only page, so the page is made writable for the store and
// then given its old protection back. False means that nothing was written.
bool WriteSlot(DWORD* slot, DWORD value) {
  DWORD old = 0;
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return false;
  *slot = value;
  // VirtualProtect fails when it has nowhere to put the old protection, so it gets a variable even
  // though the value is not used.
  DWORD ignored = 0;
  VirtualProtect(slot, sizeof *slot, old, &ignored);
  return true;
}

}  // namespace

bool Wrap(HMODULE module, std::string* error) {
  State& state = Wrapping();
  if (state.wrapped) return true;
  // The walk is done once. After an Unwrap the kept slots are written again without reading
  // `module`, so it has to be the same module, still loaded at the same address.
  if (state.slots.empty()) {
    // Works on a local table, so a failed walk leaves state.slots empty and the next Wrap starts
    // afresh.
    std::vector<Slot> slots = SlotTable();
    if (!FindSlots(module, slots, error)) return false;
    // All the originals are saved before any slot is written, because a wrapper forwards through
    // `originals` as soon as the module can reach it.
    for (Slot& slot : slots) *slot.original = reinterpret_cast<void*>(*slot.address);
    state.slots = slots;
  }
  for (Slot& slot : state.slots) {
    // A slot is 32 bits wide, so a wrapper's address fits only in a 32-bit test program.
    if (!WriteSlot(slot.address, reinterpret_cast<DWORD>(slot.wrapper))) {
      *error = std::string("cannot write the slot of ") + slot.name + " (error " +
               std::to_string(GetLastError()) + ")";
      return false;
    }
  }
  state.wrapped = true;
  return true;
}

// Keeps the slots, originals, log and tracked handles. Wrap can therefore run again, and Reset can
// still close what the module left open; calls made in between are not logged.
void Unwrap() {
  State& state = Wrapping();
  if (!state.wrapped) return;
  for (Slot& slot : state.slots) WriteSlot(slot.address, reinterpret_cast<DWORD>(*slot.original));
  state.wrapped = false;
}

const std::vector<Call>& Calls() { return Wrapping().calls; }

void Reset() {
  State& state = Wrapping();
  // Closes through the saved function instead of the module's slot: WrappedClose would log the
  // call and erase from the map while this loop walks it. With no handles the loop does not run,
  // so Reset also works before any Wrap, when originals.close is null.
  for (const auto& handle : state.handles) originals.close(handle.first);
  state.handles.clear();
  state.calls.clear();
  state.refusals.clear();
}

void Refuse(const scenario::Refusal& refusal) { Wrapping().refusals.push_back(Refusing{refusal, false}); }

// The operation, path and other fields keep their defaults, as Refused skips them for this kind.
// Numbering restarts after Reset, so `at` 1 then means the next call.
void RefuseAt(std::size_t at, LONG code) {
  Refusing refusing;
  refusing.refusal.at = at;
  refusing.refusal.code = code;
  refusing.anyOperation = true;
  Wrapping().refusals.push_back(refusing);
}

void ClearRefusals() { Wrapping().refusals.clear(); }

std::size_t OpenHandles() { return Wrapping().handles.size(); }

}  // namespace dllimports
