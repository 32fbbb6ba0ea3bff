// What one clean call of AdjustKX2750Entries does to a registry, worked out
// by the tests on their own: a plain tree of keys with the registry's name
// rules (ASCII letter case ignored, subkeys enumerated in the order of their
// names folded to upper case) and the call's effects written from its
// described behaviour, with the entries it writes taken from the scenario
// fragments. The library's code is not consulted.
//
// The fault sweep uses the discovery part on a state with the entries a
// refused read hid taken out; the randomized-state test and the fuzz target
// compare whole registries after each call with the prediction.
#ifndef REG2750_TESTKIT_CALL_MODEL_H
#define REG2750_TESTKIT_CALL_MODEL_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "registry/memory/memreg.h"
#include "testkit/scenario.h"

namespace model {

// Paths below HKEY_LOCAL_MACHINE, as the library names them.
extern const char kServices[];      // SYSTEM\CurrentControlSet\Services
extern const char kLogDevices[];    // SOFTWARE\HALBERK\BRELK\LogDevices
// Where 64-bit Windows stores the library's own view of it (a tree holds
// keys as the machine stores them, scenario.h).
extern const char kLogDevices32BitView[];  // SOFTWARE\Wow6432Node\HALBERK\BRELK\LogDevices
extern const char kDriver[];        // Services\KX2750
extern const char kLinkage[];       // Services\KX2750\Linkage
extern const char kNdisService[];   // Services\Ndis2750
std::string AdapterPath(int n);     // Services\NDIS2750n
std::string InstancePath(int n);    // Services\KX2750n

// A registry tree. Paths given to the members are below HKEY_LOCAL_MACHINE;
// State() and the constructor use the full paths of memreg::State.
class Tree {
 public:
  Tree();
  explicit Tree(const memreg::State& state);
  Tree(const Tree& other);
  Tree& operator=(const Tree& other);
  ~Tree();

  memreg::State State() const;  // every key, pre-order, subkeys in enumeration order

  bool Exists(const std::string& path) const;
  void Create(const std::string& path);  // with missing parents; keeps existing spellings
  // Sets a value on an existing key: a value of the same name (any case) is
  // replaced keeping its spelling, a new one goes last.
  void Set(const std::string& path, const std::string& name, DWORD type, const std::string& data);
  const memreg::Value* Value(const std::string& path, const std::string& name) const;
  bool RemoveValue(const std::string& path, const std::string& name);
  std::vector<std::string> Subkeys(const std::string& path) const;  // enumeration order
  // Deletes a key that has no subkeys, as RegDeleteKey does; false otherwise.
  bool DeleteLeaf(const std::string& path);
  void DeleteTree(const std::string& path);

 private:
  struct Node;
  Node* Find(const std::string& path) const;
  // The key above the path's last name (folded into `leaf`), when it exists.
  Node* Parent(const std::string& path, std::string& leaf) const;
  static Node* Make(Node* from, const std::vector<std::string>& components);
  static void Store(Node& node, const memreg::Value& value);
  std::unique_ptr<Node> root_;  // HKEY_LOCAL_MACHINE's parent: the five roots below it
};

// Folded form of a name, as the registry matches names (memreg::FoldedName).
std::string Fold(const std::string& name);

// The logical devices' keys the call reads on `machine`, in the order it
// reads them, as stored: on 32-bit Windows kLogDevices; on 64-bit Windows
// its own view's, kLogDevices32BitView, then the 64-bit view's, kLogDevices.
std::vector<std::string> DeviceLists(scenario::Machine machine);

// What discovery finds: adapters NDIS27501..NDIS27509 present, and the
// instance numbers some logical device names as its Unit, in any of the
// device lists.
struct Discovery {
  int adapters = 0;
  bool named[5] = {false, false, false, false, false};  // named[n], n = 1..4
  int units() const;
};
Discovery Discover(const Tree& tree, scenario::Machine machine = scenario::Machine::Windows32);

// The instance numbers the pruning walk takes for deletion, in the order
// taken: 4 down to 1, named ones passed over, until 4 - needed are counted.
std::vector<int> PruneWalk(const Discovery& found);

// Removal of a service key: the names of its first ten subkeys are read (a
// name of 100 characters or more is not), those without subkeys of their
// own are deleted, and the service key goes when nothing is left below it.
// False when the key stays.
bool RemoveService(Tree& tree, const std::string& service);

// The ten-byte Route entries of the given instances and the closing NUL.
std::string RouteBytes(const std::vector<int>& instances);

// A call's result and the registry it leaves.
struct Prediction {
  Discovery found;
  int result = 1;           // TRUE, or FALSE when the Route cannot be written
  bool routeWritten = false;
  std::vector<int> stuck;   // instances the walk took that stay in place
  Tree after;
};

// One call without faults on `before`, a registry of `machine`.
Prediction Predict(const Tree& before, scenario::Machine machine = scenario::Machine::Windows32);

// Keys sorted by folded path and values by folded name, one line each with
// type and bytes: the form two states are compared in.
std::string Describe(const memreg::State& state);

// The lines of one description the other lacks, a few of each way, for
// failure messages.
std::string Difference(const std::string& expected, const std::string& actual);

}  // namespace model

#endif  // REG2750_TESTKIT_CALL_MODEL_H
