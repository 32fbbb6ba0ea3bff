// Removals whose result depends on the order the registry lists subkeys in.
//
// Removing an instance service collects the names of its first ten subkeys
// as the registry lists them, deletes those it can, and leaves the others,
// and the service key with them. Windows lists subkeys by their names
// folded to upper case, as the in-memory registry and so this preview do;
// Wine folds them to lower case. So where a service has more than ten
// subkeys whose names the two orders set apart (`[ \ ] ^ _` and the
// backquote, which come after the letters on Windows and before them on
// Wine; a letter without a capital, such as sharp s, against the accented
// ones), which subkeys stay depends on the registry. The report and the
// trace say so for each such removal, and which subkeys Windows keeps.
#ifndef REG2750_TOOLS_SIM_REPORT_REMOVAL_ORDER_H
#define REG2750_TOOLS_SIM_REPORT_REMOVAL_ORDER_H

#include <cstddef>
#include <string>
#include <vector>

#include "registry/memory/memreg.h"

namespace sim {

// How a registry lists subkeys: by their names folded to upper case
// (Windows, and the in-memory registry) or to lower case (Wine).
enum class ListingOrder { Windows, Wine };

// The direct subkeys of instance service `instance` (1 to 4) in `before`
// that its removal leaves when the registry lists them in `order`: those
// past the first ten, and those of the first ten that cannot be deleted
// (subkeys of their own, or a name of 100 bytes or more). UTF-8, in that
// order.
std::vector<std::string> SubkeysLeftByRemoval(const memreg::State& before, int instance,
                                              ListingOrder order);

struct OrderDependentRemoval {
  int instance = 0;           // 1 to 4
  std::size_t subkeys = 0;    // its direct subkeys when the call found it
  std::vector<std::string> keptByWindows;  // UTF-8, in Windows' order
  std::vector<std::string> keptByWine;     // UTF-8, in Wine's order
};

// The removals the call made (it enumerated the instance service's subkeys:
// `log`) whose subkeys left behind depend on the order, worked out from the
// registry as the call found it (`before`).
std::vector<OrderDependentRemoval> OrderDependentRemovals(const std::vector<memreg::LogEntry>& log,
                                                          const memreg::State& before);

// The note for one: "KX27503 had 12 subkeys; the removal deletes the first
// ten the registry lists, so which stay depends on its order: Windows keeps
// A, B (this preview's order: names folded to upper case); Wine, which
// folds them to lower case, keeps _a, _b".
std::string OrderNote(const OrderDependentRemoval& removal);

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_REPORT_REMOVAL_ORDER_H
