// Answers of the registry under the DLL (Wine's, in these tests) that the
// library's logic and the Windows scenario backend build on. Where Wine is
// known to answer differently from Windows, the row says so; the scenario
// rows avoid those cases, and these tests show when that stops being true.
// Everything happens below a scratch key that no scenario owns, one for
// each test: the tests run at the same time as each other.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>

#include "common/kx2750.h"
#include "registry/memory/names.h"

namespace {

class RegistryChecks : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    scratchPath_ = std::string("SOFTWARE\\reg2750-registry-checks ") + test->test_suite_name() +
                   "." + test->name();
    DeleteTree(HKEY_LOCAL_MACHINE, scratchPath_);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, scratchPath_.c_str(), 0, NULL, 0,
                                             KEY_ALL_ACCESS, NULL, &scratch_, NULL));
  }
  void TearDown() override {
    RegCloseKey(scratch_);
    DeleteTree(HKEY_LOCAL_MACHINE, scratchPath_);
  }

  // Through the UTF-16 names, so that keys an 8-bit name cannot reach go
  // too.
  static void DeleteTree(HKEY parent, const std::string& name) {
    RegDeleteTreeA(parent, name.c_str());
  }

  LONG CreateSub(const std::string& name) {
    HKEY key;
    LONG result = RegCreateKeyExA(scratch_, name.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    if (result == ERROR_SUCCESS) RegCloseKey(key);
    return result;
  }

  std::string SubkeyOrder() {
    std::string order;
    for (DWORD index = 0;; ++index) {
      char name[300];
      DWORD chars = sizeof name;
      if (RegEnumKeyExA(scratch_, index, name, &chars, NULL, NULL, NULL, NULL) != ERROR_SUCCESS) break;
      order += std::string(order.empty() ? "" : " ") + name;
    }
    return order;
  }

  // The stored bytes of a value, or "<error N>".
  std::string Stored(const char* name) {
    char data[64];
    DWORD size = sizeof data;
    LONG result = RegQueryValueExA(scratch_, name, NULL, NULL, reinterpret_cast<BYTE*>(data), &size);
    if (result != ERROR_SUCCESS) return "<error " + std::to_string(result) + ">";
    return std::string(data, size);
  }

  std::string scratchPath_;
  HKEY scratch_ = NULL;
};

// ---- Subkey names against the enumeration buffer -----------------------------
//
// The removal of a service collects names into 100-character slots and the
// device scan reads names into KX_DEVICE_NAME_BYTES (766: 255 UTF-16 units
// of up to 3 bytes, and the NUL); a name that does not fit must be answered
// with ERROR_MORE_DATA and nothing copied.

struct NameFit {
  const char* name;
  std::size_t length;  // the subkey's name
  DWORD capacity;      // the buffer, in characters with the NUL
  LONG result;
};

void PrintTo(const NameFit& row, std::ostream* out) { *out << row.name; }

class EnumerationBuffer : public RegistryChecks, public testing::WithParamInterface<NameFit> {};

