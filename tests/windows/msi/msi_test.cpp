// The example Windows Installer package under Wine, against Wine's
// registry: installer/example.wxs, built by wixl with this build's
// reg2750-msi.dll, installed silently by msiexec on the whole-call scenario
// rows, each seeded and read back through the scenario backend. The
// registry after it must be the row's state after one call and the exit
// code 0 on TRUE; on FALSE the exit code is 1603, the log has the DLL's
// message, the product is not registered and the call's area is as before.
// The same rows with a deferred action failing after the call: the area
// byte for byte as before (strings without their NUL and names the code
// page lacks too). A second install and a repair leave the entries alone,
// a repair with KX2750_ADJUST=1 makes the call again, and an uninstall
// leaves them as the install left them. No saved area outlasts an install.
//
// The packages are built next to this program (build/windows/bin).
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testkit/fragments.h"
#include "testkit/scenario.h"
#include "testkit/scenario_rows.h"
#include "testkit/win_programs.h"
#include "testkit/win_registry.h"

namespace {

const char kExample[] = "kx2750-example.msi";
const char kFailsLater[] = "kx2750-example-fails-later.msi";
const DWORD kInstalled = ERROR_SUCCESS;
const DWORD kFailed = ERROR_INSTALL_FAILURE;  // 1603
const DWORD kRunTimeoutMs = 120000;

// The call's log lines (tools/msiaction/steps.cpp).
const char kReturnedTrue[] = "reg2750: AdjustKX2750Entries returned TRUE";
const char kReturnedFalse[] = "reg2750: AdjustKX2750Entries returned FALSE: ";
const char kBackAsItWas[] = "reg2750: the call's area is as it was before the call";

// The saved areas' parent (tools/msiaction/saved_store.h) and its parent.
const char kSavedAreas[] = "SOFTWARE\\ORVANTE\\reg2750";
const char kVendorKey[] = "SOFTWARE\\ORVANTE";

const char kEarlierInstallRow[] = "EarlierInstallWithHandEdits";

// A repair: every feature installed again, files and registry as the
// package has them. (Wine 8's "msiexec /fa" fails: exit code 1 with a
// product code, 1605 with a package.)
const char kRepair[] = "REINSTALL=ALL REINSTALLMODE=omus";

std::string Package(const char* name) { return winprog::ProgramDir() + "\\" + name; }

// msiexec with `arguments`, silently, its log written to `log` (read back
// into *text); answers the exit code.
DWORD Msiexec(const std::string& arguments, const std::string& log, std::string* text = nullptr) {
  DeleteFileA(log.c_str());
  const DWORD exitCode =
      winprog::Run("msiexec.exe " + arguments + " /qn /l*v \"" + log + "\"", "", kRunTimeoutMs);
  if (text) *text = winprog::ReadText(log);
  return exitCode;
}

std::string LogPath(const std::string& name) {
  char temp[MAX_PATH];
  DWORD length = GetTempPathA(sizeof temp, temp);
  return std::string(temp, length) + "reg2750-msi-" + name + ".log";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

DWORD Install(const char* package, const std::string& name, std::string* log,
              const std::string& properties = "") {
  return Msiexec("/i " + Quoted(Package(package)) + (properties.empty() ? "" : " " + properties),
                 LogPath(name), log);
}

// The package's ProductCode, from its Property table.
std::string ProductCode(const char* package) {
  MSIHANDLE database = 0, view = 0, record = 0;
  std::string code;
  if (MsiOpenDatabaseA(Package(package).c_str(), MSIDBOPEN_READONLY, &database) == ERROR_SUCCESS &&
      MsiDatabaseOpenViewA(database,
                           "SELECT `Value` FROM `Property` WHERE `Property`='ProductCode'",
                           &view) == ERROR_SUCCESS &&
      MsiViewExecute(view, 0) == ERROR_SUCCESS && MsiViewFetch(view, &record) == ERROR_SUCCESS) {
    char value[64];
    DWORD size = sizeof value;
    if (MsiRecordGetStringA(record, 1, value, &size) == ERROR_SUCCESS) code.assign(value, size);
  }
  if (record) MsiCloseHandle(record);
  if (view) MsiCloseHandle(view);
  if (database) MsiCloseHandle(database);
  EXPECT_EQ(38u, code.size()) << "no ProductCode read from " << package;
  return code;
}

bool Registered(const char* package) {
  return MsiQueryProductStateA(ProductCode(package).c_str()) == INSTALLSTATE_DEFAULT;
}

bool KeyExists(const std::string& path) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

std::string DriverFile() {
  char system[MAX_PATH];
  UINT length = GetSystemDirectoryA(system, sizeof system);
  return std::string(system, length) + "\\drivers\\kx2750.sys";
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Registry() { return scenario::Describe(scenario::ReadOwned()); }
std::string StateOf(const std::string& fixture) {
  return scenario::Describe(scenario::Parse(fixture));
}

WholeCall RowNamed(const char* name) {
  for (const WholeCall& row : WholeCallRowsOn(scenario::CurrentMachine())) {
    if (std::string(row.name) == name) return row;
  }
  ADD_FAILURE() << "no whole-call row " << name;
  return WholeCall{name, "", "", 1};
}

// Each test starts with the example not installed.
class ExamplePackageTest : public testing::Test {
 protected:
  void SetUp() override {
    if (Registered(kExample)) {
      std::string log;
      ASSERT_EQ(kInstalled, Msiexec("/x " + Quoted(Package(kExample)), LogPath("cleanup"), &log))
          << log;
    }
    winreg::DeleteTree(HKEY_LOCAL_MACHINE, kVendorKey, kVendorKey);
  }
};

class ExamplePackageRowTest : public ExamplePackageTest,
                              public testing::WithParamInterface<WholeCall> {};

TEST_P(ExamplePackageRowTest, SilentInstallLeavesTheRowsStateAndUninstallKeepsIt) {
  const WholeCall& row = GetParam();
  scenario::UseMachine(row.machine);
  scenario::Seed(scenario::Parse(row.before));
  DeleteFileA(DriverFile().c_str());
  std::string log;

  const DWORD code = Install(kExample, std::string("install-") + row.name, &log);
  if (row.result) {
    EXPECT_EQ(kInstalled, code) << log;
    EXPECT_EQ(StateOf(row.after), Registry());
    EXPECT_NE(std::string::npos, log.find(kReturnedTrue)) << log;
    EXPECT_TRUE(Registered(kExample));
    EXPECT_TRUE(Exists(DriverFile())) << "the example installs " << DriverFile();
  } else {
    EXPECT_EQ(kFailed, code) << log;
    EXPECT_EQ(StateOf(row.before), Registry()) << "a failed install leaves the area as it was";
    EXPECT_NE(std::string::npos,
              log.find(std::string(kReturnedFalse) + fragments::kFailureMessage))
        << log;
    EXPECT_NE(std::string::npos, log.find(kBackAsItWas)) << log;
    EXPECT_FALSE(Registered(kExample));
    EXPECT_FALSE(Exists(DriverFile())) << "the rollback removes " << DriverFile();
  }
  EXPECT_FALSE(KeyExists(kSavedAreas)) << "the saved area outlasts the install";

  if (row.result) {
    EXPECT_EQ(kInstalled, Msiexec("/x " + Quoted(Package(kExample)),
                                  LogPath(std::string("uninstall-") + row.name), &log))
        << log;
    EXPECT_EQ(StateOf(row.after), Registry()) << "the uninstall changed the entries";
    EXPECT_FALSE(Registered(kExample));
    EXPECT_FALSE(Exists(DriverFile())) << "the uninstall removes " << DriverFile();
    EXPECT_EQ(std::string::npos, log.find("reg2750: ")) << "the uninstall ran an action:\n"
                                                         << log;
  }
}

TEST_P(ExamplePackageRowTest, LaterFailureRollsTheCallBack) {
  const WholeCall& row = GetParam();
  scenario::UseMachine(row.machine);
  scenario::Seed(scenario::Parse(row.before));
  std::string log;

  EXPECT_EQ(kFailed, Install(kFailsLater, std::string("fails-later-") + row.name, &log)) << log;
  EXPECT_EQ(StateOf(row.before), Registry());
  EXPECT_NE(std::string::npos, log.find(row.result ? kReturnedTrue : kReturnedFalse)) << log;
  EXPECT_NE(std::string::npos, log.find(kBackAsItWas)) << log;
  EXPECT_FALSE(Registered(kFailsLater));
  EXPECT_FALSE(KeyExists(kSavedAreas)) << "the saved area outlasts the rollback";
}

// Each kind of Windows its rows (WholeCallRowsOn); each Wine prefix runs
// its own kind's (cmake/windows.cmake).
std::string RowName(const testing::TestParamInfo<WholeCall>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Windows32, ExamplePackageRowTest,
                         testing::ValuesIn(WholeCallRowsOn(scenario::Machine::Windows32)), RowName);
INSTANTIATE_TEST_SUITE_P(Windows64, ExamplePackageRowTest,
                         testing::ValuesIn(WholeCallRowsOn(scenario::Machine::Windows64)), RowName);

// A name's UTF-16 units in hex.
std::string Units(const wchar_t* name, DWORD length) {
  std::string out;
  char unit[8];
  for (DWORD i = 0; i < length; ++i) {
    std::snprintf(unit, sizeof unit, "%04x ", static_cast<unsigned>(name[i]));
    out += unit;
  }
  return out;
}

// The keys below `path` with their values as the wide functions give them:
// names in UTF-16 and data as stored.
std::string StoredTree(const std::wstring& path) {
  std::string out;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return "(missing)";
  char line[64];
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    BYTE data[1024];
    DWORD nameLength = 256, size = sizeof data, type = 0;
    if (RegEnumValueW(key, index, name, &nameLength, NULL, &type, data, &size) != ERROR_SUCCESS)
      break;
    out += Units(name, nameLength);
    std::snprintf(line, sizeof line, "= type %lu:", static_cast<unsigned long>(type));
    out += line;
    for (DWORD i = 0; i < size; ++i) {
      std::snprintf(line, sizeof line, " %02x", data[i]);
      out += line;
    }
    out += "\n";
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, index, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS) break;
    out += "[" + Units(name, length) + "]\n" + StoredTree(path + L"\\" + std::wstring(name, length));
  }
  RegCloseKey(key);
  return out;
}

void SetStored(const std::wstring& path, const std::wstring& name, DWORD type,
               const std::string& bytes) {
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, NULL, 0,
                                           KEY_ALL_ACCESS, NULL, &key, NULL));
  // Two bytes after the data that are no NUL, so that none is added.
  std::string data = bytes + "\xFF\xFF";
  EXPECT_EQ(ERROR_SUCCESS,
            RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(bytes.size())));
  RegCloseKey(key);
}

