// The tests' own account of one call: a registry tree and the call's phases
// over it.
#include "testkit/call_model.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <utility>

#include "testkit/fragments.h"
#include "testkit/scenario.h"

namespace model {

const char kServices[] = "SYSTEM\\CurrentControlSet\\Services";
const char kLogDevices[] = "SOFTWARE\\HALBERK\\BRELK\\LogDevices";
const char kLogDevices32BitView[] = "SOFTWARE\\Wow6432Node\\HALBERK\\BRELK\\LogDevices";
const char kDriver[] = "SYSTEM\\CurrentControlSet\\Services\\KX2750";
const char kLinkage[] = "SYSTEM\\CurrentControlSet\\Services\\KX2750\\Linkage";
const char kNdisService[] = "SYSTEM\\CurrentControlSet\\Services\\Ndis2750";

namespace {

const char kMachine[] = "HKEY_LOCAL_MACHINE";

// Key names of a path; empty components (doubled or trailing backslashes)
// name nothing, as in the registry.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<BYTE> BytesOf(const std::string& text) {
  return std::vector<BYTE>(text.begin(), text.end());
}

// The keys and values of fixture text, as the library writes them.
const scenario::State& Fragment(const std::string& text) {
  static std::map<std::string, scenario::State> parsed;
  auto it = parsed.find(text);
  if (it == parsed.end()) it = parsed.emplace(text, scenario::Parse(text)).first;
  return it->second;
}

void Write(Tree& tree, const scenario::State& entries) {
  for (const scenario::Key& key : entries) {
    tree.Create(key.path);
    for (const scenario::Value& value : key.values) {
      tree.Set(key.path, value.name, value.type, value.data);
    }
  }
}

}  // namespace

std::string Fold(const std::string& name) { return memreg::FoldedName(name); }

std::string AdapterPath(int n) { return std::string(kServices) + "\\NDIS2750" + std::to_string(n); }
std::string InstancePath(int n) { return std::string(kServices) + "\\KX2750" + std::to_string(n); }

// ---- Tree -------------------------------------------------------------------

struct Tree::Node {
  std::string name;
  std::vector<memreg::Value> values;
  std::map<std::string, std::unique_ptr<Node>> children;  // by folded name

  std::unique_ptr<Node> Copy() const {
    auto copy = std::make_unique<Node>();
    copy->name = name;
    copy->values = values;
    for (const auto& child : children) copy->children.emplace(child.first, child.second->Copy());
    return copy;
  }
};

Tree::Tree() : root_(std::make_unique<Node>()) {
  for (const char* rootName : {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", kMachine, "HKEY_USERS",
                               "HKEY_CURRENT_CONFIG"}) {
    auto node = std::make_unique<Node>();
    node->name = rootName;
    root_->children.emplace(Fold(rootName), std::move(node));
  }
}

Tree::Tree(const memreg::State& state) : Tree() {
  for (const memreg::Key& key : state) {
    Node* node = Make(root_.get(), Components(key.path));
    for (const memreg::Value& value : key.values) Store(*node, value);
  }
}

Tree::Tree(const Tree& other) : root_(other.root_->Copy()) {}

Tree& Tree::operator=(const Tree& other) {
  if (this != &other) root_ = other.root_->Copy();
  return *this;
}

Tree::~Tree() = default;

Tree::Node* Tree::Find(const std::string& path) const {
  if (Components(path).empty()) return root_->children.at(Fold(kMachine)).get();
  std::string leaf;
  Node* parent = Parent(path, leaf);
  if (!parent) return nullptr;
  auto it = parent->children.find(leaf);
  return it == parent->children.end() ? nullptr : it->second.get();
}

memreg::State Tree::State() const {
  memreg::State out;
  struct Walker {
    memreg::State& out;
    void Visit(const std::string& path, const Node& node) {
      for (const auto& child : node.children) {
        std::string childPath = path.empty() ? child.second->name : path + "\\" + child.second->name;
        // A root is listed only when it holds values, as the registry's
        // snapshot lists it.
        if (!path.empty() || !child.second->values.empty()) {
          out.push_back(memreg::Key{childPath, child.second->values});
        }
        Visit(childPath, *child.second);
      }
    }
  } walker{out};
  walker.Visit("", *root_);
  return out;
}

