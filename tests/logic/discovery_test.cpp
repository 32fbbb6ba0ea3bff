// Counting adapter instance services and reading the units logical devices
// name.
#include "discovery/discovery.h"
#include "testkit/fragments.h"
#include "tests/logic/registry_fixture.h"

namespace {

using fragments::Adapters;
using fragments::Device;
using memreg::MakeFault;

#define LOGDEVICES "SOFTWARE\\HALBERK\\BRELK\\LogDevices"

class DiscoveryTest : public RegistryTest {};

struct AdapterRow {
  const char* name;
  std::string fixture;
  DWORD count;
};

class AdapterCountTest : public RegistryTest, public testing::WithParamInterface<AdapterRow> {};

TEST_P(AdapterCountTest, CountsEachNdis2750ServiceOneToNine) {
  Given(GetParam().fixture);
  BOOL complete = FALSE;
  EXPECT_EQ(GetParam().count, CountAdapterInstances(&complete));
  EXPECT_EQ(TRUE, complete) << "every adapter service opened or found missing";
  EXPECT_EQ(9u, CountLogged(memreg::Op::Open)) << "NDIS27501 to NDIS27509, nothing more";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AdapterCountTest,
    testing::Values(
        AdapterRow{"None", "", 0}, AdapterRow{"OneAndFiveWithGap", Adapters({1, 5}), 2},
        AdapterRow{"AllNine", Adapters({1, 2, 3, 4, 5, 6, 7, 8, 9}), 9},
        AdapterRow{"TenthNeverCounted", Adapters({10}), 0},
        AdapterRow{"OtherLetterCaseCounts", "[" KX_SERVICES "ndis27503]\n", 1},
        AdapterRow{"SimilarNamesNotCounted",
                   "[" KX_SERVICES "NDIS2750]\n[" KX_SERVICES "NDIS27500]\n[" KX_SERVICES
                   "Ndis2750]\n",
                   0}),
    [](const testing::TestParamInfo<AdapterRow>& info) { return std::string(info.param.name); });

// ---- Logical devices ----------------------------------------------------------

struct UnitRow {
  const char* name;
  std::string fixture;
  DWORD flags[4];
  DWORD count;
};

class DeviceUnitTest : public RegistryTest, public testing::WithParamInterface<UnitRow> {};

TEST_P(DeviceUnitTest, SetsTheFlagOfEachInstanceNamed) {
  Given(GetParam().fixture);
  DWORD inUse[KX_INSTANCE_COUNT] = {7, 7, 7, 7};  // stale flags must be cleared
  BOOL complete = FALSE;
  EXPECT_EQ(GetParam().count, CollectDeviceUnits(inUse, &complete));
  EXPECT_EQ(TRUE, complete) << "every device read";
  for (int i = 0; i < KX_INSTANCE_COUNT; ++i) {
    EXPECT_EQ(GetParam().flags[i], inUse[i]) << "flag of instance " << i + 1;
  }
  EXPECT_EQ(0u, CountLogged(memreg::Op::SetValue) + CountLogged(memreg::Op::Create) +
                    CountLogged(memreg::Op::DeleteKey))
      << "discovery only reads";
}

std::string UnitOfType(const std::string& device, const std::string& hexForm) {
  return "[" LOGDEVICES "\\" + device + "]\n\"Unit\"=" + hexForm + "\n";
}

const std::string kName3 = "4b,58,32,37,35,30,33";  // "KX27503" without NUL

INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceUnitTest,
    testing::Values(
        UnitRow{"NoLogDevicesKey", "", {0, 0, 0, 0}, 0},
        UnitRow{"LogDevicesEmpty", "[" LOGDEVICES "]\n", {0, 0, 0, 0}, 0},
        UnitRow{"TwoTwoFour",
                Device("A", "KX27502") + Device("B", "KX27502") + Device("C", "KX27504"),
                {0, 1, 0, 1}, 2},
        UnitRow{"AllFour",
                Device("A", "KX27501") + Device("B", "KX27502") + Device("C", "KX27503") +
                    Device("D", "KX27504"),
                {1, 1, 1, 1}, 4},
        UnitRow{"BinaryBytesSpellingTheName", UnitOfType("A", "hex:" + kName3 + ",00"),
                {0, 0, 1, 0}, 1},
        UnitRow{"DwordTypedBytesSpellingTheName", UnitOfType("A", "hex(4):" + kName3 + ",00"),
                {0, 0, 1, 0}, 1},
        UnitRow{"NameWithoutNulEndsAtItsLastByte", UnitOfType("A", "hex(1):" + kName3),
                {0, 0, 1, 0}, 1},
        UnitRow{"TextAfterTheNulIsNotCompared", UnitOfType("A", "hex(1):" + kName3 + ",00,39"),
                {0, 0, 1, 0}, 1},
        UnitRow{"ZeroBytesIsTheEmptyText", UnitOfType("A", "hex(1):"), {0, 0, 0, 0}, 0},
        UnitRow{"NotNamingAnInstance",
                Device("A", "kx27503") + Device("B", "KX27505") + Device("C", "KX27500") +
                    Device("D", "KX2750") + Device("E", "") + Device("F", "KX275033") +
                    Device("G", " KX27503") + Device("H", "KX27503 "),
                {0, 0, 0, 0}, 0},
        UnitRow{"DeviceWithoutUnitIsSkipped",
                "[" LOGDEVICES "\\A]\n\"Other\"=\"KX27501\"\n" + Device("B", "KX27502"),
                {0, 1, 0, 0}, 1},
        UnitRow{"UnitValueNameInOtherCase", "[" LOGDEVICES "\\A]\n\"UNIT\"=\"KX27501\"\n",
                {1, 0, 0, 0}, 1},
        // The device's name and its Unit share one buffer: a device named
        // like an instance service, whose Unit is not read, names nothing.
        UnitRow{"DevicesNamedLikeInstancesWithoutUnitNameNothing",
                "[" LOGDEVICES "\\KX27502]\n\"Other\"=\"KX27501\"\n[" LOGDEVICES "\\KX27504]\n",
                {0, 0, 0, 0}, 0}),
    [](const testing::TestParamInfo<UnitRow>& info) { return std::string(info.param.name); });

