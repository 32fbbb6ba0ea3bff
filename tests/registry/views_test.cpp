// The registry views of a 32-bit program, as the registry keeps them: on
// 64-bit Windows (WoW64) its HKLM\SOFTWARE is SOFTWARE\Wow6432Node, and
// KEY_WOW64_64KEY reaches the 64-bit programs' SOFTWARE; HKLM\SYSTEM is one
// key for both; on 32-bit Windows the flag changes nothing. The same source
// runs on the host against the in-memory registry made either kind of
// machine, and under Wine against Wine's registry in a 32-bit and a 64-bit
// prefix (access_backend.h); each instantiation is named for its kind of
// Windows, and each Wine prefix lists only its own.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/registry/access_backend.h"
#include "tests/registry/scratch_key_test.h"

namespace {

using accessreg::OpenAndClose;

const char kOwn[] = "SOFTWARE\\reg2750-views\\Own";  // made in the program's own view
const char kNative[] = "SOFTWARE\\reg2750-views\\Native";  // made with KEY_WOW64_64KEY
const char kShared[] = "SYSTEM\\reg2750-views";
const char kStoredOwn[] = "SOFTWARE\\Wow6432Node\\reg2750-views\\Own";

LONG Create(const char* path, REGSAM view) {
  HKEY key = NULL;
  const LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, NULL, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS | view, NULL, &key, NULL);
  if (result == ERROR_SUCCESS) RegCloseKey(key);
  return result;
}

LONG Open(const char* path, REGSAM view) {
  return OpenAndClose(HKEY_LOCAL_MACHINE, path, KEY_READ | view);
}

std::vector<std::string> Subkeys(HKEY key) {
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    char name[300];
    DWORD chars = sizeof name;
    if (RegEnumKeyExA(key, index, name, &chars, NULL, NULL, NULL, NULL) != ERROR_SUCCESS) break;
    names.emplace_back(name, chars);
  }
  return names;
}

// The names here are ASCII.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool Lists(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& listed : names) {
    if (SameName(listed, name)) return true;
  }
  return false;
}

// Deletes `name` below `parent` with all below it, through the handles of
// the view `parent` is in.
void DeleteTree(HKEY parent, const std::string& name) {
  HKEY key = NULL;
  if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  for (const std::string& subkey : Subkeys(key)) DeleteTree(key, subkey);
  RegCloseKey(key);
  RegDeleteKeyA(parent, name.c_str());
}

// Both views' keys of the checks removed.
void RemoveAll() {
  for (REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_64KEY)}) {
    HKEY software = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_ALL_ACCESS | view, &software) ==
        ERROR_SUCCESS) {
      DeleteTree(software, "reg2750-views");
      RegCloseKey(software);
    }
  }
  DeleteTree(HKEY_LOCAL_MACHINE, kShared);
}

class RegistryViews : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(accessreg::BecomeMachine(windows64()))
        << "this registry cannot be " << (windows64() ? "64" : "32") << "-bit Windows";
    RemoveAll();
    ASSERT_EQ(ERROR_SUCCESS, Create(kOwn, 0));
    ASSERT_EQ(ERROR_SUCCESS, Create(kNative, KEY_WOW64_64KEY));
  }
  void TearDown() override {
    RemoveAll();
    const long open = accessreg::OpenHandles();
    if (open >= 0) {
      EXPECT_EQ(0, open) << "a check left a key open";
    }
  }
  bool windows64() const { return GetParam(); }
};

