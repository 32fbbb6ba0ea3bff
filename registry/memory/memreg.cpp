// The in-memory registry: the seven Win32 registry operations over a tree of
// keys held in this process, plus the test hooks of memreg.h.
//
// Layout:
//  - Every key is a Node owned by its parent through a shared_ptr; the five
//    roots are owned by the registry itself. A key's subkeys sit in an
//    order-statistic tree keyed by the name folded to upper case, which
//    gives the enumeration order and any index in O(log n). Beside it a
//    hash index from the folded name finds a subkey by name in O(1) on
//    average, and a cursor remembers the last index enumerated and its
//    subkey, so that the next index, or an open of the subkey just
//    enumerated, is O(1) too: the work per operation does not grow with
//    the number of subkeys, even at 100,000 under one key. Any subkey added
//    or removed updates the index and drops the cursor.
//  - A handle holds a weak_ptr to its key. Deleting a key detaches it from
//    its parent, which frees it and everything below it; the handles that
//    named any of those keys then find their weak_ptr expired and answer
//    ERROR_KEY_DELETED. No handle ever points at freed memory, and a key
//    created again at the same path is a new Node that old handles cannot
//    reach.
//  - Handle values come from a counter that only grows, so a closed handle
//    (or one from before a Reset) never names a newer key.
//  - Names are kept as the platform keeps them, in Unicode (UTF-8 here); the
//    seven operations take and give 8-bit text in the machine's code page
//    (common/cp1252.h) and convert at their boundary. The log and the faults
//    keep the 8-bit spelling of the caller.
//  - A handle keeps the rights it was granted; a key keeps whether it is
//    volatile and the rights it refuses (DenyAccess). Each operation checks
//    them at its top, as Wine's registry does (memreg.h says where Windows
//    is documented to check more).
//  - On a 64-bit machine (SetMachine) the tree is the 64-bit view; a path
//    walked from HKEY_LOCAL_MACHINE in the 32-bit view goes through
//    SOFTWARE\Wow6432Node (Redirect), and a handle remembers its view for
//    the log.
//
// The registry is single-threaded, like the tests and tools that drive it.
#include "memreg.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "names.h"
#include "registry_backend.h"

