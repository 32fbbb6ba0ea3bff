// The seven Win32 registry operations of the in-memory registry, each
// behaviour asserted with the exact code Windows gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "memreg.h"
#include "memreg_test_support.h"
#include "tests/registry/letter_case_pairs.h"

namespace {

using namespace std::string_literals;

// Drives the registry through its Win32 entry points and checks return codes, out-parameters and
// stored state against exact expectations. Keys are set up and changed either through the API or
// through the memreg hooks, and results are often read back by the other route, so the two views
// check each other. The helpers Query, Enum, SubkeyNames and SnapshotPaths turn raw calls into
// values that compare whole, while AllSevenOperations sums up how one handle answers. Open handles
// are counted, so a test closes those it opened unless Reset has already dropped them. Tests that
// need a ready value share the QueryValue fixture, which holds one key open around each test.
class Win32Ops : public MemregTest {};

// Queries into a 64-byte buffer; on success `bytes` receives exactly the
// reported size.
LONG Query(HKEY key, const char* name, DWORD* type, std::string* bytes) {
  // A value longer than 64 bytes would come back as ERROR_MORE_DATA. The longest one queried here,
  // the ImagePath text in kValueRows, takes 41 bytes with its NUL.
  BYTE buffer[64];
  DWORD size = sizeof(buffer);
  LONG rc = RegQueryValueExA(key, name, nullptr, type, buffer, &size);
  // Copying by the reported size keeps embedded NULs and shows whether a terminator was counted.
  // On failure the caller's string keeps its earlier content, so the return code has to be checked
  // first.
  if (rc == ERROR_SUCCESS && bytes) bytes->assign(reinterpret_cast<const char*>(buffer), size);
  return rc;
}

// The default capacity holds a 255-character name and its NUL, the longest name that create
// accepts. A caller's capacity must not exceed the 512 bytes of the local buffer, because the API
// is told the capacity and not the real buffer size.
LONG Enum(HKEY key, DWORD index, std::string* name, DWORD capacity = 256) {
  char buffer[512];
  DWORD cch = capacity;
  LONG rc = RegEnumKeyExA(key, index, buffer, &cch, nullptr, nullptr, nullptr, nullptr);
  // On success cch has changed meaning: it went in as the capacity with the NUL and comes out as
  // the length without it.
  if (rc == ERROR_SUCCESS && name) name->assign(buffer, cch);
  return rc;
}

// Gives full paths in snapshot order, each starting with the name of its root. The roots
// themselves are not listed, so an untouched registry gives an empty vector. Comparing the whole
// list shows that a refused call neither made nor removed a key.
std::vector<std::string> SnapshotPaths() {
  std::vector<std::string> paths;
  for (const memreg::Key& key : memreg::Snapshot()) paths.push_back(key.path);
  return paths;
}

// Walks the indexes from 0 and stops at the first code other than success. A failing handle
// therefore gives an empty or short list rather than an error, so callers compare the result with
// the full list they expect.
std::vector<std::string> SubkeyNames(HKEY key) {
  std::vector<std::string> names;
  std::string name;
  for (DWORD i = 0; Enum(key, i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
  return names;
}

// One call of each operation with ordinary arguments, in the order listed;
// the close comes last since it releases the handle.
std::vector<LONG> AllSevenOperations(HKEY key) {
  std::vector<LONG> results;
  // The sentinel differs from NULL, so finding NULL afterwards proves that the failing call wrote
  // it. This makes the helper fit only for handles whose open and create must fail; on a live key
  // the checks below would not hold.
  HKEY opened = kUnwritten;
  results.push_back(Open(key, "Sub", &opened));
  EXPECT_EQ(opened, nullptr) << "open wrote a handle on failure";
  HKEY created = kUnwritten;
  // Neither of the two real dispositions has this value, so an unchanged variable shows that the
  // failed create left it alone.
  DWORD disposition = 0xFFFFFFFFu;
  results.push_back(Create(key, "Sub", &created, &disposition));
  EXPECT_EQ(created, nullptr) << "create wrote a handle on failure";
  EXPECT_EQ(disposition, 0xFFFFFFFFu) << "create wrote a disposition on failure";
  results.push_back(Set(key, "Start", REG_DWORD, "\x03\x00\x00\x00"s));
  results.push_back(Query(key, "Start", nullptr, nullptr));
  results.push_back(Enum(key, 0, nullptr));
  results.push_back(RegDeleteKeyA(key, "Sub"));
  // This last element tells the two kinds of dead handle apart: a handle of a deleted key still
  // closes with success, while one that is not open at all gives ERROR_INVALID_HANDLE here too.
  results.push_back(RegCloseKey(key));
  return results;
}

// Takes the character first and the count second, the reverse of the std::string constructor it
// calls.
std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// ---- Roots and handles ------------------------------------------------------

TEST_F(Win32Ops, PredefinedRootsAreSeparateAndNeverClosed) {
  struct Row {
    HKEY root;
    const char* name;
  };
  const Row rows[] = {
      {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"}, {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
      {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"}, {HKEY_USERS, "HKEY_USERS"},
      {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
  };
  std::vector<std::string> expected;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Closing twice shows that the first close did not use the root up, and the create further
    // down needs the root to be still usable.
    EXPECT_EQ(RegCloseKey(row.root), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(row.root), ERROR_SUCCESS);
    HKEY key = kUnwritten;
    // Zero is not a valid disposition, so the check below cannot pass on a value the call never
    // wrote.
    DWORD disposition = 0;
    ASSERT_EQ(Create(row.root, "Software\\Probe", &key, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // Just the new key's handle counts. The root adds nothing, and the handle from the previous
    // row has already been closed.
    EXPECT_EQ(memreg::OpenHandleCount(), 1u);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The intermediate key is listed as well as the last one, parent before child, so five roots
    // give ten paths.
    expected.push_back(std::string(row.name) + "\\Software");
    expected.push_back(std::string(row.name) + "\\Software\\Probe");
  }
  // Snapshot lists the roots as HKCR, HKCU, HKLM, HKU, HKCC: the table order.
  EXPECT_EQ(SnapshotPaths(), expected);
}

TEST_F(Win32Ops, HandlesThatNameNoKeyAnswerInvalidHandle) {
  // The hook takes a path without a root and puts it below HKEY_LOCAL_MACHINE, making missing
  // parents on the way, as the snapshot at the end of this test shows.
  ASSERT_TRUE(memreg::CreateKey("SYSTEM\\Select"));
  HKEY closed = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SYSTEM\\Select", &closed), ERROR_SUCCESS);
  // From here the variable holds a value that once named a key, unlike the other rows, whose
  // values were never handed out.
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);

  struct Row {
    const char* what;
    HKEY key;
  };
  const Row rows[] = {
      {"NULL", nullptr},
      {"never handed out", reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234))},
      {"HKEY_PERFORMANCE_DATA, not a root here",
       reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000004u))},
      {"closed", closed},
  };
  // Close is included: for these values even the seventh answer is an error.
  const std::vector<LONG> allInvalid(7, ERROR_INVALID_HANDLE);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(AllSevenOperations(row.key), allInvalid);
  }
  // The create of "Sub" in each round must have left no trace, under any root.
  EXPECT_EQ(SnapshotPaths(),
            (std::vector<std::string>{"HKEY_LOCAL_MACHINE\\SYSTEM",
                                      "HKEY_LOCAL_MACHINE\\SYSTEM\\Select"}));
}

TEST_F(Win32Ops, HandleValuesAreNotReused) {
  ASSERT_TRUE(memreg::CreateKey("SYSTEM\\Select"));
  // Keeps every value handed out so far; insert reports false in second when the value is already
  // there.
  std::set<HKEY> seen;
  HKEY first = nullptr;
  // At most one handle is open at a time, so a table that gave a freed slot out again would repeat
  // a value as early as the second round.
  for (int i = 0; i < 1000; ++i) {
    HKEY key = nullptr;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SYSTEM\\Select", &key), ERROR_SUCCESS);
    EXPECT_TRUE(seen.insert(key).second) << "handle value handed out twice";
    if (i == 0) first = key;
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
  // The first handle stays dead though many were opened after it.
  EXPECT_EQ(Query(first, "", nullptr, nullptr), ERROR_INVALID_HANDLE);
  // A second close is an error and not a silent success, even after many other handles have come
  // and gone.
  EXPECT_EQ(RegCloseKey(first), ERROR_INVALID_HANDLE);
}

TEST_F(Win32Ops, ResetClosesEveryHandle) {
  ASSERT_TRUE(memreg::CreateKey("SYSTEM\\Select"));
  HKEY a = nullptr, b = nullptr, c = nullptr;
  // The three handles are reached in different ways: from a root, relative to another open handle,
  // and by a create under a second root. Reset has to drop them all.
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SYSTEM", &a), ERROR_SUCCESS);
  ASSERT_EQ(Open(a, "Select", &b), ERROR_SUCCESS);
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software", &c), ERROR_SUCCESS);
  ASSERT_EQ(memreg::OpenHandleCount(), 3u);

  memreg::Reset();
  EXPECT_EQ(memreg::OpenHandleCount(), 0u);
  EXPECT_FALSE(memreg::KeyExists("SYSTEM"));
  // A new key at an old path must not be reachable through an old handle,
  // even once new handles are handed out.
  ASSERT_TRUE(memreg::CreateKey("SYSTEM\\Select"));
  // As many new handles are opened as there were old ones. If handle values started over after
  // Reset, the old values would coincide with these and the calls below would succeed.
  HKEY fresh[3] = {};
  for (HKEY& key : fresh) ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SYSTEM\\Select", &key), ERROR_SUCCESS);
  const std::vector<LONG> allInvalid(7, ERROR_INVALID_HANDLE);
  EXPECT_EQ(AllSevenOperations(a), allInvalid);
  EXPECT_EQ(AllSevenOperations(b), allInvalid);
  EXPECT_EQ(AllSevenOperations(c), allInvalid);
  // The old handles were also passed to RegCloseKey, so closing the new ones with success shows
  // that none of those calls hit a new handle by mistake.
  for (HKEY key : fresh) EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// ---- Paths and names ----------------------------------------------------------

TEST_F(Win32Ops, PathsAreRelativeToTheHandle) {
  ASSERT_TRUE(memreg::CreateKey("SYSTEM\\CurrentControlSet\\Services\\KX27501\\Parameters"));
  HKEY ccs = nullptr;
  // The rows below start from this handle, two levels down, so a lookup that began at the root
  // would find a different set of paths.
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet", &ccs), ERROR_SUCCESS);

  struct Row {
    const char* subkey;
    LONG expected;
  };
  const Row rows[] = {
      {"Services\\KX27501\\Parameters", ERROR_SUCCESS},
      {"Services\\KX27501", ERROR_SUCCESS},
      {"Services\\KX27501\\Parameters\\", ERROR_SUCCESS},  // trailing backslash
      {"SYSTEM\\CurrentControlSet\\Services", ERROR_FILE_NOT_FOUND},  // not from the root
      {"Services\\KX27502", ERROR_FILE_NOT_FOUND},
      {"Services\\KX27502\\Parameters", ERROR_FILE_NOT_FOUND},
      {"KX27501", ERROR_FILE_NOT_FOUND},  // not a direct subkey
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.subkey);
    HKEY key = kUnwritten;
    // A wrong code ends the test at once, because the branches below depend on whether the key
    // variable holds a handle to close.
    ASSERT_EQ(Open(ccs, row.subkey, &key), row.expected);
    if (row.expected == ERROR_SUCCESS) {
      EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    } else {
      EXPECT_EQ(key, nullptr);
    }
    // The one handle left is the parent. A higher count would mean that a failed open had still
    // taken a table entry.
    EXPECT_EQ(memreg::OpenHandleCount(), 1u);
  }
  EXPECT_EQ(RegCloseKey(ccs), ERROR_SUCCESS);
}

// FoldedName, which tools compare names by, folds as the registry does:
// each letter-case pair is one name exactly when the registry takes it as
// one. (The registries themselves, the in-memory one and Wine's, answer
// the same pairs in names_test.cpp.)
TEST(FoldedName, FoldsTheLetterCasePairsAsTheRegistry) {
  // Comparing the two booleans checks both directions: pairs marked as the same must fold alike,
  // and pairs marked as different must stay apart.
  for (const LetterCasePair& pair : kLetterCasePairs) {
    SCOPED_TRACE(pair.what);
    EXPECT_EQ(memreg::FoldedName(pair.a) == memreg::FoldedName(pair.b), pair.same);
  }
}

// The 8-bit operations' names arrive in the registry as Unicode: what the
// hooks and snapshots show, and what a value name in another case finds.
TEST_F(Win32Ops, EightBitNamesAreKeptAsUnicode) {
  HKEY key = nullptr;
  // In Windows-1252, byte E9 is e with an acute accent and byte 80 is the euro sign. The second
  // one matters: read as Latin-1 it would become the control character U+0080 instead of U+20AC.
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "Caf\xE9\\\x80", &key), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, "\xE9t\xE9", REG_SZ, "\xE9\0"s), ERROR_SUCCESS);
  // Byte C9 is the capital of E9, so this lookup succeeds only if folding reaches beyond the ASCII
  // letters.
  EXPECT_EQ(Query(key, "\xC9T\xC9", nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  const memreg::State state = memreg::Snapshot();
  ASSERT_EQ(state.size(), 2u);
  // The expected text is UTF-8: C3 A9 for the accented letter and E2 82 AC for the euro sign.
  EXPECT_EQ(state[1].path, "HKEY_LOCAL_MACHINE\\Caf\xC3\xA9\\\xE2\x82\xAC");
  ASSERT_EQ(state[1].values.size(), 1u);
  EXPECT_EQ(state[1].values[0].name, "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(state[1].values[0].data, (std::vector<BYTE>{0xE9, 0}));  // data stay bytes
  // The log keeps the caller's 8-bit spelling.
  EXPECT_EQ(memreg::Log()[0].path, "Caf\xE9\\\x80");
}

TEST_F(Win32Ops, KeyAndValueNamesKeepTheCaseTheyWereCreatedWith) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "Services\\KX27501", &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // Both parents exist already under another spelling and are reused as they are. The disposition
  // still says new, because it describes the last key of the path and not the parents.
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "SERVICES\\kx27501\\Parameters", &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  ASSERT_EQ(Set(key, "IpAddr", REG_SZ, "10.0.0.1\0"s), ERROR_SUCCESS);
  // Matches the value set just before, so the data are replaced while the first spelling of the
  // name stays.
  ASSERT_EQ(Set(key, "IPADDR", REG_SZ, "10.0.0.2\0"s), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  const memreg::State state = memreg::Snapshot();
  // Three keys and not five: the upper-case and lower-case spellings in the second create made no
  // siblings.
  ASSERT_EQ(state.size(), 3u);
  EXPECT_EQ(state[0].path, "HKEY_LOCAL_MACHINE\\Services");
  EXPECT_EQ(state[1].path, "HKEY_LOCAL_MACHINE\\Services\\KX27501");
  EXPECT_EQ(state[2].path, "HKEY_LOCAL_MACHINE\\Services\\KX27501\\Parameters");
  ASSERT_EQ(state[2].values.size(), 1u);
  EXPECT_EQ(state[2].values[0].name, "IpAddr");
  // Built from iterators so that the terminating NUL takes part in the comparison.
  EXPECT_EQ(std::string(state[2].values[0].data.begin(), state[2].values[0].data.end()),
            "10.0.0.2\0"s);

  // Enumeration must also give the created spelling, whatever spelling the parent was opened with.
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "services", &key), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(key), std::vector<std::string>{"KX27501"});
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Win32Ops, CreateMakesMissingKeysAndReportsDisposition) {
  ASSERT_TRUE(memreg::CreateKey("SYSTEM\\CurrentControlSet"));
  struct Row {
    const char* subkey;
    DWORD disposition;
    const char* madeAlongTheWay;  // an intermediate key that must now exist
  };
  // The rows build on each other and must stay in order. The third creates the Parameters key that
  // the fourth then opens, and the fifth relies on the Services key made along the way by the
  // third.
  const Row rows[] = {
      {"SYSTEM\\CurrentControlSet", REG_OPENED_EXISTING_KEY, "SYSTEM"},
      {"system\\currentcontrolset", REG_OPENED_EXISTING_KEY, "SYSTEM"},
      {"SYSTEM\\CurrentControlSet\\Services\\KX27501\\Parameters", REG_CREATED_NEW_KEY,
       "SYSTEM\\CurrentControlSet\\Services\\KX27501"},
      {"SYSTEM\\CurrentControlSet\\Services\\KX27501\\Parameters", REG_OPENED_EXISTING_KEY,
       "SYSTEM\\CurrentControlSet\\Services"},
      {"SYSTEM\\CurrentControlSet\\Services\\", REG_OPENED_EXISTING_KEY, "SYSTEM"},
      {"HARDWARE\\DESCRIPTION\\System", REG_CREATED_NEW_KEY, "HARDWARE\\DESCRIPTION"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.subkey);
    HKEY key = kUnwritten;
    DWORD disposition = 0;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, row.subkey, &key, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, row.disposition);
    // Checked on opened rows as well as created ones, where it shows that the parent is still in
    // place.
    EXPECT_TRUE(memreg::KeyExists(row.madeAlongTheWay));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
  // The disposition pointer may be NULL.
  HKEY key = kUnwritten;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor", &key, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(memreg::KeyExists("SOFTWARE\\Vendor"));
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Win32Ops, OpenOfAMissingKeyGivesNoHandleAndCreatesNothing) {
  ASSERT_TRUE(memreg::CreateKey("SYSTEM\\Select"));
  // The missing part sits at a different place in each path: alone, last, in the middle, and first
  // with a following name that exists elsewhere.
  const char* const missing[] = {"Missing", "SYSTEM\\Missing", "SYSTEM\\Missing\\Deeper",
                                 "Missing\\Select"};
  for (const char* subkey : missing) {
    SCOPED_TRACE(subkey);
    HKEY key = kUnwritten;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, subkey, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // Checked inside the loop so that a leaked handle is tied to the path that caused it.
    EXPECT_EQ(memreg::OpenHandleCount(), 0u);
  }
  EXPECT_EQ(SnapshotPaths(), (std::vector<std::string>{"HKEY_LOCAL_MACHINE\\SYSTEM",
                                                       "HKEY_LOCAL_MACHINE\\SYSTEM\\Select"}));
}

