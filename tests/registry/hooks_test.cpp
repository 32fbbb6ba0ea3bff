// The in-memory registry's hooks: seeding and reading the state, direct
// edits, the handle count, the operation log and faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "memreg.h"
#include "memreg_test_support.h"

namespace {

using namespace std::string_literals;

// Drives one shared in-memory registry by two routes and checks that each sees what the other did.
// The memreg hooks change or read the state directly and leave no log entry, while the Reg* calls,
// often made through short helpers, are operations: they are numbered, logged and open to faults,
// refusals and the guard. A typical test seeds keys with hooks, runs operations, then compares a
// text rendering of the snapshot or log with literal lines. State carries over from one step to
// the next, so tests that loop over hook paths or faults call Reset for each row, and log indexes
// and FailAt numbers depend on the exact sequence of operations.
class Hooks : public MemregTest {};

// Passes no type, data or size pointer, so the return code is the whole answer. A null or empty
// name asks for the default value. The call is still a query operation: it takes a number, lands
// in the log and can be hit by a fault.
LONG Exists(HKEY key, const char* name) {
  return RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr);
}

// Throws the name away and returns only the code. The buffer holds 255 characters, the longest key
// name, plus the terminator, so a long name cannot turn the result into ERROR_MORE_DATA.
LONG Enum(HKEY key, DWORD index) {
  char name[256];
  DWORD cch = sizeof(name);
  return RegEnumKeyExA(key, index, name, &cch, nullptr, nullptr, nullptr, nullptr);
}

// Copies by length, not up to the first NUL. "KX27503\0"s therefore gives 8 bytes, the spelled-out
// terminator included; the terminator that C++ adds to a literal is not copied.
std::vector<BYTE> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Stores the bytes exactly as given: no terminator is added for REG_SZ and no size is enforced for
// REG_DWORD. Callers spell out the "\0" or the four little-endian bytes themselves.
memreg::Value MakeValue(const std::string& name, DWORD type, const std::string& bytes) {
  memreg::Value value;
  value.name = name;
  value.type = type;
  value.data = Bytes(bytes);
  return value;
}

// A state as lines, one per key and one per value, so a mismatch shows
// exactly which key or byte differs.
std::vector<std::string> Dump(const memreg::State& state) {
  // The volatile flag is not rendered, so two states that differ only in it dump alike; Volatility
  // covers that part.
  std::vector<std::string> lines;
  for (const memreg::Key& key : state) {
    lines.push_back(key.path);
    for (const memreg::Value& value : key.values) {
      // The two leading spaces set a value line apart from a key line. A DWORD of 1 named Machine
      // comes out as "  [Machine] type 4: 01 00 00 00", and a value with no data ends at the
      // colon.
      std::string line = "  [" + value.name + "] type " + std::to_string(value.type) + ":";
      for (BYTE b : value.data) {
        // Four characters are exactly a space, two hex digits and the terminator. A BYTE never
        // needs more than two digits, so nothing is cut off.
        char hex[4];
        std::snprintf(hex, sizeof(hex), " %02x", b);
        line += hex;
      }
      lines.push_back(line);
    }
  }
  return lines;
}

// Paths alone, for tests about which keys exist and in what order. Parents that were only implied
// by a longer path show up as entries of their own.
std::vector<std::string> SnapshotPaths() {
  std::vector<std::string> paths;
  for (const memreg::Key& key : memreg::Snapshot()) paths.push_back(key.path);
  return paths;
}

// Each line ends in the numeric result, so expected lists contain plain numbers: 0 for success, 2
// for ERROR_FILE_NOT_FOUND, 5 for ERROR_ACCESS_DENIED, 6 for ERROR_INVALID_HANDLE, 259 for
// ERROR_NO_MORE_ITEMS.
std::vector<std::string> DescribedLog() {
  std::vector<std::string> lines;
  for (const memreg::LogEntry& entry : memreg::Log()) lines.push_back(memreg::Describe(entry));
  return lines;
}

// ---- Load and Snapshot ------------------------------------------------------

TEST_F(Hooks, LoadThenSnapshotGivesTheSameState) {
  const std::string services = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services";
  // Written just as Snapshot would list it, or the comparison below fails: full root names,
  // parents before their subkeys, siblings in order without regard to case (KX27501 before
  // kx27502). HKEY_LOCAL_MACHINE has an entry because it holds a value; HKEY_CURRENT_USER and
  // HKEY_USERS hold none and appear only as prefixes.
  const memreg::State state = {
      {"HKEY_CURRENT_USER\\Software", {}},
      {"HKEY_LOCAL_MACHINE", {MakeValue("RootValue", REG_DWORD, "\x01\x00\x00\x00"s)}},
      {"HKEY_LOCAL_MACHINE\\SYSTEM", {}},
      {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet", {}},
      {services, {}},
      {services + "\\KX27501",
       {
           // Not in name order: values keep the order they were set in.
           MakeValue("Zeta", REG_SZ, "z\0"s),
           MakeValue("", REG_SZ, ""),  // zero bytes
           MakeValue("alpha", REG_BINARY, "\x00\x00\x00"s),
           MakeValue("Marker", REG_NONE, ""),
       }},
      {services + "\\KX27501\\Parameters", {MakeValue("IpAddress", REG_SZ, "10.0.0.1\0"s)}},
      {services + "\\kx27502", {MakeValue("Start", REG_DWORD, "\x03\x00\x00\x00"s)}},
      {"HKEY_USERS\\.DEFAULT", {}},
  };
  memreg::Load(state);
  EXPECT_EQ(Dump(memreg::Snapshot()), Dump(state));
  EXPECT_TRUE(memreg::Log().empty()) << "Load is not an operation";
}

TEST_F(Hooks, SnapshotSpellsFullRootsAndListsInEnumerationOrder) {
  // Mixes short, full and lower-case root names with paths that have no root, and lists them out
  // of order. "Software\\b" comes before "SOFTWARE\\A", so the first one creates the shared parent
  // and fixes its spelling.
  memreg::Load({
      {"HKU\\.DEFAULT", {}},
      {"hkcc\\System", {}},
      {"Software\\b", {}},
      {"SOFTWARE\\A", {MakeValue("V", REG_SZ, "")}},
      {"HKLM\\SYSTEM\\Select", {}},
      {"HKCR\\.kx", {}},
      {"hkey_current_user\\Environment", {}},
      {"HKEY_LOCAL_MACHINE\\SYSTEM\\_x", {}},
  });
  // Roots follow a fixed order that is not alphabetical: classes, current user, local machine,
  // users, current config. Below them names compare as if in upper case: '_' (0x5F) sorts after
  // 'S' (0x53), so _x follows Select, whereas comparing in lower case ('s' is 0x73) would put _x
  // first.
  EXPECT_EQ(SnapshotPaths(), (std::vector<std::string>{
                                 "HKEY_CLASSES_ROOT\\.kx",
                                 "HKEY_CURRENT_USER\\Environment",
                                 "HKEY_LOCAL_MACHINE\\Software",  // as first created
                                 "HKEY_LOCAL_MACHINE\\Software\\A",
                                 "HKEY_LOCAL_MACHINE\\Software\\b",
                                 "HKEY_LOCAL_MACHINE\\SYSTEM",
                                 "HKEY_LOCAL_MACHINE\\SYSTEM\\Select",
                                 "HKEY_LOCAL_MACHINE\\SYSTEM\\_x",
                                 "HKEY_USERS\\.DEFAULT",
                                 "HKEY_CURRENT_CONFIG\\System",
                             }));
}

TEST_F(Hooks, LoadStartsFromAnEmptyRegistry) {
  // Leaves one of each thing that could leak into the next state: a key, an open handle, a log
  // entry from the open, and a fault. The fault names the very key that Load is about to create,
  // so it would show at the open further down.
  ASSERT_TRUE(memreg::CreateKey("Old\\Key"));
  HKEY key = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Old\\Key", &key), ERROR_SUCCESS);
  memreg::FailOpen("New");

  memreg::Load({{"New", {}}});
  // Nobody closed the old handle, so a count of zero means Load itself dropped it. This and the
  // log check come before the next open, which would change both.
  EXPECT_EQ(memreg::OpenHandleCount(), 0u);
  EXPECT_EQ(SnapshotPaths(), std::vector<std::string>{"HKEY_LOCAL_MACHINE\\New"});
  EXPECT_TRUE(memreg::Log().empty());
  HKEY fresh = nullptr;
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "New", &fresh), ERROR_SUCCESS) << "the fault survived Load";
  EXPECT_EQ(RegCloseKey(fresh), ERROR_SUCCESS);
  // A handle from before Load is dead, not merely pointing at a deleted key; in the latter case
  // the close would succeed.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(Hooks, LoadRefusesAPathTheHooksCannotName) {
  // A key name may have at most 255 characters, so 256 is the first length refused. The second
  // path starts with a backslash, which makes its first component empty.
  EXPECT_THROW(memreg::Load({{"HKLM\\" + std::string(256, 'n'), {}}}), std::invalid_argument);
  EXPECT_THROW(memreg::Load({{"\\SYSTEM", {}}}), std::invalid_argument);
}

