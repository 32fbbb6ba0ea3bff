// The call's area as the tools match it, and the call staying inside it:
// every whole-call scenario, on 32-bit and on 64-bit Windows, as it stands
// and with each of its registry operations refused in turn, acts only on
// keys of the area (and opens or creates only its ancestors besides), which
// is all the simulator loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/memory/memreg.h"
#include "testkit/scenario.h"
#include "testkit/scenario_rows.h"
#include "tools/sim/machine/area.h"
#include "tools/sim/machine/memreg_sink.h"

namespace {

using sim::Place;

TEST(Area, PlacesOfPaths) {
  const sim::Area area;
  struct Row {
    const char* path;
    Place place;
  };
  const std::string s = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\";
  const std::vector<std::pair<std::string, Place>> rows = {
      {"HKEY_LOCAL_MACHINE", Place::Ancestor},
      {"HKEY_LOCAL_MACHINE\\SYSTEM", Place::Ancestor},
      {"hkey_local_machine\\system\\currentcontrolset", Place::Ancestor},
      {"HKLM\\SYSTEM\\CurrentControlSet\\Services", Place::Ancestor},
      {s + "EventLog", Place::Ancestor},
      {s + "EventLog\\System", Place::Ancestor},
      {s + "EventLog\\System\\KX2750", Place::Inside},
      {s + "EventLog\\System\\kx2750\\Deeper", Place::Inside},
      {s + "EventLog\\Application", Place::Outside},
      {s + "EventLog\\System\\KX27501", Place::Outside},
      {s + "KX2750", Place::Inside},
      {s + "KX2750\\Linkage", Place::Inside},
      {s + "kx2750\\parameters\\any\\depth", Place::Inside},
      {s + "KX27501", Place::Inside},
      {s + "KX27504\\Parameters", Place::Inside},
      {s + "KX27505", Place::Outside},
      {s + "KX275011", Place::Outside},
      {s + "NDIS27501", Place::Inside},
      {s + "NDIS27509\\Parameters", Place::Inside},
      {s + "NDIS275010", Place::Outside},
      {s + "NDIS27500", Place::Outside},
      {s + "Ndis2750", Place::Inside},
      {s + "Tcpip", Place::Outside},
      {"HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\KX2750", Place::Outside},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE", Place::Ancestor},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK", Place::Ancestor},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices", Place::Inside},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices\\Dev0", Place::Inside},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\Other", Place::Outside},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\Other", Place::Outside},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft", Place::Outside},
      // 64-bit Windows stores the 32-bit programs' view below Wow6432Node.
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node", Place::Ancestor},
      {"HKEY_LOCAL_MACHINE\\software\\WOW6432NODE\\halberk\\brelk", Place::Ancestor},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\HALBERK\\BRELK\\LogDevices\\Dev0", Place::Inside},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft", Place::Outside},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node", Place::Outside},
      // No character outside ASCII is the same name as an ASCII letter.
      {"HKEY_LOCAL_MACHINE\\\xC5\xBFYSTEM", Place::Outside},  // long s
      {"HKEY_CURRENT_USER\\SYSTEM\\CurrentControlSet\\Services\\KX2750", Place::Outside},
      {"HKEY_CURRENT_USER", Place::Outside},
      {"HKEY_USERS\\.DEFAULT", Place::Outside},
  };
  for (const auto& row : rows)
    EXPECT_EQ(static_cast<int>(area.Classify(row.first)), static_cast<int>(row.second))
        << row.first;
}


void ExpectInside(const WholeCall& row, const sim::Area& area, std::uint64_t refused,
                  std::size_t* operations) {
  scenario::UseMachine(row.machine);
  scenario::Seed(scenario::Parse(row.before));
  if (refused != 0) memreg::FailAt(refused, ERROR_ACCESS_DENIED);
  sim::AreaGuard guard(area);
  guard.Install();
  scenario::Call();
  EXPECT_FALSE(guard.refused()) << row.name << ", operation " << refused << " refused: "
                                << guard.refusedOperation();
  if (operations) *operations = memreg::Log().size();
}

TEST(Area, EveryScenarioCallStaysInsideIt) {
  const sim::Area area;
  std::size_t calls = 0;
  for (scenario::Machine machine : {scenario::Machine::Windows32, scenario::Machine::Windows64}) {
    for (const WholeCall& row : WholeCallRowsOn(machine)) {
      std::size_t operations = 0;
      ExpectInside(row, area, 0, &operations);
      ASSERT_GT(operations, 0u) << row.name;
      // Each operation of the call refused in turn, as the fault sweep does.
      for (std::uint64_t k = 1; k <= operations; ++k) ExpectInside(row, area, k, nullptr);
      calls += operations + 1;
    }
  }
  scenario::UseMachine(scenario::Machine::Windows32);
  EXPECT_GT(calls, 2000u);
}

TEST(Area, GuardRefusesWhatLiesOutside) {
  const sim::Area area;
  memreg::Reset();
  ASSERT_TRUE(memreg::CreateKey("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip"));
  sim::AreaGuard guard(area);
  guard.Install();
  HKEY services = nullptr;
  // Opening an ancestor is allowed; enumerating it is not.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services", 0,
                          KEY_ALL_ACCESS, &services),
            ERROR_SUCCESS);
  EXPECT_FALSE(guard.refused());
  char name[64];
  DWORD size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(services, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(guard.refusedOperation(), "enum HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services");
  HKEY tcpip = nullptr;
  EXPECT_EQ(RegOpenKeyExA(services, "Tcpip", 0, KEY_ALL_ACCESS, &tcpip), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(services), ERROR_SUCCESS);
  // The first refusal is the one kept.
  EXPECT_EQ(guard.refusedOperation(), "enum HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services");
  memreg::Reset();
}

}  // namespace
