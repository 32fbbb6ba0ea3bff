// Shared pieces of the in-memory registry's conformance tests: a fixture
// that starts each test on an empty registry and checks no handle was left
// open, and the Win32 calls with the arguments every test passes.
#ifndef REG2750_TESTS_REGISTRY_MEMREG_TEST_SUPPORT_H
#define REG2750_TESTS_REGISTRY_MEMREG_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "memreg.h"

class MemregTest : public ::testing::Test {
 protected:
  void SetUp() override { memreg::Reset(); }
  void TearDown() override {
    EXPECT_EQ(memreg::OpenHandleCount(), 0u) << "the test left handles open";
    memreg::Reset();
  }
};

// A value no operation hands out, to see whether an out parameter was written.
inline const HKEY kUnwritten = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0xBADC0DE0u));

inline LONG Open(HKEY parent, const char* subkey, HKEY* out) {
  return RegOpenKeyExA(parent, subkey, 0, KEY_ALL_ACCESS, out);
}

inline LONG Create(HKEY parent, const char* subkey, HKEY* out, DWORD* disposition = nullptr) {
  return RegCreateKeyExA(parent, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                         nullptr, out, disposition);
}

inline LONG Set(HKEY key, const char* name, DWORD type, const std::string& bytes) {
  return RegSetValueExA(key, name, 0, type,
                        bytes.empty() ? nullptr : reinterpret_cast<const BYTE*>(bytes.data()),
                        static_cast<DWORD>(bytes.size()));
}

#endif  // REG2750_TESTS_REGISTRY_MEMREG_TEST_SUPPORT_H