// ---- Volatile keys in the state -----------------------------------------------

// "path v" for a volatile key, "path" for another, in Snapshot order.
std::vector<std::string> Volatility(const memreg::State& state) {
  std::vector<std::string> lines;
  for (const memreg::Key& key : state) lines.push_back(key.path + (key.isVolatile ? " v" : ""));
  return lines;
}

TEST_F(Hooks, SnapshotTellsWhichKeysAreVolatileAndLoadKeepsIt) {
  ASSERT_TRUE(memreg::CreateKey("SOFTWARE"));
  HKEY key = nullptr;
  // One call creates both Run and Once, and both must become volatile. SOFTWARE existed before and
  // stays as it was.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Run\\Once", 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Gives a volatile key a value, so that the Dump comparison at the end also covers data stored
  // under such a key.
  ASSERT_EQ(Set(key, "Step", REG_SZ, "1\0"s), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kept", &key), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  // Kept, made without the volatile option, sits beside Run to show that the flag belongs to a key
  // and does not spread to its siblings.
  const std::vector<std::string> expected = {
      "HKEY_LOCAL_MACHINE\\SOFTWARE", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept",
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Run v", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Run\\Once v"};
  const memreg::State state = memreg::Snapshot();
  EXPECT_EQ(Volatility(state), expected);
  memreg::Load(state);
  EXPECT_EQ(Volatility(memreg::Snapshot()), expected);
  // Volatility compares only paths and flags; this second comparison shows that the values came
  // through the reload as well.
  EXPECT_EQ(Dump(memreg::Snapshot()), Dump(state));
}

TEST_F(Hooks, LoadMakesTheMissingKeysOfAVolatileKeyVolatile) {
  // The third field is isVolatile. A and A\B are not listed, so they are created on the way to C
  // and take its flag. N is listed as not volatile before N\V, so only V below it is volatile.
  memreg::Load({{"A\\B\\C", {}, true}, {"N", {}, false}, {"N\\V", {}, true}});
  EXPECT_EQ(Volatility(memreg::Snapshot()),
            (std::vector<std::string>{"HKEY_LOCAL_MACHINE\\A v", "HKEY_LOCAL_MACHINE\\A\\B v",
                                      "HKEY_LOCAL_MACHINE\\A\\B\\C v", "HKEY_LOCAL_MACHINE\\N",
                                      "HKEY_LOCAL_MACHINE\\N\\V v"}));
  // A marker that is neither null nor a real handle. Finding nullptr afterwards proves that the
  // failing call wrote to the pointer, which a variable that began as nullptr could not show.
  HKEY key = kUnwritten;
  // The helper asks for a key that is not volatile, and such a key cannot live below a volatile
  // one. The KeyExists check makes sure that nothing was created before the refusal.
  EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, "A\\B\\C\\D", &key), ERROR_CHILD_MUST_BE_VOLATILE);
  EXPECT_EQ(key, nullptr);
  EXPECT_FALSE(memreg::KeyExists("A\\B\\C\\D"));
}

// The hooks keep the rule Load enforces: what CreateKey makes below a
// volatile key is volatile, so a snapshot always loads again.
TEST_F(Hooks, CreateKeyBelowAVolatileKeyMakesVolatileKeys) {
  memreg::Load({{"V", {}, true}, {"N", {}, false}});
  // Neither A nor B exists, so the hook must hand the flag down through two new levels. N\C and
  // Fresh\D are the counterparts: with nothing volatile above them, they stay ordinary keys.
  ASSERT_TRUE(memreg::CreateKey("V\\A\\B"));
  ASSERT_TRUE(memreg::CreateKey("N\\C"));
  ASSERT_TRUE(memreg::CreateKey("Fresh\\D"));
  const std::vector<std::string> expected = {
      "HKEY_LOCAL_MACHINE\\Fresh",    "HKEY_LOCAL_MACHINE\\Fresh\\D", "HKEY_LOCAL_MACHINE\\N",
      "HKEY_LOCAL_MACHINE\\N\\C",     "HKEY_LOCAL_MACHINE\\V v",      "HKEY_LOCAL_MACHINE\\V\\A v",
      "HKEY_LOCAL_MACHINE\\V\\A\\B v"};
  const memreg::State state = memreg::Snapshot();
  EXPECT_EQ(Volatility(state), expected);
  // Had CreateKey made an ordinary key below V, the snapshot would break the parent rule and Load
  // would throw here.
  EXPECT_NO_THROW(memreg::Load(state));
  EXPECT_EQ(Volatility(memreg::Snapshot()), expected);
  HKEY key = kUnwritten;
  // The API differs from the hook at the same place: CreateKey quietly makes a volatile key, while
  // a create that does not ask for a volatile one is refused.
  EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, "V\\A\\B\\X", &key), ERROR_CHILD_MUST_BE_VOLATILE);
  EXPECT_EQ(key, nullptr);
}

TEST_F(Hooks, LoadRefusesAStateNoRegistryCanHold) {
  // In the second state V\N already implies V before V is listed as volatile, so the conflict has
  // to be found whichever entry comes first.
  const memreg::State states[] = {
      {{"V", {}, true}, {"V\\N", {}, false}},
      {{"V\\N", {}, false}, {"V", {}, true}},  // the parent listed after its subkey
      {{"HKLM", {}, true}},                    // a root is never volatile
  };
  for (const memreg::State& state : states) {
    // Labels a failure with the state's first line, such as "V v" or "HKLM v". None of the states
    // is empty, so front() is valid.
    SCOPED_TRACE(Volatility(state).front());
    EXPECT_THROW(memreg::Load(state), std::invalid_argument);
  }
}

// ---- Keys that refuse rights ----------------------------------------------------

LONG OpenAsking(const char* path, REGSAM sam) {
  HKEY key = nullptr;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, sam, &key);
  // Closes only what was opened. A successful call therefore adds two log entries, open and close,
  // and a refused one adds a single entry; the expected logs count on this.
  if (result == ERROR_SUCCESS) RegCloseKey(key);
  return result;
}