namespace memreg {
namespace {

using namespace names;

// Returned when the registry itself runs out of memory mid-operation
// (ERROR_NOT_ENOUGH_MEMORY), so no exception crosses the C API.
constexpr LONG kNotEnoughMemory = 8;

// The log path of an operation made through a handle that names no key.
const char kInvalidHandlePath[] = "<invalid>";

// ---- Keys -------------------------------------------------------------------

struct Node;
using NodePtr = std::shared_ptr<Node>;
using ChildTree =
    __gnu_pbds::tree<std::string, NodePtr, std::less<std::string>, __gnu_pbds::rb_tree_tag,
                     __gnu_pbds::tree_order_statistics_node_update>;
// The tree's nodes never move, so its keys and iterators stay valid until
// their own entry is erased; the index refers to both.
using ChildIndex = std::unordered_map<std::string_view, ChildTree::iterator>;

// The last index enumerated and the subkey there.
struct EnumCursor {
  bool valid = false;
  DWORD index = 0;
  ChildTree::iterator at;
};

struct Node {
  explicit Node(std::string keyName) : name(std::move(keyName)) {}
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  std::string name;       // as created
  ChildTree children;     // folded name -> subkey, in enumeration order
  ChildIndex childIndex;  // the same subkeys by folded name
  EnumCursor cursor;      // dropped on any change to the subkeys
  std::list<Value> values;  // in the order each was first set
  std::unordered_map<std::string, std::list<Value>::iterator> valueIndex;  // folded name
  bool isVolatile = false;  // made with REG_OPTION_VOLATILE
  REGSAM denied = 0;        // the rights its security refuses (DenyAccess)
};

// Frees the subtree without recursing once per level, so a key nested
// thousands deep (the hooks allow any depth) cannot exhaust the stack. A
// subkey still held elsewhere keeps its own subkeys.
Node::~Node() {
  std::vector<NodePtr> pending;
  auto detach = [&pending](Node& node) {
    node.childIndex.clear();
    node.cursor.valid = false;
    for (auto& child : node.children) pending.push_back(std::move(child.second));
    node.children.clear();
  };
  detach(*this);
  while (!pending.empty()) {
    NodePtr node = std::move(pending.back());
    pending.pop_back();
    if (node.use_count() == 1) detach(*node);
  }
}

// The subkey with this folded name, or the tree's end. A scan opens each
// subkey right after enumerating it, so the cursor's subkey is tried first:
// its tree node is still in the cache, where the index's buckets of a key
// with many subkeys are not.
ChildTree::iterator FindFolded(Node& parent, const std::string& folded) {
  if (parent.cursor.valid && parent.cursor.at->first == folded) return parent.cursor.at;
  auto it = parent.childIndex.find(folded);
  return it == parent.childIndex.end() ? parent.children.end() : it->second;
}

NodePtr FindChild(Node& parent, const std::string& name) {
  auto it = FindFolded(parent, Fold(name));
  return it == parent.children.end() ? nullptr : it->second;
}

void AddChild(Node& parent, std::string folded, const NodePtr& child) {
  parent.cursor.valid = false;
  auto inserted = parent.children.insert(std::make_pair(std::move(folded), child));
  ChildTree::iterator it = inserted.first;
  try {
    parent.childIndex.emplace(std::string_view(it->first), it);
  } catch (...) {
    parent.children.erase(it);
    throw;
  }
}

void EraseChild(Node& parent, ChildTree::iterator it) {
  parent.cursor.valid = false;
  parent.childIndex.erase(std::string_view(it->first));
  parent.children.erase(it);
}

// The subkey at `index` (below the subkey count) in enumeration order. The
// index after the cursor's is one step on from it; any other goes through
// the tree.
ChildTree::iterator ChildAt(Node& parent, DWORD index) {
  EnumCursor& cursor = parent.cursor;
  if (cursor.valid && cursor.index == index) return cursor.at;
  if (cursor.valid && index > 0 && cursor.index == index - 1) {
    ++cursor.at;
  } else {
    cursor.at = parent.children.find_by_order(index);
    cursor.valid = true;
  }
  cursor.index = index;
  return cursor.at;
}

NodePtr Walk(NodePtr node, const std::vector<std::string>& components) {
  for (const std::string& component : components) {
    if (!node) break;
    node = FindChild(*node, component);
  }
  return node;
}

// Follows `components` from `node`, creating each key that is missing, volatile
// when `isVolatile` says so or when the key it goes below is volatile: a
// registry holds only volatile keys below a volatile one. `created` tells
// whether the last key was made by this call.
NodePtr CreatePath(NodePtr node, const std::vector<std::string>& components, bool& created,
                   bool isVolatile = false) {
  created = false;
  for (const std::string& component : components) {
    std::string folded = Fold(component);
    auto it = FindFolded(*node, folded);
    if (it != node->children.end()) {
      node = it->second;
      created = false;
    } else {
      NodePtr child = std::make_shared<Node>(component);
      child->isVolatile = isVolatile || node->isVolatile;
      AddChild(*node, std::move(folded), child);
      node = std::move(child);
      created = true;
    }
  }
  return node;
}

// Replaces the value's type and data in place, keeping its position and the
// case of its name; a new value goes to the end of the key's value order.
void StoreValue(Node& node, const std::string& name, DWORD type, std::vector<BYTE> data) {
  std::string folded = Fold(name);
  auto it = node.valueIndex.find(folded);
  if (it != node.valueIndex.end()) {
    it->second->type = type;
    it->second->data = std::move(data);
    return;
  }
  Value value;
  value.name = name;
  value.type = type;
  value.data = std::move(data);
  node.values.push_back(std::move(value));
  node.valueIndex.emplace(std::move(folded), std::prev(node.values.end()));
}

const Value* FindValue(const Node& node, const std::string& name) {
  auto it = node.valueIndex.find(Fold(name));
  return it == node.valueIndex.end() ? nullptr : &*it->second;
}

bool EraseValue(Node& node, const std::string& name) {
  auto it = node.valueIndex.find(Fold(name));
  if (it == node.valueIndex.end()) return false;
  node.values.erase(it->second);
  node.valueIndex.erase(it);
  return true;
}

// ---- Paths ------------------------------------------------------------------

enum class PathError { kNone, kLeadingSeparator, kNameTooLong };

// Splits a backslash-separated path into its key names. Empty components
// (a doubled or trailing backslash) are skipped; a leading backslash is an
// error, as is a name longer than the registry allows.
PathError SplitPath(const std::string& path, std::vector<std::string>& components) {
  components.clear();
  if (!path.empty() && path[0] == '\\') return PathError::kLeadingSeparator;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      if (end - start > kMaxKeyNameChars && Utf16Length(path, start, end) > kMaxKeyNameChars) {
        return PathError::kNameTooLong;
      }
      components.push_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return PathError::kNone;
}

// Joins a handle's key path and a subkey argument as the caller spelled them.
std::string JoinPath(const std::string& base, const std::string& sub) {
  if (base.empty()) return sub;
  if (sub.empty()) return base;
  return base + "\\" + sub;
}

// ---- Roots ------------------------------------------------------------------

struct RootInfo {
  uintptr_t handle;
  const char* longName;
  const char* shortName;
};

// In the order Snapshot lists them.
constexpr RootInfo kRoots[] = {
    {0x80000000u, "HKEY_CLASSES_ROOT", "HKCR"},   {0x80000001u, "HKEY_CURRENT_USER", "HKCU"},
    {0x80000002u, "HKEY_LOCAL_MACHINE", "HKLM"},  {0x80000003u, "HKEY_USERS", "HKU"},
    {0x80000005u, "HKEY_CURRENT_CONFIG", "HKCC"},
};
constexpr std::size_t kRootCount = sizeof(kRoots) / sizeof(kRoots[0]);
constexpr std::size_t kMachineRoot = 2;

// The log spells keys below HKEY_LOCAL_MACHINE without their root and the
// other roots' keys with the root's full name.
std::string RootLogPath(std::size_t root) {
  return root == kMachineRoot ? std::string() : std::string(kRoots[root].longName);
}

// A hook path: an optional leading root name (full or short, any case),
// followed by a backslash or the end; without one the path is below
// HKEY_LOCAL_MACHINE.
bool ParseHookPath(const std::string& path, std::size_t& root,
                   std::vector<std::string>& components) {
  std::size_t separator = path.find('\\');
  std::string first = path.substr(0, separator);
  std::string rest = path;
  root = kMachineRoot;
  for (std::size_t i = 0; i < kRootCount; ++i) {
    if (EqualNoCase(first, kRoots[i].longName) || EqualNoCase(first, kRoots[i].shortName)) {
      root = i;
      rest = separator == std::string::npos ? std::string() : path.substr(separator + 1);
      break;
    }
  }
  return SplitPath(rest, components) == PathError::kNone;
}

// A fault's path in the form the log uses, so "HKLM\SYSTEM\Select",
// "HKEY_LOCAL_MACHINE\SYSTEM\Select" and "SYSTEM\Select" all match the
// logged "SYSTEM\Select", and "HKCU\Software" matches
// "HKEY_CURRENT_USER\Software".
std::string LogFormOfPath(const std::string& path) {
  std::size_t separator = path.find('\\');
  std::string first = path.substr(0, separator);
  for (std::size_t i = 0; i < kRootCount; ++i) {
    if (EqualNoCase(first, kRoots[i].longName) || EqualNoCase(first, kRoots[i].shortName)) {
      std::string rest = separator == std::string::npos ? std::string() : path.substr(separator + 1);
      return JoinPath(RootLogPath(i), rest);
    }
  }
  return path;
}

// ---- Registry state ---------------------------------------------------------

struct HandleRecord {
  std::weak_ptr<Node> key;
  std::string path;  // the key's log path as spelled when the handle was opened
  REGSAM granted = 0;  // the rights the open or create granted
  bool view64 = false;  // opened in the 64-bit view (LogEntry::view64)
};

struct FaultRecord {
  Fault fault;
  bool anyOp = false;  // FailAt: matches whatever operation has the number
  std::string path;    // fault.path in log form
};

// First handle value handed out and the step between values; real handles
// are multiples of 4 too.
constexpr uintptr_t kFirstHandle = 0x1000;
constexpr uintptr_t kHandleStep = 4;

struct Registry {
  Registry() { MakeRoots(); }

