// The example installer under Wine, against Wine's registry:
// installer/example.nsi, built by makensis with this build's reg2750.dll,
// run silently (/S) on the whole-call scenario rows, each seeded and read
// back through the scenario backend. Its exit code must be the row's result
// (0 for TRUE, 3 for FALSE), the registry after it the row's state after
// one call, and its log must carry the DLL's message on FALSE. Then: a
// second run changes nothing; the plug-ins folder is gone when the
// installer ends (and the same check sees the folder that an installer
// keeping the DLL loaded leaves behind); the example built with a DLL
// without the export, or with a file that is no DLL, exits with 4; and
// Reg2750Adjust leaves the caller's other variables, $OUTDIR and the stack
// alone.
//
// The installers are built next to this program (build/windows/bin).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/fragments.h"
#include "testkit/scenario.h"
#include "testkit/scenario_rows.h"
#include "testkit/win_programs.h"

namespace {

// The installers, and the example's exit codes (installer/example.nsi).
const char kExample[] = "kx2750-example-setup.exe";
const char kExampleWithoutExport[] = "kx2750-example-no-export.exe";
const char kExampleWithoutDll[] = "kx2750-example-not-a-dll.exe";
const char kKeepsDllLoaded[] = "reg2750-keeps-dll-loaded.exe";
const char kVariables[] = "reg2750-variables.exe";
const DWORD kExitTrue = 0;
const DWORD kExitFalse = 3;
const DWORD kExitNotCalled = 4;

// A whole-call row with a Route failure, and one where an earlier install
// left entries and hand edits behind.
const char kRouteFailureRow[] = "DeviceNamesUnitThreeNoAdaptersNeverRegistered";
const char kEarlierInstallRow[] = "EarlierInstallWithHandEdits";

const DWORD kRunTimeoutMs = 120000;

std::string Installer(const char* name) { return winprog::ProgramDir() + "\\" + name; }

// Removes `path` with everything below it; a missing path is not an error.
void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string child = path + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  RemoveDirectoryA(path.c_str());
}

// The names in a folder, "name/" for folders and their contents indented
// below them, for messages and for checking that a folder is empty.
std::string Listing(const std::string& path, const std::string& indent = "") {
  std::string out;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out += indent + name + "/\n" + Listing(path + "\\" + name, indent + "  ");
    } else {
      out += indent + name + "\n";
    }
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return out;
}