TEST_F(Hooks, DenyAccessNamesAnExistingKeyBelowARoot) {
  ASSERT_TRUE(memreg::CreateKey("SOFTWARE\\D"));
  // Three of these name a root (the empty path is the machine root), one names a key that does not
  // exist, and one has an empty first component. A refusal can be attached to none of them.
  for (const char* path : {"", "HKLM", "HKEY_CURRENT_USER", "SOFTWARE\\Missing", "\\SOFTWARE"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(memreg::DenyAccess(path, KEY_SET_VALUE));
  }
  EXPECT_FALSE(memreg::KeyExists("SOFTWARE\\Missing"));
  // An empty subkey opens the root itself. Success with all rights shows that the rejected calls
  // above left no refusal on it.
  EXPECT_EQ(OpenAsking("", KEY_ALL_ACCESS), ERROR_SUCCESS);

  EXPECT_TRUE(memreg::DenyAccess("hklm\\software\\d", KEY_SET_VALUE));
  // A refusal works on overlap: KEY_ALL_ACCESS includes KEY_SET_VALUE and fails as a whole, while
  // KEY_READ does not include it and passes. The parent SOFTWARE is unaffected.
  EXPECT_EQ(OpenAsking("SOFTWARE\\D", KEY_ALL_ACCESS), ERROR_ACCESS_DENIED);
  EXPECT_EQ(OpenAsking("SOFTWARE\\D", KEY_READ), ERROR_SUCCESS);
  EXPECT_EQ(OpenAsking("SOFTWARE", KEY_ALL_ACCESS), ERROR_SUCCESS);
  EXPECT_EQ(DescribedLog(), (std::vector<std::string>{
                                "open HKEY_LOCAL_MACHINE = 0", "close HKEY_LOCAL_MACHINE = 0",
                                "open SOFTWARE\\D = 5", "open SOFTWARE\\D = 0",
                                "close SOFTWARE\\D = 0", "open SOFTWARE = 0",
                                "close SOFTWARE = 0"}))
      << "the refusal itself is no operation; the refused open is one";
}

TEST_F(Hooks, ARefusalIsReplacedLiftedAndGoneWithItsKey) {
  ASSERT_TRUE(memreg::CreateKey("D"));
  ASSERT_TRUE(memreg::DenyAccess("D", GENERIC_WRITE));  // mapped to KEY_WRITE
  // KEY_WRITE covers both setting values and creating subkeys, so asking for either one alone is
  // refused. KEY_QUERY_VALUE lies outside it.
  EXPECT_EQ(OpenAsking("D", KEY_SET_VALUE), ERROR_ACCESS_DENIED);
  EXPECT_EQ(OpenAsking("D", KEY_CREATE_SUB_KEY), ERROR_ACCESS_DENIED);
  EXPECT_EQ(OpenAsking("D", KEY_QUERY_VALUE), ERROR_SUCCESS);

  ASSERT_TRUE(memreg::DenyAccess("D", KEY_ENUMERATE_SUB_KEYS));  // replaces the refusal
  // Write access succeeding again is what proves replacement; had the two masks been merged, this
  // would still fail. KEY_READ now fails because it includes KEY_ENUMERATE_SUB_KEYS.
  EXPECT_EQ(OpenAsking("D", KEY_WRITE), ERROR_SUCCESS);
  EXPECT_EQ(OpenAsking("D", KEY_READ), ERROR_ACCESS_DENIED);

  // An empty mask overlaps no request, so it lifts the refusal while the key stays in place.
  ASSERT_TRUE(memreg::DenyAccess("D", 0));
  EXPECT_EQ(OpenAsking("D", KEY_ALL_ACCESS), ERROR_SUCCESS);

  ASSERT_TRUE(memreg::DenyAccess("D", KEY_SET_VALUE));
  // The refusal belongs to the key, not to its path. Deleting the key takes the refusal along, and
  // a new key of the same name starts without one.
  ASSERT_TRUE(memreg::DeleteTree("D"));
  ASSERT_TRUE(memreg::CreateKey("D"));
  EXPECT_EQ(OpenAsking("D", KEY_ALL_ACCESS), ERROR_SUCCESS) << "a new key at the path";

  ASSERT_TRUE(memreg::DenyAccess("D", KEY_SET_VALUE));
  memreg::Reset();
  ASSERT_TRUE(memreg::CreateKey("D"));
  EXPECT_EQ(OpenAsking("D", KEY_ALL_ACCESS), ERROR_SUCCESS) << "after Reset";
}

TEST_F(Hooks, AFaultFiresBeforeARefusal) {
  ASSERT_TRUE(memreg::CreateKey("D"));
  ASSERT_TRUE(memreg::DenyAccess("D", KEY_SET_VALUE));
  // Either rule alone would stop this open. The codes differ, 2 from the fault and 5 from the
  // refusal, so the result tells which one was consulted first.
  memreg::FailOpen("D", ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenAsking("D", KEY_ALL_ACCESS), ERROR_FILE_NOT_FOUND);
}

// ---- Direct edits -----------------------------------------------------------

TEST_F(Hooks, HookPathsNameARootOrDefaultToTheMachineRoot) {
  struct Row {
    const char* path;
    std::vector<std::string> snapshot;
  };
  // Pairs a path with the whole snapshot it should produce, so a root name mistaken for a key
  // name, or the reverse, shows as a different list. "A\\" shows that one trailing backslash is
  // ignored.
  const Row rows[] = {
      {"A", {"HKEY_LOCAL_MACHINE\\A"}},
      {"HKLM\\A", {"HKEY_LOCAL_MACHINE\\A"}},
      {"hklm\\A", {"HKEY_LOCAL_MACHINE\\A"}},
      {"HKEY_LOCAL_MACHINE\\A", {"HKEY_LOCAL_MACHINE\\A"}},
      {"A\\", {"HKEY_LOCAL_MACHINE\\A"}},
      {"HKCU\\A", {"HKEY_CURRENT_USER\\A"}},
      {"Hkey_Current_User\\A", {"HKEY_CURRENT_USER\\A"}},
      {"HKCR\\A", {"HKEY_CLASSES_ROOT\\A"}},
      {"HKEY_CLASSES_ROOT\\A", {"HKEY_CLASSES_ROOT\\A"}},
      {"HKU\\A", {"HKEY_USERS\\A"}},
      {"HKEY_USERS\\A", {"HKEY_USERS\\A"}},
      {"HKCC\\A", {"HKEY_CURRENT_CONFIG\\A"}},
      {"HKEY_CURRENT_CONFIG\\A", {"HKEY_CURRENT_CONFIG\\A"}},
      // A root name only counts as a whole first component.
      {"HKLMX\\A", {"HKEY_LOCAL_MACHINE\\HKLMX", "HKEY_LOCAL_MACHINE\\HKLMX\\A"}},
      {"HKEY_USERSX", {"HKEY_LOCAL_MACHINE\\HKEY_USERSX"}},
      {"HKLM", {}},  // the root itself, which always exists
      {"", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // The expected snapshots hold one row's keys only, so the previous row's keys must go first.
    memreg::Reset();
    // Also true for a key that is already there: the last two rows name the machine root, where
    // nothing is created and the snapshot stays empty because the root holds no value.
    EXPECT_TRUE(memreg::CreateKey(row.path));
    EXPECT_TRUE(memreg::KeyExists(row.path));
    EXPECT_EQ(SnapshotPaths(), row.snapshot);
  }
}

TEST_F(Hooks, HookPathsThatNameNoKeyAreRefused) {
  // An empty first component, an empty middle component, and a name one character too long at the
  // top level and further down.
  const std::string paths[] = {
      "\\SYSTEM",
      "HKLM\\\\SYSTEM",
      std::string(256, 'n'),
      "HKCU\\Software\\" + std::string(256, 'n'),
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(memreg::CreateKey(path));
    EXPECT_FALSE(memreg::KeyExists(path));
    EXPECT_FALSE(memreg::SetValue(path, "V", REG_SZ, {}));
  }
  // HKCU\Software is itself a valid key, yet it is absent: a path is checked as a whole before its
  // first part is created.
  EXPECT_EQ(SnapshotPaths(), std::vector<std::string>{});
}

TEST_F(Hooks, HooksAcceptPathsLongerThanTheApiDoes) {
  const std::string name(255, 'n');
  const std::string path = name + "\\" + name + "\\" + name + "\\" + name;  // 1023 characters
  ASSERT_TRUE(memreg::CreateKey(path));
  EXPECT_TRUE(memreg::KeyExists("HKLM\\" + path));
  EXPECT_TRUE(memreg::SetValue(path, "V", REG_DWORD, {1, 0, 0, 0}));
  HKEY key = kUnwritten;
  // The same 1023-character path that the hooks accept is turned down by the API, so a test can
  // seed keys that a caller cannot reach with a single open.
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, path.c_str(), &key), ERROR_MORE_DATA);
  EXPECT_EQ(key, nullptr);
}