  void MakeRoots() {
    for (std::size_t i = 0; i < kRootCount; ++i) roots[i] = std::make_shared<Node>(kRoots[i].longName);
  }

  NodePtr roots[kRootCount];
  Machine machine = Machine::Windows32;
  std::unordered_map<uintptr_t, HandleRecord> handles;
  uintptr_t nextHandle = kFirstHandle;  // never rewound, not even by Reset
  std::vector<LogEntry> log;
  std::vector<FaultRecord> faults;
};

Registry& Reg() {
  static Registry registry;
  return registry;
}

// The area guard of SetGuard; empty when every key may be acted on.
Guard& TheGuard() {
  static Guard guard;
  return guard;
}

bool OutsideGuard(const LogEntry& entry) { return TheGuard() && !TheGuard()(entry); }

HKEY NewHandle(const NodePtr& key, const std::string& path, REGSAM granted, bool view64) {
  Registry& reg = Reg();
  uintptr_t value = reg.nextHandle;
  // Keep clear of the predefined root values.
  if (value >= 0x80000000u && value <= 0x8000000Fu) value = 0x80000010u;
  reg.nextHandle = value + kHandleStep;
  reg.handles[value] = HandleRecord{key, path, granted, view64};
  return reinterpret_cast<HKEY>(value);
}

enum class HandleState { kInvalid, kDeleted, kLive };

struct ResolvedHandle {
  HandleState state = HandleState::kInvalid;
  NodePtr key;
  std::string path = kInvalidHandlePath;
  bool isRoot = false;
  uintptr_t value = 0;
  REGSAM granted = 0;
  bool view64 = false;
};

ResolvedHandle Resolve(HKEY handle) {
  Registry& reg = Reg();
  ResolvedHandle resolved;
  resolved.value = reinterpret_cast<uintptr_t>(handle);
  for (std::size_t i = 0; i < kRootCount; ++i) {
    if (resolved.value == kRoots[i].handle) {
      resolved.state = HandleState::kLive;
      resolved.key = reg.roots[i];
      resolved.path = RootLogPath(i);
      resolved.isRoot = true;
      resolved.granted = KEY_ALL_ACCESS;  // a root allows every operation, as under Wine
      return resolved;
    }
  }
  auto it = reg.handles.find(resolved.value);
  if (it == reg.handles.end()) return resolved;
  resolved.path = it->second.path;
  resolved.granted = it->second.granted;
  resolved.view64 = it->second.view64;
  resolved.key = it->second.key.lock();
  resolved.state = resolved.key ? HandleState::kLive : HandleState::kDeleted;
  return resolved;
}

// ---- Registry views -----------------------------------------------------------

// A path walked from `handle` in the 32-bit view of a 64-bit machine: from
// HKEY_LOCAL_MACHINE, SOFTWARE is its Wow6432Node, unless the path names
// that itself. Anywhere else, on a 32-bit machine, or in the 64-bit view,
// the path stands.
void Redirect(const ResolvedHandle& handle, bool view64, std::vector<std::string>& components) {
  if (Reg().machine != Machine::Windows64 || view64) return;
  if (!handle.isRoot || handle.value != kRoots[kMachineRoot].handle) return;
  if (components.empty() || Fold(components[0]) != Fold("SOFTWARE")) return;
  if (components.size() > 1 && Fold(components[1]) == Fold(kWow64Node)) return;
  components.insert(components.begin() + 1, kWow64Node);
}

// ---- Access rights ------------------------------------------------------------

// The specific and standard rights a mask asks for: generic rights mapped,
// the registry-view bits and MAXIMUM_ALLOWED left out.
REGSAM AskedRights(REGSAM sam) {
  REGSAM rights = sam & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL |
                          MAXIMUM_ALLOWED | KEY_WOW64_64KEY | KEY_WOW64_32KEY);
  if (sam & GENERIC_READ) rights |= KEY_READ;
  if (sam & GENERIC_WRITE) rights |= KEY_WRITE;
  if (sam & GENERIC_EXECUTE) rights |= KEY_EXECUTE;
  if (sam & GENERIC_ALL) rights |= KEY_ALL_ACCESS;
  return rights;
}

// Whether `key` refuses a handle asking `sam`.
bool Refuses(const Node& key, REGSAM sam) { return (AskedRights(sam) & key.denied) != 0; }

// The rights a handle of `key` gets for `sam`, once the key does not refuse it.
REGSAM GrantedRights(const Node& key, REGSAM sam) {
  REGSAM granted = AskedRights(sam);
  if (sam & MAXIMUM_ALLOWED) granted |= KEY_ALL_ACCESS & ~key.denied;
  return granted;
}

// ---- Log and faults ---------------------------------------------------------

bool Matches(const FaultRecord& record, const LogEntry& entry, std::uint64_t number) {
  const Fault& fault = record.fault;
  if (fault.times == 0) return false;
  if (fault.at != 0 && fault.at != number) return false;
  if (record.anyOp) return true;
  if (fault.op != entry.op) return false;
  if (!EqualNoCase(record.path, entry.path)) return false;
  if (!fault.name.empty() && !EqualNoCase(fault.name, entry.name)) return false;
  if (fault.index != -1 && (fault.index < 0 || static_cast<DWORD>(fault.index) != entry.index)) {
    return false;
  }
  if (fault.view != -1 && (fault.view == 1) != entry.view64) return false;
  return true;
}

// The first fault, in the order added, that matches the operation about to
// be logged; it is spent by one firing when it has a count.
bool FaultFires(const LogEntry& entry, LONG& code) {
  Registry& reg = Reg();
  const std::uint64_t number = reg.log.size() + 1;
  for (auto it = reg.faults.begin(); it != reg.faults.end(); ++it) {
    if (!Matches(*it, entry, number)) continue;
    code = it->fault.code;
    if (it->fault.times > 0 && --it->fault.times == 0) reg.faults.erase(it);
    return true;
  }
  return false;
}

LONG Finish(LogEntry& entry, LONG result) {
  entry.result = result;
  Reg().log.push_back(std::move(entry));
  return result;
}

// The answers an operation through a handle gives before its own work: an
// injected fault first, then an unknown or closed handle, then a handle
// without the rights `needed`, then a deleted key. True when the operation
// ends here with `code`.
bool RefusedUpFront(const LogEntry& entry, const ResolvedHandle& handle, REGSAM needed,
                    LONG& code) {
  if (FaultFires(entry, code)) return true;
  if (handle.state == HandleState::kInvalid) {
    code = ERROR_INVALID_HANDLE;
    return true;
  }
  if ((handle.granted & needed) != needed) {
    code = ERROR_ACCESS_DENIED;
    return true;
  }
  if (handle.state == HandleState::kDeleted) {
    code = ERROR_KEY_DELETED;
    return true;
  }
  if (OutsideGuard(entry)) {
    code = ERROR_ACCESS_DENIED;
    return true;
  }
  return false;
}

// ---- The operations ---------------------------------------------------------

// Why RegCreateKeyExA may not make the missing keys of `components` below
// `base`, found before anything is made; ERROR_SUCCESS when nothing stops
// it (an existing last key is checked by the caller).
//  - With a missing key on the way to the last one, Wine opens each key of
//    the path that exists with the rights asked: one that refuses them
//    fails the create.
//  - The key the first new key goes below must not refuse
//    KEY_CREATE_SUB_KEY: Windows checks the key's security for it (Wine does
//    not).
//  - No non-volatile key is made below a volatile one.
LONG CreateRefusal(const NodePtr& base, const std::vector<std::string>& components,
                   DWORD options, REGSAM samDesired) {
  std::size_t existing = 0;
  NodePtr parent = base;
  bool onTheWayRefuses = false;
  for (; existing < components.size(); ++existing) {
    NodePtr next = FindChild(*parent, components[existing]);
    if (!next) break;
    onTheWayRefuses = onTheWayRefuses || Refuses(*next, samDesired);
    parent = std::move(next);
  }
  if (existing == components.size()) return ERROR_SUCCESS;
  if (existing + 1 < components.size() && onTheWayRefuses) return ERROR_ACCESS_DENIED;
  if (parent->denied & KEY_CREATE_SUB_KEY) return ERROR_ACCESS_DENIED;
  if (parent->isVolatile && !(options & REG_OPTION_VOLATILE)) return ERROR_CHILD_MUST_BE_VOLATILE;
  return ERROR_SUCCESS;
}

LONG OpenOrCreate(bool create, HKEY parent, LPCSTR lpSubKey, DWORD options, REGSAM samDesired,
                  PHKEY phkResult, LPDWORD lpdwDisposition) {
  ResolvedHandle handle = Resolve(parent);
  const std::string subkey = lpSubKey ? lpSubKey : "";
  LogEntry entry;
  entry.op = create ? Op::Create : Op::Open;
  entry.path = handle.state == HandleState::kInvalid ? handle.path : JoinPath(handle.path, subkey);
  entry.view64 = (samDesired & KEY_WOW64_64KEY) != 0 || handle.view64;

  if (phkResult) *phkResult = nullptr;
  LONG code = ERROR_SUCCESS;
  if (FaultFires(entry, code)) return Finish(entry, code);
  if (!phkResult) return Finish(entry, ERROR_INVALID_PARAMETER);
  if (handle.state == HandleState::kInvalid) return Finish(entry, ERROR_INVALID_HANDLE);
  if (handle.state == HandleState::kDeleted) return Finish(entry, ERROR_KEY_DELETED);
  if (OutsideGuard(entry)) return Finish(entry, ERROR_ACCESS_DENIED);
  if (subkey.size() > kMaxPathChars) return Finish(entry, ERROR_MORE_DATA);

  std::vector<std::string> components;
  switch (SplitPath(FromAnsi(subkey), components)) {
    case PathError::kLeadingSeparator:
      // Windows answers ERROR_BAD_PATHNAME; the host keeps to the codes the
      // library handles: open finds no such key, create refuses the name.
      return Finish(entry, create ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND);
    case PathError::kNameTooLong:
      return Finish(entry, ERROR_INVALID_PARAMETER);
    case PathError::kNone:
      break;
  }
  Redirect(handle, entry.view64, components);

  if (components.empty() && handle.isRoot) {
    // No subkey on a predefined key gives back the predefined handle itself,
    // which needs no closing.
    *phkResult = parent;
    if (create && lpdwDisposition) *lpdwDisposition = REG_OPENED_EXISTING_KEY;
    return Finish(entry, ERROR_SUCCESS);
  }

  NodePtr key;
  bool created = false;
  if (create) {
    LONG refused = CreateRefusal(handle.key, components, options, samDesired);
    if (refused != ERROR_SUCCESS) return Finish(entry, refused);
    key = CreatePath(handle.key, components, created, (options & REG_OPTION_VOLATILE) != 0);
  } else {
    key = Walk(handle.key, components);
    if (!key) return Finish(entry, ERROR_FILE_NOT_FOUND);
  }
  // No right of the handle it goes through is needed; an existing key is
  // checked against the rights it refuses.
  if (!created && Refuses(*key, samDesired)) return Finish(entry, ERROR_ACCESS_DENIED);
  *phkResult = NewHandle(key, entry.path, GrantedRights(*key, samDesired), entry.view64);
  if (create && lpdwDisposition) {
    *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  }
  return Finish(entry, ERROR_SUCCESS);
}

LONG SetValueOp(HKEY hKey, LPCSTR lpValueName, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  ResolvedHandle handle = Resolve(hKey);
  LogEntry entry;
  entry.op = Op::SetValue;
  entry.path = handle.path;
  entry.view64 = handle.view64;
  entry.name = lpValueName ? lpValueName : "";
  entry.type = dwType;
  if (lpData && cbData != 0) entry.data.assign(lpData, lpData + cbData);

  LONG refused = ERROR_SUCCESS;
  if (RefusedUpFront(entry, handle, KEY_SET_VALUE, refused)) return Finish(entry, refused);
  if (!lpData && cbData != 0) return Finish(entry, ERROR_INVALID_PARAMETER);

  std::vector<BYTE> data = entry.data;
  StoreValue(*handle.key, FromAnsi(entry.name), dwType, std::move(data));
  return Finish(entry, ERROR_SUCCESS);
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

LONG QueryValueOp(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                  LPBYTE lpData, LPDWORD lpcbData) {
  ResolvedHandle handle = Resolve(hKey);
  LogEntry entry;
  entry.op = Op::QueryValue;
  entry.path = handle.path;
  entry.view64 = handle.view64;
  entry.name = lpValueName ? lpValueName : "";

  LONG refused = ERROR_SUCCESS;
  if (RefusedUpFront(entry, handle, KEY_QUERY_VALUE, refused)) return Finish(entry, refused);
  if (lpReserved || (lpData && !lpcbData)) return Finish(entry, ERROR_INVALID_PARAMETER);

  const Value* value = FindValue(*handle.key, FromAnsi(entry.name));
  if (!value) return Finish(entry, ERROR_FILE_NOT_FOUND);
  if (lpType) *lpType = value->type;
  entry.type = value->type;
  const DWORD size = static_cast<DWORD>(value->data.size());
  if (!lpcbData) return Finish(entry, ERROR_SUCCESS);  // existence test
  if (!lpData) {
    *lpcbData = size;
    return Finish(entry, ERROR_SUCCESS);
  }
  const DWORD capacity = *lpcbData;
  *lpcbData = size;
  if (size > capacity) return Finish(entry, ERROR_MORE_DATA);
  if (size != 0) std::memcpy(lpData, value->data.data(), size);
  entry.data = value->data;
  // The 8-bit API terminates string data that lacks a NUL when there is
  // room, without counting the NUL.
  if (IsStringType(value->type) && capacity > size && (size == 0 || value->data.back() != 0)) {
    lpData[size] = 0;
  }
  return Finish(entry, ERROR_SUCCESS);
}

LONG EnumKeyOp(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
               LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  ResolvedHandle handle = Resolve(hKey);
  LogEntry entry;
  entry.op = Op::EnumKey;
  entry.path = handle.path;
  entry.view64 = handle.view64;
  entry.index = dwIndex;

  LONG refused = ERROR_SUCCESS;
  if (RefusedUpFront(entry, handle, KEY_ENUMERATE_SUB_KEYS, refused)) return Finish(entry, refused);
  if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) {
    return Finish(entry, ERROR_INVALID_PARAMETER);
  }

  Node& key = *handle.key;
  if (dwIndex >= key.children.size()) return Finish(entry, ERROR_NO_MORE_ITEMS);
  const std::string& stored = ChildAt(key, dwIndex)->second->name;
  std::string converted;
  const std::string& name = IsAscii(stored) ? stored : (converted = ToAnsi(stored));
  // The capacity counts the NUL; a name that does not fit is not copied.
  if (name.size() >= *lpcchName) return Finish(entry, ERROR_MORE_DATA);
  std::memcpy(lpName, name.c_str(), name.size() + 1);
  *lpcchName = static_cast<DWORD>(name.size());
  entry.subkey = name;
  // Keys here have no class and no write time; report an empty class and a
  // time of zero so results do not vary between runs.
  if (lpClass && *lpcchClass > 0) lpClass[0] = '\0';
  if (lpcchClass) *lpcchClass = 0;
  if (lpftLastWriteTime) {
    lpftLastWriteTime->dwLowDateTime = 0;
    lpftLastWriteTime->dwHighDateTime = 0;
  }
  return Finish(entry, ERROR_SUCCESS);
}

LONG DeleteKeyOp(HKEY hKey, LPCSTR lpSubKey) {
  ResolvedHandle handle = Resolve(hKey);
  LogEntry entry;
  entry.op = Op::DeleteKey;
  entry.name = lpSubKey ? lpSubKey : "";
  entry.path = handle.state == HandleState::kInvalid ? handle.path : JoinPath(handle.path, entry.name);
  entry.view64 = handle.view64;

  LONG refused = ERROR_SUCCESS;
  if (RefusedUpFront(entry, handle, 0, refused)) return Finish(entry, refused);
  // An empty name would name the handle's own key (a root, for a predefined
  // handle); the host refuses it as a bad argument in every case.
  if (entry.name.empty()) return Finish(entry, ERROR_INVALID_PARAMETER);
  if (entry.name.size() > kMaxPathChars) return Finish(entry, ERROR_MORE_DATA);

  std::vector<std::string> components;
  switch (SplitPath(FromAnsi(entry.name), components)) {
    case PathError::kLeadingSeparator:
      return Finish(entry, ERROR_FILE_NOT_FOUND);
    case PathError::kNameTooLong:
      return Finish(entry, ERROR_INVALID_PARAMETER);
    case PathError::kNone:
      break;
  }
  if (components.empty()) return Finish(entry, ERROR_INVALID_PARAMETER);
  Redirect(handle, entry.view64, components);

  const std::string leaf = components.back();
  components.pop_back();
  NodePtr parent = Walk(handle.key, components);
  if (!parent) return Finish(entry, ERROR_FILE_NOT_FOUND);
  auto it = FindFolded(*parent, Fold(leaf));
  if (it == parent->children.end()) return Finish(entry, ERROR_FILE_NOT_FOUND);
  if (!it->second->children.empty()) return Finish(entry, ERROR_ACCESS_DENIED);
  // Windows opens the key to delete with DELETE (Wine deletes it anyway).
  if (it->second->denied & DELETE) return Finish(entry, ERROR_ACCESS_DENIED);
  EraseChild(*parent, it);
  return Finish(entry, ERROR_SUCCESS);
}

LONG CloseOp(HKEY hKey) {
  ResolvedHandle handle = Resolve(hKey);
  LogEntry entry;
  entry.op = Op::Close;
  entry.path = handle.path;
  entry.view64 = handle.view64;

  LONG code = ERROR_SUCCESS;
  const bool faulted = FaultFires(entry, code);
  if (handle.state == HandleState::kInvalid) {
    return Finish(entry, faulted ? code : ERROR_INVALID_HANDLE);
  }
  // A failing close still releases the handle; predefined keys are never
  // closed.
  if (!handle.isRoot) Reg().handles.erase(handle.value);
  return Finish(entry, code);
}

// ---- Snapshot ---------------------------------------------------------------

Key SnapshotKey(const std::string& path, const Node& node) {
  Key key;
  key.path = path;
  key.values.assign(node.values.begin(), node.values.end());
  key.isVolatile = node.isVolatile;
  return key;
}

// Appends the keys below `node` in pre-order, subkeys in enumeration order,
// with an explicit stack rather than one call per level.
void SnapshotSubkeys(const std::string& path, const Node& node, State& out) {
  std::vector<std::pair<std::string, const Node*>> stack;
  auto pushChildren = [&stack](const std::string& parentPath, const Node& parent) {
    const std::size_t first = stack.size();
    for (const auto& child : parent.children) {
      stack.emplace_back(parentPath + "\\" + child.second->name, child.second.get());
    }
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
  };
  pushChildren(path, node);
  while (!stack.empty()) {
    std::pair<std::string, const Node*> next = std::move(stack.back());
    stack.pop_back();
    out.push_back(SnapshotKey(next.first, *next.second));
    pushChildren(next.first, *next.second);
  }
}

NodePtr HookKey(const std::string& path) {
  std::size_t root = 0;
  std::vector<std::string> components;
  if (!ParseHookPath(path, root, components)) return nullptr;
  return Walk(Reg().roots[root], components);
}

// Whether every key below `top` that has a volatile parent is volatile
// itself, as the registry keeps it. Iterative, as deep trees are allowed.
bool VolatileOnlyBelowVolatile(const Node& top) {
  std::vector<const Node*> pending{&top};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    for (const auto& child : node->children) {
      if (node->isVolatile && !child.second->isVolatile) return false;
      pending.push_back(child.second.get());
    }
  }
  return true;
}