// The device named KX27502 holds a Unit too long to read: its own name,
// left in the buffer the Unit shares, is not taken for its Unit.
TEST_F(DiscoveryTest, UnitOf256BytesIsReadAndOf257IsSkipped) {
  std::string padded = std::string("KX27501") + std::string(256 - 7, '\0');
  std::string tooLong = std::string("KX27503") + std::string(257 - 7, '\0');
  Given("[" LOGDEVICES "\\A]\n[" LOGDEVICES "\\KX27502]\n[" LOGDEVICES "\\C]\n" +
        Device("D", "KX27504"));
  memreg::SetValue(LOGDEVICES "\\A", "Unit", REG_SZ, Bytes(padded));
  memreg::SetValue(LOGDEVICES "\\KX27502", "Unit", REG_SZ, Bytes(tooLong));
  DWORD inUse[KX_INSTANCE_COUNT];
  BOOL complete = FALSE;
  EXPECT_EQ(2u, CollectDeviceUnits(inUse, &complete));
  EXPECT_EQ(TRUE, complete) << "a Unit too long to read is skipped by rule";
  EXPECT_EQ(1u, inUse[0]);
  EXPECT_EQ(0u, inUse[1]) << "the device's name is not its Unit";
  EXPECT_EQ(0u, inUse[2]) << "a Unit of 257 bytes is not read";
  EXPECT_EQ(1u, inUse[3]) << "the scan goes on after a Unit that does not fit";
}

