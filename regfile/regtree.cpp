/*
 * Builds a registry tree in memory from key and value operations and lists it back in a fixed
 * order. Nodes sit in a deque and their names and data in blocks, and neither moves, so plain
 * pointers and string views into them hold for the tree's life. CreateKey chooses the current key
 * that SetValue and DeleteValue act on, and DeleteKey leaves none chosen. Walk drives both List
 * and WriteTo, while Apply replays a listing into any sink.
 */
#include "regfile/regtree.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace regfile {

// One key. Parent and children are bare pointers into the tree's deque, so a node must never be
// moved or erased from it on its own.
struct Tree::Node {
  std::string_view name;
  Node* parent = nullptr;
  std::vector<Node*> children;  // ordered by CompareNames
  std::vector<ValueView> values;
  // Made once a key holds many values (a whole-machine export has keys with
  // thousands): folded name -> position in `values`.
  std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
};

namespace {

constexpr std::size_t kBlockBytes = 1 << 20;
constexpr std::size_t kIndexedValues = 32;
constexpr std::size_t kNoValue = static_cast<std::size_t>(-1);

// Calls `part` for each name of a path below its root; false when the path
// names no root. An empty name (two backslashes, or one at the end) is
// passed on as it stands, for the caller to refuse.
template <typename F>
bool ForEachName(std::string_view path, std::size_t* root, F&& part) {
  *root = RootIndex(path);
  if (*root == kRootCount) return false;
  std::size_t slash = path.find('\\');
  while (slash != std::string_view::npos) {
    std::size_t next = path.find('\\', slash + 1);
    std::string_view name = path.substr(
        slash + 1, next == std::string_view::npos ? std::string_view::npos : next - slash - 1);
    // Stopping early still returns true: the result speaks only of the root, so callers keep their
    // own flag for what stopped the walk.
    if (!part(name)) return true;
    slash = next;
  }
  return true;
}

}  // namespace

// Roots keep a null parent, which is how DeleteKey knows to leave them alone, and they are not
// counted in keys_.
Tree::Tree() {
  for (std::size_t i = 0; i < kRootCount; ++i) {
    nodes_.emplace_back();
    roots_[i] = &nodes_.back();
    roots_[i]->name = kRootNames[i];
  }
}

// Defined here because destroying the nodes needs the complete Node type.
Tree::~Tree() = default;

std::string_view Tree::Store(std::string_view bytes) {
  if (bytes.empty()) return {};
  // More than 262144 bytes. free_ is left as it was, so small strings go on filling the shared
  // block.
  if (bytes.size() > kBlockBytes / 4) {  // a large value gets a block of its own
    blocks_.emplace_back(new char[bytes.size()]);
    std::memcpy(blocks_.back().get(), bytes.data(), bytes.size());
    return std::string_view(blocks_.back().get(), bytes.size());
  }
  // The tail of the old block is given up: with 100 bytes left, storing 300 starts a new block and
  // those 100 stay unused.
  if (bytes.size() > freeBytes_) {
    blocks_.emplace_back(new char[kBlockBytes]);
    free_ = blocks_.back().get();
    freeBytes_ = kBlockBytes;
  }
  std::memcpy(free_, bytes.data(), bytes.size());
  std::string_view stored(free_, bytes.size());
  free_ += bytes.size();
  freeBytes_ -= bytes.size();
  return stored;
}

namespace {

// Where `name` is or would go among ordered subkeys.
template <typename Kids>
auto Position(Kids& kids, std::string_view name) {
  // Files list subkeys in order, so a new key most often goes last.
  if (!kids.empty() && CompareNames(kids.back()->name, name) < 0) return kids.end();
  // Gives the first subkey not ordered before the name, which may be a different key, so callers
  // confirm a match with SameName.
  return std::lower_bound(kids.begin(), kids.end(), name, [](const auto* n, std::string_view key) {
    return CompareNames(n->name, key) < 0;
  });
}

}  // namespace

Tree::Node* Tree::Child(Node* parent, std::string_view name, bool create) {
  auto& kids = parent->children;
  auto at = Position(kids, name);
  if (at != kids.end() && SameName((*at)->name, name)) return *at;
  if (!create) return nullptr;
  nodes_.emplace_back();
  Node* node = &nodes_.back();
  // The name is a view into the caller's path, so it is copied before the node keeps it.
  node->name = Store(name);
  node->parent = parent;
  // `at` is still valid, as adding the node and storing its name did not touch this list;
  // inserting there keeps the children sorted.
  kids.insert(at, node);
  ++keys_;
  return node;
}

Tree::Node* Tree::Find(std::string_view path) const {
  std::size_t root;
  Node* node = nullptr;
  bool found = true;
  bool named = ForEachName(path, &root, [&](std::string_view name) {
    const auto& kids = (node ? node : roots_[root])->children;
    auto at = Position(kids, name);
    found = at != kids.end() && SameName((*at)->name, name);
    node = found ? *at : nullptr;
    return found;
  });
  // Without the test of `found`, a missing key would come back as its root, since a null node also
  // stands for a path that is a root alone.
  if (!named || !found) return nullptr;
  return node ? node : roots_[root];
}

