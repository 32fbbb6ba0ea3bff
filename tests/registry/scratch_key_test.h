// The fixture of the checks that run on both registries (access_test.cpp,
// names_test.cpp): each test works below an empty scratch key of its own
// (test programs run at the same time under Wine, and must not meet), open
// with every right, and leaves no key open and nothing behind.
#ifndef REG2750_TESTS_REGISTRY_SCRATCH_KEY_TEST_H
#define REG2750_TESTS_REGISTRY_SCRATCH_KEY_TEST_H

#include <gtest/gtest.h>

#include <string>

#include "tests/registry/access_backend.h"

namespace accessreg {

// Opens `subkey` of `parent` asking `sam`, closes it again, and gives the
// open's answer.
inline LONG OpenAndClose(HKEY parent, const char* subkey, REGSAM sam = KEY_ALL_ACCESS) {
  HKEY key = NULL;
  const LONG result = RegOpenKeyExA(parent, subkey, 0, sam, &key);
  if (result == ERROR_SUCCESS) RegCloseKey(key);
  return result;
}

class ScratchKeyTest : public testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  void TearDown() override {
    CloseScratch();
    const long open = OpenHandles();
    if (open >= 0) {
      EXPECT_EQ(0, open) << "a check left a key open";
    }
    RemoveKey(path_);
  }

  // Starts again on an empty scratch key, open as scratch_ with every right.
  void Fresh() {
    CloseScratch();
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::string("SOFTWARE\\reg2750-") + test->test_suite_name() + "." + test->name();
    FreshKey(path_);
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_ALL_ACCESS, &scratch_));
  }

  // A path below the scratch key, for the backend's calls.
  std::string Below(const std::string& subkey) const { return path_ + "\\" + subkey; }

  std::string path_;
  HKEY scratch_ = NULL;

 private:
  void CloseScratch() {
    if (scratch_) {
      EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(scratch_));
    }
    scratch_ = NULL;
  }
};

}  // namespace accessreg

#endif  // REG2750_TESTS_REGISTRY_SCRATCH_KEY_TEST_H
