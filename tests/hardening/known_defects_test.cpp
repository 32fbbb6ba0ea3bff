// Defects the fault sweep found, each shown on its own. They stay disabled
// until the library is fixed; the sweep counts their fault points apart and
// reports when one no longer shows.
#include "entry/entry.h"
#include "tests/logic/registry_fixture.h"
#include "tests/support/fragments.h"

namespace {

using namespace fragments;

class KnownDefects : public RegistryTest {};

// Instance service 1 exists, its address set by hand. Its existence check
// while the missing instance services are created is refused once. The
// service exists all the same: it must be left as it is, not rewritten with
// the defaults.
TEST_F(KnownDefects, DISABLED_RefusedExistenceOpenLeavesExistingInstanceServiceUntouched) {
  Given(Adapters({1}) + InstanceService(1) + "[" KX_SERVICES "KX27501\\Parameters]\n" +
        "\"IpAddr\"=\"10.0.0.7\"\n");
  memreg::Fault fault;
  fault.op = memreg::Op::Open;
  fault.path = KX_SERVICES "KX27501";
  fault.times = 1;
  memreg::AddFault(fault);

  LPSTR message = nullptr;
  EXPECT_TRUE(AdjustKX2750Entries(0, 0, &message));
  EXPECT_EQ(Bytes(std::string("10.0.0.7") + '\0'),
            ValueOf(KX_SERVICES "KX27501\\Parameters", "IpAddr").data);
  for (const memreg::LogEntry& entry : memreg::Log()) {
    EXPECT_FALSE(entry.op == memreg::Op::Create && entry.path.find("KX27501") != std::string::npos)
        << memreg::Describe(entry);
  }
}

// The driver is registered again over an earlier install whose Route lists
// instance 1. The query for an existing Route is refused, and so is the open
// of the Linkage key for the final write: the call returns FALSE, and the
// earlier Route must be the one left.
TEST_F(KnownDefects, DISABLED_RefusedRouteQueryKeepsEarlierRouteDuringRegistration) {
  Given(Adapters({1}) + DriverEntries(RouteValue({1})) + InstanceServices({1}));
  memreg::FailQuery(KX_SERVICES "KX2750\\Linkage", "Route");
  memreg::FailOpen(KX_SERVICES "KX2750\\Linkage");

  LPSTR message = nullptr;
  EXPECT_FALSE(AdjustKX2750Entries(0, 0, &message));
  EXPECT_STREQ(kFailureMessage, message);
  EXPECT_EQ(Bytes(std::string("\"KX27501\"\0\0", 11)),
            ValueOf(KX_SERVICES "KX2750\\Linkage", "Route").data);
}

}  // namespace
