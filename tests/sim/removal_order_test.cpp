// Removals where the order the registry lists subkeys in decides which stay:
// an instance service with more than ten subkeys whose names Windows (names
// folded to upper case) and Wine (folded to lower case) list otherwise. The
// preview's account of what Windows keeps is held to the library's call on
// the in-memory registry, which lists as Windows does; the report, the JSON
// document and the trace say so for such a removal and only for one. (Under
// Wine, tests/windows/sim holds the account of what Wine keeps to the DLL.)
#include "tools/sim/report/removal_order.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "entry/entry.h"
#include "registry/memory/memreg.h"
#include "removal_order_rows.h"
#include "run_util.h"
#include "test_util.h"

namespace {

using simtest::Has;
using simtest::OrderRow;
using simtest::Result;
using simtest::RunSim;
using simtest::TempDir;

const std::string kService = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KX27503";

// One adapter, so the call removes KX27503: every key, as the registry
// lists them.
memreg::State MachineWith(const std::vector<std::string>& subkeys) {
  memreg::State state = {{"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\NDIS27501", {}},
                         {kService, {}}};
  for (const std::string& subkey : subkeys) state.push_back({kService + "\\" + subkey, {}});
  memreg::Load(state);
  return memreg::Snapshot();
}

// The direct subkeys of KX27503 after the library's call on `before`, in the
// in-memory registry's order.
std::vector<std::string> LeftByTheCall(const memreg::State& before) {
  memreg::Load(before);
  AdjustKX2750Entries(0, 0, nullptr);
  std::vector<std::string> left;
  for (const memreg::Key& key : memreg::Snapshot()) {
    if (key.path.compare(0, kService.size() + 1, kService + "\\") != 0) continue;
    const std::string name = key.path.substr(kService.size() + 1);
    if (name.find('\\') == std::string::npos) left.push_back(name);
  }
  return left;
}

class RemovalOrder : public testing::TestWithParam<OrderRow> {};

TEST_P(RemovalOrder, WindowsKeepsWhatTheCallLeavesAndWineOtherwise) {
  const OrderRow& row = GetParam();
  const memreg::State before = MachineWith(row.subkeys);
  EXPECT_EQ(row.windowsKeeps, sim::SubkeysLeftByRemoval(before, 3, sim::ListingOrder::Windows));
  EXPECT_EQ(row.wineKeeps, sim::SubkeysLeftByRemoval(before, 3, sim::ListingOrder::Wine));
  EXPECT_EQ(row.windowsKeeps, LeftByTheCall(before)) << "the in-memory registry lists as Windows";

  const std::vector<sim::OrderDependentRemoval> removals =
      sim::OrderDependentRemovals(memreg::Log(), before);
  if (row.windowsKeeps == row.wineKeeps) {
    EXPECT_TRUE(removals.empty()) << "the order decides nothing here";
  } else {
    ASSERT_EQ(1u, removals.size());
    EXPECT_EQ(3, removals[0].instance);
    EXPECT_EQ(row.subkeys.size(), removals[0].subkeys);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RemovalOrder,
    testing::ValuesIn(simtest::RemovalOrderRows()),
    [](const testing::TestParamInfo<OrderRow>& info) { return std::string(info.param.name); });

// The .reg export of the machine of the first row.
std::string MachineExport() {
  std::string text =
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\NDIS27501]\r\n\r\n";
  const OrderRow row = simtest::RemovalOrderRows()[0];
  for (const std::string& subkey : row.subkeys) text += "[" + kService + "\\" + subkey + "]\r\n\r\n";
  return text;
}

const char kNote[] =
    "KX27503 had 12 subkeys; the removal deletes the first 10 the registry lists, so which stay "
    "depends on its order: Windows keeps _a, _b (this preview's order: names folded to upper "
    "case); Wine, which folds them to lower case, keeps I, J";

TEST(RemovalOrderNote, InTheReportTheJsonAndTheTraceAfterTheRemoval) {
  TempDir dir;
  simtest::Spit(dir / "machine.reg", MachineExport());
  const Result text = RunSim({(dir / "machine.reg").string()});
  ASSERT_EQ(text.exit, 0) << text.err;
  EXPECT_TRUE(Has(text.out, std::string("\n  note: ") + kNote + "\n")) << text.out;

  const Result json = RunSim({"--json", (dir / "machine.reg").string()});
  ASSERT_EQ(json.exit, 0) << json.err;
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc.at("calls")[0].at("notes"), nlohmann::json::array({kNote}));

  const Result traced = RunSim({"--trace", (dir / "machine.reg").string()});
  ASSERT_EQ(traced.exit, 0) << traced.err;
  EXPECT_TRUE(Has(traced.out, "delete SYSTEM\\CurrentControlSet\\Services\\KX27503 = "
                              "ERROR_ACCESS_DENIED -- instance 3 not deleted: subkeys remain\n"
                              "        * " +
                                  std::string(kNote) + "\n"))
      << traced.out;
}

TEST(RemovalOrderNote, NoneWhereBothOrdersAgree) {
  TempDir dir;
  std::string text =
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\NDIS27501]\r\n\r\n";
  for (const char* subkey : {"a", "B", "c", "D", "e", "F", "g", "H", "i", "J", "k", "L"})
    text += "[" + kService + "\\" + subkey + "]\r\n\r\n";
  simtest::Spit(dir / "machine.reg", text);
  const Result r = RunSim({"--json", "--trace", (dir / "machine.reg").string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_TRUE(doc.at("calls")[0].at("notes").empty());
  EXPECT_FALSE(Has(r.out, "depends on its order")) << r.out;
}

}  // namespace
