// Under Wine, the real DLL's removal of an instance service with more than
// ten subkeys leaves what the preview says Wine keeps (removal_order.h): Wine
// lists subkeys by their names folded to small letters, where Windows, the
// in-memory registry and so the preview fold them to capitals. The rows are
// the host's (tests/sim/removal_order_rows.h), which hold the preview's
// account of Windows to the library's call on the in-memory registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/memory/memreg.h"
#include "testkit/fragments.h"
#include "testkit/scenario.h"
#include "tests/sim/removal_order_rows.h"
#include "tools/sim/report/removal_order.h"

namespace {

using simtest::OrderRow;

const std::string kService = "SYSTEM\\CurrentControlSet\\Services\\KX27503";

class RemovalOrderUnderWine : public testing::TestWithParam<OrderRow> {};

TEST_P(RemovalOrderUnderWine, TheDllLeavesWhatThePreviewSaysWineKeeps) {
  const OrderRow& row = GetParam();
  // One adapter, so the call removes KX27503; names in the code page, as
  // the fixture text holds them.
  std::string text = fragments::Adapters({1}) + "[" + kService + "]\n";
  for (const std::string& subkey : row.subkeys) {
    const std::string ansi = memreg::AnsiName(subkey);
    const std::size_t slash = ansi.find('\\');
    if (slash != std::string::npos) text += "[" + kService + "\\" + ansi.substr(0, slash) + "]\n";
    text += "[" + kService + "\\" + ansi + "]\n";
  }
  const scenario::State seeded = scenario::Parse(text);
  memreg::State before;
  for (const scenario::Key& key : seeded)
    before.push_back({memreg::UnicodeName("HKEY_LOCAL_MACHINE\\" + key.path), {}});
  std::vector<std::string> predicted;
  for (const std::string& name :
       sim::SubkeysLeftByRemoval(before, 3, sim::ListingOrder::Wine))
    predicted.push_back(memreg::AnsiName(name));

  scenario::Seed(seeded);
  scenario::Call();
  std::vector<std::string> left;  // as Wine lists them
  for (const scenario::Key& key : scenario::ReadOwned()) {
    if (key.path.size() <= kService.size() + 1 ||
        key.path.compare(0, kService.size() + 1, kService + "\\") != 0)
      continue;
    const std::string name = key.path.substr(kService.size() + 1);
    if (name.find('\\') == std::string::npos) left.push_back(name);
  }
  EXPECT_EQ(predicted, left);
  std::vector<std::string> rowSays;
  for (const std::string& name : row.wineKeeps) rowSays.push_back(memreg::AnsiName(name));
  EXPECT_EQ(rowSays, left) << "the row's account of Wine";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RemovalOrderUnderWine, testing::ValuesIn(simtest::RemovalOrderRows()),
    [](const testing::TestParamInfo<OrderRow>& info) { return std::string(info.param.name); });

}  // namespace
