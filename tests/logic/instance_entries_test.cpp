// Instance services: created only when missing, with the twelve defaults;
// an instance service that exists is never written, and the call learns
// that it was there before.
#include "entries/entries.h"
#include "testkit/fragments.h"
#include "tests/logic/registry_fixture.h"

namespace {

#define INSTANCE(n) KX_SERVICES "KX2750" #n
#define PARAMS(n) INSTANCE(n) "\\Parameters"

class InstanceEntriesTest : public RegistryTest {};

TEST_F(InstanceEntriesTest, CreatesTwelveDefaultsInTableOrder) {
  BOOL existed = TRUE;
  EXPECT_EQ(TRUE, CreateInstanceEntries(2, &existed));
  EXPECT_EQ(FALSE, existed);
  EXPECT_EQ((std::vector<std::string>{"DefaultGateway", "EthAddr", "IpAddr", "SubnetMask",
                                      "LoadFW", "AdjustClock", "KeepAliveOn", "NDISLinkage",
                                      "TRACEFlags", "TRACELen", "GetPHY", "SetPHY"}),
            SetOrder(PARAMS(2)));
  EXPECT_TRUE(SetOrder(INSTANCE(2)).empty()) << "the service key holds no values of its own";
}

TEST_F(InstanceEntriesTest, ValuesReadBackWithExactTypesAndBytes) {
  BOOL existed;
  CreateInstanceEntries(1, &existed);
  const struct {
    const char* name;
    DWORD type;
    std::string bytes;
  } rows[] = {
      {"DefaultGateway", REG_SZ, ""},
      {"EthAddr", REG_SZ, ""},
      {"IpAddr", REG_SZ, ""},
      {"SubnetMask", REG_SZ, ""},
      {"LoadFW", REG_SZ, std::string("NO\0", 3)},
      {"AdjustClock", REG_SZ, std::string("NO\0", 3)},
      {"KeepAliveOn", REG_SZ, std::string("YES\0", 4)},
      {"NDISLinkage", REG_SZ, ""},
      {"TRACEFlags", REG_DWORD, std::string("\x7f\x00\x03\x00", 4)},
      {"TRACELen", REG_DWORD, std::string("\x00\x00\x01\x00", 4)},
      {"GetPHY", REG_DWORD, std::string(4, '\0')},
      {"SetPHY", REG_DWORD, std::string(4, '\0')},
  };
  for (const auto& row : rows) {
    memreg::Value value = ValueOf(PARAMS(1), row.name);
    EXPECT_EQ(row.name, value.name) << "letter case as written";
    EXPECT_EQ(row.type, value.type) << row.name;
    EXPECT_EQ(Bytes(row.bytes), value.data) << row.name << ": empty strings are 0 bytes";
  }
}

TEST_F(InstanceEntriesTest, OnlyTheMissingInstanceIsCreated) {
  Given(fragments::InstanceServices({1, 2, 4}) + "[" PARAMS(2) "]\n\"IpAddr\"=\"10.1.2.3\"\n");
  for (int n = 1; n <= 4; ++n) {
    BOOL existed = n == 3;
    EXPECT_EQ(TRUE, CreateInstanceEntries(n, &existed)) << n;
    EXPECT_EQ(n != 3, existed) << "instance " << n << " was there before";
  }
  EXPECT_EQ((std::vector<std::string>{INSTANCE(3), PARAMS(3)}), LoggedPaths(memreg::Op::Create));
  EXPECT_EQ(Bytes(std::string("10.1.2.3") + '\0'), ValueOf(PARAMS(2), "IpAddr").data);
}

TEST_F(InstanceEntriesTest, ExistingInstanceWithoutParametersIsNotRepaired) {
  Given("[" INSTANCE(3) "]\n");
  BOOL existed = FALSE;
  EXPECT_EQ(TRUE, CreateInstanceEntries(3, &existed));
  EXPECT_EQ(TRUE, existed);
  EXPECT_FALSE(Exists(PARAMS(3)));
  EXPECT_EQ(0u, CountLogged(memreg::Op::Create) + CountLogged(memreg::Op::SetValue));
}

TEST_F(InstanceEntriesTest, ParametersCreateFailingLeavesABareServiceKey) {
  memreg::FailCreate(PARAMS(4));
  BOOL existed = TRUE;
  EXPECT_EQ(FALSE, CreateInstanceEntries(4, &existed));
  EXPECT_EQ(FALSE, existed) << "made by this call";
  EXPECT_TRUE(Exists(INSTANCE(4)));
  EXPECT_FALSE(Exists(PARAMS(4)));
  EXPECT_TRUE(SetOrder(INSTANCE(4)).empty());
}

// A refused existence check does not show the service missing: its
// settings must not be overwritten with the defaults.
TEST_F(InstanceEntriesTest, RefusedExistenceCheckLeavesExistingInstanceUntouched) {
  Given(fragments::InstanceService(1) + "[" PARAMS(1) "]\n\"IpAddr\"=\"10.0.0.7\"\n");
  memreg::Fault refused = memreg::MakeFault(memreg::Op::Open, INSTANCE(1));
  refused.times = 1;
  memreg::AddFault(refused);
  BOOL existed = FALSE;
  EXPECT_EQ(FALSE, CreateInstanceEntries(1, &existed));
  EXPECT_EQ(TRUE, existed) << "a refused check does not show it missing";
  EXPECT_EQ(Bytes(std::string("10.0.0.7") + '\0'), ValueOf(PARAMS(1), "IpAddr").data);
  EXPECT_EQ(0u, CountLogged(memreg::Op::Create) + CountLogged(memreg::Op::SetValue));
}

TEST_F(InstanceEntriesTest, ServiceCreateFailingWritesNothing) {
  memreg::FailCreate(INSTANCE(1));
  BOOL existed = TRUE;
  EXPECT_EQ(FALSE, CreateInstanceEntries(1, &existed));
  EXPECT_EQ(FALSE, existed);
  EXPECT_FALSE(Exists(INSTANCE(1)));
  EXPECT_EQ(1u, CountLogged(memreg::Op::Create));
}

TEST_F(InstanceEntriesTest, RefusedValueWritesArePassedOver) {
  memreg::FailSet(PARAMS(1), "IpAddr");
  BOOL existed;
  EXPECT_EQ(TRUE, CreateInstanceEntries(1, &existed));
  EXPECT_EQ("<missing>", ValueOf(PARAMS(1), "IpAddr").name);
  EXPECT_EQ(12u, SetOrder(PARAMS(1)).size()) << "every value is still tried";
}

}  // namespace