void AddFaultRecord(const Fault& fault, bool anyOp) {
  FaultRecord record;
  record.fault = fault;
  record.anyOp = anyOp;
  record.path = LogFormOfPath(fault.path);
  Reg().faults.push_back(std::move(record));
}

}  // namespace

// ---- Hooks ------------------------------------------------------------------

void Reset() {
  Registry& reg = Reg();
  reg.handles.clear();
  reg.MakeRoots();
  reg.machine = Machine::Windows32;
  reg.log.clear();
  reg.faults.clear();
  TheGuard() = nullptr;
}

void Load(const State& state) {
  Reset();
  for (const Key& key : state) {
    std::size_t root = 0;
    std::vector<std::string> components;
    if (!ParseHookPath(key.path, root, components)) {
      throw std::invalid_argument("memreg::Load: not a key path: " + key.path);
    }
    bool created = false;
    if (components.empty() && key.isVolatile) {
      throw std::invalid_argument("memreg::Load: a root is never volatile: " + key.path);
    }
    NodePtr node = CreatePath(Reg().roots[root], components, created, key.isVolatile);
    if (!components.empty()) node->isVolatile = key.isVolatile;
    for (const Value& value : key.values) StoreValue(*node, value.name, value.type, value.data);
  }
  for (const NodePtr& root : Reg().roots) {
    if (!VolatileOnlyBelowVolatile(*root)) {
      throw std::invalid_argument("memreg::Load: a non-volatile key below a volatile one");
    }
  }
}

