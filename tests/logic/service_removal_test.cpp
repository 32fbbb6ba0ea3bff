// Removing a service key with its direct subkeys: two levels, ten subkeys
// at most, names read before anything is deleted.
#include "entries/entries.h"
#include "testkit/fragments.h"
#include "tests/logic/registry_fixture.h"

namespace {

#define SERVICE KX_SERVICES "KX27503"

std::string Subkeys(int count, std::size_t nameLength) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    std::string name(nameLength, static_cast<char>('A' + i));
    out += "[" SERVICE "\\" + name + "]\n";
  }
  return out;
}

struct RemovalRow {
  const char* name;
  std::string before;
  bool serviceStays;
  std::size_t subkeysLeft;
};

class ServiceRemovalTest : public RegistryTest, public testing::WithParamInterface<RemovalRow> {
 protected:
  static std::size_t SubkeysLeft() {
    std::size_t count = 0;
    for (const memreg::Key& key : memreg::Snapshot()) {
      const std::string prefix = "HKEY_LOCAL_MACHINE\\" SERVICE "\\";
      if (key.path.compare(0, prefix.size(), prefix) == 0 &&
          key.path.find('\\', prefix.size()) == std::string::npos) {
        ++count;
      }
    }
    return count;
  }
};

TEST_P(ServiceRemovalTest, DeletesDirectSubkeysThenTheServiceKey) {
  Given(GetParam().before);
  DeleteServiceEntries("KX27503");
  EXPECT_EQ(GetParam().serviceStays, Exists(SERVICE));
  EXPECT_EQ(GetParam().subkeysLeft, SubkeysLeft());
  EXPECT_TRUE(Exists(KX_SERVICES "KX27502")) << "nothing else is touched";
}

const std::string kOther = "[" KX_SERVICES "KX27502]\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, ServiceRemovalTest,
    testing::Values(
        RemovalRow{"AsCreated", kOther + fragments::InstanceService(3), false, 0},
        RemovalRow{"ParametersBesideOtherSubkeys",
                   kOther + fragments::InstanceService(3) + "[" SERVICE "\\Enum]\n[" SERVICE
                   "\\Security]\n",
                   false, 0},
        RemovalRow{"TenSubkeysOf99Characters", kOther + Subkeys(10, 99), false, 0},
        RemovalRow{"NoSubkeys", kOther + "[" SERVICE "]\n\"Start\"=dword:00000003\n", false, 0},
        RemovalRow{"ElevenSubkeysTenGo", kOther + Subkeys(11, 5), true, 1},
        RemovalRow{"SubkeyWithSubkeyOfItsOwnStays",
                   kOther + "[" SERVICE "\\Parameters\\Nested]\n[" SERVICE "\\Enum]\n", true, 1},
        RemovalRow{"SubkeyNameOf100CharactersIsNeverRead",
                   kOther + Subkeys(1, 100) + "[" SERVICE "\\Parameters]\n", true, 1}),
    [](const testing::TestParamInfo<RemovalRow>& info) { return std::string(info.param.name); });

TEST_F(RegistryTest, RemovalOfMissingServiceTouchesNothing) {
  Given("[" KX_SERVICES "KX27502]\n");
  DeleteServiceEntries("KX27503");
  EXPECT_EQ(0u, CountLogged(memreg::Op::DeleteKey)) << "not even the service key is tried";
  EXPECT_EQ((std::vector<std::string>{SERVICE}), LoggedPaths(memreg::Op::Open));
}

TEST_F(RegistryTest, RemovalCollectsAllNamesBeforeTheFirstDeletion) {
  Given(Subkeys(3, 4));
  DeleteServiceEntries("KX27503");
  std::vector<memreg::Op> order;
  for (const memreg::LogEntry& entry : memreg::Log()) {
    if (entry.op == memreg::Op::EnumKey || entry.op == memreg::Op::DeleteKey) {
      order.push_back(entry.op);
    }
  }
  using memreg::Op;
  EXPECT_EQ((std::vector<Op>{Op::EnumKey, Op::EnumKey, Op::EnumKey, Op::EnumKey, Op::DeleteKey,
                             Op::DeleteKey, Op::DeleteKey, Op::DeleteKey}),
            order);
  EXPECT_EQ((std::vector<std::string>{SERVICE "\\AAAA", SERVICE "\\BBBB", SERVICE "\\CCCC",
                                      SERVICE}),
            LoggedPaths(memreg::Op::DeleteKey));
}

TEST_F(RegistryTest, RemovalNeverDeletesWithANameNotRead) {
  Given(Subkeys(3, 4));
  memreg::FailEnum(SERVICE, 1, ERROR_MORE_DATA);
  DeleteServiceEntries("KX27503");
  EXPECT_EQ((std::vector<std::string>{SERVICE "\\AAAA", SERVICE "\\CCCC", SERVICE}),
            LoggedPaths(memreg::Op::DeleteKey));
  EXPECT_TRUE(Exists(SERVICE "\\BBBB"));
  EXPECT_TRUE(Exists(SERVICE));
}

TEST_F(RegistryTest, RemovalOfANameTooLongForThePathIsNotActedOn) {
  // The services root and its backslash take 34 characters of the 100.
  const std::string longest(65, 'S');
  const std::string tooLong(66, 'T');
  Given("[" KX_SERVICES + longest + "]\n[" KX_SERVICES + tooLong + "]\n[" KX_SERVICES +
        tooLong.substr(0, 65) + "]\n");
  DeleteServiceEntries(tooLong.c_str());
  EXPECT_TRUE(memreg::Log().empty()) << "a truncated path must not reach the registry";
  EXPECT_TRUE(Exists(KX_SERVICES + tooLong.substr(0, 65)));
  DeleteServiceEntries(longest.c_str());
  EXPECT_FALSE(Exists(KX_SERVICES + longest));
}

}  // namespace