TEST_F(DiscoveryTest, DeviceWhoseKeyDoesNotOpenEndsTheScan) {
  Given(Device("A", "KX27501") + Device("B", "KX27502") + Device("C", "KX27503"));
  memreg::FailOpen(LOGDEVICES "\\B");
  DWORD inUse[KX_INSTANCE_COUNT];
  BOOL complete = TRUE;
  EXPECT_EQ(1u, CollectDeviceUnits(inUse, &complete));
  EXPECT_EQ(FALSE, complete) << "the devices after B were not seen";
  EXPECT_EQ(1u, inUse[0]);
  EXPECT_EQ(0u, inUse[2]) << "the third device is never looked at";
  for (const std::string& path : LoggedPaths(memreg::Op::Open)) {
    EXPECT_NE(LOGDEVICES "\\C", path);
  }
}

// Device names up to 255 characters are read: their full path from the root
// would exceed the 260 characters the 8-bit registry calls accept, so they
// are opened below the LogDevices key.
TEST_F(DiscoveryTest, DevicesWithLongestNamesAreReadAndDoNotHideLaterOnes) {
  const std::string longName(255, 'L');
  Given(Device(longName, "KX27501") + Device("M", "KX27502"));
  DWORD inUse[KX_INSTANCE_COUNT];
  BOOL complete = FALSE;
  EXPECT_EQ(2u, CollectDeviceUnits(inUse, &complete));
  EXPECT_EQ(TRUE, complete);
  EXPECT_EQ(1u, inUse[0]) << "the 255-character device is read";
  EXPECT_EQ(1u, inUse[1]) << "and the device after it too";
}

struct EnumFaultRow {
  const char* name;
  LONG code;
  DWORD countAfter;  // flags set once index 1 answers `code`
};

class EnumerationAnswerTest : public RegistryTest,
                              public testing::WithParamInterface<EnumFaultRow> {};

// A name not handed over (ERROR_MORE_DATA) skips that index; any other
// answer ends the scan, so a key deleted under the scan cannot keep it
// looping. Either way a device was not seen: discovery is incomplete.
TEST_P(EnumerationAnswerTest, ANameNotHandedOverIsSkippedAnyOtherAnswerEndsTheScan) {
  Given(Device("A", "KX27501") + Device("B", "KX27502") + Device("C", "KX27503"));
  memreg::FailEnum(LOGDEVICES, 1, GetParam().code);
  DWORD inUse[KX_INSTANCE_COUNT];
  BOOL complete = TRUE;
  EXPECT_EQ(GetParam().countAfter, CollectDeviceUnits(inUse, &complete));
  EXPECT_EQ(FALSE, complete);
  EXPECT_EQ(0u, inUse[1]) << "no key is opened with a name that was not read";
  EXPECT_EQ(GetParam().countAfter == 2u ? 1u : 0u, inUse[2]);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EnumerationAnswerTest,
    testing::Values(EnumFaultRow{"MoreDataSkipsTheIndex", ERROR_MORE_DATA, 2},
                    EnumFaultRow{"KeyDeletedEndsTheScan", ERROR_KEY_DELETED, 1},
                    EnumFaultRow{"AccessDeniedEndsTheScan", ERROR_ACCESS_DENIED, 1},
                    EnumFaultRow{"InvalidHandleEndsTheScan", ERROR_INVALID_HANDLE, 1}),
    [](const testing::TestParamInfo<EnumFaultRow>& info) { return std::string(info.param.name); });

TEST_F(DiscoveryTest, ScanEndsWhenTheLogDevicesKeyIsDeletedUnderIt) {
  Given(Device("A", "KX27501") + Device("B", "KX27502"));
  // Every enumeration from index 1 on answers as a deleted key does.
  for (long index = 1; index < 4; ++index) {
    memreg::AddFault(MakeFault(memreg::Op::EnumKey, LOGDEVICES, "", index, ERROR_KEY_DELETED));
  }
  DWORD inUse[KX_INSTANCE_COUNT];
  BOOL complete = TRUE;
  EXPECT_EQ(1u, CollectDeviceUnits(inUse, &complete));
  EXPECT_EQ(FALSE, complete);
  EXPECT_EQ(2u, CountLogged(memreg::Op::EnumKey));
}

// ---- Whether discovery saw the whole machine ------------------------------------

