// A registry held in memory for the .reg reader and writer alone: what a
// file gives when it is applied, in the order regedit applies it, and the
// state to write back out. It needs no registry of any kind, so tests,
// benchmarks and Windows-side programs can read and compare files with it.
//
// Keys keep the letter case they were created with and are found without
// regard to ASCII case; subkeys are kept in the order the registry
// enumerates them, values in the order each was first set.
#ifndef REG2750_REGFILE_REGTREE_H
#define REG2750_REGFILE_REGTREE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "regfile/regfile.h"

namespace regfile {

// A value as the tree holds it; the views stay valid as long as the tree.
struct ValueView {
  std::string_view name;
  std::uint32_t type = 0;
  std::string_view data;
};

// Plain copies of keys and values, for building and comparing states.
struct ValueData {
  std::string name;
  std::uint32_t type = 0;
  std::string data;
  bool operator==(const ValueData& o) const {
    return name == o.name && type == o.type && data == o.data;
  }
};
struct KeyData {
  std::string path;
  std::vector<ValueData> values;
  bool operator==(const KeyData& o) const { return path == o.path && values == o.values; }
};
using Listing = std::vector<KeyData>;

class Tree : public Sink {
 public:
  Tree();
  ~Tree() override;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // The Sink operations, as regedit applies a file. CreateKey throws
  // SinkError for a path that names no root or holds an empty name.
  void CreateKey(std::string_view path) override;
  void DeleteKey(std::string_view path) override;
  void SetValue(std::string_view name, std::uint32_t type, std::string_view data) override;
  void DeleteValue(std::string_view name) override;

  bool HasKey(std::string_view path) const;
  std::size_t KeyCount() const { return keys_; }  // below the roots

  // Every key in pre-order (a key before its subkeys): the roots in the
  // order of kRootNames, each listed only when it holds values, subkeys in
  // enumeration order.
  using Visitor = std::function<void(std::string_view path, const std::vector<ValueView>& values)>;
  void Walk(const Visitor& visit) const;

  Listing List() const;
  // Writes every key, as Walk lists it.
  void WriteTo(Writer& writer) const;

 private:
  struct Node;
  Node* Find(std::string_view path) const;
  Node* Child(Node* parent, std::string_view name, bool create);
  static std::size_t FindValue(Node* node, std::string_view name);
  std::string_view Store(std::string_view bytes);
  void Visit(const Node* node, std::string& path, const Visitor& visit) const;

  std::deque<Node> nodes_;
  Node* roots_[kRootCount];
  Node* current_ = nullptr;
  std::size_t keys_ = 0;
  // The bytes of every name and value, in large blocks that never move.
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t freeBytes_ = 0;
};

// Creates every key of a listing in order and sets its values in order.
void Apply(const Listing& listing, Sink& sink);

}  // namespace regfile

#endif  // REG2750_REGFILE_REGTREE_H
