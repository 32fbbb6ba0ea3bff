// A test fixture over the in-memory registry for the library's operations:
// seeds a state from fixture text, reads values back, filters the
// operations log, and checks after each test that no key was left open.
#ifndef REG2750_TESTS_LOGIC_REGISTRY_FIXTURE_H
#define REG2750_TESTS_LOGIC_REGISTRY_FIXTURE_H

#include <gtest/gtest.h>

#include <strings.h>

#include <string>
#include <vector>

#include "registry/memory/memreg.h"
#include "testkit/scenario.h"

class RegistryTest : public testing::Test {
 protected:
  void SetUp() override { memreg::Reset(); }
  void TearDown() override {
    EXPECT_EQ(0u, memreg::OpenHandleCount()) << "a key was left open";
  }

  // Seeds the registry (paths below HKEY_LOCAL_MACHINE) and clears the log.
  static void Given(const std::string& fixture) { scenario::Seed(scenario::Parse(fixture)); }

  static bool Exists(const std::string& path) { return memreg::KeyExists(path); }

  // The value as stored, or a value of type REG_NONE named "<missing>".
  static memreg::Value ValueOf(const std::string& path, const std::string& name) {
    for (const memreg::Key& key : memreg::Snapshot()) {
      if (strcasecmp(key.path.c_str(), ("HKEY_LOCAL_MACHINE\\" + path).c_str()) != 0) continue;
      for (const memreg::Value& value : key.values) {
        if (strcasecmp(value.name.c_str(), name.c_str()) == 0) return value;
      }
    }
    return memreg::Value{"<missing>", REG_NONE, {}};
  }

  static std::vector<BYTE> Bytes(const std::string& text) {
    return std::vector<BYTE>(text.begin(), text.end());
  }

  // The paths of the logged operations of one kind, in the order made.
  static std::vector<std::string> LoggedPaths(memreg::Op op) {
    std::vector<std::string> out;
    for (const memreg::LogEntry& entry : memreg::Log()) {
      if (entry.op == op) out.push_back(entry.path);
    }
    return out;
  }

  // The value names of the logged sets on one key, in the order made.
  static std::vector<std::string> SetOrder(const std::string& keyPath) {
    std::vector<std::string> out;
    for (const memreg::LogEntry& entry : memreg::Log()) {
      if (entry.op == memreg::Op::SetValue && strcasecmp(entry.path.c_str(), keyPath.c_str()) == 0) {
        out.push_back(entry.name);
      }
    }
    return out;
  }

  static std::size_t CountLogged(memreg::Op op) { return LoggedPaths(op).size(); }
};

#define KX_SERVICES "SYSTEM\\CurrentControlSet\\Services\\"

#endif  // REG2750_TESTS_LOGIC_REGISTRY_FIXTURE_H
