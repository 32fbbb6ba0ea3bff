#include "tools/sim/report/removal_order.h"

#include <algorithm>
#include <functional>
#include <set>

#include "common/kx2750.h"
#include "tools/sim/report/values.h"

namespace sim {

namespace {

struct Subkey {
  std::string name;  // UTF-8, as stored
  bool removable;    // no subkeys of its own, and an 8-bit name that fits a slot
};

// Instance service n's key in a memreg::State.
std::string ServiceKey(int n) { return "HKEY_LOCAL_MACHINE\\" + Formatted(KX_INSTANCE_PATH_FORMAT, n); }

// The direct subkeys of `service` (a full path) in `before`.
std::vector<Subkey> SubkeysOf(const memreg::State& before, const std::string& service) {
  const std::string prefix = memreg::FoldedName(service) + "\\";
  std::vector<Subkey> subkeys;
  std::set<std::string> withChildren;  // folded names of the direct subkeys with subkeys
  for (const memreg::Key& key : before) {
    const std::string folded = memreg::FoldedName(key.path);
    if (folded.compare(0, prefix.size(), prefix) != 0) continue;
    const std::size_t slash = folded.find('\\', prefix.size());
    if (slash != std::string::npos) {
      withChildren.insert(folded.substr(prefix.size(), slash - prefix.size()));
      continue;
    }
    subkeys.push_back(Subkey{key.path.substr(prefix.size()), true});
  }
  for (Subkey& subkey : subkeys) {
    subkey.removable = !withChildren.count(memreg::FoldedName(subkey.name)) &&
                       memreg::AnsiName(subkey.name).size() < KX_REMOVAL_SLOT_CHARS;
  }
  return subkeys;
}

// The subkeys a removal leaves when the registry lists them in the order of
// `orderName`: the first ten are collected and those it can are deleted.
std::vector<std::string> Left(std::vector<Subkey> subkeys,
                              const std::function<std::string(const std::string&)>& orderName) {
  std::stable_sort(subkeys.begin(), subkeys.end(), [&](const Subkey& a, const Subkey& b) {
    return orderName(a.name) < orderName(b.name);
  });
  std::vector<std::string> left;
  for (std::size_t i = 0; i < subkeys.size(); ++i) {
    if (i >= KX_REMOVAL_SLOTS || !subkeys[i].removable) left.push_back(subkeys[i].name);
  }
  return left;
}

bool Removed(const std::vector<memreg::LogEntry>& log, const std::string& service) {
  const std::string folded = memreg::FoldedName(service);
  for (const memreg::LogEntry& entry : log) {
    if (entry.op == memreg::Op::EnumKey && memreg::FoldedName(memreg::UnicodeName(entry.path)) == folded)
      return true;
  }
  return false;
}

std::string Listed(const std::vector<std::string>& names) {
  return names.empty() ? std::string("none") : Joined(names);
}

}  // namespace

std::vector<std::string> SubkeysLeftByRemoval(const memreg::State& before, int instance,
                                              ListingOrder order) {
  return Left(SubkeysOf(before, ServiceKey(instance)),
              order == ListingOrder::Windows ? memreg::FoldedName : memreg::WineOrderName);
}

std::vector<OrderDependentRemoval> OrderDependentRemovals(const std::vector<memreg::LogEntry>& log,
                                                          const memreg::State& before) {
  std::vector<OrderDependentRemoval> removals;
  for (int n = KX_FIRST_INSTANCE; n <= KX_LAST_INSTANCE; ++n) {
    if (!Removed(log, Formatted(KX_INSTANCE_PATH_FORMAT, n))) continue;
    OrderDependentRemoval removal;
    removal.instance = n;
    removal.subkeys = SubkeysOf(before, ServiceKey(n)).size();
    if (removal.subkeys <= KX_REMOVAL_SLOTS) continue;
    removal.keptByWindows = SubkeysLeftByRemoval(before, n, ListingOrder::Windows);
    removal.keptByWine = SubkeysLeftByRemoval(before, n, ListingOrder::Wine);
    const std::set<std::string> windows(removal.keptByWindows.begin(), removal.keptByWindows.end());
    const std::set<std::string> wine(removal.keptByWine.begin(), removal.keptByWine.end());
    if (windows != wine) removals.push_back(removal);
  }
  return removals;
}

std::string OrderNote(const OrderDependentRemoval& removal) {
  return Formatted(KX_INSTANCE_SERVICE_FORMAT, removal.instance) + " had " + std::to_string(removal.subkeys) +
         " subkeys; the removal deletes the first " + std::to_string(KX_REMOVAL_SLOTS) +
         " the registry lists, so which stay depends on its order: Windows keeps " +
         Listed(removal.keptByWindows) +
         " (this preview's order: names folded to upper case); Wine, which folds them to lower "
         "case, keeps " +
         Listed(removal.keptByWine);
}

}  // namespace sim