TEST_F(Win32Ops, EmptySubkeyOpensASecondHandleToTheSameKey) {
  ASSERT_TRUE(memreg::CreateKey("SYSTEM\\Select"));
  HKEY select = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SYSTEM\\Select", &select), ERROR_SUCCESS);

  HKEY viaEmpty = nullptr, viaNull = nullptr, viaCreate = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(Open(select, "", &viaEmpty), ERROR_SUCCESS);
  ASSERT_EQ(Open(select, nullptr, &viaNull), ERROR_SUCCESS);
  // Create with an empty path acts as an open of the same key, which is why the disposition below
  // is the one for an existing key.
  ASSERT_EQ(Create(select, "", &viaCreate, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  // The original handle and the three duplicates are separate entries, each needing its own close.
  EXPECT_EQ(memreg::OpenHandleCount(), 4u);
  EXPECT_NE(viaEmpty, select);
  EXPECT_NE(viaNull, select);
  EXPECT_NE(viaNull, viaEmpty);

  // Written through one duplicate and read through the two others, which shows that they share one
  // key and are not copies of it.
  ASSERT_EQ(Set(viaEmpty, "Current", REG_DWORD, "\x01\x00\x00\x00"s), ERROR_SUCCESS);
  std::string data;
  EXPECT_EQ(Query(viaNull, "Current", nullptr, &data), ERROR_SUCCESS);
  EXPECT_EQ(Query(viaCreate, "Current", nullptr, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, "\x01\x00\x00\x00"s);

  // Closing one handle leaves the others working.
  EXPECT_EQ(RegCloseKey(select), ERROR_SUCCESS);
  // The remaining handles do not depend on the one they were derived from, so the order of closing
  // is free.
  EXPECT_EQ(Query(viaEmpty, "Current", nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(viaEmpty), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(viaNull), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(viaCreate), ERROR_SUCCESS);
}

TEST_F(Win32Ops, EmptySubkeyOnARootGivesBackTheRootItself) {
  // As documented for RegOpenKeyEx: a predefined key with no subkey returns
  // the same predefined handle, which needs no closing.
  HKEY key = kUnwritten;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "", &key), ERROR_SUCCESS);
  EXPECT_EQ(key, HKEY_LOCAL_MACHINE);
  // The variable still holds the other root from the call above, so the result has to be a fresh
  // write.
  ASSERT_EQ(Open(HKEY_CURRENT_USER, nullptr, &key), ERROR_SUCCESS);
  EXPECT_EQ(key, HKEY_CURRENT_USER);
  DWORD disposition = 0;
  ASSERT_EQ(Create(HKEY_USERS, "", &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(key, HKEY_USERS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  // None of the three calls took a table entry, which is why the test ends without a close.
  EXPECT_EQ(memreg::OpenHandleCount(), 0u);
}

TEST_F(Win32Ops, LeadingBackslashIsRefused) {
  ASSERT_TRUE(memreg::CreateKey("SYSTEM\\Select"));
  HKEY key = kUnwritten;
  // Open and delete treat the path as one that does not exist, while create calls the argument
  // itself invalid. The three codes must not be merged into one.
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "\\SYSTEM\\Select", &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  // The failed open set the variable to NULL, so the sentinel is put back; otherwise the NULL
  // check after the create would prove nothing.
  key = kUnwritten;
  EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, "\\SOFTWARE", &key), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "\\SYSTEM\\Select"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SnapshotPaths(), (std::vector<std::string>{"HKEY_LOCAL_MACHINE\\SYSTEM",
                                                       "HKEY_LOCAL_MACHINE\\SYSTEM\\Select"}));
}

TEST_F(Win32Ops, PathAndNameLengthLimits) {
  struct Row {
    const char* what;
    std::string subkey;
    LONG expected;  // for create, then for open
  };
  // The rows fix the order of the two checks. The total is tested first, at most 260, so a
  // 300-character name gives ERROR_MORE_DATA. A 256-character name passes that test and then fails
  // the limit of 255 per name with ERROR_INVALID_PARAMETER.
  const Row rows[] = {
      {"260 characters", Repeat('a', 255) + "\\" + Repeat('b', 4), ERROR_SUCCESS},
      {"261 characters", Repeat('a', 255) + "\\" + Repeat('c', 5), ERROR_MORE_DATA},
      {"261 characters of short names", [] {
         // Each round adds three characters, so 87 rounds give exactly 261, the cut removes
         // nothing and the text ends in a backslash. Every name in it is two characters long,
         // which leaves the total length as the sole reason to refuse it.
         std::string s;
         while (s.size() < 261) s += "ab\\";
         return s.substr(0, 261);
       }(),
       ERROR_MORE_DATA},
      {"a 255-character name", Repeat('d', 255), ERROR_SUCCESS},
      {"a 256-character name", Repeat('e', 256), ERROR_INVALID_PARAMETER},
      {"a 256-character name below another", "X\\" + Repeat('f', 256), ERROR_INVALID_PARAMETER},
      {"a 300-character name", Repeat('g', 300), ERROR_MORE_DATA},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Taken anew for each row, because the accepted rows leave their keys behind.
    const std::vector<std::string> before = SnapshotPaths();
    HKEY key = kUnwritten;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, row.subkey.c_str(), &key), row.expected);
    if (row.expected == ERROR_SUCCESS) {
      EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    } else {
      EXPECT_EQ(key, nullptr);
      // This matters most for the path below "X": its first name is valid, yet it must not be
      // created when the second is refused. All names have to be checked before the first key is
      // made.
      EXPECT_EQ(SnapshotPaths(), before) << "a refused create made keys";
    }
    key = kUnwritten;
    // Open must give the same code as create. For the refused rows no such key exists, so a lookup
    // made before the length checks would show up as ERROR_FILE_NOT_FOUND.
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, row.subkey.c_str(), &key), row.expected);
    if (row.expected == ERROR_SUCCESS) {
      EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
  }
}

