/*
 * Compares two registry states key by key and replays the differences as registry operations.
 * ComputeChanges indexes both states by folded path and has CompareKey or WholeKey describe each
 * key that differs; ApplyChanges turns that list into sink calls, and WriteChanges and ChangesFile
 * send the same calls to a .reg writer. ComputeUndo runs the comparison with the states swapped
 * and filters the result. The lookup tables point into the states, which must stay alive and
 * unmodified during a comparison.
 */
#include "tools/sim/effects/changes.h"

#include <unordered_map>
#include <unordered_set>

#include "tools/sim/machine/state_file.h"

namespace sim {

namespace {

bool IsRootPath(const std::string& path) { return path.find('\\') == std::string::npos; }

std::string ParentPath(const std::string& path) {
  std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Names are left out on purpose: callers pair values by folded name, and OrderReachable catches a
// name whose spelling alone changed.
bool SameValue(const memreg::Value& a, const memreg::Value& b) {
  return a.type == b.type && a.data == b.data;
}

// A key's values by name, as the registry matches names: each looked up at
// once, so comparing two keys costs what their values do.
class Values {
 public:
  explicit Values(const memreg::Key& key) {
    byName_.reserve(key.values.size());
    // emplace keeps the first of two values whose names fold alike. The pointers lead into
    // key.values, so the key must outlive this object.
    for (const memreg::Value& v : key.values) byName_.emplace(regfile::FoldedName(v.name), &v);
  }
  const memreg::Value* Find(const std::string& name) const {
    auto it = byName_.find(regfile::FoldedName(name));
    return it == byName_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<std::string, const memreg::Value*> byName_;
};

using Index = std::unordered_map<std::string, const memreg::Key*>;

Index IndexOf(const memreg::State& state) {
  Index index;
  for (const memreg::Key& key : state) index.emplace(regfile::FoldedName(key.path), &key);
  return index;
}

KeyChange WholeKey(const memreg::Key& key, KeyChange::Kind kind) {
  KeyChange change;
  change.kind = kind;
  change.path = key.path;
  for (const memreg::Value& v : key.values) {
    ValueChange vc;
    if (kind == KeyChange::Created) {
      vc.kind = ValueChange::Added;
      vc.after = v;
    } else {
      vc.kind = ValueChange::Removed;
      vc.before = v;
    }
    change.values.push_back(std::move(vc));
  }
  return change;
}

// Whether setting and removing values turns `before`'s value order into
// `after`'s: the surviving values keep their places and their spelling,
// and new ones go after them.
bool OrderReachable(const memreg::Key& before, const Values& beforeValues,
                    const memreg::Key& after, const Values& afterValues) {
  std::vector<const memreg::Value*> kept;  // before's survivors, in before's order
  for (const memreg::Value& v : before.values)
    if (afterValues.Find(v.name)) kept.push_back(&v);
  std::size_t k = 0;
  for (const memreg::Value& v : after.values) {
    const memreg::Value* old = beforeValues.Find(v.name);
    if (old == nullptr) continue;
    // Compares addresses, so each survivor must turn up at its old turn. With a, b, c before and
    // a, c after, kept is a, c and both match; with c, a after, c meets kept[0], which is a, and
    // the answer is false. A name going from Path to PATH fails as well.
    if (k >= kept.size() || kept[k] != old || old->name != v.name) return false;
    ++k;
  }
  // A new value may not come before a kept one.
  bool added = false;
  // With a, b before and a, x, b after, x sets added and b then returns false.
  for (const memreg::Value& v : after.values) {
    bool isNew = beforeValues.Find(v.name) == nullptr;
    if (!isNew && added) return false;
    added = added || isNew;
  }
  return true;
}

// Identical keys give a change with no values and rewriteValues false, which ComputeChanges drops.
KeyChange CompareKey(const memreg::Key& before, const memreg::Key& after) {
  const Values beforeValues(before), afterValues(after);
  KeyChange change;
  change.kind = KeyChange::Modified;
  change.path = after.path;
  for (const memreg::Value& v : before.values) {
    if (afterValues.Find(v.name) == nullptr) {
      ValueChange vc;
      vc.kind = ValueChange::Removed;
      vc.before = v;
      change.values.push_back(std::move(vc));
    }
  }
  for (const memreg::Value& v : after.values) {
    const memreg::Value* old = beforeValues.Find(v.name);
    if (old != nullptr && SameValue(*old, v)) continue;
    ValueChange vc;
    vc.kind = old ? ValueChange::Changed : ValueChange::Added;
    if (old) vc.before = *old;
    vc.after = v;
    change.values.push_back(std::move(vc));
  }
  // The list of value changes stays filled beside the rewrite, so Count still reports the real
  // differences. A mere reordering leaves that list empty, and rewriteValues is then the sole sign
  // of a change.
  if (!OrderReachable(before, beforeValues, after, afterValues)) {
    change.rewriteValues = true;
    for (const memreg::Value& v : before.values) change.oldNames.push_back(v.name);
    change.newValues = after.values;
  }
  return change;
}

}  // namespace

ChangeCounts ChangeSet::Count() const {
  ChangeCounts counts;
  for (const KeyChange& key : keys) {
    if (key.kind == KeyChange::Created) ++counts.keysCreated;
    if (key.kind == KeyChange::Deleted) ++counts.keysDeleted;
    for (const ValueChange& v : key.values) {
      if (v.kind == ValueChange::Added) ++counts.valuesAdded;
      if (v.kind == ValueChange::Changed) ++counts.valuesChanged;
      if (v.kind == ValueChange::Removed) ++counts.valuesRemoved;
    }
  }
  return counts;
}

// Runs in three passes: keys gone from `before`, then the keys of `after`, then root keys that
// only `before` lists.
ChangeSet ComputeChanges(const memreg::State& before, const memreg::State& after) {
  const Index beforeIndex = IndexOf(before);
  const Index afterIndex = IndexOf(after);
  ChangeSet changes;
  for (const memreg::Key& key : before) {
    auto it = afterIndex.find(regfile::FoldedName(key.path));
    // The index ignores case but the paths are compared exactly, so Software turned into SOFTWARE
    // is found, counts as gone here and is listed as created in the next loop.
    bool gone = it == afterIndex.end() || it->second->path != key.path;
    if (gone && !IsRootPath(key.path)) changes.keys.push_back(WholeKey(key, KeyChange::Deleted));
  }
  // A state lists a root key only while it holds values.
  auto compare = [&changes](const memreg::Key& old, const memreg::Key& now) {
    KeyChange change = CompareKey(old, now);
    if (!change.values.empty() || change.rewriteValues) changes.keys.push_back(std::move(change));
  };
  for (const memreg::Key& key : after) {
    auto it = beforeIndex.find(regfile::FoldedName(key.path));
    if (it != beforeIndex.end() && it->second->path == key.path) {
      compare(*it->second, key);
    } else if (IsRootPath(key.path)) {
      // A root that `before` lacks is compared with an empty key, so its values come out as Added
      // in a Modified key and not in a Created one.
      compare(memreg::Key{key.path, {}}, key);
    } else {
      changes.keys.push_back(WholeKey(key, KeyChange::Created));
    }
  }
  // The first loop skipped these roots and the second could not see them; against an empty key
  // their values come out as Removed.
  for (const memreg::Key& key : before) {
    if (IsRootPath(key.path) && !afterIndex.count(regfile::FoldedName(key.path)))
      compare(key, memreg::Key{key.path, {}});
  }
  return changes;
}

// Deletions go first because a key whose spelling changed is in the list twice, and deleting it
// after its creation would take the new key away.
void ApplyChanges(const ChangeSet& changes, regfile::Sink& sink) {
  std::unordered_set<std::string> deleted;
  for (const KeyChange& key : changes.keys) {
    if (key.kind != KeyChange::Deleted) continue;
    // Deleting a key takes its subkeys along.
    if (!deleted.count(regfile::FoldedName(ParentPath(key.path)))) sink.DeleteKey(key.path);
    // Recorded even when the sink call was skipped, since only the direct parent is looked up. For
    // deleted keys R\A, R\A\B and R\A\B\C, the sink gets R\A alone: R\A\B finds R\A, and R\A\B\C
    // finds R\A\B. This needs parents listed before their subkeys.
    deleted.insert(regfile::FoldedName(key.path));
  }
  for (const KeyChange& key : changes.keys) {
    if (key.kind == KeyChange::Deleted) continue;
    sink.CreateKey(key.path);
    if (key.rewriteValues) {
      // Every old name goes before the first new value is set, so the values are added afresh in
      // newValues order.
      for (const std::string& name : key.oldNames) sink.DeleteValue(name);
      for (const memreg::Value& v : key.newValues) sink.SetValue(v.name, v.type, DataView(v.data));
      continue;
    }
    for (const ValueChange& v : key.values) {
      if (v.kind == ValueChange::Removed) {
        sink.DeleteValue(v.before.name);
      } else {
        sink.SetValue(v.after.name, v.after.type, DataView(v.after.data));
      }
    }
  }
}

void WriteChanges(const ChangeSet& changes, regfile::Writer& writer) {
  // The writer as a sink: each operation as its line.
  struct WriterSink : regfile::Sink {
    explicit WriterSink(regfile::Writer& w) : writer(w) {}
    void CreateKey(std::string_view path) override { writer.Key(path); }
    void DeleteKey(std::string_view path) override { writer.DeleteKey(path); }
    void SetValue(std::string_view name, std::uint32_t type, std::string_view data) override {
      writer.Value(name, type, data);
    }
    void DeleteValue(std::string_view name) override { writer.DeleteValue(name); }
    regfile::Writer& writer;
  } sink(writer);
  ApplyChanges(changes, sink);
}

std::string ChangesFile(const ChangeSet& changes, regfile::WriterOptions options) {
  options.unicodeNames = true;
  std::string bytes;
  regfile::Writer writer(options, [&bytes](std::string_view b) { bytes.append(b); });
  WriteChanges(changes, writer);
  // The writer delivers its output through the callback, so `bytes` is complete only after this
  // call.
  writer.Finish();
  return bytes;
}

ChangeSet ComputeUndo(const memreg::State& before, const memreg::State& after, const Area& area) {
  // With the states swapped, Deleted marks a key that `after` has and `before` lacks, or spells
  // differently.
  ChangeSet undo = ComputeChanges(after, before);
  std::vector<KeyChange> kept;
  for (KeyChange& key : undo.keys) {
    // Dropping an ancestor here also affects ApplyChanges: a deleted key directly below it no
    // longer finds its parent among the deleted ones and so gets a DeleteKey of its own.
    const bool madeAncestor =
        key.kind == KeyChange::Deleted && area.Classify(key.path) == Place::Ancestor;
    if (!madeAncestor) kept.push_back(std::move(key));
  }
  undo.keys = std::move(kept);
  return undo;
}

}  // namespace sim
