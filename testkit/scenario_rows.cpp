// The rows of the whole-call scenarios, in fixture text.
#include "testkit/scenario_rows.h"

#include "testkit/fragments.h"

using namespace fragments;

namespace {

const std::string kServices = "[SYSTEM\\CurrentControlSet\\Services\\";
// Two devices named like instance services, one without values, one with
// a value that is not its Unit; the keys above them are owned and read back.
const char kDevicesNamedLikeInstances[] = R"(
[SOFTWARE\HALBERK]
[SOFTWARE\HALBERK\BRELK]
[SOFTWARE\HALBERK\BRELK\LogDevices]
[SOFTWARE\HALBERK\BRELK\LogDevices\KX27502]
[SOFTWARE\HALBERK\BRELK\LogDevices\KX27504]
"Other"="KX27504"
)";

}  // namespace

std::vector<WholeCall> WholeCallRows() {
  return {
      {"FreshMachineNoAdaptersNoDevices", "", "", 1},

      {"OneAdapterWithoutNdisService", Adapters({1}),
       Adapters({1}) + DriverEntries(RouteValue({1})) + InstanceServices({1}), 1},

      {"TwoAdaptersReplaceEarlierDependency",
       Adapters({1, 2}) + kServices + "Ndis2750]\n\"DependOnService\"=hex(7):" +
           HexOf(std::string("Tcpip\0Afd\0\0", 11)) + "\n\"Start\"=dword:00000003\n",
       Adapters({1, 2}) + kServices + "Ndis2750]\n\"DependOnService\"=hex(7):" +
           HexOf(std::string("KX2750\0\0", 8)) + "\n\"Start\"=dword:00000003\n" +
           DriverEntries(RouteValue({1, 2})) + InstanceServices({1, 2}),
       1},

      {"FiveAdaptersKeepAllFourInstances", Adapters({1, 2, 3, 4, 5}) + kNdisWithDependency,
       Adapters({1, 2, 3, 4, 5}) + kNdisWithDependency +
           DriverEntries(RouteValue({1, 2, 3, 4})) + InstanceServices({1, 2, 3, 4}),
       1},

      {"NineAdaptersAndATenthNeverCounted", Adapters({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
       Adapters({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) + DriverEntries(RouteValue({1, 2, 3, 4})) +
           InstanceServices({1, 2, 3, 4}),
       1},

      {"AdapterGapsCountEachPresentOne", Adapters({1, 5}),
       Adapters({1, 5}) + DriverEntries(RouteValue({1, 2})) + InstanceServices({1, 2}), 1},

      {"DeviceNamesUnitThreeNoAdaptersNeverRegistered", Device("Dev0", "KX27503"),
       Device("Dev0", "KX27503") + InstanceServices({3}), 0},

      {"DeviceNamesUnitThreeNoAdaptersDriverRegisteredEarlier",
       Device("Dev0", "KX27503") + DriverEntries(RouteValue({1})) + InstanceServices({1}),
       Device("Dev0", "KX27503") + DriverEntries(RouteValue({3})) + InstanceServices({3}), 1},

      {"OneAdapterAndDeviceNamingFourKeepsOnlyFour", Adapters({2}) + Device("Printer", "KX27504"),
       Adapters({2}) + Device("Printer", "KX27504") + DriverEntries(RouteValue({4})) +
           InstanceServices({4}),
       1},

      {"EarlierInstallWithHandEdits",
       Adapters({1}) + kNdisWithDependency + DriverEntries(RouteValue({1})) +
           InstanceServices({1}) + kServices + R"(KX2750]
"DisplayName"="My adapter"
)" + kServices + R"(KX27501\Parameters]
"IpAddr"="10.0.0.7"
)",
       Adapters({1}) + kNdisWithDependency + DriverEntries(RouteValue({1})) +
           InstanceServices({1}) + kServices + R"(KX27501\Parameters]
"IpAddr"="10.0.0.7"
)",
       1},

      {"EmptyEarlierRouteIsReplaced", Adapters({1, 2}) + DriverEntries("\"Route\"=hex(7):\n"),
       Adapters({1, 2}) + DriverEntries(RouteValue({1, 2})) + InstanceServices({1, 2}), 1},

      // The adapters of an earlier install are gone and no device names a
      // unit: every instance service goes, settings and all, and with both
      // counts 0 no Route is written: the earlier one stays as it was, and
      // so do the driver's entries and the dependency.
      {"EarlierInstallWhoseAdaptersAreGone",
       kNdisWithDependency + DriverEntries(RouteValue({1, 2})) + InstanceServices({1, 2}) +
           kServices + "KX27502\\Parameters]\n\"IpAddr\"=\"10.0.0.2\"\n",
       kNdisWithDependency + DriverEntries(RouteValue({1, 2})), 1},

      // Devices named like instance services, without a Unit to read: their
      // names are not their units, so they name nothing.
      {"DevicesNamedLikeInstancesWithoutUnit", Adapters({1}) + kDevicesNamedLikeInstances,
       Adapters({1}) + kDevicesNamedLikeInstances + DriverEntries(RouteValue({1})) +
           InstanceServices({1}),
       1},
  };
}

std::vector<WholeCall> WholeCallRowsOn(scenario::Machine machine) {
  std::vector<WholeCall> rows = WholeCallRows();
  if (machine == scenario::Machine::Windows32) return rows;
  for (WholeCall& row : rows) {
    row.before = WrittenBy32BitProgram(row.before);
    row.after = WrittenBy32BitProgram(row.after);
    row.machine = machine;
  }
  const std::string kept4 = kServices + "KX27504\\Parameters]\n\"IpAddr\"=\"10.0.0.4\"\n";
  const std::vector<WholeCall> views = {
      // A device a 64-bit program wrote names KX27504, which holds its
      // settings: read in the 64-bit view, it keeps KX27504.
      {"DeviceIn64BitViewKeepsItsInstanceAndSettings",
       Adapters({2}) + DriverEntries(RouteValue({1})) + InstanceServices({1, 4}) + kept4 +
           Device("Printer", "KX27504"),
       Adapters({2}) + DriverEntries(RouteValue({4})) + InstanceServices({4}) + kept4 +
           Device("Printer", "KX27504"),
       1, machine},
      // The union of both views' units: two named, two kept.
      {"DevicesInBothViewsNameDifferentUnits",
       DriverEntries(RouteValue({1})) + InstanceServices({1}) +
           WrittenBy32BitProgram(Device("Dev0", "KX27502")) + Device("Dev1", "KX27503"),
       DriverEntries(RouteValue({2, 3})) + InstanceServices({2, 3}) +
           WrittenBy32BitProgram(Device("Dev0", "KX27502")) + Device("Dev1", "KX27503"),
       1, machine},
      // One device name in both views: two keys, each naming its own unit.
      {"SameDeviceNameInBothViewsNamesTwoUnits",
       Adapters({1}) + WrittenBy32BitProgram(Device("Dev0", "KX27501")) + Device("Dev0", "KX27504"),
       Adapters({1}) + DriverEntries(RouteValue({1, 4})) + InstanceServices({1, 4}) +
           WrittenBy32BitProgram(Device("Dev0", "KX27501")) + Device("Dev0", "KX27504"),
       1, machine},
  };
  rows.insert(rows.end(), views.begin(), views.end());
  return rows;
}

void PrintTo(const WholeCall& row, std::ostream* out) { *out << row.name; }