TEST_F(Win32Ops, PathLimitAppliesToTheArgumentNotTheWholePath) {
  // A key with a 261-character path exists (the hooks allow it), yet the
  // 261-character argument is refused before any lookup.
  const std::string deep = Repeat('a', 255) + "\\" + Repeat('b', 5);
  // The path has 255 + 1 + 5 = 261 characters, one more than an API argument may have.
  ASSERT_TRUE(memreg::CreateKey(deep));
  HKEY key = kUnwritten;
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, deep.c_str(), &key), ERROR_MORE_DATA);
  EXPECT_EQ(key, nullptr);

  // Relative to an open key, each argument is short and the full path long.
  HKEY parent = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, Repeat('a', 255).c_str(), &parent), ERROR_SUCCESS);
  ASSERT_EQ(Open(parent, Repeat('b', 5).c_str(), &key), ERROR_SUCCESS);
  HKEY child = nullptr;
  // The new key's full path has 255 + 1 + 5 + 1 + 255 = 517 characters, while no single argument
  // was longer than 255.
  ASSERT_EQ(Create(key, Repeat('c', 255).c_str(), &child), ERROR_SUCCESS);
  EXPECT_TRUE(memreg::KeyExists(deep + "\\" + Repeat('c', 255)));
  EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
}

// ---- Values -----------------------------------------------------------------