State Snapshot() {
  Registry& reg = Reg();
  State out;
  for (std::size_t i = 0; i < kRootCount; ++i) {
    const Node& root = *reg.roots[i];
    if (!root.values.empty()) out.push_back(SnapshotKey(kRoots[i].longName, root));
    SnapshotSubkeys(kRoots[i].longName, root, out);
  }
  return out;
}

bool CreateKey(const std::string& path) {
  std::size_t root = 0;
  std::vector<std::string> components;
  if (!ParseHookPath(path, root, components)) return false;
  bool created = false;
  CreatePath(Reg().roots[root], components, created);
  return true;
}

bool SetValue(const std::string& path, const std::string& name, DWORD type,
              const std::vector<BYTE>& data) {
  NodePtr key = HookKey(path);
  if (!key) return false;
  StoreValue(*key, name, type, data);
  return true;
}

bool RemoveValue(const std::string& path, const std::string& name) {
  NodePtr key = HookKey(path);
  return key && EraseValue(*key, name);
}

bool DeleteTree(const std::string& path) {
  std::size_t root = 0;
  std::vector<std::string> components;
  if (!ParseHookPath(path, root, components) || components.empty()) return false;
  const std::string leaf = components.back();
  components.pop_back();
  NodePtr parent = Walk(Reg().roots[root], components);
  if (!parent) return false;
  auto it = FindFolded(*parent, Fold(leaf));
  if (it == parent->children.end()) return false;
  EraseChild(*parent, it);
  return true;
}