// One read answering other than it would: what is counted, and whether the
// reads still count as complete. A missing key or value and a Unit too long
// to read are answers discovery can take; a device name not handed over or
// a refusal of any read is not, even of a read whose key or value is not
// there (the registry did not say it is missing).
struct CompletenessRow {
  const char* name;
  std::string fixture;
  memreg::Fault fault;
  DWORD adapters;
  DWORD units;
  BOOL complete;
};

class CompletenessTest : public RegistryTest,
                         public testing::WithParamInterface<CompletenessRow> {};

TEST_P(CompletenessTest, OnlyAnswersDiscoveryCanReadLeaveItComplete) {
  const CompletenessRow& row = GetParam();
  Given(row.fixture);
  memreg::AddFault(row.fault);
  BOOL adaptersComplete = !row.complete;
  BOOL devicesComplete = !row.complete;
  DWORD inUse[KX_INSTANCE_COUNT];
  EXPECT_EQ(row.adapters, CountAdapterInstances(&adaptersComplete));
  EXPECT_EQ(row.units, CollectDeviceUnits(inUse, &devicesComplete));
  EXPECT_EQ(row.complete, adaptersComplete && devicesComplete)
      << "adapters " << adaptersComplete << ", devices " << devicesComplete;
}

const std::string kTwoAdaptersTwoDevices =
    Adapters({1, 2}) + Device("A", "KX27501") + Device("B", "KX27502");

INSTANTIATE_TEST_SUITE_P(
    Rows, CompletenessTest,
    testing::Values(
        CompletenessRow{"AdapterThatExistsRefusesOpen", kTwoAdaptersTwoDevices,
                        MakeFault(memreg::Op::Open, KX_SERVICES "NDIS27502"), 1, 2, FALSE},
        CompletenessRow{"MissingAdapterRefusesOpen", kTwoAdaptersTwoDevices,
                        MakeFault(memreg::Op::Open, KX_SERVICES "NDIS27507"), 2, 2, FALSE},
        CompletenessRow{"AdapterAnsweredMissing", kTwoAdaptersTwoDevices,
                        MakeFault(memreg::Op::Open, KX_SERVICES "NDIS27502", "", -1,
                                  ERROR_FILE_NOT_FOUND),
                        1, 2, TRUE},
        CompletenessRow{"DeviceListRefusesOpen", kTwoAdaptersTwoDevices,
                        MakeFault(memreg::Op::Open, LOGDEVICES), 2, 0, FALSE},
        CompletenessRow{"DeviceListMissing", Adapters({1}),
                        MakeFault(memreg::Op::Open, "No\\Such\\Key"),  // nothing refused
                        1, 0, TRUE},
        CompletenessRow{"DeviceRefusesOpen", kTwoAdaptersTwoDevices,
                        MakeFault(memreg::Op::Open, LOGDEVICES "\\B"), 2, 1, FALSE},
        CompletenessRow{"UnitQueryRefused", kTwoAdaptersTwoDevices,
                        MakeFault(memreg::Op::QueryValue, LOGDEVICES "\\A", "Unit"), 2, 1, FALSE},
        CompletenessRow{"QueryOfMissingUnitRefused",
                        Adapters({1}) + "[" LOGDEVICES "\\A]\n" + Device("B", "KX27502"),
                        MakeFault(memreg::Op::QueryValue, LOGDEVICES "\\A", "Unit"), 1, 1, FALSE},
        CompletenessRow{"UnitAnsweredMissing", kTwoAdaptersTwoDevices,
                        MakeFault(memreg::Op::QueryValue, LOGDEVICES "\\A", "Unit", -1,
                                  ERROR_FILE_NOT_FOUND),
                        2, 1, TRUE},
        CompletenessRow{"UnitAnsweredTooLong", kTwoAdaptersTwoDevices,
                        MakeFault(memreg::Op::QueryValue, LOGDEVICES "\\A", "Unit", -1,
                                  ERROR_MORE_DATA),
                        2, 1, TRUE}),
    [](const testing::TestParamInfo<CompletenessRow>& info) { return std::string(info.param.name); });

}  // namespace