bool Tree::HasKey(std::string_view path) const { return Find(path) != nullptr; }

void Tree::CreateKey(std::string_view path) {
  std::size_t root;
  Node* node = nullptr;
  bool empty = false;
  bool named = ForEachName(path, &root, [&](std::string_view name) {
    empty = name.empty();
    if (!empty) node = Child(node ? node : roots_[root], name, true);
    return !empty;
  });
  if (!named) throw SinkError("the key path '" + std::string(path) + "' names no root key");
  if (empty) throw SinkError("the key path '" + std::string(path) + "' holds an empty name");
  // Reached only when the whole path was accepted; after a throw the current key is the one from
  // before.
  current_ = node ? node : roots_[root];
}

void Tree::DeleteKey(std::string_view path) {
  current_ = nullptr;
  Node* node = Find(path);
  if (node == nullptr || node->parent == nullptr) return;  // missing, or a root
  auto& kids = node->parent->children;
  // Once unlinked here, the key and everything below it can no longer be found; the loop then
  // frees their contents.
  kids.erase(std::find(kids.begin(), kids.end(), node));
  // The nodes stay in the deque; only what they own is given back.
  std::vector<Node*> pending{node};
  while (!pending.empty()) {
    Node* n = pending.back();
    pending.pop_back();
    // The children must be queued before the list is emptied, or their subtrees would keep their
    // memory and stay in the count.
    pending.insert(pending.end(), n->children.begin(), n->children.end());
    std::vector<Node*>().swap(n->children);
    std::vector<ValueView>().swap(n->values);
    n->index.reset();
    --keys_;
  }
}

std::size_t Tree::FindValue(Node* node, std::string_view name) {
  const auto& values = node->values;
  if (values.size() < kIndexedValues) {
    for (std::size_t i = 0; i < values.size(); ++i)
      if (SameName(values[i].name, name)) return i;
    return kNoValue;
  }
  // Built at the first lookup that finds 32 or more values. FoldedName has to agree with SameName,
  // or a name found by the scan would be missed here.
  if (!node->index) {
    node->index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
    for (std::size_t i = 0; i < values.size(); ++i)
      node->index->emplace(FoldedName(values[i].name), i);
  }
  auto it = node->index->find(FoldedName(name));
  return it == node->index->end() ? kNoValue : it->second;
}

void Tree::SetValue(std::string_view name, std::uint32_t type, std::string_view data) {
  if (current_ == nullptr) throw SinkError("a value was set outside any key");
  std::size_t at = FindValue(current_, name);
  // A value set again keeps its place and the spelling of its first name. The old data stays in
  // its block until the tree is destroyed.
  if (at != kNoValue) {
    current_->values[at].type = type;
    current_->values[at].data = Store(data);
    return;
  }
  current_->values.push_back(ValueView{Store(name), type, Store(data)});
  // Setting a 33rd value makes FindValue index the first 32, then adds position 32 here; a smaller
  // key has no index to update.
  if (current_->index) current_->index->emplace(FoldedName(name), current_->values.size() - 1);
}

void Tree::DeleteValue(std::string_view name) {
  if (current_ == nullptr) throw SinkError("a value was deleted outside any key");
  std::size_t at = FindValue(current_, name);
  if (at == kNoValue) return;
  current_->values.erase(current_->values.begin() + static_cast<std::ptrdiff_t>(at));
  current_->index.reset();  // positions moved; made again when next needed
}

// One path buffer serves the whole walk: "R" grows to "R\A" and "R\A\B", then is cut back to each
// parent's length. A visitor must copy the path to keep it, and must not change the tree
// meanwhile.
void Tree::Visit(const Node* node, std::string& path, const Visitor& visit) const {
  const std::size_t length = path.size();
  for (const Node* child : node->children) {
    path += '\\';
    path.append(child->name.data(), child->name.size());
    visit(path, child->values);
    Visit(child, path, visit);
    path.resize(length);
  }
}

void Tree::Walk(const Visitor& visit) const {
  std::string path;
  for (const Node* root : roots_) {
    path.assign(root->name.data(), root->name.size());
    if (!root->values.empty()) visit(path, root->values);
    Visit(root, path, visit);
  }
}

// Copies all text out of the blocks, so the listing can outlive the tree.
Listing Tree::List() const {
  Listing listing;
  Walk([&](std::string_view path, const std::vector<ValueView>& values) {
    KeyData key{std::string(path), {}};
    for (const ValueView& v : values)
      key.values.push_back(ValueData{std::string(v.name), v.type, std::string(v.data)});
    listing.push_back(std::move(key));
  });
  return listing;
}

void Tree::WriteTo(Writer& writer) const {
  Walk([&](std::string_view path, const std::vector<ValueView>& values) {
    writer.Key(path);
    for (const ValueView& v : values) writer.Value(v.name, v.type, v.data);
  });
}

// Adds to what the sink already holds and deletes nothing. An exception from the sink ends it
// there, with the earlier keys already applied.
void Apply(const Listing& listing, Sink& sink) {
  for (const KeyData& key : listing) {
    sink.CreateKey(key.path);
    for (const ValueData& v : key.values) sink.SetValue(v.name, v.type, v.data);
  }
}

}  // namespace regfile
