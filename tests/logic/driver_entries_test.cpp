// The driver service's entries: what is written, in which order, what is
// kept, and what stays when a key cannot be created.
#include "entries/entries.h"
#include "testkit/fragments.h"
#include "tests/logic/registry_fixture.h"

namespace {

#define DRIVER KX_SERVICES "KX2750"
#define LINKAGE DRIVER "\\Linkage"
#define PARAMETERS DRIVER "\\Parameters"
#define EVENTLOG KX_SERVICES "EventLog\\System\\KX2750"

class DriverEntriesTest : public RegistryTest {};

TEST_F(DriverEntriesTest, FreshRegistryGetsAllFourKeysWithExactValues) {
  EXPECT_EQ(TRUE, CreateDriverEntries());
  EXPECT_EQ(scenario::Describe(scenario::Parse(fragments::DriverEntries("\"Route\"=hex(7):\n"))),
            scenario::Describe(scenario::ReadOwned()));
  EXPECT_EQ((std::vector<std::string>{"DisplayName", "ErrorControl", "Group", "ImagePath",
                                      "Start", "Type"}),
            SetOrder(DRIVER));
  EXPECT_EQ((std::vector<std::string>{"EventMessageFile", "TypesSupported"}), SetOrder(EVENTLOG));
  EXPECT_EQ((std::vector<std::string>{DRIVER, LINKAGE, PARAMETERS, EVENTLOG}),
            LoggedPaths(memreg::Op::Create));
}

TEST_F(DriverEntriesTest, ByteCountsAreTheTextsWithTheirNul) {
  CreateDriverEntries();
  const struct {
    const char* path;
    const char* name;
    DWORD type;
    std::size_t bytes;
  } rows[] = {
      {DRIVER, "DisplayName", REG_SZ, 27},     {DRIVER, "ErrorControl", REG_DWORD, 4},
      {DRIVER, "Group", REG_SZ, 16},           {DRIVER, "ImagePath", REG_SZ, 40},
      {DRIVER, "Start", REG_DWORD, 4},         {DRIVER, "Type", REG_DWORD, 4},
      {LINKAGE, "Route", REG_MULTI_SZ, 0},     {EVENTLOG, "EventMessageFile", REG_EXPAND_SZ, 41},
      {EVENTLOG, "TypesSupported", REG_DWORD, 4},
  };
  for (const auto& row : rows) {
    memreg::Value value = ValueOf(row.path, row.name);
    EXPECT_EQ(row.type, value.type) << row.name;
    EXPECT_EQ(row.bytes, value.data.size()) << row.name;
  }
}

TEST_F(DriverEntriesTest, EarlierRouteIsLeftUntouched) {
  const std::string earlier = std::string("\"KX27501\"\0\"KX27502\"\0\0", 21);
  Given("[" LINKAGE "]\n");
  memreg::SetValue(LINKAGE, "Route", REG_MULTI_SZ, Bytes(earlier));
  memreg::ClearLog();
  EXPECT_EQ(TRUE, CreateDriverEntries());
  EXPECT_EQ(Bytes(earlier), ValueOf(LINKAGE, "Route").data);
  EXPECT_TRUE(SetOrder(LINKAGE).empty()) << "the Route is only asked for, never rewritten";
}

// A refused query does not show the Route missing: an empty Route must not
// replace the one the machine has.
TEST_F(DriverEntriesTest, RefusedRouteQueryKeepsTheEarlierRoute) {
  const std::string earlier = std::string("\"KX27501\"\0\0", 11);
  Given("[" LINKAGE "]\n");
  memreg::SetValue(LINKAGE, "Route", REG_MULTI_SZ, Bytes(earlier));
  memreg::FailQuery(LINKAGE, "Route");
  EXPECT_EQ(TRUE, CreateDriverEntries());
  EXPECT_EQ(Bytes(earlier), ValueOf(LINKAGE, "Route").data);
  EXPECT_TRUE(SetOrder(LINKAGE).empty());
}

TEST_F(DriverEntriesTest, HandEditedValuesGoBackToTheirDefaults) {
  Given("[" DRIVER "]\n\"DisplayName\"=\"My adapter\"\n\"Start\"=dword:00000004\n"
        "\"Custom\"=\"kept\"\n[" EVENTLOG "]\n\"TypesSupported\"=dword:00000001\n");
  CreateDriverEntries();
  EXPECT_EQ(Bytes(std::string("ORVANTE KX2750 PCI Adapter") + '\0'),
            ValueOf(DRIVER, "DisplayName").data);
  EXPECT_EQ(Bytes(std::string("\x02\0\0\0", 4)), ValueOf(DRIVER, "Start").data);
  EXPECT_EQ(Bytes(std::string("\x07\0\0\0", 4)), ValueOf(EVENTLOG, "TypesSupported").data);
  EXPECT_EQ(Bytes(std::string("kept") + '\0'), ValueOf(DRIVER, "Custom").data);
}

struct CreateFailureRow {
  const char* name;
  const char* failing;
  std::vector<std::string> existAfter;
  std::vector<std::string> absentAfter;
};

class DriverCreateFailureTest : public DriverEntriesTest,
                                public testing::WithParamInterface<CreateFailureRow> {};

TEST_P(DriverCreateFailureTest, EndsWithFalseAndTouchesNothingAfter) {
  memreg::FailCreate(GetParam().failing);
  EXPECT_EQ(FALSE, CreateDriverEntries());
  for (const std::string& path : GetParam().existAfter) EXPECT_TRUE(Exists(path)) << path;
  for (const std::string& path : GetParam().absentAfter) EXPECT_FALSE(Exists(path)) << path;
  std::vector<std::string> creates = LoggedPaths(memreg::Op::Create);
  ASSERT_FALSE(creates.empty());
  EXPECT_EQ(GetParam().failing, creates.back()) << "no key after the failing one is tried";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DriverCreateFailureTest,
    testing::Values(
        CreateFailureRow{"DriverService", DRIVER, {}, {DRIVER, LINKAGE, PARAMETERS, EVENTLOG}},
        CreateFailureRow{"Linkage", LINKAGE, {DRIVER}, {LINKAGE, PARAMETERS, EVENTLOG}},
        CreateFailureRow{"Parameters", PARAMETERS, {DRIVER, LINKAGE}, {PARAMETERS, EVENTLOG}},
        CreateFailureRow{"EventLogSource", EVENTLOG, {DRIVER, LINKAGE, PARAMETERS}, {EVENTLOG}}),
    [](const testing::TestParamInfo<CreateFailureRow>& info) {
      return std::string(info.param.name);
    });

TEST_F(DriverEntriesTest, EventLogSourceFailingKeepsEverythingBeforeIt) {
  memreg::FailCreate(EVENTLOG);
  EXPECT_EQ(FALSE, CreateDriverEntries());
  EXPECT_EQ(6u, SetOrder(DRIVER).size());
  EXPECT_EQ(REG_MULTI_SZ, ValueOf(LINKAGE, "Route").type);
}

TEST_F(DriverEntriesTest, RefusedValueWritesArePassedOver) {
  memreg::FailSet(DRIVER, "Group");
  memreg::FailSet(EVENTLOG, "EventMessageFile");
  EXPECT_EQ(TRUE, CreateDriverEntries());
  EXPECT_EQ("<missing>", ValueOf(DRIVER, "Group").name);
  EXPECT_EQ(REG_SZ, ValueOf(DRIVER, "ImagePath").type) << "the next value is still written";
  EXPECT_EQ(REG_DWORD, ValueOf(EVENTLOG, "TypesSupported").type);
}

}  // namespace