// Strings without their NUL in keys the call changes and deletes (where
// regedit's import of the preview's undo file adds one), and names and
// text the 8-bit code page lacks, and a string of an odd number of bytes,
// in a key the call deletes.
TEST_F(ExamplePackageTest, RollbackPutsBackStringsAndNamesAsStored) {
  scenario::Seed(scenario::Parse(winprog::ReadText(REG2750_STRINGS_WITHOUT_NUL)));
  const std::wstring services = L"SYSTEM\\CurrentControlSet\\Services\\";
  const std::wstring parameters = services + L"KX27503\\Parameters";
  SetStored(parameters, L"\x03a9mega", REG_SZ, std::string("\xa9\x03\x00\x00", 4));  // "Ω"
  SetStored(parameters, L"Odd", REG_SZ, std::string("a\x00" "b", 3));
  const std::string before = Registry();
  std::vector<std::string> trees;
  for (const wchar_t* key : {L"KX27503", L"KX2750", L"Ndis2750", L"EventLog\\System\\KX2750"})
    trees.push_back(StoredTree(services + key));

  std::string log;
  EXPECT_EQ(kFailed, Install(kFailsLater, "stored-strings", &log)) << log;
  EXPECT_NE(std::string::npos, log.find("deleted: KX27503")) << log;
  EXPECT_NE(std::string::npos, log.find(kBackAsItWas)) << log;
  EXPECT_EQ(before, Registry());
  std::size_t n = 0;
  for (const wchar_t* key : {L"KX27503", L"KX2750", L"Ndis2750", L"EventLog\\System\\KX2750"})
    EXPECT_EQ(trees[n++], StoredTree(services + key));
}