struct ValueRow {
  const char* name;
  DWORD type;
  // The exact bytes to store, terminator included where there is one. Literals with a NUL inside
  // need the s suffix, since a plain literal would be cut at the first NUL.
  std::string bytes;
};

// Names must differ by more than letter case, or a later row would replace an earlier one and the
// counts would no longer agree. The order matters too, as the snapshot is compared with this table
// index by index.
const ValueRow kValueRows[] = {
    {"IpAddress", REG_SZ, "10.0.0.1\0"s},
    {"Blob", REG_BINARY, "\x00\x01\x00\xFF"s},
    {"Start", REG_DWORD, "\x03\x00\x00\x00"s},
    {"Route", REG_MULTI_SZ, "KX27501\0KX27502\0\0"s},
    {"ImagePath", REG_EXPAND_SZ, "%SystemRoot%\\System32\\drivers\\kx2750.sys\0"s},
    {"Empty", REG_SZ, ""},  // set with size 0 and NULL data: zero bytes
    {"Marker", REG_NONE, ""},
    {"Stamp", REG_QWORD, "\x88\x77\x66\x55\x44\x33\x22\x11"s},
    {"Odd", 0x12345678u, "xyz"},  // any type is kept as given
    {"", REG_SZ, "default\0"s},
};

TEST_F(Win32Ops, ValuesKeepTypeAndExactBytes) {
  HKEY key = nullptr;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "SYSTEM\\Values", &key), ERROR_SUCCESS);
  // All values are set before the first is read, so a set that damaged a neighbouring value would
  // be noticed.
  for (const ValueRow& row : kValueRows) {
    ASSERT_EQ(Set(key, row.name, row.type, row.bytes), ERROR_SUCCESS) << row.name;
  }
  for (const ValueRow& row : kValueRows) {
    SCOPED_TRACE(row.name);
    DWORD type = 0xFFFFFFFFu;
    std::string bytes;
    ASSERT_EQ(Query(key, row.name, &type, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(type, row.type);
    EXPECT_EQ(bytes, row.bytes);
  }
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  // The same, read directly, in the order the values were set.
  const memreg::State state = memreg::Snapshot();
  // The parent SYSTEM comes first and holds no values; the values are in the second entry.
  ASSERT_EQ(state.size(), 2u);
  const std::vector<memreg::Value>& values = state[1].values;
  // A mismatch stops the test here, which keeps the loop below within the bounds of both lists.
  ASSERT_EQ(values.size(), std::size(kValueRows));
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i].name, kValueRows[i].name);
    EXPECT_EQ(values[i].type, kValueRows[i].type);
    EXPECT_EQ(std::string(values[i].data.begin(), values[i].data.end()), kValueRows[i].bytes);
  }
}