bool KeyExists(const std::string& path) { return HookKey(path) != nullptr; }

void SetGuard(Guard guard) { TheGuard() = std::move(guard); }

const char kWow64Node[] = "Wow6432Node";

void SetMachine(Machine machine) { Reg().machine = machine; }

Machine CurrentMachine() { return Reg().machine; }

std::size_t OpenHandleCount() { return Reg().handles.size(); }

bool DenyAccess(const std::string& path, REGSAM rights) {
  std::size_t root = 0;
  std::vector<std::string> components;
  if (!ParseHookPath(path, root, components) || components.empty()) return false;
  NodePtr key = Walk(Reg().roots[root], components);
  if (!key) return false;
  key->denied = AskedRights(rights);
  return true;
}

const char* OpName(Op op) {
  switch (op) {
    case Op::Open: return "open";
    case Op::Create: return "create";
    case Op::SetValue: return "set";
    case Op::QueryValue: return "query";
    case Op::EnumKey: return "enum";
    case Op::DeleteKey: return "delete";
    case Op::Close: return "close";
  }
  return "?";
}

const std::vector<LogEntry>& Log() { return Reg().log; }

void ClearLog() { Reg().log.clear(); }

std::string Describe(const LogEntry& entry) {
  std::string text = OpName(entry.op);
  text += ' ';
  text += entry.path.empty() ? std::string(kRoots[kMachineRoot].longName) : entry.path;
  if (entry.op == Op::SetValue || entry.op == Op::QueryValue) {
    text += " [" + entry.name + "]";
  } else if (entry.op == Op::EnumKey) {
    text += " #" + std::to_string(entry.index);
  }
  if (entry.view64) text += " (64-bit view)";
  text += " = " + std::to_string(entry.result);
  return text;
}