TEST_F(Hooks, RootsTakeValuesButCannotBeDeleted) {
  ASSERT_TRUE(memreg::SetValue("HKEY_LOCAL_MACHINE", "Machine", REG_DWORD, {1, 0, 0, 0}));
  ASSERT_TRUE(memreg::SetValue("hkcu", "", REG_SZ, Bytes("user\0"s)));
  // Both roots are listed now that they hold values. The string's terminator is stored because the
  // literal spelled it out: "user\0" becomes 75 73 65 72 00.
  EXPECT_EQ(Dump(memreg::Snapshot()),
            (std::vector<std::string>{"HKEY_CURRENT_USER", "  [] type 1: 75 73 65 72 00",
                                      "HKEY_LOCAL_MACHINE", "  [Machine] type 4: 01 00 00 00"}));
  EXPECT_EQ(Exists(HKEY_LOCAL_MACHINE, "machine"), ERROR_SUCCESS);
  // The value was set under the name "" and is found with a null name: both mean the default
  // value.
  EXPECT_EQ(Exists(HKEY_CURRENT_USER, nullptr), ERROR_SUCCESS);

  EXPECT_FALSE(memreg::DeleteTree("HKEY_LOCAL_MACHINE"));
  EXPECT_FALSE(memreg::DeleteTree("HKCU"));
  EXPECT_FALSE(memreg::DeleteTree(""));
  EXPECT_TRUE(memreg::KeyExists("HKLM"));
  EXPECT_EQ(Exists(HKEY_LOCAL_MACHINE, "Machine"), ERROR_SUCCESS);
}

TEST_F(Hooks, EditsOfMissingKeysReturnFalseAndCreateNothing) {
  ASSERT_TRUE(memreg::CreateKey("SYSTEM\\Select"));
  ASSERT_TRUE(memreg::SetValue("SYSTEM\\Select", "Current", REG_DWORD, {1, 0, 0, 0}));
  EXPECT_FALSE(memreg::SetValue("SYSTEM\\Missing", "Current", REG_DWORD, {1, 0, 0, 0}));
  EXPECT_FALSE(memreg::RemoveValue("SYSTEM\\Missing", "Current"));
  EXPECT_FALSE(memreg::RemoveValue("SYSTEM\\Select", "Default"));  // key there, value not
  EXPECT_FALSE(memreg::DeleteTree("SYSTEM\\Missing"));
  EXPECT_FALSE(memreg::KeyExists("SYSTEM\\Missing"));
  EXPECT_EQ(SnapshotPaths(), (std::vector<std::string>{"HKEY_LOCAL_MACHINE\\SYSTEM",
                                                       "HKEY_LOCAL_MACHINE\\SYSTEM\\Select"}));

  EXPECT_TRUE(memreg::RemoveValue("system\\select", "CURRENT"));
  // Index 0 is SYSTEM and index 1 is Select, the order asserted just above. The removal used
  // another case for both key and value, and the key itself remains.
  EXPECT_TRUE(memreg::Snapshot().at(1).values.empty());
  EXPECT_TRUE(memreg::Log().empty()) << "direct edits are not operations";
}

TEST_F(Hooks, DeleteTreeRemovesTheKeyAndEverythingBelowIt) {
  ASSERT_TRUE(memreg::CreateKey("A\\B\\C"));
  ASSERT_TRUE(memreg::CreateKey("A\\D"));
  // AB begins with the same letter as A but is not below it, so a delete that matched by plain
  // text prefix would wrongly take it too.
  ASSERT_TRUE(memreg::CreateKey("AB"));
  HKEY a = nullptr, c = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "A", &a), ERROR_SUCCESS);
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "A\\B\\C", &c), ERROR_SUCCESS);

  ASSERT_TRUE(memreg::DeleteTree("a\\b"));
  // Subkeys come straight after their parent, before the next sibling. Sorting whole paths as text
  // would put AB before A\D, since 'B' (0x42) is less than the backslash (0x5C).
  EXPECT_EQ(SnapshotPaths(), (std::vector<std::string>{"HKEY_LOCAL_MACHINE\\A",
                                                       "HKEY_LOCAL_MACHINE\\A\\D",
                                                       "HKEY_LOCAL_MACHINE\\AB"}));
  // The handle outlives its key: use reports ERROR_KEY_DELETED rather than ERROR_INVALID_HANDLE,
  // and the close at the end still succeeds.
  EXPECT_EQ(Exists(c, ""), ERROR_KEY_DELETED);
  // A had B and D. With B gone, index 0 still finds D and index 1 is past the end, so the parent's
  // list has closed up.
  EXPECT_EQ(Enum(a, 0), ERROR_SUCCESS);
  EXPECT_EQ(Enum(a, 1), ERROR_NO_MORE_ITEMS);

  ASSERT_TRUE(memreg::DeleteTree("HKLM\\A"));
  EXPECT_EQ(Enum(a, 0), ERROR_KEY_DELETED);
  EXPECT_EQ(SnapshotPaths(), std::vector<std::string>{"HKEY_LOCAL_MACHINE\\AB"});
  EXPECT_FALSE(memreg::DeleteTree("A"));
  EXPECT_EQ(RegCloseKey(a), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(c), ERROR_SUCCESS);
}

TEST_F(Hooks, DeeplyNestedKeysAreFreedWithoutExhaustingTheStack) {
  // 100,000 levels: freeing them one call per level would overflow the stack.
  std::string path;
  for (int i = 0; i < 100000; ++i) path += "n\\";
  ASSERT_TRUE(memreg::CreateKey("Deep\\" + path));
  // A second chain of the same depth, because keys are freed by two routes: DeleteTree takes the
  // first and Reset the second.
  ASSERT_TRUE(memreg::CreateKey("Deep2\\" + path));
  HKEY leaf = nullptr;
  // Points only two levels below Deep, in spite of the variable's name, so the delete meets an
  // open handle with nearly the whole chain still beneath it.
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Deep\\n\\n", &leaf), ERROR_SUCCESS);
  ASSERT_TRUE(memreg::DeleteTree("Deep"));
  EXPECT_FALSE(memreg::KeyExists("Deep"));
  EXPECT_EQ(Exists(leaf, ""), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(leaf), ERROR_SUCCESS);
  memreg::Reset();  // frees Deep2
  EXPECT_FALSE(memreg::KeyExists("Deep2"));
}