TEST_F(Win32Ops, SettingReplacesTypeAndDataInPlace) {
  HKEY key = nullptr;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "Parameters", &key), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, "IpAddress", REG_SZ, "10.0.0.1\0"s), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, "SubnetMask", REG_SZ, "255.0.0.0\0"s), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, "Speed", REG_BINARY, "\x10"s), ERROR_SUCCESS);
  // Addresses the first of three values, in another letter case and with another type. A version
  // that removed and appended would move it to the end of the list.
  ASSERT_EQ(Set(key, "ipaddress", REG_DWORD, "\x0A\x00\x00\x01"s), ERROR_SUCCESS);

  // Takes a new snapshot on each call, so it shows the order at that moment. The key is the only
  // one in the registry, hence index 0.
  auto order = [] {
    const memreg::State state = memreg::Snapshot();
    std::vector<std::string> names;
    for (const memreg::Value& v : state.at(0).values) names.push_back(v.name);
    return names;
  };
  EXPECT_EQ(order(), (std::vector<std::string>{"IpAddress", "SubnetMask", "Speed"}));
  DWORD type = 0;
  std::string bytes;
  ASSERT_EQ(Query(key, "IpAddress", &type, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(bytes, "\x0A\x00\x00\x01"s);

  // Removed and set again: the value goes to the end.
  ASSERT_TRUE(memreg::RemoveValue("Parameters", "SubnetMask"));
  // The hook's removal must be visible through a handle that was opened before it.
  EXPECT_EQ(Query(key, "SubnetMask", nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(Set(key, "SubnetMask", REG_SZ, "255.255.0.0\0"s), ERROR_SUCCESS);
  EXPECT_EQ(order(), (std::vector<std::string>{"IpAddress", "Speed", "SubnetMask"}));
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Win32Ops, NullAndEmptyValueNamesAreTheDefaultValue) {
  HKEY key = nullptr;
  ASSERT_EQ(Create(HKEY_CLASSES_ROOT, ".kx", &key), ERROR_SUCCESS);
  // A new key has no default value at all, so the query reports a missing value and not an empty
  // one.
  EXPECT_EQ(Query(key, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  // Set with NULL is read with an empty name, and further down the roles are swapped, so both
  // functions are checked with both spellings.
  ASSERT_EQ(Set(key, nullptr, REG_SZ, "first\0"s), ERROR_SUCCESS);
  std::string bytes;
  ASSERT_EQ(Query(key, "", nullptr, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(bytes, "first\0"s);
  ASSERT_EQ(Set(key, "", REG_SZ, "second\0"s), ERROR_SUCCESS);
  ASSERT_EQ(Query(key, nullptr, nullptr, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(bytes, "second\0"s);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  const memreg::State state = memreg::Snapshot();
  ASSERT_EQ(state.size(), 1u);
  // Both sets went to one value; a separate entry for the NULL name would make this two.
  ASSERT_EQ(state[0].values.size(), 1u);
  EXPECT_EQ(state[0].values[0].name, "");
}

// ---- Query ------------------------------------------------------------------

class QueryValue : public Win32Ops {
 protected:
  void SetUp() override {
    // The base fixture is set up before the key is opened and torn down after it is closed, so the
    // handle lives entirely within the base fixture's span.
    Win32Ops::SetUp();
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "Parameters", &key_), ERROR_SUCCESS);
    ASSERT_EQ(Set(key_, "IpAddress", REG_SZ, "10.0.0.1\0"s), ERROR_SUCCESS);  // 9 bytes
  }
  void TearDown() override {
    EXPECT_EQ(RegCloseKey(key_), ERROR_SUCCESS);
    Win32Ops::TearDown();
  }
  // Open from SetUp to TearDown. A test must not close it, since the close in TearDown would then
  // fail with ERROR_INVALID_HANDLE.
  HKEY key_ = nullptr;
};

TEST_F(QueryValue, NoBufferAndNoSizeIsAnExistenceTest) {
  struct Row {
    const char* name;
    LONG expected;
  };
  // The shortened name shows that a prefix of an existing name does not match. The last two rows
  // differ from a present default value just in that none was set.
  const Row rows[] = {
      {"IpAddress", ERROR_SUCCESS},
      {"IPADDRESS", ERROR_SUCCESS},
      {"IpAddres", ERROR_FILE_NOT_FOUND},
      {"", ERROR_FILE_NOT_FOUND},  // no default value set
      {nullptr, ERROR_FILE_NOT_FOUND},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name ? row.name : "(NULL)");
    EXPECT_EQ(RegQueryValueExA(key_, row.name, nullptr, nullptr, nullptr, nullptr), row.expected);
  }
}

TEST_F(QueryValue, SizeWithoutBufferReportsTheSize) {
  DWORD type = 0xFFFFFFFFu;
  DWORD size = 0;
  ASSERT_EQ(RegQueryValueExA(key_, "IpAddress", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  // Eight characters and the stored NUL.
  EXPECT_EQ(size, 9u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

  ASSERT_EQ(Set(key_, "Empty", REG_SZ, ""), ERROR_SUCCESS);
  // Starts from a value that is not zero, so the zero below must have been written by the call.
  size = 12345;
  ASSERT_EQ(RegQueryValueExA(key_, "Empty", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);
}

TEST_F(QueryValue, BufferCapacities) {
  struct Row {
    DWORD capacity;
    LONG expected;
  };
  // The edge lies between 8 and 9: eight bytes would hold the visible text but not its NUL, and
  // the call gives back whole data or none.
  const Row rows[] = {
      {0, ERROR_MORE_DATA},
      {1, ERROR_MORE_DATA},
      {8, ERROR_MORE_DATA},
      {9, ERROR_SUCCESS},
      {10, ERROR_SUCCESS},
      {64, ERROR_SUCCESS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.capacity);
    BYTE buffer[64];
    // A known fill makes each written byte visible, both beyond the data and after a failure. No
    // capacity in the table exceeds the 64 bytes of the buffer.
    std::memset(buffer, 0xCC, sizeof(buffer));
    // The size goes in as the capacity and comes out as the data size, so it has to be set again
    // for each row.
    DWORD size = row.capacity;
    ASSERT_EQ(RegQueryValueExA(key_, "IpAddress", nullptr, nullptr, buffer, &size), row.expected);
    EXPECT_EQ(size, 9u) << "the needed size, or the size copied";
    if (row.expected == ERROR_SUCCESS) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 9), "10.0.0.1\0"s);
      // Already NUL-terminated: nothing is added after it.
      EXPECT_EQ(buffer[9], 0xCC);
    } else {
      EXPECT_TRUE(std::all_of(buffer, buffer + sizeof(buffer), [](BYTE b) { return b == 0xCC; }))
          << "data written though it did not fit";
    }
  }
}

TEST_F(QueryValue, BufferWithoutSizePointerIsInvalidParameter) {
  BYTE buffer[64];
  std::memset(buffer, 0xCC, sizeof(buffer));
  EXPECT_EQ(RegQueryValueExA(key_, "IpAddress", nullptr, nullptr, buffer, nullptr),
            ERROR_INVALID_PARAMETER);
  // The call cannot know how much room there is, so it must refuse before it copies anything.
  EXPECT_EQ(buffer[0], 0xCC);
}

TEST_F(QueryValue, StringsWithoutNulGetOneWhenThereIsRoom) {
  struct Row {
    const char* what;
    DWORD type;
    std::string stored;
    DWORD capacity;
    int byteAfterData;  // expected buffer[stored.size()]; -1: left as it was
  };
  const int kLeft = -1;
  // A NUL is added when the type is one of the string types, the data do not already end in one,
  // and the capacity exceeds the data by at least a byte. With "abc" and capacity 4, byte 3
  // becomes 0; with capacity 3 the call still succeeds and adds nothing. For REG_MULTI_SZ one
  // final NUL counts as terminated, so "a", NUL, "b", NUL is left alone.
  const Row rows[] = {
      {"REG_SZ without NUL, room for one", REG_SZ, "abc", 4, 0},
      {"REG_SZ without NUL, no room", REG_SZ, "abc", 3, kLeft},
      {"REG_SZ with NUL", REG_SZ, "abc\0"s, 8, kLeft},
      {"REG_SZ of zero bytes", REG_SZ, "", 1, 0},
      {"REG_SZ of zero bytes, no room", REG_SZ, "", 0, kLeft},
      {"REG_EXPAND_SZ without NUL", REG_EXPAND_SZ, "%Path%", 16, 0},
      {"REG_MULTI_SZ without final NUL", REG_MULTI_SZ, "a\0b"s, 4, 0},
      {"REG_MULTI_SZ ending in NUL", REG_MULTI_SZ, "a\0b\0"s, 8, kLeft},
      {"REG_BINARY is never terminated", REG_BINARY, "abc", 4, kLeft},
      {"REG_DWORD is never terminated", REG_DWORD, "\x01\x02\x03\x04"s, 5, kLeft},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The same value is replaced in each row, type included, so nothing from the previous row
    // remains.
    ASSERT_EQ(Set(key_, "Probe", row.type, row.stored), ERROR_SUCCESS);
    // The buffer must be longer than any stored value, since the check at the end reads the byte
    // just after the data.
    BYTE buffer[32];
    std::memset(buffer, 0xCC, sizeof(buffer));
    DWORD size = row.capacity;
    ASSERT_EQ(RegQueryValueExA(key_, "Probe", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, row.stored.size()) << "the added NUL must not be counted";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), row.stored);
    // The fill byte stands for a position that was not written. The check applies even where the
    // capacity ends at the data, and there it catches a NUL written outside the stated room.
    EXPECT_EQ(buffer[row.stored.size()], row.byteAfterData == kLeft ? 0xCC : row.byteAfterData);
  }
}

// ---- Enumeration ------------------------------------------------------------

TEST_F(Win32Ops, SubkeysEnumerateInUpperCaseFoldedOrder) {
  // Windows compares names folded to upper case, so '[' (0x5B), '_' (0x5F)
  // and '`' (0x60) sort after every letter. Wine folds to lower case and
  // would list "[1]" and "_x" before "A".
  const char* const created[] = {"b", "_x", "~", "A", "Zulu", "[1]", "0", "a1", "\xC3\xA9t\xC3\xA9"};
  // The creation order is deliberately not the expected one. The last name goes to the hook as
  // UTF-8 and comes back from the API in the 8-bit code page.
  for (const char* name : created) ASSERT_TRUE(memreg::CreateKey(std::string("Enum\\") + name));
  // A key one level further down must not show up among the direct subkeys.
  ASSERT_TRUE(memreg::CreateKey("Enum\\b\\NotDirect"));

  HKEY key = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Enum", &key), ERROR_SUCCESS);
  // "A" comes before "a1" because a name sorts before longer names that begin with it, and "Zulu"
  // ends the letters, as Z (0x5A) is just below the bracket. The accented name comes last, its
  // capital being U+00C9.
  EXPECT_EQ(SubkeyNames(key), (std::vector<std::string>{"0", "A", "a1", "b", "Zulu", "[1]", "_x",
                                                        "~", "\xE9t\xE9"}));
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Win32Ops, EnumNameCapacityCountsTheNul) {
  ASSERT_TRUE(memreg::CreateKey("Services\\KX27501"));  // 7 characters
  HKEY key = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Services", &key), ERROR_SUCCESS);
  struct Row {
    DWORD capacity;
    LONG expected;
  };
  // The edge is at 8: seven characters fit in a capacity of 7, but their NUL does not.
  const Row rows[] = {
      {0, ERROR_MORE_DATA}, {1, ERROR_MORE_DATA}, {7, ERROR_MORE_DATA},
      {8, ERROR_SUCCESS},   {256, ERROR_SUCCESS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.capacity);
    // Larger than the biggest capacity in the table, so the untouched part can be examined too.
    char name[300];
    std::memset(name, '#', sizeof(name));
    DWORD cch = row.capacity;
    ASSERT_EQ(RegEnumKeyExA(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              row.expected);
    if (row.expected == ERROR_SUCCESS) {
      // The count going in includes the NUL and the one coming out does not: 8 in, 7 out.
      EXPECT_EQ(cch, 7u);
      EXPECT_STREQ(name, "KX27501");
    } else {
      EXPECT_TRUE(std::all_of(name, name + sizeof(name), [](char c) { return c == '#'; }))
          << "a name that does not fit was copied";
    }
  }
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Win32Ops, EnumPastTheLastSubkeyIsNoMoreItems) {
  ASSERT_TRUE(memreg::CreateKey("Services\\KX27501"));
  ASSERT_TRUE(memreg::CreateKey("Services\\KX27502"));
  ASSERT_TRUE(memreg::CreateKey("Empty"));
  HKEY services = nullptr, empty = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Services", &services), ERROR_SUCCESS);
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Empty", &empty), ERROR_SUCCESS);
  struct Row {
    HKEY key;
    DWORD index;
    LONG expected;
  };
  // Index 1 is the last of two subkeys and 2 the first beyond them. The largest index must end the
  // same way and not wrap to a valid one. In a key without subkeys, index 0 is already past the
  // end.
  const Row rows[] = {
      {services, 1, ERROR_SUCCESS},     {services, 2, ERROR_NO_MORE_ITEMS},
      {services, 3, ERROR_NO_MORE_ITEMS}, {services, 0xFFFFFFFFu, ERROR_NO_MORE_ITEMS},
      {empty, 0, ERROR_NO_MORE_ITEMS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    EXPECT_EQ(Enum(row.key, row.index, nullptr), row.expected);
  }
  EXPECT_EQ(RegCloseKey(services), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(empty), ERROR_SUCCESS);
}

TEST_F(Win32Ops, EnumAndOpenFollowEveryChangeToTheSubkeys) {
  // Enumerations by any index (the next one, the same again, one back, a
  // jump) and opens by name in any letter case, mixed with subkeys created
  // and deleted through the API and the hooks, answer as the sorted folded
  // names say after each change. Every key holds its name as created, so an
  // open shows which key it found.
  const char* const pool[] = {"alpha", "Bravo",   "_x",      "[1]", "0",      "a1",   "Zulu",
                              "~",     "m",       "N",       "B",   "bravo2", "Mike", "z",
                              "Y",     "x0",      "X1",      "\xE9t\xE9", "kx27501", "KX27502"};
  const std::size_t poolSize = sizeof(pool) / sizeof(pool[0]);
  // Folds ASCII letters alone. That is enough here because caseVariant changes nothing else, so
  // the accented name always appears with the same bytes.
  auto fold = [](std::string text) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
  };
  // Flips the case of every second character, starting with the first when the seed is odd and
  // with the second when it is even. "alpha" becomes "AlPhA" with seed 1 and "aLpHa" with seed 0.
  auto caseVariant = [](std::string text, unsigned seed) {
    for (char& c : text) {
      if ((seed++ & 1u) == 0) continue;
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      } else if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
      }
    }
    return text;
  };
  std::map<std::string, std::string> model;  // folded name -> name as created

  ASSERT_TRUE(memreg::CreateKey("Mixed"));
  HKEY mixed = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Mixed", &mixed), ERROR_SUCCESS);

  // The seed is fixed, so another run of the same build repeats the same steps, and the step
  // number in the trace leads back to a failure.
  unsigned state = 12345u;
  auto next = [&state](unsigned bound) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the upper half is used. The
    // result lies between 0 and bound - 1.
    return (state >> 16) % bound;
  };
  // The index used by the latest enumeration, from which the next one is derived.
  DWORD last = 0;
  // Mismatches are counted and asserted once after the loop, so one broken order does not print a
  // failure for each later step.
  int wrongEnums = 0, wrongOpens = 0;
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    const std::string name = caseVariant(pool[next(poolSize)], next(8));
    const std::string folded = fold(name);
    // Values 4 to 7 fall to the default case, so about half of the steps enumerate and the rest
    // change or open subkeys in between.
    switch (next(8)) {
      case 0: {  // create through the API
        HKEY sub = nullptr;
        ASSERT_EQ(Create(mixed, name.c_str(), &sub), ERROR_SUCCESS);
        // emplace adds the name only if its folded form is absent, so the model keeps the first
        // spelling, as the registry does. The "Name" value is written just in that case; otherwise
        // it would no longer match the stored spelling.
        if (model.emplace(folded, name).second) {
          ASSERT_EQ(Set(sub, "Name", REG_SZ, name), ERROR_SUCCESS);
        }
        ASSERT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
        break;
      }
      case 1: {  // create through the hook
        ASSERT_TRUE(memreg::CreateKey("Mixed\\" + name));
        // Same rule as for the API create: the first spelling wins, and a repeated create leaves
        // the value as it is.
        if (model.emplace(folded, name).second) {
          ASSERT_TRUE(memreg::SetValue("Mixed\\" + name, "Name", REG_SZ,
                                       std::vector<BYTE>(name.begin(), name.end())));
        }
        break;
      }
      case 2:  // delete through the API or the hook
        if (next(2) == 0) {
          // The subkeys never get subkeys of their own, so ERROR_ACCESS_DENIED cannot occur and
          // the model alone decides the code.
          EXPECT_EQ(RegDeleteKeyA(mixed, name.c_str()),
                    model.count(folded) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        } else {
          EXPECT_EQ(memreg::DeleteTree("Mixed\\" + name), model.count(folded) != 0);
        }
        // Harmless when the name was absent, so it serves both ways of deleting.
        model.erase(folded);
        break;
      case 3: {  // open by name
        HKEY sub = nullptr;
        const LONG rc = Open(mixed, name.c_str(), &sub);
        auto it = model.find(folded);
        if (it == model.end()) {
          if (rc != ERROR_FILE_NOT_FOUND) ++wrongOpens;
          if (rc == ERROR_SUCCESS) RegCloseKey(sub);
          break;
        }
        std::string stored;
        // The order of the tests matters: the query runs only after a successful open, so it never
        // uses an unset handle.
        if (rc != ERROR_SUCCESS || Query(sub, "Name", nullptr, &stored) != ERROR_SUCCESS ||
            stored != it->second) {
          ++wrongOpens;
        }
        if (rc == ERROR_SUCCESS) RegCloseKey(sub);
        break;
      }
      default: {  // enumerate: the next index mostly, else the same, one back or any
        const unsigned how = next(8);
        DWORD index = last + 1;
        if (how == 0) index = last;
        // The index is unsigned, so stepping back from 0 has to stay at 0.
        if (how == 1) index = last == 0 ? 0 : last - 1;
        // Gives 0 to 21, while at most 20 subkeys can exist, so a jump can land past the end even
        // when the key is full.
        if (how == 2) index = next(static_cast<unsigned>(poolSize) + 2);
        if (how == 3) index = 0;
        std::string got;
        const LONG rc = Enum(mixed, index, &got);
        if (index >= model.size()) {
          if (rc != ERROR_NO_MORE_ITEMS) ++wrongEnums;
          // After running past the end the walk starts over, and the next plain step asks for
          // index 1.
          index = 0;
        } else {
          // The map is sorted by folded name with bytes compared as unsigned values, so its entry
          // at this position is the one the registry must return. The position is looked up only
          // after a success.
          if (rc != ERROR_SUCCESS || got != std::next(model.begin(), index)->second) ++wrongEnums;
          // Open what was just enumerated, as a scan does.
          HKEY sub = nullptr;
          std::string stored;
          // If the enumeration failed, the name is empty and the open returns the parent itself.
          // That key has no "Name" value, so the step still counts as wrong.
          if (Open(mixed, caseVariant(got, index).c_str(), &sub) != ERROR_SUCCESS ||
              Query(sub, "Name", nullptr, &stored) != ERROR_SUCCESS || stored != got) {
            ++wrongOpens;
          }
          // A failed open leaves NULL here, and then there is nothing to close.
          if (sub) RegCloseKey(sub);
        }
        last = index;
        break;
      }
    }
  }
  EXPECT_EQ(wrongEnums, 0);
  EXPECT_EQ(wrongOpens, 0);
  std::vector<std::string> expected;
  for (const auto& entry : model) expected.push_back(entry.second);
  // A last full walk compares the final list with the model, including spellings the random steps
  // may not have visited.
  EXPECT_EQ(SubkeyNames(mixed), expected);
  EXPECT_EQ(RegCloseKey(mixed), ERROR_SUCCESS);
}

TEST_F(Win32Ops, EnumFillsClassAndTimeWhenAsked) {
  ASSERT_TRUE(memreg::CreateKey("Services\\KX27501"));
  HKEY key = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Services", &key), ERROR_SUCCESS);
  char name[16];
  DWORD cch = sizeof(name);
  char keyClass[16];
  // The fill makes sure that an empty class string is really written and not just found.
  std::memset(keyClass, '#', sizeof(keyClass));
  DWORD cchClass = sizeof(keyClass);
  // All bits are set beforehand, so the zeros below must come from the call.
  FILETIME time = {0xFFFFFFFFu, 0xFFFFFFFFu};
  ASSERT_EQ(RegEnumKeyExA(key, 0, name, &cch, nullptr, keyClass, &cchClass, &time),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "KX27501");
  EXPECT_STREQ(keyClass, "");
  // The capacity of 16 is replaced by the length, which is 0 for the empty class.
  EXPECT_EQ(cchClass, 0u);
  EXPECT_EQ(time.dwLowDateTime, 0u);
  EXPECT_EQ(time.dwHighDateTime, 0u);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// ---- Delete -----------------------------------------------------------------

TEST_F(Win32Ops, DeleteKeyCases) {
  struct Row {
    const char* subkey;
    LONG expected;
    std::vector<std::string> remaining;  // below HKLM\Svc
  };
  // Listed in snapshot order, with the parent before its child, since the comparison is exact.
  const std::vector<std::string> all = {"Leaf", "Parent", "Parent\\Child"};
  // Each row is a single delete on a fresh tree. Success needs a key without subkeys; a key with
  // subkeys is refused whole, and a path with a missing part changes nothing. An empty or NULL
  // path does not mean the key of the handle, unlike in open and create.
  const Row rows[] = {
      {"Svc\\Leaf", ERROR_SUCCESS, {"Parent", "Parent\\Child"}},
      {"SVC\\leaf", ERROR_SUCCESS, {"Parent", "Parent\\Child"}},
      {"Svc\\Parent\\Child", ERROR_SUCCESS, {"Leaf", "Parent"}},
      {"Svc\\Parent", ERROR_ACCESS_DENIED, all},  // has a subkey
      {"Svc", ERROR_ACCESS_DENIED, all},
      {"Svc\\Missing", ERROR_FILE_NOT_FOUND, all},
      {"Nowhere\\Leaf", ERROR_FILE_NOT_FOUND, all},
      {"Svc\\Leaf\\Deeper", ERROR_FILE_NOT_FOUND, all},
      {"", ERROR_INVALID_PARAMETER, all},
      {nullptr, ERROR_INVALID_PARAMETER, all},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.subkey ? row.subkey : "(NULL)");
    // Without this, the keys deleted by earlier rows would be missing from the following ones.
    memreg::Reset();
    ASSERT_TRUE(memreg::CreateKey("Svc\\Leaf"));
    ASSERT_TRUE(memreg::CreateKey("Svc\\Parent\\Child"));
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, row.subkey), row.expected);
    // No row manages to delete this key, as it always has subkeys, so it belongs to every expected
    // list.
    std::vector<std::string> expected = {"HKEY_LOCAL_MACHINE\\Svc"};
    for (const std::string& path : row.remaining) expected.push_back("HKEY_LOCAL_MACHINE\\Svc\\" + path);
    EXPECT_EQ(SnapshotPaths(), expected);
  }
}

TEST_F(Win32Ops, DeleteKeyPathIsRelativeToTheHandle) {
  ASSERT_TRUE(memreg::CreateKey("SYSTEM\\CurrentControlSet\\Services\\KX27501\\Parameters"));
  HKEY services = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services", &services),
            ERROR_SUCCESS);
  // The four deletes depend on their order: refused while Parameters exists, then the child goes,
  // then the same call succeeds, and once more it finds nothing.
  EXPECT_EQ(RegDeleteKeyA(services, "KX27501"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(services, "kx27501\\PARAMETERS"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(services, "KX27501"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(services, "KX27501"), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(memreg::KeyExists("SYSTEM\\CurrentControlSet\\Services"));
  // The parent's handle stays usable after its last subkey is gone and reports an empty list.
  EXPECT_EQ(SubkeyNames(services), std::vector<std::string>{});
  EXPECT_EQ(RegCloseKey(services), ERROR_SUCCESS);
}

// ---- Handles of deleted keys ------------------------------------------------

const std::vector<LONG> kDeletedAnswers = {ERROR_KEY_DELETED, ERROR_KEY_DELETED,
                                           ERROR_KEY_DELETED, ERROR_KEY_DELETED,
                                           ERROR_KEY_DELETED, ERROR_KEY_DELETED,
                                           ERROR_SUCCESS};  // close still releases

TEST_F(Win32Ops, HandleOfAKeyDeletedThroughTheApiAnswersKeyDeleted) {
  ASSERT_TRUE(memreg::CreateKey("Svc\\Leaf"));
  // With the value present, a query that still reached the key's data would succeed and not give
  // ERROR_KEY_DELETED.
  ASSERT_TRUE(memreg::SetValue("Svc\\Leaf", "Start", REG_DWORD, {3, 0, 0, 0}));
  HKEY leaf = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Svc\\Leaf", &leaf), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Svc\\Leaf"), ERROR_SUCCESS);
  // Deleting a key does not release the handles to it; they stay open and counted until they are
  // closed.
  EXPECT_EQ(memreg::OpenHandleCount(), 1u);
  EXPECT_EQ(AllSevenOperations(leaf), kDeletedAnswers);
  EXPECT_EQ(memreg::OpenHandleCount(), 0u);
  // The close inside AllSevenOperations released the handle, so its answer changes from a deleted
  // key to an invalid handle.
  EXPECT_EQ(RegCloseKey(leaf), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SnapshotPaths(), std::vector<std::string>{"HKEY_LOCAL_MACHINE\\Svc"});
}

TEST_F(Win32Ops, HandlesBelowATreeDeletedByTheHookAnswerKeyDeleted) {
  ASSERT_TRUE(memreg::CreateKey("Svc\\Parent\\Child"));
  ASSERT_TRUE(memreg::CreateKey("Svc\\Other"));
  HKEY parent = nullptr, child = nullptr, other = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Svc\\Parent", &parent), ERROR_SUCCESS);
  ASSERT_EQ(Open(parent, "Child", &child), ERROR_SUCCESS);
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Svc\\Other", &other), ERROR_SUCCESS);
  // The hook removes a key together with its subkeys, which RegDeleteKeyA refuses, so two open
  // handles at different depths lose their keys at once.
  ASSERT_TRUE(memreg::DeleteTree("Svc\\Parent"));
  // The child is tested first, but the order is free: each handle knows for itself that its key is
  // gone.
  EXPECT_EQ(AllSevenOperations(child), kDeletedAnswers);
  EXPECT_EQ(AllSevenOperations(parent), kDeletedAnswers);
  // A handle outside the deleted tree is untouched.
  EXPECT_EQ(Query(other, "", nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(other), ERROR_SUCCESS);
}

TEST_F(Win32Ops, KeyCreatedAgainAtTheSamePathIsANewKey) {
  ASSERT_TRUE(memreg::CreateKey("Svc\\Leaf"));
  // Stays open across the delete and the new create. It belongs to the key it was opened on and
  // not to the path, so it must never lead to the later key.
  HKEY old = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Svc\\Leaf", &old), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Svc\\Leaf"), ERROR_SUCCESS);
  HKEY fresh = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "Svc\\Leaf", &fresh, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));

  EXPECT_EQ(Set(old, "Start", REG_DWORD, "\x03\x00\x00\x00"s), ERROR_KEY_DELETED);
  HKEY sub = kUnwritten;
  EXPECT_EQ(Create(old, "Sub", &sub), ERROR_KEY_DELETED);
  EXPECT_EQ(sub, nullptr);
  EXPECT_FALSE(memreg::KeyExists("Svc\\Leaf\\Sub"));
  // The refused set through the old handle must not have reached the new key at the same path.
  EXPECT_EQ(Query(fresh, "Start", nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Set(fresh, "Start", REG_DWORD, "\x04\x00\x00\x00"s), ERROR_SUCCESS);
  // The value now exists at that path, and the old handle still must not see it.
  EXPECT_EQ(Query(old, "Start", nullptr, nullptr), ERROR_KEY_DELETED);

  EXPECT_EQ(RegCloseKey(old), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(fresh), ERROR_SUCCESS);
}

// ---- Scale ------------------------------------------------------------------

TEST_F(Win32Ops, HundredThousandSubkeysEnumerateAndOpenWithoutQuadraticCost) {
  // A linear walk per index or per lookup would make this take minutes.
  constexpr int kCount = 100000;
  // Holds the names in the order in which enumeration must return them. The zero-padded numbers
  // make numeric order and folded order the same.
  std::vector<std::string> expected(kCount);
  for (int i = 0; i < kCount; ++i) {
    char name[16];
    // Even numbers start with "sUB" and odd ones with "Sub". A sort that respected case would put
    // all odd names first, so the expected order holds only with folding.
    std::snprintf(name, sizeof(name), i % 2 ? "Sub%05d" : "sUB%05d", i);
    expected[i] = name;
  }
  // Created in a scrambled order (7919 is prime to 100000).
  for (int i = 0; i < kCount; ++i) {
    // Every index comes up exactly once, for example 7919 for i = 1 and 2947 for i = 13. The
    // largest product, 99999 * 7919 = 791892081, still fits in a 32-bit long.
    ASSERT_TRUE(memreg::CreateKey("Big\\" + expected[(static_cast<long>(i) * 7919) % kCount]));
  }

  HKEY big = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Big", &big), ERROR_SUCCESS);
  int wrongNames = 0, failedOpens = 0;
  // Each enumeration is followed by an open and a close, so a position remembered between
  // enumerations has to survive other calls.
  for (int i = 0; i < kCount; ++i) {
    std::string name;
    ASSERT_EQ(Enum(big, static_cast<DWORD>(i), &name), ERROR_SUCCESS) << i;
    if (name != expected[i]) ++wrongNames;
    HKEY sub = nullptr;
    // The close runs only after a successful open, and a failure of either counts once.
    if (Open(big, name.c_str(), &sub) != ERROR_SUCCESS || RegCloseKey(sub) != ERROR_SUCCESS) {
      ++failedOpens;
    }
  }
  EXPECT_EQ(wrongNames, 0);
  EXPECT_EQ(failedOpens, 0);
  EXPECT_EQ(Enum(big, kCount, nullptr), ERROR_NO_MORE_ITEMS);
  // One open of "Big", then an enumeration, an open and a close for each subkey, and the
  // enumeration past the end: 300002 entries. The 100000 creates through the hook leave none. The
  // check has to come before the final close, which would add another.
  EXPECT_EQ(memreg::Log().size(), 1u + 3u * kCount + 1u);
  EXPECT_EQ(RegCloseKey(big), ERROR_SUCCESS);
}

}  // namespace