TEST_P(EnumerationBuffer, AnswersMoreDataWithoutCopyingWhenTheNameDoesNotFit) {
  const NameFit& row = GetParam();
  ASSERT_EQ(ERROR_SUCCESS, CreateSub(std::string(row.length, 'n')));
  char buffer[KX_DEVICE_NAME_BYTES + 10];
  memset(buffer, '#', sizeof buffer);
  DWORD chars = row.capacity;
  EXPECT_EQ(row.result, RegEnumKeyExA(scratch_, 0, buffer, &chars, NULL, NULL, NULL, NULL));
  if (row.result == ERROR_SUCCESS) {
    EXPECT_EQ(row.length, chars);
    EXPECT_EQ(std::string(row.length, 'n'), std::string(buffer));
  } else {
    EXPECT_EQ('#', buffer[0]) << "nothing copied";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EnumerationBuffer,
    testing::Values(NameFit{"RemovalSlotFits99", 99, 100, ERROR_SUCCESS},
                    NameFit{"RemovalSlotRefuses100", 100, 100, ERROR_MORE_DATA},
                    NameFit{"DeviceBufferFits255", 255, KX_DEVICE_NAME_BYTES, ERROR_SUCCESS},
                    // Windows refuses a 256-character key name; Wine stores it.
                    // The device buffer holds it, where 256 bytes would not.
                    NameFit{"DeviceBufferFits256OnWine", 256, KX_DEVICE_NAME_BYTES, ERROR_SUCCESS},
                    NameFit{"TwoHundredFiftySixBytesRefuse256OnWine", 256, 256,
                            ERROR_MORE_DATA}),
    [](const testing::TestParamInfo<NameFit>& info) { return std::string(info.param.name); });

// ---- Keys ---------------------------------------------------------------------

TEST_F(RegistryChecks, DeleteRefusesAKeyWithSubkeysAndKeepsIt) {
  // A service key whose subkeys could not all be removed stays in place.
  ASSERT_EQ(ERROR_SUCCESS, CreateSub("Service\\Left"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(scratch_, "Service"));
  EXPECT_EQ("Service", SubkeyOrder());
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(scratch_, "Service\\Left"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(scratch_, "Service"));
  EXPECT_EQ("", SubkeyOrder());
}

TEST_F(RegistryChecks, WineOrdersSubkeysFoldedToLowerCase) {
  // Windows, and the in-memory registry, fold to upper case and list "_x"
  // after "Z". Which ten subkeys a removal collects, and which devices a
  // scan reaches before one that does not open, follow this order.
  for (const char* name : {"b", "_x", "A", "Z", "a1"}) ASSERT_EQ(ERROR_SUCCESS, CreateSub(name));
  EXPECT_EQ("_x A a1 b Z", SubkeyOrder());
}

TEST_F(RegistryChecks, CreatingAnExistingKeyKeepsItsLetterCase) {
  ASSERT_EQ(ERROR_SUCCESS, CreateSub("kx2750"));
  ASSERT_EQ(ERROR_SUCCESS, CreateSub("KX2750\\Linkage"));
  EXPECT_EQ("kx2750", SubkeyOrder());
}

// ---- Letter case beyond ASCII ------------------------------------------------------
//
// The in-memory registry takes two names as one by its own table
// (registry/memory/names.h, from the C library's case mapping). Here Wine's
// registry answers for every character of U+0001..U+FFFF but the backslash
// and the surrogates: a key named with each, made in ascending order, opens
// an existing key exactly when the table folds the character to the fold of
// an earlier one, and then that earlier one's key; and the keys are listed in
// the order of the same table's small letters. (Pairs beyond U+FFFF, and
// the 8-bit names: tests/registry/names_test.cpp.)
TEST_F(RegistryChecks, WineTakesTwoNamesAsOneWhereTheInMemoryRegistryDoesAndListsBySmallLetters) {
  std::map<std::string, DWORD> firstOfFold;  // folded name -> the first character folding so
  int pairs = 0, differences = 0;
  for (DWORD c = 1; c <= 0xFFFF; ++c) {
    if (c == '\\' || (c >= 0xD800 && c <= 0xDFFF)) continue;
    std::string utf8;
    memreg::names::AppendChar(c, utf8);
    const auto first = firstOfFold.emplace(memreg::names::Fold(utf8), c);
    const DWORD expected = first.second ? 0 : first.first->second;

    const WCHAR name[2] = {static_cast<WCHAR>(c), 0};
    HKEY key;
    DWORD disposition = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(scratch_, name, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                                             &disposition))
        << "U+" << std::hex << c;
    DWORD found = 0;  // the character whose key this create opened
    LONG marked;
    if (disposition == REG_CREATED_NEW_KEY) {
      marked = RegSetValueExW(key, L"c", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c), sizeof c);
    } else {
      DWORD size = sizeof found;
      marked = RegQueryValueExW(key, L"c", NULL, NULL, reinterpret_cast<BYTE*>(&found), &size);
    }
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, marked) << "U+" << std::hex << c;
    pairs += found != 0 ? 1 : 0;
    if (found != expected && ++differences <= 10) {
      char line[128];
      std::snprintf(line, sizeof line,
                    "U+%04lX opened the key of U+%04lX, the in-memory registry that of U+%04lX",
                    static_cast<unsigned long>(c), static_cast<unsigned long>(found),
                    static_cast<unsigned long>(expected));
      ADD_FAILURE() << line << " (U+0000: a key of its own)";
    }
  }
  EXPECT_EQ(0, differences);
  // Not a sweep that found nothing: letters beyond the 26 of ASCII fold too.
  EXPECT_LT(26, pairs);

  // The keys made are listed in the order of their names folded to small
  // letters by the same table (names::FoldLower), which the preview uses to
  // tell which subkeys a removal leaves under Wine.
  std::string previous;
  DWORD listed = 0;
  int outOfOrder = 0;
  for (;; ++listed) {
    WCHAR name[8];
    DWORD chars = 8;
    const LONG result = RegEnumKeyExW(scratch_, listed, name, &chars, NULL, NULL, NULL, NULL);
    if (result == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(ERROR_SUCCESS, result) << "index " << listed;
    ASSERT_EQ(1u, chars) << "index " << listed;
    std::string utf8;
    memreg::names::AppendChar(name[0], utf8);
    const std::string folded = memreg::names::FoldLower(utf8);
    if (!previous.empty() && !(previous < folded) && ++outOfOrder <= 10) {
      char line[96];
      std::snprintf(line, sizeof line, "U+%04X is listed after a name that folds to no less",
                    static_cast<unsigned>(name[0]));
      ADD_FAILURE() << line;
    }
    previous = folded;
  }
  EXPECT_EQ(0, outOfOrder);
  EXPECT_EQ(firstOfFold.size(), listed) << "one key per folded name";
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(scratch_, NULL));
}