// ---- Handle count -----------------------------------------------------------

TEST_F(Hooks, OpenHandleCountFollowsOpensAndCloses) {
  ASSERT_TRUE(memreg::CreateKey("SYSTEM\\Select"));
  HKEY a = nullptr, b = nullptr, c = nullptr, failed = nullptr, root = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SYSTEM", &a), ERROR_SUCCESS);
  EXPECT_EQ(memreg::OpenHandleCount(), 1u);
  // Handles are counted, not keys: a second open of SYSTEM adds one. The create that follows finds
  // Select already there, opens it and counts as well.
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SYSTEM", &b), ERROR_SUCCESS);
  EXPECT_EQ(memreg::OpenHandleCount(), 2u);
  ASSERT_EQ(Create(a, "Select", &c), ERROR_SUCCESS);
  EXPECT_EQ(memreg::OpenHandleCount(), 3u);

  // None of these opens a handle.
  EXPECT_EQ(Open(a, "Missing", &failed), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Create(a, std::string(256, 'n').c_str(), &failed), ERROR_INVALID_PARAMETER);
  // Opening the machine root with an empty path succeeds without adding to the count, and closing
  // the root succeeds without lowering it. Had either been counted, the total below would not be
  // 3.
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "", &root), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(memreg::OpenHandleCount(), 3u);

  // A handle whose key is deleted stays open until closed.
  ASSERT_EQ(RegDeleteKeyA(a, "Select"), ERROR_SUCCESS);
  EXPECT_EQ(memreg::OpenHandleCount(), 3u);
  EXPECT_EQ(RegCloseKey(c), ERROR_SUCCESS);
  EXPECT_EQ(memreg::OpenHandleCount(), 2u);
  // Closing twice must fail and leave the count alone; a count lowered by the second close would
  // end below the true number.
  EXPECT_EQ(RegCloseKey(c), ERROR_INVALID_HANDLE);
  EXPECT_EQ(memreg::OpenHandleCount(), 2u);
  EXPECT_EQ(RegCloseKey(a), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(b), ERROR_SUCCESS);
  EXPECT_EQ(memreg::OpenHandleCount(), 0u);
}

// ---- Log --------------------------------------------------------------------

