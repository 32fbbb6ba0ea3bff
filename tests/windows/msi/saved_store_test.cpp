// The saved area's key (tools/msiaction/saved_store.h) on Wine's registry:
// named after a product code and nothing else, written and read back as
// given, removed with the parents it made, and protected: its owner and
// DACL are the ones it is made with, and a token without the
// Administrators group (a restricted token, as an unprivileged user's
// would be) can neither open it to read nor to write, to change its DACL
// or its owner, while it opens a key with the default security (so that
// the check can fail).
//
// What Wine does not model, and this cannot check: that Windows makes the
// key with its descriptor in one step (Wine takes none at creation; the
// descriptor is set right after, before anything is written); that a key
// refuses to have subkeys made below it, or DELETE asked alone, to a token
// its DACL does not grant them (Wine checks neither); that the steps run
// as SYSTEM (under Wine they run as the prefix's one user).
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "tools/msiaction/saved_store.h"

namespace {

using msiaction::DiscardProtected;
using msiaction::LoadProtected;
using msiaction::SavedKeyPath;
using msiaction::SaveProtected;

const char kProductCode[] = "{0F6A1C22-9D3E-4B71-8E05-7A2C4D9B1E60}";
const char kVendorKey[] = "SOFTWARE\\ORVANTE";

std::string KeyPath() {
  std::string path, error;
  EXPECT_TRUE(SavedKeyPath(kProductCode, &path, &error)) << error;
  return path;
}

bool Exists(const std::string& path) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// The key's owner and DACL in SDDL.
std::string Security(const std::string& path) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, READ_CONTROL, &key) != ERROR_SUCCESS)
    return "(does not open)";
  char buffer[4096];
  DWORD size = sizeof buffer;
  std::string text = "(no descriptor)";
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  LPSTR sddl = NULL;
  if (RegGetKeySecurity(key, what, buffer, &size) == ERROR_SUCCESS &&
      ConvertSecurityDescriptorToStringSecurityDescriptorA(buffer, SDDL_REVISION_1, what, &sddl,
                                                           NULL)) {
    text = sddl;
    LocalFree(sddl);
  }
  RegCloseKey(key);
  return text;
}

// Opens `path` with `rights` on a token whose Administrators group counts
// for denying only; the answer.
LONG OpenWithoutAdministrators(const std::string& path, REGSAM rights) {
  HANDLE process = NULL, restricted = NULL, impersonation = NULL;
  PSID administrators = NULL;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &process));
  EXPECT_TRUE(ConvertStringSidToSidA("S-1-5-32-544", &administrators));
  SID_AND_ATTRIBUTES disabled = {administrators, 0};
  EXPECT_TRUE(CreateRestrictedToken(process, 0, 1, &disabled, 0, NULL, 0, NULL, &restricted));
  EXPECT_TRUE(DuplicateToken(restricted, SecurityImpersonation, &impersonation));
  EXPECT_TRUE(SetThreadToken(NULL, impersonation));
  HKEY key;
  const LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, rights, &key);
  if (result == ERROR_SUCCESS) RegCloseKey(key);
  RevertToSelf();
  CloseHandle(impersonation);
  CloseHandle(restricted);
  CloseHandle(process);
  LocalFree(administrators);
  return result;
}

class SavedStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(DiscardProtected(KeyPath(), &error)) << error;
  }
  void TearDown() override {
    std::string error;
    EXPECT_TRUE(DiscardProtected(KeyPath(), &error)) << error;
  }
};

TEST(SavedKeyPath, IsTheProductCodeBelowTheSavedAreas) {
  std::string path, error;
  ASSERT_TRUE(SavedKeyPath(kProductCode, &path, &error)) << error;
  EXPECT_EQ(std::string("SOFTWARE\\ORVANTE\\reg2750\\") + kProductCode, path);
}