TEST_P(RegistryViews, TheFlagReachesTheOtherViewOfSoftwareOnlyOn64BitWindows) {
  if (windows64()) {
    EXPECT_EQ(ERROR_SUCCESS, Open(kOwn, 0));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(kNative, 0)) << "the 64-bit view's key, seen from the 32-bit one";
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(kOwn, KEY_WOW64_64KEY)) << "the 32-bit view's key, seen from the 64-bit one";
    EXPECT_EQ(ERROR_SUCCESS, Open(kNative, KEY_WOW64_64KEY));
    // The 32-bit view's keys are where a 64-bit program finds them, and a
    // path that names Wow6432Node is taken as it stands in either view.
    EXPECT_EQ(ERROR_SUCCESS, Open(kStoredOwn, KEY_WOW64_64KEY));
    EXPECT_EQ(ERROR_SUCCESS, Open(kStoredOwn, 0));
    EXPECT_EQ(ERROR_SUCCESS, Open("software\\WOW6432NODE\\reg2750-views\\own", KEY_WOW64_64KEY))
        << "Wow6432Node in any letter case";
  } else {
    for (REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_64KEY)}) {
      EXPECT_EQ(ERROR_SUCCESS, Open(kOwn, view)) << "one view: the flag changes nothing";
      EXPECT_EQ(ERROR_SUCCESS, Open(kNative, view)) << "one view: the flag changes nothing";
    }
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(kStoredOwn, KEY_WOW64_64KEY))
        << "32-bit Windows has no Wow6432Node";
  }
}

TEST_P(RegistryViews, SystemIsOneKeyInBothViews) {
  ASSERT_EQ(ERROR_SUCCESS, Create(kShared, 0));
  EXPECT_EQ(ERROR_SUCCESS, Open(kShared, KEY_WOW64_64KEY));
  EXPECT_EQ(ERROR_SUCCESS, Open(kShared, 0));
}

// The handle of SOFTWARE itself is of a view: its subkeys are that view's,
// and paths below it stay there, whatever flag they ask.
TEST_P(RegistryViews, ASoftwareHandleListsAndOpensInItsOwnView) {
  HKEY own = NULL, native = NULL;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &own));
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ | KEY_WOW64_64KEY, &native));
  const std::vector<std::string> ownNames = Subkeys(own), nativeNames = Subkeys(native);
  EXPECT_TRUE(Lists(ownNames, "reg2750-views"));
  EXPECT_TRUE(Lists(nativeNames, "reg2750-views"));
  EXPECT_FALSE(Lists(ownNames, "Wow6432Node")) << "the 32-bit view does not list the node it is";
  EXPECT_EQ(windows64(), Lists(nativeNames, "Wow6432Node"));

  const LONG nativeFromOwn = windows64() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
  EXPECT_EQ(ERROR_SUCCESS, OpenAndClose(own, "reg2750-views\\Own", KEY_READ));
  EXPECT_EQ(nativeFromOwn, OpenAndClose(own, "reg2750-views\\Native", KEY_READ | KEY_WOW64_64KEY))
      << "below a handle of the 32-bit view the flag no longer redirects";
  EXPECT_EQ(ERROR_SUCCESS, OpenAndClose(native, "reg2750-views\\Native", KEY_READ))
      << "below a handle of the 64-bit view paths stay there without the flag";
  EXPECT_EQ(nativeFromOwn, OpenAndClose(native, "reg2750-views\\Own", KEY_READ));
  RegCloseKey(own);
  RegCloseKey(native);
}

// RegDeleteKeyA from HKEY_LOCAL_MACHINE deletes in the program's own view.
TEST_P(RegistryViews, DeleteFromTheRootDeletesInTheOwnView) {
  ASSERT_EQ(ERROR_SUCCESS, Create("SOFTWARE\\reg2750-views\\Native\\Leaf", KEY_WOW64_64KEY));
  EXPECT_EQ(windows64() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS,
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\reg2750-views\\Native\\Leaf"));
  EXPECT_EQ(windows64() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND,
            Open("SOFTWARE\\reg2750-views\\Native\\Leaf", KEY_WOW64_64KEY));
}

INSTANTIATE_TEST_SUITE_P(Windows32, RegistryViews, testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Windows64, RegistryViews, testing::Values(true));

}  // namespace
