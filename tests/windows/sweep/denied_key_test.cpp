// The stand-in for a key whose rights refuse writes (scenario::
// DenyWriteAccess) on Wine's registry: what the partial-discovery rows rely
// on, checked with calls of this program's own.
#include <windows.h>

#include <gtest/gtest.h>

#include "testkit/fragments.h"
#include "testkit/scenario.h"
#include "testkit/win_registry.h"

namespace {

const char kDevice[] = "SOFTWARE\\HALBERK\\BRELK\\LogDevices\\B";

LONG OpenWith(REGSAM access) {
  HKEY key;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDevice, 0, access | winreg::kStoredView, &key);
  if (result == ERROR_SUCCESS) RegCloseKey(key);
  return result;
}

LONG CreateExisting() {
  HKEY key;
  DWORD disposition = 0;
  LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kDevice, 0, NULL, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS | winreg::kStoredView, NULL, &key, &disposition);
  if (result == ERROR_SUCCESS) RegCloseKey(key);
  return result;
}

TEST(DeniedWriteAccess, RefusesKeyAllAccessOpensForReadingAndIsLiftedAndRemoved) {
  const scenario::State seeded = scenario::Parse(fragments::Device("B", "KX27502"));
  scenario::Seed(seeded);
  ASSERT_EQ(ERROR_SUCCESS, OpenWith(KEY_ALL_ACCESS));

  scenario::DenyWriteAccess(kDevice);
  EXPECT_EQ(ERROR_ACCESS_DENIED, OpenWith(KEY_ALL_ACCESS));
  EXPECT_EQ(ERROR_ACCESS_DENIED, OpenWith(KEY_SET_VALUE));
  EXPECT_EQ(ERROR_ACCESS_DENIED, CreateExisting());
  EXPECT_EQ(ERROR_SUCCESS, OpenWith(KEY_READ));
  EXPECT_EQ(scenario::Describe(seeded), scenario::Describe(scenario::ReadOwned()))
      << "the key keeps its values and reads back";

  scenario::ClearRefusals();
  EXPECT_EQ(ERROR_SUCCESS, OpenWith(KEY_ALL_ACCESS)) << "the rights are given back";

  // A key left refusing writes is still removed by the next Seed.
  scenario::DenyWriteAccess(kDevice);
  scenario::Seed(scenario::State());
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, OpenWith(KEY_READ));
  EXPECT_TRUE(scenario::ReadOwned().empty());
}

}  // namespace