bool Tree::Exists(const std::string& path) const { return Find(path) != nullptr; }

Tree::Node* Tree::Make(Node* from, const std::vector<std::string>& components) {
  for (const std::string& component : components) {
    auto& slot = from->children[Fold(component)];
    if (!slot) {
      slot = std::make_unique<Node>();
      slot->name = component;
    }
    from = slot.get();
  }
  return from;
}

void Tree::Store(Node& node, const memreg::Value& value) {
  for (memreg::Value& existing : node.values) {
    if (Fold(existing.name) == Fold(value.name)) {
      existing.type = value.type;
      existing.data = value.data;
      return;
    }
  }
  node.values.push_back(value);
}

void Tree::Create(const std::string& path) {
  Make(root_->children.at(Fold(kMachine)).get(), Components(path));
}

void Tree::Set(const std::string& path, const std::string& name, DWORD type,
               const std::string& data) {
  if (Node* node = Find(path)) Store(*node, memreg::Value{name, type, BytesOf(data)});
}

const memreg::Value* Tree::Value(const std::string& path, const std::string& name) const {
  const Node* node = Find(path);
  if (!node) return nullptr;
  for (const memreg::Value& value : node->values) {
    if (Fold(value.name) == Fold(name)) return &value;
  }
  return nullptr;
}

