// The Route list: one quoted 10-byte entry per instance service that is not
// reported missing, the closing NUL, and the failure message when it cannot
// be written.
#include "entry/entry.h"
#include "testkit/fragments.h"
#include "tests/logic/registry_fixture.h"

namespace {

#define LINKAGE KX_SERVICES "KX2750\\Linkage"

struct RouteRow {
  const char* name;
  std::vector<int> instances;
  std::string route;
};

class RouteListTest : public RegistryTest, public testing::WithParamInterface<RouteRow> {};

TEST_P(RouteListTest, ListsExistingInstancesInAscendingOrder) {
  std::string fixture = "[" LINKAGE "]\n\"Route\"=hex(7):00\n";
  for (int n : GetParam().instances) fixture += "[" KX_SERVICES "KX2750" + std::to_string(n) + "]\n";
  Given(fixture);
  char stale[] = "stale";
  LPSTR message = stale;
  EXPECT_EQ(TRUE, WriteRouteEntries(&message));
  EXPECT_EQ(stale, message) << "the message out is left alone on success";
  memreg::Value route = ValueOf(LINKAGE, "Route");
  EXPECT_EQ(REG_MULTI_SZ, route.type);
  EXPECT_EQ(Bytes(GetParam().route), route.data);
  EXPECT_EQ(0u, CountLogged(memreg::Op::Create)) << "the Linkage key is opened, never created";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RouteListTest,
    testing::Values(
        RouteRow{"OneAndTwo21Bytes", {1, 2}, std::string("\"KX27501\"\0\"KX27502\"\0\0", 21)},
        RouteRow{"AllFour41Bytes",
                 {4, 2, 3, 1},
                 std::string("\"KX27501\"\0\"KX27502\"\0\"KX27503\"\0\"KX27504\"\0\0", 41)},
        RouteRow{"ThreeOnly", {3}, std::string("\"KX27503\"\0\0", 11)},
        RouteRow{"NoneOneNulByte", {}, std::string(1, '\0')}),
    [](const testing::TestParamInfo<RouteRow>& info) { return std::string(info.param.name); });

// An instance service is left out only when the registry reports it
// missing: one whose rights refuse KEY_ALL_ACCESS still exists, with its
// settings, and stays listed for the driver.
struct ExistenceRow {
  const char* name;
  memreg::Fault answer;  // the open of KX27503 answers this, unless:
  bool denyWrites;       // KX27503's rights refuse KEY_SET_VALUE instead
  std::string route;
};

void PrintTo(const ExistenceRow& row, std::ostream* out) { *out << row.name; }

class RouteExistenceTest : public RegistryTest, public testing::WithParamInterface<ExistenceRow> {};

TEST_P(RouteExistenceTest, OnlyAnInstanceReportedMissingIsLeftOut) {
  const ExistenceRow& row = GetParam();
  Given("[" LINKAGE "]\n[" KX_SERVICES "KX27501]\n[" KX_SERVICES "KX27503\\Parameters]\n"
        "\"IpAddr\"=\"10.0.0.3\"\n");
  if (row.denyWrites) {
    ASSERT_TRUE(memreg::DenyAccess(KX_SERVICES "KX27503", KEY_SET_VALUE));
  } else {
    memreg::AddFault(row.answer);
  }
  EXPECT_EQ(TRUE, WriteRouteEntries(nullptr));
  EXPECT_EQ(Bytes(row.route), ValueOf(LINKAGE, "Route").data);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RouteExistenceTest,
    testing::Values(
        ExistenceRow{"RightsRefuseAllAccess", {}, true,
                     std::string("\"KX27501\"\0\"KX27503\"\0\0", 21)},
        ExistenceRow{"OpenAnswersAccessDenied",
                     memreg::MakeFault(memreg::Op::Open, KX_SERVICES "KX27503"), false,
                     std::string("\"KX27501\"\0\"KX27503\"\0\0", 21)},
        ExistenceRow{"OpenAnswersNotEnoughMemory",
                     memreg::MakeFault(memreg::Op::Open, KX_SERVICES "KX27503", "", -1, 8), false,
                     std::string("\"KX27501\"\0\"KX27503\"\0\0", 21)},
        ExistenceRow{"OpenAnswersNotFound",
                     memreg::MakeFault(memreg::Op::Open, KX_SERVICES "KX27503", "", -1,
                                       ERROR_FILE_NOT_FOUND),
                     false, std::string("\"KX27501\"\0\0", 11)}),
    [](const testing::TestParamInfo<ExistenceRow>& info) { return std::string(info.param.name); });

TEST_F(RegistryTest, RouteWithoutLinkageKeyFailsWithTheMessage) {
  Given("[" KX_SERVICES "KX2750]\n[" KX_SERVICES "KX27501]\n");
  LPSTR message = nullptr;
  EXPECT_EQ(FALSE, WriteRouteEntries(&message));
  ASSERT_NE(nullptr, message);
  EXPECT_STREQ(fragments::kFailureMessage, message);
  EXPECT_FALSE(Exists(LINKAGE)) << "never created";
  EXPECT_EQ(0u, CountLogged(memreg::Op::SetValue));
}

TEST_F(RegistryTest, RefusedRouteWriteFailsAndKeepsTheEarlierRoute) {
  const std::string earlier = std::string("\"KX27502\"\0\0", 11);
  Given("[" LINKAGE "]\n[" KX_SERVICES "KX27501]\n");
  memreg::SetValue(LINKAGE, "Route", REG_MULTI_SZ, Bytes(earlier));
  memreg::FailSet(LINKAGE, "Route");
  LPSTR message = nullptr;
  EXPECT_EQ(FALSE, WriteRouteEntries(&message));
  ASSERT_NE(nullptr, message);
  EXPECT_STREQ(fragments::kFailureMessage, message);
  EXPECT_EQ(Bytes(earlier), ValueOf(LINKAGE, "Route").data);
}

TEST_F(RegistryTest, RouteFailureWithNullMessageOutDoesNotCrash) {
  EXPECT_EQ(FALSE, WriteRouteEntries(nullptr));
}

}  // namespace
