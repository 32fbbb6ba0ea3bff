// The entry point: the order of its phases, the NDIS service's dependency,
// the message out, and DllMain.
#include "entry/entry.h"
#include "testkit/fragments.h"
#include "tests/logic/registry_fixture.h"

namespace {

#define NDIS KX_SERVICES "Ndis2750"
#define LINKAGE KX_SERVICES "KX2750\\Linkage"

class EntryPointTest : public RegistryTest {
 protected:
  static BOOL CallWithStaleMessage(LPSTR* message) {
    static char stale[] = "stale";
    *message = stale;
    return AdjustKX2750Entries(0xDEADBEEF, 0xFEEDFACE, message);
  }
};

TEST_F(EntryPointTest, DependencyIsExactlyEightBytesWhateverWasThere) {
  Given(fragments::Adapters({1}) + "[" NDIS "]\n\"DependOnService\"=hex(7):" +
        fragments::HexOf(std::string("Tcpip\0NetBT\0\0", 13)) + "\n");
  LPSTR message;
  EXPECT_EQ(TRUE, CallWithStaleMessage(&message));
  EXPECT_EQ(nullptr, message);
  memreg::Value dependency = ValueOf(NDIS, "DependOnService");
  EXPECT_EQ(REG_MULTI_SZ, dependency.type);
  EXPECT_EQ(Bytes(std::string("KX2750\0\0", 8)), dependency.data);
}

TEST_F(EntryPointTest, NdisServiceIsOpenedNeverCreated) {
  Given(fragments::Adapters({1}));
  LPSTR message;
  EXPECT_EQ(TRUE, CallWithStaleMessage(&message));
  EXPECT_FALSE(Exists(NDIS));
  EXPECT_TRUE(Exists(KX_SERVICES "KX2750")) << "the driver entries are still written";
}

TEST_F(EntryPointTest, RefusedDependencyWriteIsSilent) {
  Given(fragments::Adapters({1}) + "[" NDIS "]\n");
  memreg::FailSet(NDIS, "DependOnService");
  LPSTR message;
  EXPECT_EQ(TRUE, CallWithStaleMessage(&message));
  EXPECT_EQ(nullptr, message);
  EXPECT_TRUE(Exists(LINKAGE));
}

TEST_F(EntryPointTest, PhasesRunInOrder) {
  Given(fragments::Adapters({1}) + "[" NDIS "]\n");
  LPSTR message;
  CallWithStaleMessage(&message);
  // The first touch of each phase's keys, in the order made.
  const std::vector<std::string> milestones = {
      KX_SERVICES "NDIS27501", "SOFTWARE\\HALBERK\\BRELK\\LogDevices", NDIS,
      KX_SERVICES "KX2750",    KX_SERVICES "KX27501",                  KX_SERVICES "KX27504\\Parameters",
      LINKAGE};
  std::vector<std::string> seen;
  std::size_t next = 0;
  for (const memreg::LogEntry& entry : memreg::Log()) {
    if (next < milestones.size() && entry.path == milestones[next]) {
      seen.push_back(entry.path);
      ++next;
    }
  }
  EXPECT_EQ(milestones, seen);
  // The Route is the last write of the call.
  std::vector<std::string> sets = LoggedPaths(memreg::Op::SetValue);
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(LINKAGE, sets.back());
  EXPECT_EQ("Route", memreg::Log()[memreg::Log().size() - 2].name);
}

TEST_F(EntryPointTest, InstancesAreCreatedOneToFourThenPrunedFourDown) {
  LPSTR message;
  EXPECT_EQ(TRUE, CallWithStaleMessage(&message));
  std::vector<std::string> serviceCreates;
  for (const std::string& path : LoggedPaths(memreg::Op::Create)) {
    if (path.find("\\Parameters") == std::string::npos) serviceCreates.push_back(path);
  }
  EXPECT_EQ((std::vector<std::string>{KX_SERVICES "KX27501", KX_SERVICES "KX27502",
                                      KX_SERVICES "KX27503", KX_SERVICES "KX27504"}),
            serviceCreates);
  EXPECT_EQ(nullptr, message);
  for (int n = 1; n <= 4; ++n) EXPECT_FALSE(Exists(KX_SERVICES "KX2750" + std::to_string(n)));
}

TEST_F(EntryPointTest, NoCountsMeansNoRouteAndNoDriverEntries) {
  LPSTR message;
  EXPECT_EQ(TRUE, CallWithStaleMessage(&message));
  for (const memreg::LogEntry& entry : memreg::Log()) {
    EXPECT_EQ(std::string::npos, entry.path.find("KX2750\\Linkage")) << memreg::Describe(entry);
    EXPECT_NE(NDIS, entry.path) << memreg::Describe(entry);
  }
}

TEST_F(EntryPointTest, NullMessageOutDoesNotCrashAndWorkIsDone) {
  Given(fragments::Device("Dev0", "KX27503"));
  EXPECT_EQ(FALSE, AdjustKX2750Entries(0, 0, nullptr));
  EXPECT_TRUE(Exists(KX_SERVICES "KX27503"));
  EXPECT_FALSE(Exists(KX_SERVICES "KX27504"));
}

TEST_F(EntryPointTest, FailureReturnsTheStaticMessage) {
  Given(fragments::Device("Dev0", "KX27503"));
  LPSTR first;
  LPSTR second;
  EXPECT_EQ(FALSE, CallWithStaleMessage(&first));
  EXPECT_EQ(FALSE, CallWithStaleMessage(&second));
  ASSERT_NE(nullptr, first);
  EXPECT_STREQ(fragments::kFailureMessage, first);
  EXPECT_EQ(first, second) << "one static text, valid while the library is loaded";
}

TEST(DllMainTest, ReturnsTrueForEveryReason) {
  for (DWORD reason : {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH,
                       DLL_PROCESS_DETACH, 99u}) {
    EXPECT_EQ(TRUE, DllMain(nullptr, reason, nullptr)) << reason;
  }
}

}  // namespace