void AddFault(const Fault& fault) { AddFaultRecord(fault, false); }

void ClearFaults() { Reg().faults.clear(); }

Fault MakeFault(Op op, const std::string& path, const std::string& name, long index, LONG code,
                std::uint64_t at) {
  Fault fault;
  fault.op = op;
  fault.path = path;
  fault.name = name;
  fault.index = index;
  fault.code = code;
  fault.at = at;
  return fault;
}

void FailOpen(const std::string& path, LONG code) { AddFault(MakeFault(Op::Open, path, "", -1, code)); }

void FailCreate(const std::string& path, LONG code) {
  AddFault(MakeFault(Op::Create, path, "", -1, code));
}

void FailSet(const std::string& keyPath, const std::string& valueName, LONG code) {
  AddFault(MakeFault(Op::SetValue, keyPath, valueName, -1, code));
}

void FailQuery(const std::string& keyPath, const std::string& valueName, LONG code) {
  AddFault(MakeFault(Op::QueryValue, keyPath, valueName, -1, code));
}

void FailEnum(const std::string& keyPath, long index, LONG code) {
  AddFault(MakeFault(Op::EnumKey, keyPath, "", index, code));
}

void FailDelete(const std::string& path, LONG code) {
  AddFault(MakeFault(Op::DeleteKey, path, "", -1, code));
}