// ---- Values ---------------------------------------------------------------------

TEST_F(RegistryChecks, ExistenceQueryWithoutBuffers) {
  // The driver's Linkage gets an empty Route only when a query without
  // buffers says there is none.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(scratch_, "Route", NULL, NULL, NULL, NULL));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(scratch_, "Route", 0, REG_MULTI_SZ, NULL, 0));
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(scratch_, "Route", NULL, NULL, NULL, NULL));
  DWORD type = 0, size = 99;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(scratch_, "Route", NULL, &type, NULL, &size));
  EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);
  EXPECT_EQ(0u, size) << "no data given, no bytes stored";
}

struct StringWrite {
  const char* name;
  DWORD type;
  std::string buffer;  // what the caller's memory holds
  DWORD size;          // the size passed
  std::string stored;
};

void PrintTo(const StringWrite& row, std::ostream* out) { *out << row.name; }

class StringWrites : public RegistryChecks, public testing::WithParamInterface<StringWrite> {};

TEST_P(StringWrites, StoreTheseBytes) {
  const StringWrite& row = GetParam();
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(scratch_, "V", 0, row.type,
                                          reinterpret_cast<const BYTE*>(row.buffer.data()), row.size));
  EXPECT_EQ(row.stored, Stored("V"));
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Rows, StringWrites,
    testing::Values(
        // The library's own writes: sizes that include the closing NUL.
        StringWrite{"TextWithItsNul", REG_SZ, "NO\0"s, 3, "NO\0"s},
        StringWrite{"ListWithBothNuls", REG_MULTI_SZ, "KX2750\0\0"s, 8, "KX2750\0\0"s},
        StringWrite{"ZeroBytes", REG_SZ, "#"s, 0, ""s},
        // Wine's quirk (Windows stores 2 bytes): a NUL right after the given
        // size is added. The scenario backend seeds from a copy followed by
        // a byte that is not a NUL, the row after this one.
        StringWrite{"WineAddsTheNulThatFollows", REG_SZ, "KX\0"s, 2, "KX\0"s},
        StringWrite{"NoNulFollowingNoneAdded", REG_SZ, "KX#"s, 2, "KX"s},
        StringWrite{"BinaryNeverExtended", REG_BINARY, "KX\0"s, 2, "KX"s}),
    [](const testing::TestParamInfo<StringWrite>& info) { return std::string(info.param.name); });

TEST_F(RegistryChecks, QueryTooSmallAnswersMoreDataAndTheSize) {
  // A Unit longer than the device buffer: the device names no instance.
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExA(scratch_, "Unit", 0, REG_SZ, reinterpret_cast<const BYTE*>("KX27501"), 8));
  char buffer[8];
  memset(buffer, '#', sizeof buffer);
  DWORD size = 4;
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(scratch_, "Unit", NULL, NULL,
                                              reinterpret_cast<BYTE*>(buffer), &size));
  EXPECT_EQ(8u, size);
}

TEST_F(RegistryChecks, HandleOfADeletedKeyAnswersKeyDeleted) {
  HKEY service;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(scratch_, "Gone", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &service, NULL));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(scratch_, "Gone"));
  EXPECT_EQ(ERROR_KEY_DELETED,
            RegSetValueExA(service, "Route", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(""), 1));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(service));
}

}  // namespace