// The example's call runs on a first install only: a second install and a
// repair leave a hand edit made since alone; a repair with KX2750_ADJUST=1
// calls again, which puts the entry back; an uninstall changes nothing.
TEST_F(ExamplePackageTest, SecondInstallAndRepairCallOnlyWhenAsked) {
  const WholeCall row = RowNamed(kEarlierInstallRow);
  scenario::Seed(scenario::Parse(row.before));
  std::string log;
  ASSERT_EQ(kInstalled, Install(kExample, "first", &log)) << log;
  const std::string installed = Registry();
  EXPECT_EQ(StateOf(row.after), installed);

  // A hand edit after the install: the driver's display name.
  HKEY driver;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                                         "SYSTEM\\CurrentControlSet\\Services\\KX2750", 0,
                                         KEY_SET_VALUE, &driver));
  const char edited[] = "KX2750 (renamed after the install)";
  RegSetValueExA(driver, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(edited),
                 sizeof edited);
  RegCloseKey(driver);
  const std::string edit = Registry();
  ASSERT_NE(installed, edit);

  EXPECT_EQ(kInstalled, Install(kExample, "second", &log)) << log;
  EXPECT_EQ(std::string::npos, log.find("reg2750: ")) << log;
  EXPECT_EQ(edit, Registry()) << "a second install made the call";

  EXPECT_EQ(kInstalled, Install(kExample, "repair", &log, kRepair)) << log;
  EXPECT_EQ(std::string::npos, log.find("reg2750: ")) << log;
  EXPECT_EQ(edit, Registry()) << "a repair made the call";

  EXPECT_EQ(kInstalled,
            Install(kExample, "repair-asked", &log, std::string(kRepair) + " KX2750_ADJUST=1"))
      << log;
  EXPECT_NE(std::string::npos, log.find(kReturnedTrue)) << log;
  EXPECT_EQ(installed, Registry()) << "the call asked for by the repair";
  EXPECT_FALSE(KeyExists(kSavedAreas));

  EXPECT_EQ(kInstalled, Msiexec("/x " + Quoted(Package(kExample)) + " KX2750_ADJUST=1",
                                LogPath("uninstall-asked"), &log))
      << log;
  EXPECT_EQ(std::string::npos, log.find("reg2750: ")) << "an uninstall made the call:\n" << log;
  EXPECT_EQ(installed, Registry());
}

}  // namespace