void FailAt(std::uint64_t at, LONG code) {
  AddFaultRecord(MakeFault(Op::Open, "", "", -1, code, at), true);  // any operation
}

}  // namespace memreg

// ---- The C API --------------------------------------------------------------

extern "C" {

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired,
                   PHKEY phkResult) {
  try {
    return memreg::OpenOrCreate(false, hKey, lpSubKey, 0, samDesired, phkResult, nullptr);
  } catch (...) {
    return memreg::kNotEnoughMemory;
  }
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD /*Reserved*/, LPSTR /*lpClass*/,
                     DWORD dwOptions, REGSAM samDesired,
                     const LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, PHKEY phkResult,
                     LPDWORD lpdwDisposition) {
  try {
    return memreg::OpenOrCreate(true, hKey, lpSubKey, dwOptions, samDesired, phkResult,
                                lpdwDisposition);
  } catch (...) {
    return memreg::kNotEnoughMemory;
  }
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD /*Reserved*/, DWORD dwType,
                    const BYTE* lpData, DWORD cbData) {
  try {
    return memreg::SetValueOp(hKey, lpValueName, dwType, lpData, cbData);
  } catch (...) {
    return memreg::kNotEnoughMemory;
  }
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData) {
  try {
    return memreg::QueryValueOp(hKey, lpValueName, lpReserved, lpType, lpData, lpcbData);
  } catch (...) {
    return memreg::kNotEnoughMemory;
  }
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                   LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                   PFILETIME lpftLastWriteTime) {
  try {
    return memreg::EnumKeyOp(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass,
                             lpftLastWriteTime);
  } catch (...) {
    return memreg::kNotEnoughMemory;
  }
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  try {
    return memreg::DeleteKeyOp(hKey, lpSubKey);
  } catch (...) {
    return memreg::kNotEnoughMemory;
  }
}

LONG RegCloseKey(HKEY hKey) {
  try {
    return memreg::CloseOp(hKey);
  } catch (...) {
    return memreg::kNotEnoughMemory;
  }
}

bool RunsUnderWow64(void) { return memreg::CurrentMachine() == memreg::Machine::Windows64; }

}  // extern "C"
