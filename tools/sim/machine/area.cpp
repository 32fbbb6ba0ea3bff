#include "tools/sim/machine/area.h"

#include <algorithm>
#include <cstdio>

#include "common/call_area.h"
#include "common/kx2750.h"

namespace sim {

const char kServicesRootPath[] = "HKEY_LOCAL_MACHINE\\" KX_SERVICES_ROOT;

namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// The next backslash-separated name of `path` from `*at`; false at the end.
bool NextName(std::string_view path, std::size_t* at, std::string_view* name) {
  if (*at > path.size()) return false;
  std::size_t end = path.find('\\', *at);
  if (end == std::string_view::npos) end = path.size();
  *name = path.substr(*at, end - *at);
  *at = end + 1;
  return true;
}

}  // namespace

// One key of the area's tree: an ancestor, or the top of a subtree.
struct Area::Node {
  std::string name;
  bool subtree = false;
  std::vector<std::unique_ptr<Node>> children;

  const Node* Find(std::string_view childName) const {
    for (const auto& child : children)
      if (SameName(child->name, childName)) return child.get();
    return nullptr;
  }

  Node* Child(std::string_view childName, bool make) {
    for (const auto& child : children)
      if (SameName(child->name, childName)) return child.get();
    if (!make) return nullptr;
    children.push_back(std::make_unique<Node>());
    children.back()->name = std::string(childName);
    return children.back().get();
  }
};

Area::Area() : root_(std::make_unique<Node>()) {
  root_->name = "HKEY_LOCAL_MACHINE";
  for (const KxAreaSubtree& row : kKxCallArea) {
    const bool numbered = row.first != 0 || row.last != 0;
    for (int n = row.first; n <= row.last; ++n) {
      char path[KX_PATH_CHARS];
      if (numbered) {
        std::snprintf(path, sizeof path, row.path, n);
      } else {
        std::snprintf(path, sizeof path, "%s", row.path);
      }
      Node* node = root_.get();
      std::string_view rest(path);
      std::size_t at = 0;
      std::string_view name;
      while (NextName(rest, &at, &name)) node = node->Child(name, true);
      node->subtree = true;
    }
  }
}

Area::~Area() = default;

Place Area::Classify(std::string_view path) const {
  bool parent = false;
  return Classify(path, &parent);
}

Place Area::Classify(std::string_view path, bool* parentInArea) const {
  static constexpr std::string_view kMachine = "HKEY_LOCAL_MACHINE", kShort = "HKLM";
  *parentInArea = false;
  std::size_t at = 0;
  std::string_view name;
  NextName(path, &at, &name);
  if (!SameName(name, kMachine) && !SameName(name, kShort)) return Place::Outside;
  const Node* node = root_.get();
  while (NextName(path, &at, &name)) {
    const Node* child = node->Find(name);
    if (child == nullptr) {
      *parentInArea = at > path.size();  // the last name: its parent is `node`
      return Place::Outside;
    }
    node = child;
    if (node->subtree) {
      *parentInArea = true;
      return Place::Inside;
    }
  }
  *parentInArea = true;  // an ancestor's parent is one too (or it is the root)
  return Place::Ancestor;
}

std::string_view Area::DeepestAncestor(std::string_view path) const {
  static constexpr std::string_view kMachine = "HKEY_LOCAL_MACHINE", kShort = "HKLM";
  std::size_t at = 0;
  std::string_view name;
  NextName(path, &at, &name);
  if (!SameName(name, kMachine) && !SameName(name, kShort)) return {};
  std::size_t end = name.size();
  const Node* node = root_.get();
  while (NextName(path, &at, &name)) {
    node = node->Find(name);
    if (node == nullptr || node->subtree) break;
    end = at - 1;
  }
  return path.substr(0, std::min(end, path.size()));
}

}  // namespace sim