bool Tree::RemoveValue(const std::string& path, const std::string& name) {
  Node* node = Find(path);
  if (!node) return false;
  for (auto it = node->values.begin(); it != node->values.end(); ++it) {
    if (Fold(it->name) == Fold(name)) {
      node->values.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<std::string> Tree::Subkeys(const std::string& path) const {
  std::vector<std::string> out;
  if (const Node* node = Find(path)) {
    for (const auto& child : node->children) out.push_back(child.second->name);
  }
  return out;
}

Tree::Node* Tree::Parent(const std::string& path, std::string& leaf) const {
  std::vector<std::string> components = Components(path);
  if (components.empty()) return nullptr;
  leaf = Fold(components.back());
  components.pop_back();
  Node* node = root_->children.at(Fold(kMachine)).get();
  for (const std::string& component : components) {
    auto it = node->children.find(Fold(component));
    if (it == node->children.end()) return nullptr;
    node = it->second.get();
  }
  return node;
}

bool Tree::DeleteLeaf(const std::string& path) {
  std::string leaf;
  Node* parent = Parent(path, leaf);
  if (!parent) return false;
  auto it = parent->children.find(leaf);
  if (it == parent->children.end() || !it->second->children.empty()) return false;
  parent->children.erase(it);
  return true;
}

void Tree::DeleteTree(const std::string& path) {
  std::string leaf;
  if (Node* parent = Parent(path, leaf)) parent->children.erase(leaf);
}

// ---- The call -------------------------------------------------------------------

int Discovery::units() const {
  int count = 0;
  for (int n = 1; n <= 4; ++n) count += named[n] ? 1 : 0;
  return count;
}

std::vector<std::string> DeviceLists(scenario::Machine machine) {
  if (machine == scenario::Machine::Windows32) return {kLogDevices};
  return {kLogDevices32BitView, kLogDevices};
}

Discovery Discover(const Tree& tree, scenario::Machine machine) {
  Discovery found;
  for (int n = 1; n <= 9; ++n) found.adapters += tree.Exists(AdapterPath(n)) ? 1 : 0;
  for (const std::string& list : DeviceLists(machine)) {
    for (const std::string& device : tree.Subkeys(list)) {
      const memreg::Value* unit = tree.Value(list + "\\" + device, "Unit");
      // Up to 256 bytes are read; the text ends at the first NUL or the last
      // byte, and must equal an instance service's name exactly.
      if (!unit || unit->data.size() > 256) continue;
      std::string text(unit->data.begin(), unit->data.end());
      text = text.substr(0, text.find('\0'));
      for (int n = 1; n <= 4; ++n) {
        if (text == "KX2750" + std::to_string(n)) found.named[n] = true;
      }
    }
  }
  return found;
}

std::vector<int> PruneWalk(const Discovery& found) {
  std::vector<int> walk;
  int needed = std::max(found.adapters, found.units());
  int toDelete = needed >= 4 ? 0 : 4 - needed;
  for (int n = 4; n >= 1 && toDelete > 0; --n) {
    if (found.named[n]) continue;
    walk.push_back(n);
    --toDelete;
  }
  return walk;
}

std::string RouteBytes(const std::vector<int>& instances) {
  std::string bytes;
  for (int n : instances) bytes += "\"KX2750" + std::to_string(n) + "\"" + std::string(1, '\0');
  return bytes + std::string(1, '\0');
}

bool RemoveService(Tree& tree, const std::string& service) {
  if (!tree.Exists(service)) return true;
  std::vector<std::string> subkeys = tree.Subkeys(service);
  for (std::size_t slot = 0; slot < subkeys.size() && slot < 10; ++slot) {
    // A slot holds 100 characters of the 8-bit name, with its NUL.
    if (memreg::AnsiName(subkeys[slot]).size() < 100) {
      tree.DeleteLeaf(service + "\\" + subkeys[slot]);
    }
  }
  return tree.DeleteLeaf(service);
}

Prediction Predict(const Tree& before, scenario::Machine machine) {
  Prediction p;
  p.after = before;
  Tree& tree = p.after;
  p.found = Discover(before, machine);

  if (p.found.adapters > 0) {
    if (tree.Exists(kNdisService)) Write(tree, Fragment(fragments::kNdisWithDependency));
    Write(tree, Fragment(fragments::DriverEntries("")));
    if (!tree.Value(kLinkage, "Route")) tree.Set(kLinkage, "Route", REG_MULTI_SZ, "");
  }

  for (int n = 1; n <= 4; ++n) {
    if (!tree.Exists(InstancePath(n))) Write(tree, Fragment(fragments::InstanceService(n)));
  }

  for (int n : PruneWalk(p.found)) {
    if (!RemoveService(tree, InstancePath(n))) p.stuck.push_back(n);
  }

  if (p.found.adapters == 0 && p.found.units() == 0) return p;
  std::vector<int> existing;
  for (int n = 1; n <= 4; ++n) {
    if (tree.Exists(InstancePath(n))) existing.push_back(n);
  }
  if (!tree.Exists(kLinkage)) {
    p.result = 0;
    return p;
  }
  tree.Set(kLinkage, "Route", REG_MULTI_SZ, RouteBytes(existing));
  p.routeWritten = true;
  return p;
}

std::string Describe(const memreg::State& state) {
  // Sorted by folded path and folded value name, each folded once.
  std::vector<std::pair<std::string, const memreg::Key*>> keys;
  for (const memreg::Key& key : state) keys.emplace_back(Fold(key.path), &key);
  std::sort(keys.begin(), keys.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const auto& entry : keys) {
    out += "[" + entry.second->path + "]\n";
    std::vector<std::pair<std::string, const memreg::Value*>> values;
    for (const memreg::Value& value : entry.second->values) values.emplace_back(Fold(value.name), &value);
    std::stable_sort(values.begin(), values.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& named : values) {
      const memreg::Value& value = *named.second;
      out += "  \"" + value.name + "\" type " + std::to_string(value.type) + ", " +
             std::to_string(value.data.size()) + " bytes:";
      for (BYTE c : value.data) {
        out += ' ';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
      out += "\n";
    }
  }
  return out;
}

std::string Difference(const std::string& expected, const std::string& actual) {
  auto lines = [](const std::string& text) {
    std::multiset<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.insert(line);
    return out;
  };
  std::multiset<std::string> want = lines(expected);
  std::multiset<std::string> have = lines(actual);
  std::string out;
  int shown = 0;
  for (const std::string& line : want) {
    if (have.count(line) < want.count(line) && shown++ < 6) out += "\n  missing: " + line;
  }
  shown = 0;
  for (const std::string& line : have) {
    if (want.count(line) < have.count(line) && shown++ < 6) out += "\n  extra:   " + line;
  }
  return out;
}

}  // namespace model