// A new empty folder of this test's own, below this program's TEMP.
std::string FreshDir(const std::string& name) {
  char temp[MAX_PATH];
  DWORD length = GetTempPathA(sizeof temp, temp);
  std::string root = std::string(temp, length) + "reg2750-installer-tests";
  CreateDirectoryA(root.c_str(), NULL);
  std::string dir = root + "\\" + name;
  RemoveTree(dir);
  EXPECT_TRUE(CreateDirectoryA(dir.c_str(), NULL)) << "cannot create " << dir;
  return dir;
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// This process's environment with TEMP and TMP set to `temp`, as a block
// for CreateProcessA.
std::string EnvironmentWithTemp(const std::string& temp) {
  std::string block;
  LPCH strings = GetEnvironmentStringsA();
  for (LPCH entry = strings; *entry; entry += lstrlenA(entry) + 1) {
    std::string line = entry;
    std::string name = line.substr(0, line.find('='));
    if (lstrcmpiA(name.c_str(), "TEMP") == 0 || lstrcmpiA(name.c_str(), "TMP") == 0) continue;
    block += line + '\0';
  }
  FreeEnvironmentStringsA(strings);
  block += "TEMP=" + temp + '\0';
  block += "TMP=" + temp + '\0';
  block += '\0';
  return block;
}

// Runs an installer silently with /D=`installDir` (and with its TEMP in
// `temp` when given) and answers its exit code.
DWORD RunSilently(const std::string& installer, const std::string& installDir,
                  const std::string& temp = "") {
  // /D= comes last and takes no quotes.
  std::string command = "\"" + installer + "\" /S /D=" + installDir;
  return winprog::Run(command, temp.empty() ? std::string() : EnvironmentWithTemp(temp),
                      kRunTimeoutMs);
}

// The log the example writes into its install folder.
std::string ExampleLog(const std::string& installDir) {
  return winprog::ReadText(installDir + "\\kx2750-setup.log");
}

WholeCall RowNamed(const char* name) {
  for (const WholeCall& row : WholeCallRowsOn(scenario::CurrentMachine())) {
    if (std::string(row.name) == name) return row;
  }
  ADD_FAILURE() << "no whole-call row " << name;
  return WholeCall{name, "", "", 1};
}

std::string Registry() { return scenario::Describe(scenario::ReadOwned()); }

std::string DriverFile() {
  char system[MAX_PATH];
  UINT length = GetSystemDirectoryA(system, sizeof system);
  return std::string(system, length) + "\\drivers\\kx2750.sys";
}

class ExampleInstallerTest : public testing::TestWithParam<WholeCall> {};

TEST_P(ExampleInstallerTest, SilentRunLeavesTheRowsStateAndExitsWithItsResult) {
  const WholeCall& row = GetParam();
  scenario::UseMachine(row.machine);
  scenario::Seed(scenario::Parse(row.before));
  DeleteFileA(DriverFile().c_str());
  std::string dir = FreshDir(std::string("example-") + row.name);

  EXPECT_EQ(row.result ? kExitTrue : kExitFalse, RunSilently(Installer(kExample), dir));
  EXPECT_EQ(scenario::Describe(scenario::Parse(row.after)), Registry());
  EXPECT_TRUE(Exists(DriverFile())) << "the example installs " << DriverFile();

  std::string log = ExampleLog(dir);
  EXPECT_NE(std::string::npos, log.find("Calling AdjustKX2750Entries\r\n")) << log;
  if (row.result) {
    EXPECT_NE(std::string::npos, log.find("AdjustKX2750Entries returned TRUE\r\nExit code 0\r\n"))
        << log;
  } else {
    EXPECT_NE(std::string::npos,
              log.find(std::string("AdjustKX2750Entries returned FALSE: ") +
                       fragments::kFailureMessage + "\r\nExit code 3\r\n"))
        << log;
  }
}

// Each kind of Windows its rows (WholeCallRowsOn); each Wine prefix runs
// its own kind's (cmake/windows.cmake).
std::string RowName(const testing::TestParamInfo<WholeCall>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Windows32, ExampleInstallerTest,
                         testing::ValuesIn(WholeCallRowsOn(scenario::Machine::Windows32)), RowName);
INSTANTIATE_TEST_SUITE_P(Windows64, ExampleInstallerTest,
                         testing::ValuesIn(WholeCallRowsOn(scenario::Machine::Windows64)), RowName);

TEST(ExampleInstaller, SecondRunChangesNothing) {
  const WholeCall row = RowNamed(kEarlierInstallRow);
  scenario::Seed(scenario::Parse(row.before));
  std::string dir = FreshDir("second-run");

  EXPECT_EQ(kExitTrue, RunSilently(Installer(kExample), dir));
  const std::string first = Registry();
  EXPECT_EQ(scenario::Describe(scenario::Parse(row.after)), first);

  EXPECT_EQ(kExitTrue, RunSilently(Installer(kExample), dir));
  EXPECT_EQ(first, Registry()) << "the second run changed the registry";
}

// NSIS removes its plug-ins folder ($PLUGINSDIR, "nsXXXX.tmp" in TEMP) when
// it ends, unless a file in it is still in use: a DLL still loaded. The
// installer gets a TEMP of its own, whose name has the characters that
// stop the System plug-in's "DLL::function" form.
std::string FreshTemp(const std::string& name) {
  std::string temp = FreshDir(name) + "\\Temp (x86) #1";
  EXPECT_TRUE(CreateDirectoryA(temp.c_str(), NULL)) << "cannot create " << temp;
  return temp;
}

TEST(ExampleInstaller, PluginsFolderIsGoneWhenTheInstallerEnds) {
  const WholeCall row = RowNamed(kRouteFailureRow);
  scenario::Seed(scenario::Parse(row.before));
  std::string dir = FreshDir("unloaded");
  std::string temp = FreshTemp("unloaded-temp");

  EXPECT_EQ(kExitFalse, RunSilently(Installer(kExample), dir, temp));
  EXPECT_NE(std::string::npos, ExampleLog(dir).find(fragments::kFailureMessage))
      << "the call from a plug-ins folder below \"" << temp << "\" must reach the DLL";
  EXPECT_EQ("", Listing(temp)) << "left in the installer's TEMP " << temp;
}

TEST(ExampleInstaller, CheckSeesThePluginsFolderOfAnInstallerKeepingTheDllLoaded) {
  scenario::Seed(scenario::Parse(RowNamed(kRouteFailureRow).before));
  std::string dir = FreshDir("kept-loaded");
  std::string temp = FreshTemp("kept-loaded-temp");

  RunSilently(Installer(kKeepsDllLoaded), dir, temp);
  std::string left = Listing(temp);
  EXPECT_EQ(0u, left.find("ns")) << left;
  EXPECT_NE(std::string::npos, left.find(".tmp/\n  reg2750.dll\n")) << left;
}

// The example built with a wrong file in place of reg2750.dll: the call is
// not made, the registry stays as it was, the log says why.
void ExpectNotCalled(const char* installer, const std::string& why) {
  const WholeCall row = RowNamed(kEarlierInstallRow);
  scenario::Seed(scenario::Parse(row.before));
  std::string dir = FreshDir(installer);

  EXPECT_EQ(kExitNotCalled, RunSilently(Installer(installer), dir));
  EXPECT_EQ(scenario::Describe(scenario::Parse(row.before)), Registry());
  std::string log = ExampleLog(dir);
  EXPECT_NE(std::string::npos, log.find("reg2750.dll was not called: " + why)) << log;
  EXPECT_NE(std::string::npos, log.find("\r\nExit code 4\r\n")) << log;
}

TEST(ExampleInstaller, DllWithoutTheExportIsNotCalledAndExitsWithFour) {
  ExpectNotCalled(kExampleWithoutExport, "reg2750.dll has no export AdjustKX2750Entries\r\n");
}

TEST(ExampleInstaller, FileThatIsNoDllIsNotLoadedAndExitsWithFour) {
  ExpectNotCalled(kExampleWithoutDll, "reg2750.dll could not be loaded from ");
}

// reg2750-variables.exe (variables.nsi) makes four calls with different
// variables for RESULT and MESSAGE and logs every other variable that
// changed; its exit code counts them.
void ExpectVariablesKept(const WholeCall& row, const std::string& message) {
  scenario::Seed(scenario::Parse(row.before));
  std::string dir = FreshDir(std::string("variables-") + row.name);

  EXPECT_EQ(0u, RunSilently(Installer(kVariables), dir));
  std::string log = winprog::ReadText(dir + "\\variables.log");
  std::string expected;
  for (int call = 1; call <= 4; ++call) {
    expected += "call " + std::to_string(call) + ": result=" + std::to_string(row.result) +
                " message=" + message + "\r\n";
  }
  EXPECT_EQ(expected + "mismatches: 0\r\n", log);
}

TEST(Reg2750Adjust, LeavesOtherVariablesAndTheStackAloneOnFalse) {
  ExpectVariablesKept(RowNamed(kRouteFailureRow), fragments::kFailureMessage);
}

TEST(Reg2750Adjust, LeavesOtherVariablesAndTheStackAloneOnTrue) {
  ExpectVariablesKept(RowNamed(kEarlierInstallRow), "");
}

}  // namespace