TEST(SavedKeyPath, RefusesWhatIsNoProductCode) {
  for (const char* code : {"", "{0F6A1C22-9D3E-4B71-8E05-7A2C4D9B1E6}",
                           "{0F6A1C22-9D3E-4B71-8E05-7A2C4D9B1E60",
                           "{0F6A1C22-9D3E-4B71-8E05\\..\\..\\..\\x}",
                           "{0F6A1C22-9D3E-4B71-8E05-7A2C4D9B1E6G}"}) {
    std::string path, error;
    EXPECT_FALSE(SavedKeyPath(code, &path, &error)) << code;
    EXPECT_NE(std::string::npos, error.find("not a product code")) << error;
  }
}

TEST_F(SavedStoreTest, KeepsTheBytesUntilDiscarded) {
  const std::string bytes("\xFF\xFE" "W\0i\0n\0\0\0\x01", 11);
  std::string error, loaded;
  bool found = true;
  ASSERT_TRUE(LoadProtected(KeyPath(), &loaded, &found, &error)) << error;
  EXPECT_FALSE(found) << "a saved area before any was saved";

  ASSERT_TRUE(SaveProtected(KeyPath(), bytes, &error)) << error;
  ASSERT_TRUE(LoadProtected(KeyPath(), &loaded, &found, &error)) << error;
  EXPECT_TRUE(found);
  EXPECT_EQ(bytes, loaded);

  ASSERT_TRUE(DiscardProtected(KeyPath(), &error)) << error;
  EXPECT_FALSE(Exists(KeyPath()));
  EXPECT_FALSE(Exists(kVendorKey)) << "the parents it made outlast the saved area";
}

TEST_F(SavedStoreTest, LeavesParentsThatHoldMore) {
  HKEY other;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTE\\Other", 0,
                                           NULL, 0, KEY_ALL_ACCESS, NULL, &other, NULL));
  RegCloseKey(other);
  std::string error;
  ASSERT_TRUE(SaveProtected(KeyPath(), "x", &error)) << error;
  ASSERT_TRUE(DiscardProtected(KeyPath(), &error)) << error;
  EXPECT_FALSE(Exists("SOFTWARE\\ORVANTE\\reg2750"));
  EXPECT_TRUE(Exists("SOFTWARE\\ORVANTE\\Other"));
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTE\\Other");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kVendorKey);
}

TEST_F(SavedStoreTest, OnlySystemAndAdministratorsReachIt) {
  std::string error;
  ASSERT_TRUE(SaveProtected(KeyPath(), "saved", &error)) << error;
  EXPECT_EQ("O:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)", Security(KeyPath()));
  for (REGSAM rights : {REGSAM(KEY_QUERY_VALUE), REGSAM(KEY_SET_VALUE), REGSAM(READ_CONTROL),
                        REGSAM(WRITE_DAC), REGSAM(WRITE_OWNER)}) {
    EXPECT_EQ(ERROR_ACCESS_DENIED, OpenWithoutAdministrators(KeyPath(), rights))
        << "rights " << std::hex << rights;
  }
  // The same token opens a key of the default security.
  EXPECT_EQ(ERROR_SUCCESS, OpenWithoutAdministrators("SOFTWARE\\ORVANTE\\reg2750", KEY_READ));
}

TEST_F(SavedStoreTest, SavingAgainMakesTheKeyAnew) {
  // A key of that name left with the default security and other values.
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, NULL, 0,
                                           KEY_ALL_ACCESS, NULL, &key, NULL));
  RegSetValueExA(key, "Left", 0, REG_BINARY, reinterpret_cast<const BYTE*>("x"), 1);
  RegCloseKey(key);
  ASSERT_NE("O:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)", Security(KeyPath()));

  std::string error, loaded;
  bool found = false;
  ASSERT_TRUE(SaveProtected(KeyPath(), "new", &error)) << error;
  EXPECT_EQ("O:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)", Security(KeyPath()));
  ASSERT_TRUE(LoadProtected(KeyPath(), &loaded, &found, &error)) << error;
  EXPECT_EQ("new", loaded);
  HKEY reopened;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, KEY_QUERY_VALUE, &reopened));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(reopened, "Left", NULL, NULL, NULL, NULL));
  RegCloseKey(reopened);
}

}  // namespace