TEST_F(Hooks, LogRecordsEveryOperationInOrderAsSpelled) {
  ASSERT_TRUE(memreg::CreateKey("SYSTEM\\CurrentControlSet\\Services"));
  HKEY services = nullptr, parameters = nullptr, none = nullptr;
  DWORD disposition = 0;
  // The caller's spelling, not the stored "SYSTEM", is what the log shows.
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services", &services),
            ERROR_SUCCESS);
  // Creates two levels below an open handle. Its log path is the handle's own path, as spelled at
  // the open, joined with the subkey given here.
  ASSERT_EQ(Create(services, "KX27501\\Parameters", &parameters, &disposition), ERROR_SUCCESS);
  ASSERT_EQ(Set(parameters, "IpAddr", REG_SZ, "10.0.0.1\0"s), ERROR_SUCCESS);
  ASSERT_EQ(Exists(parameters, "Missing"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(Set(parameters, nullptr, REG_SZ, ""), ERROR_SUCCESS);
  ASSERT_EQ(Enum(services, 0), ERROR_SUCCESS);
  ASSERT_EQ(Enum(services, 1), ERROR_NO_MORE_ITEMS);
  // Refused because Parameters still exists below KX27501: RegDeleteKeyA removes only a key
  // without subkeys. Two calls later Parameters itself goes, named by a two-part path.
  ASSERT_EQ(RegDeleteKeyA(services, "KX27501"), ERROR_ACCESS_DENIED);
  ASSERT_EQ(RegCloseKey(parameters), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(services, "KX27501\\Parameters"), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(services), ERROR_SUCCESS);
  // A dead handle no longer has a path, yet the call is an operation all the same; the log shows
  // it as "close <invalid> = 6".
  ASSERT_EQ(RegCloseKey(services), ERROR_INVALID_HANDLE);
  ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software", &none), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

  const std::string s = "System\\CurrentControlSet\\Services";
  EXPECT_EQ(DescribedLog(), (std::vector<std::string>{
                                "open " + s + " = 0",
                                "create " + s + "\\KX27501\\Parameters = 0",
                                "set " + s + "\\KX27501\\Parameters [IpAddr] = 0",
                                "query " + s + "\\KX27501\\Parameters [Missing] = 2",
                                "set " + s + "\\KX27501\\Parameters [] = 0",
                                "enum " + s + " #0 = 0",
                                "enum " + s + " #1 = 259",
                                "delete " + s + "\\KX27501 = 5",
                                "close " + s + "\\KX27501\\Parameters = 0",
                                "delete " + s + "\\KX27501\\Parameters = 0",
                                "close " + s + " = 0",
                                "close <invalid> = 6",
                                "open HKEY_CURRENT_USER\\Software = 2",
                                "close HKEY_LOCAL_MACHINE = 0",
                            }));

  const std::vector<memreg::LogEntry>& log = memreg::Log();
  // Must stop the test on failure, since the fixed indexes below reach up to 13. Index i holds
  // operation i + 1.
  ASSERT_EQ(log.size(), 14u);
  EXPECT_EQ(log[0].op, memreg::Op::Open);
  EXPECT_EQ(log[0].path, s);
  EXPECT_EQ(log[2].op, memreg::Op::SetValue);
  EXPECT_EQ(log[2].name, "IpAddr");
  EXPECT_EQ(log[6].op, memreg::Op::EnumKey);
  EXPECT_EQ(log[6].index, 1u);
  EXPECT_EQ(log[6].result, ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(log[9].op, memreg::Op::DeleteKey);
  EXPECT_EQ(log[9].name, "KX27501\\Parameters");  // the subkey argument
  EXPECT_EQ(log[13].op, memreg::Op::Close);
  EXPECT_EQ(log[13].path, "");  // keys of HKEY_LOCAL_MACHINE are logged without it
}

// A set logs what it wrote, a query what it gave back, an enumeration the
// name it gave: what a trace of a call shows.
TEST_F(Hooks, LogCarriesTheDataOfSetsQueriesAndEnumerations) {
  ASSERT_TRUE(memreg::CreateKey("SOFTWARE\\LogDevices\\Dev\xc3\xa9"));  // "Dev" and e acute
  HKEY devices = nullptr, device = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\LogDevices", &devices), ERROR_SUCCESS);
  char name[16];
  DWORD chars = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(devices, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // Feeds the enumerated name straight back into an open, which checks that the 8-bit spelling
  // given to the caller leads to the same key as the UTF-8 one given to the hook.
  ASSERT_EQ(Open(devices, name, &device), ERROR_SUCCESS);
  ASSERT_EQ(Set(device, "Unit", REG_SZ, "KX27503\0"s), ERROR_SUCCESS);
  // The value takes 8 bytes, "KX27503" and its terminator. The 4-byte buffer is therefore too
  // small and the 16-byte one has room.
  BYTE small[4], big[16];
  DWORD type = 0, bytes = sizeof small;
  ASSERT_EQ(RegQueryValueExA(device, "Unit", nullptr, &type, small, &bytes), ERROR_MORE_DATA);
  // The size is both input and output. The failed query leaves the needed size in it, so it has to
  // be set to the real capacity again before the next call.
  bytes = sizeof big;
  ASSERT_EQ(RegQueryValueExA(device, "Unit", nullptr, &type, big, &bytes), ERROR_SUCCESS);
  ASSERT_EQ(Exists(device, "Unit"), ERROR_SUCCESS);
  ASSERT_EQ(Set(device, "Empty", REG_SZ, ""), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(device), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(devices), ERROR_SUCCESS);

  const std::vector<memreg::LogEntry>& log = memreg::Log();
  // One open, one enumeration, one open, one set, three queries, one set and two closes. The
  // indexes below rely on that order.
  ASSERT_EQ(log.size(), 10u);
  EXPECT_EQ(log[1].op, memreg::Op::EnumKey);
  EXPECT_EQ(log[1].subkey, "Dev\xe9");  // 8-bit, as the caller got it
  EXPECT_EQ(log[3].op, memreg::Op::SetValue);
  EXPECT_EQ(log[3].type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(log[3].data, Bytes("KX27503\0"s));
  EXPECT_EQ(log[4].result, ERROR_MORE_DATA);
  // The type is logged although the data did not fit, so a trace still tells what kind of value
  // was asked for.
  EXPECT_EQ(log[4].type, static_cast<DWORD>(REG_SZ));
  EXPECT_TRUE(log[4].data.empty()) << "nothing was copied to the caller";
  EXPECT_EQ(log[5].data, Bytes("KX27503\0"s));
  EXPECT_TRUE(log[6].data.empty()) << "an existence test gets no data";
  EXPECT_EQ(log[7].type, static_cast<DWORD>(REG_SZ));
  EXPECT_TRUE(log[7].data.empty()) << "a zero-byte value";
}

TEST_F(Hooks, DescribeForms) {
  struct Fields {  // what Describe shows of a log entry
    memreg::Op op;
    std::string path, name;
    DWORD index;
    LONG result;
  };
  struct Row {
    Fields entry;
    const char* expected;
  };
  const char* const kx = "SYSTEM\\CurrentControlSet\\Services\\KX27501";
  // The name appears in brackets for set and query only, and the index for enum only. The delete
  // row does carry a name, yet its text shows nothing but the path and the result.
  const Row rows[] = {
      {{memreg::Op::Open, kx, "", 0, ERROR_SUCCESS},
       "open SYSTEM\\CurrentControlSet\\Services\\KX27501 = 0"},
      {{memreg::Op::Create, kx, "", 0, ERROR_ACCESS_DENIED},
       "create SYSTEM\\CurrentControlSet\\Services\\KX27501 = 5"},
      {{memreg::Op::SetValue, std::string(kx) + "\\Parameters", "IpAddr", 0, ERROR_SUCCESS},
       "set SYSTEM\\CurrentControlSet\\Services\\KX27501\\Parameters [IpAddr] = 0"},
      {{memreg::Op::QueryValue, kx, "", 0, ERROR_FILE_NOT_FOUND},
       "query SYSTEM\\CurrentControlSet\\Services\\KX27501 [] = 2"},
      {{memreg::Op::EnumKey, "SYSTEM\\CurrentControlSet\\Services", "", 3, ERROR_NO_MORE_ITEMS},
       "enum SYSTEM\\CurrentControlSet\\Services #3 = 259"},
      {{memreg::Op::DeleteKey, kx, "KX27501", 0, ERROR_KEY_DELETED},
       "delete SYSTEM\\CurrentControlSet\\Services\\KX27501 = 1018"},
      {{memreg::Op::Close, "HKEY_USERS\\.DEFAULT", "", 0, ERROR_SUCCESS},
       "close HKEY_USERS\\.DEFAULT = 0"},
  };
  for (const Row& row : rows) {
    // Starts from a new entry and sets only the fields that Describe shows; a reused one could
    // carry values over from the row before.
    memreg::LogEntry entry;
    entry.op = row.entry.op;
    entry.path = row.entry.path;
    entry.name = row.entry.name;
    entry.index = row.entry.index;
    entry.result = row.entry.result;
    EXPECT_EQ(memreg::Describe(entry), row.expected);
  }
}

TEST_F(Hooks, OpNames) {
  struct Row {
    memreg::Op op;
    const char* name;
  };
  const Row rows[] = {
      {memreg::Op::Open, "open"},       {memreg::Op::Create, "create"},
      {memreg::Op::SetValue, "set"},    {memreg::Op::QueryValue, "query"},
      {memreg::Op::EnumKey, "enum"},    {memreg::Op::DeleteKey, "delete"},
      {memreg::Op::Close, "close"},
  };
  // Compares the characters. A plain equality test on two C strings would compare their addresses.
  for (const Row& row : rows) EXPECT_STREQ(memreg::OpName(row.op), row.name);
}

TEST_F(Hooks, ClearLogEmptiesTheLogAndRestartsTheNumbering) {
  ASSERT_EQ(Exists(HKEY_LOCAL_MACHINE, "A"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(Exists(HKEY_LOCAL_MACHINE, "B"), ERROR_FILE_NOT_FOUND);
  // Added when two operations have already run, so number 2 is in the past. It can fire only if
  // ClearLog restarts the numbering, and only if ClearLog leaves faults in place.
  memreg::FailAt(2, 1234);
  memreg::ClearLog();
  EXPECT_TRUE(memreg::Log().empty());
  EXPECT_EQ(Exists(HKEY_LOCAL_MACHINE, "C"), ERROR_FILE_NOT_FOUND);
  // C was operation 1, so D is operation 2 and gets the fault's code instead of the 2 of a missing
  // value. E, as operation 3, is untouched.
  EXPECT_EQ(Exists(HKEY_LOCAL_MACHINE, "D"), 1234) << "operation 2 after ClearLog";
  EXPECT_EQ(Exists(HKEY_LOCAL_MACHINE, "E"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DescribedLog(), (std::vector<std::string>{"query HKEY_LOCAL_MACHINE [C] = 2",
                                                      "query HKEY_LOCAL_MACHINE [D] = 1234",
                                                      "query HKEY_LOCAL_MACHINE [E] = 2"}));
}

// ---- Faults -----------------------------------------------------------------

// Ten operations touching every kind, with their log numbers:
//  1 open SYSTEM             2 enum SYSTEM #0           3 open SYSTEM\Select
//  4 query SYSTEM\Select [Current]                      5 set SYSTEM\Select [Current]
//  6 create SYSTEM\New       7 delete SYSTEM\New        8 close SYSTEM\New
//  9 close SYSTEM\Select    10 close SYSTEM
std::vector<LONG> RunTenOperations() {
  // Never stops at a failure: all ten calls run whatever happens, so a result's position always
  // matches its operation number. A handle that was not obtained stays null and makes later calls
  // on it return ERROR_INVALID_HANDLE. The caller must have seeded SYSTEM\Select with the value
  // Current.
  std::vector<LONG> results;
  HKEY system = nullptr, select = nullptr, made = nullptr;
  results.push_back(Open(HKEY_LOCAL_MACHINE, "SYSTEM", &system));
  results.push_back(Enum(system, 0));
  results.push_back(Open(system, "Select", &select));
  results.push_back(Exists(select, "Current"));
  results.push_back(Set(select, "Current", REG_DWORD, "\x02\x00\x00\x00"s));
  results.push_back(Create(system, "New", &made));
  // Deletes New while its handle is still open; the close that follows still succeeds, because a
  // handle outlives its key.
  results.push_back(RegDeleteKeyA(system, "New"));
  results.push_back(RegCloseKey(made));
  results.push_back(RegCloseKey(select));
  results.push_back(RegCloseKey(system));
  return results;
}

TEST_F(Hooks, FaultMatching) {
  using memreg::Fault;
  using memreg::MakeFault;
  using memreg::Op;
  const LONG D = ERROR_ACCESS_DENIED, H = ERROR_INVALID_HANDLE;
  const std::vector<LONG> untouched(10, ERROR_SUCCESS);
  // Once SYSTEM\Select fails to open, the operations on its handle get NULL.
  const std::vector<LONG> selectRefused = {0, 0, D, H, H, 0, 0, 0, H, 0};
  struct Row {
    const char* what;
    std::function<void()> add;
    std::vector<LONG> results;
  };
  // The MakeFault arguments are operation, path, value name, index, result and operation number.
  // An empty name matches any value, index -1 any index and number 0 any operation; a nonzero
  // number must match together with the other fields. An early failure has consequences: refusing
  // the create of New gives 5 at operation 6, then 2 for deleting a key that was never made, then
  // 6 for closing a null handle.
  const Row rows[] = {
      {"no fault", [] {}, untouched},
      {"open, path in another case", [] { memreg::FailOpen("system\\select"); }, selectRefused},
      {"open, path with HKLM", [] { memreg::FailOpen("HKLM\\SYSTEM\\Select"); }, selectRefused},
      {"open, path with full root",
       [] { memreg::FailOpen("HKEY_LOCAL_MACHINE\\SYSTEM\\Select"); }, selectRefused},
      {"open, other root", [] { memreg::FailOpen("HKCU\\SYSTEM\\Select"); }, untouched},
      {"open, path of a subkey", [] { memreg::FailOpen("SYSTEM\\Select\\Current"); }, untouched},
      {"open, parent path", [] { memreg::FailOpen("SYSTEM"); },
       {D, H, H, H, H, H, H, H, H, H}},
      {"create fault does not hit open", [] { memreg::FailCreate("SYSTEM\\Select"); }, untouched},
      {"create", [] { memreg::FailCreate("SYSTEM\\new"); },
       {0, 0, 0, 0, 0, D, ERROR_FILE_NOT_FOUND, H, 0, 0}},
      {"query, named value", [] { memreg::FailQuery("SYSTEM\\Select", "CURRENT"); },
       {0, 0, 0, D, 0, 0, 0, 0, 0, 0}},
      {"query, any value", [] { memreg::FailQuery("SYSTEM\\Select", ""); },
       {0, 0, 0, D, 0, 0, 0, 0, 0, 0}},
      {"query, other value", [] { memreg::FailQuery("SYSTEM\\Select", "Other"); }, untouched},
      {"query, other key", [] { memreg::FailQuery("SYSTEM", "Current"); }, untouched},
      {"set, any code", [] { memreg::FailSet("SYSTEM\\Select", "Current", 1234); },
       {0, 0, 0, 0, 1234, 0, 0, 0, 0, 0}},
      {"enum, that index", [] { memreg::FailEnum("system", 0); },
       {0, D, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"enum, any index", [] { memreg::FailEnum("SYSTEM", -1); },
       {0, D, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"enum, other index", [] { memreg::FailEnum("SYSTEM", 1); }, untouched},
      {"delete", [] { memreg::FailDelete("SYSTEM\\New"); }, {0, 0, 0, 0, 0, 0, D, 0, 0, 0}},
      {"close still releases",
       [] { memreg::AddFault(MakeFault(Op::Close, "SYSTEM\\Select", "", -1, D, 0)); },
       {0, 0, 0, 0, 0, 0, 0, 0, D, 0}},
      {"at the number of a matching operation",
       [] { memreg::AddFault(MakeFault(Op::Open, "SYSTEM\\Select", "", -1, D, 3)); }, selectRefused},
      {"at the number of another operation",
       [] { memreg::AddFault(MakeFault(Op::Open, "SYSTEM\\Select", "", -1, D, 4)); }, untouched},
      {"at a number whose operation does not match",
       [] { memreg::AddFault(MakeFault(Op::Open, "SYSTEM", "", -1, D, 3)); }, untouched},
      {"FailAt, a query", [] { memreg::FailAt(4, 1234); }, {0, 0, 0, 1234, 0, 0, 0, 0, 0, 0}},
      {"FailAt, a close", [] { memreg::FailAt(10, D); }, {0, 0, 0, 0, 0, 0, 0, 0, 0, D}},
      {"FailAt, the first", [] { memreg::FailAt(1, D); }, {D, H, H, H, H, H, H, H, H, H}},
      {"FailAt past the end", [] { memreg::FailAt(11, D); }, untouched},
      {"times 0 never fires",
       [] {
         Fault f = MakeFault(Op::Open, "SYSTEM\\Select", "", -1, D, 0);
         // The fault matches operation 3 in every field, so only its spent firing count keeps it
         // from acting.
         f.times = 0;
         memreg::AddFault(f);
       },
       untouched},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Clears the previous row's faults and log, which also restarts the numbering. The two hook
    // calls below are not operations, so the first open is number 1 as the table assumes.
    memreg::Reset();
    ASSERT_TRUE(memreg::CreateKey("SYSTEM\\Select"));
    ASSERT_TRUE(memreg::SetValue("SYSTEM\\Select", "Current", REG_DWORD, {1, 0, 0, 0}));
    row.add();
    EXPECT_EQ(RunTenOperations(), row.results);
    // Holds even for the rows whose fault hits a close: the handle is released although the call
    // reports failure.
    EXPECT_EQ(memreg::OpenHandleCount(), 0u);
    std::vector<LONG> logged;
    for (const memreg::LogEntry& entry : memreg::Log()) logged.push_back(entry.result);
    EXPECT_EQ(logged, row.results) << "the log shows each result, faults included";
  }
}

TEST_F(Hooks, FaultTimesCountFiringsAndFaultsFireInTheOrderAdded) {
  ASSERT_TRUE(memreg::CreateKey("SYSTEM"));
  // With no value name given, this matches a query for any value of SYSTEM, and the result is
  // ERROR_ACCESS_DENIED.
  memreg::Fault twice = memreg::MakeFault(memreg::Op::QueryValue, "SYSTEM");
  twice.times = 2;
  memreg::AddFault(twice);
  memreg::FailQuery("SYSTEM", "Hit", 1234);  // forever, but behind the first

  HKEY key = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SYSTEM", &key), ERROR_SUCCESS);
  std::vector<LONG> results;
  for (const char* name : {"Miss", "Hit", "Miss", "Hit", "Hit", "Miss"}) {
    results.push_back(Exists(key, name));
  }
  // The first two queries use up the first fault whatever name they ask for. After that, Miss
  // matches no fault and is simply absent, while Hit reaches the second fault and gets 1234.
  EXPECT_EQ(results, (std::vector<LONG>{ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
                                        ERROR_FILE_NOT_FOUND, 1234, 1234,
                                        ERROR_FILE_NOT_FOUND}));
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Hooks, FaultsCountOperationsOnInvalidHandlesToo) {
  ASSERT_TRUE(memreg::CreateKey("SYSTEM"));
  memreg::FailAt(2, 1234);
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);  // operation 1
  HKEY key = kUnwritten;
  // Gets 1234 only because the failed close before it counted as operation 1. The open also nulls
  // the caller's handle, as other failing opens do.
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "SYSTEM", &key), 1234);
  EXPECT_EQ(key, nullptr);
  // A fault takes precedence over the handle check.
  memreg::FailAt(3, ERROR_ACCESS_DENIED);
  // The handle is null, so without the fault the result would be 6. Getting 5 shows that faults
  // are consulted first.
  EXPECT_EQ(Exists(nullptr, "V"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DescribedLog(), (std::vector<std::string>{"close <invalid> = 6", "open SYSTEM = 1234",
                                                      "query <invalid> [V] = 5"}));
}

TEST_F(Hooks, AFiringFaultChangesNothing) {
  memreg::Load({
      {"Svc\\Leaf", {MakeValue("Start", REG_DWORD, "\x03\x00\x00\x00"s)}},
  });
  const std::vector<std::string> before = Dump(memreg::Snapshot());
  HKEY leaf = nullptr;
  // Both handles must be opened before the faults are added, since FailOpen on Svc\Leaf would
  // refuse this very call.
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Svc\\Leaf", &leaf), ERROR_SUCCESS);
  HKEY svc = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Svc", &svc), ERROR_SUCCESS);
  // One fault for each kind of operation except close, which is left to the end because a faulted
  // close does have an effect.
  memreg::FailOpen("Svc\\Leaf");
  memreg::FailCreate("Svc\\New\\Deeper");
  memreg::FailSet("Svc\\Leaf", "");
  memreg::FailQuery("Svc\\Leaf", "");
  memreg::FailEnum("Svc", -1);
  memreg::FailDelete("Svc\\Leaf");

  HKEY key = kUnwritten;
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "Svc\\Leaf", &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(key, nullptr);
  // The open above set this to null, so the marker has to be put back to show that the create
  // writes null as well.
  key = kUnwritten;
  DWORD disposition = 0xFFFFFFFFu;
  EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, "Svc\\New\\Deeper", &key, &disposition),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(key, nullptr);
  // Unlike the key handle, the disposition is not written when the call fails.
  EXPECT_EQ(disposition, 0xFFFFFFFFu);
  EXPECT_EQ(Set(leaf, "Start", REG_DWORD, "\x04\x00\x00\x00"s), ERROR_ACCESS_DENIED);
  // A set has two ways to change the state: overwriting Start and adding a new value. The final
  // Dump comparison would reveal either one.
  EXPECT_EQ(Set(leaf, "Other", REG_DWORD, "\x04\x00\x00\x00"s), ERROR_ACCESS_DENIED);

  // Marker values that a successful query would replace: the type would become 4 and the size 4.
  // The 0xCC fill does the same job for the data.
  DWORD type = 0xFFFFFFFFu, size = 64;
  BYTE data[64];
  std::fill(std::begin(data), std::end(data), BYTE{0xCC});
  EXPECT_EQ(RegQueryValueExA(leaf, "Start", nullptr, &type, data, &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(type, 0xFFFFFFFFu);
  EXPECT_EQ(size, 64u);
  EXPECT_EQ(data[0], 0xCC);

  char name[32];
  std::fill(std::begin(name), std::end(name), '#');
  DWORD cch = sizeof(name);
  FILETIME time = {0xFFFFFFFFu, 0xFFFFFFFFu};
  EXPECT_EQ(RegEnumKeyExA(svc, 0, name, &cch, nullptr, nullptr, nullptr, &time),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(name[0], '#');
  // A successful enumeration would have left 4 here, the length of "Leaf".
  EXPECT_EQ(cch, 32u);
  EXPECT_EQ(time.dwLowDateTime, 0xFFFFFFFFu);

  EXPECT_EQ(RegDeleteKeyA(svc, "Leaf"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(memreg::OpenHandleCount(), 2u);
  EXPECT_EQ(Dump(memreg::Snapshot()), before);

  // The next operation's number is one more than the entries logged so far. Computing it keeps the
  // test right when calls are added above.
  memreg::FailAt(memreg::Log().size() + 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(leaf), ERROR_ACCESS_DENIED);
  EXPECT_EQ(memreg::OpenHandleCount(), 1u) << "a failing close still releases the handle";
  EXPECT_EQ(RegCloseKey(leaf), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(svc), ERROR_SUCCESS);
}

TEST_F(Hooks, ResetAndClearFaultsRemoveFaults) {
  ASSERT_TRUE(memreg::CreateKey("SYSTEM"));
  // The empty path stands for the machine root, the key queried on the next line. Without a fault,
  // V is simply missing and gives 2.
  memreg::FailQuery("", "V");
  EXPECT_EQ(Exists(HKEY_LOCAL_MACHINE, "V"), ERROR_ACCESS_DENIED);
  memreg::ClearFaults();
  EXPECT_EQ(Exists(HKEY_LOCAL_MACHINE, "V"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(memreg::Log().size(), 2u) << "ClearFaults keeps the log";

  memreg::FailQuery("", "V");
  // Aimed at operation 1, which comes round again once Reset restarts the numbering. Had this
  // fault survived, the query below would return 1234.
  memreg::FailAt(1, 1234);
  memreg::Reset();
  EXPECT_TRUE(memreg::Log().empty());
  EXPECT_EQ(Exists(HKEY_LOCAL_MACHINE, "V"), ERROR_FILE_NOT_FOUND);
}

// The guard sees each operation but a close, with its log entry, after the
// faults and once the handle is known to be live; a refused operation
// changes nothing, is logged with ERROR_ACCESS_DENIED, and Reset removes the
// guard.
TEST_F(Hooks, GuardRefusesOperationsAndResetRemovesIt) {
  ASSERT_TRUE(memreg::CreateKey("Inside\\Leaf"));
  ASSERT_TRUE(memreg::CreateKey("Outside"));
  std::vector<std::string> asked;
  memreg::SetGuard([&asked](const memreg::LogEntry& entry) {
    asked.push_back(memreg::Describe(entry));
    // A prefix test: rfind starting at position 0 can match only at the very beginning. "Inside"
    // and "Inside\Leaf" are allowed, while "Outside" and "Elsewhere\New" are not.
    return entry.path.rfind("Inside", 0) == 0;
  });
  HKEY inside = nullptr, outside = kUnwritten;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Inside", &inside), ERROR_SUCCESS);
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "Outside", &outside), ERROR_ACCESS_DENIED);
  EXPECT_EQ(outside, nullptr);
  EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, "Elsewhere\\New", &outside), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Set(inside, "V", REG_DWORD, "\x01\x00\x00\x00"s), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Outside"), ERROR_ACCESS_DENIED);
  memreg::FailOpen("Outside", ERROR_FILE_NOT_FOUND);  // a fault answers first
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "Outside", &outside), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(inside), ERROR_SUCCESS);
  // Seven operations ran but five were asked about: the open answered by a fault and the close
  // never reach the guard. The results read 0 even for refused calls, because the guard runs
  // before the outcome is entered.
  EXPECT_EQ(asked, (std::vector<std::string>{"open Inside = 0", "open Outside = 0",
                                             "create Elsewhere\\New = 0", "set Inside [V] = 0",
                                             "delete Outside = 0"}));
  // The same open that the guard saw with result 0 is logged with the refusal.
  EXPECT_EQ(memreg::Log()[1].result, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(memreg::KeyExists("Outside"));
  EXPECT_FALSE(memreg::KeyExists("Elsewhere"));
  // Only the value set inside changed the registry.
  EXPECT_EQ(Dump(memreg::Snapshot()),
            (std::vector<std::string>{"HKEY_LOCAL_MACHINE\\Inside", "  [V] type 4: 01 00 00 00",
                                      "HKEY_LOCAL_MACHINE\\Inside\\Leaf",
                                      "HKEY_LOCAL_MACHINE\\Outside"}));

  memreg::Reset();
  // Reset emptied the registry too, so Outside must be created again; otherwise the open would
  // fail for lack of the key and say nothing about the guard.
  ASSERT_TRUE(memreg::CreateKey("Outside"));
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "Outside", &outside), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(outside), ERROR_SUCCESS);
}

}  // namespace
