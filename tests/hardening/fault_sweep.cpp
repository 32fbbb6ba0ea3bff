// The fault sweep's rules (fault_sweep.h), over the scenario backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/hardening/fault_sweep.h"

#include "registry/memory/names.h"
#include "testkit/call_model.h"
#include "testkit/fragments.h"

namespace sweep {
namespace {

using scenario::Op;
using scenario::Operation;

// Two worlds meet here. Scenario states and logged operations hold 8-bit
// text in the machine's code page, and compare as scenario states do,
// without regard to ASCII letter case. memreg::State and model::Tree hold
// names as the registry keeps them, in Unicode (UTF-8): ToMachine,
// FromMachine and Perceived convert at the border, as the host backend
// does when it seeds and reads back.

std::string AsciiFolded(std::string text) {
  for (char& c : text) c = memreg::names::FoldChar(c);
  return text;
}

bool SamePath(const std::string& a, const std::string& b) {
  return memreg::names::EqualNoCase(a, b);
}

bool Below(const std::string& path, const std::string& root) {
  const std::string p = AsciiFolded(path);
  const std::string r = AsciiFolded(root);
  return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '\\';
}

bool AtOrBelow(const std::string& path, const std::string& root) {
  return SamePath(path, root) || Below(path, root);
}

// n when the path is the instance service KX2750n (n = 1..4), else 0.
int InstanceOf(const std::string& path) {
  for (int n = 1; n <= 4; ++n) {
    if (SamePath(path, model::InstancePath(n))) return n;
  }
  return 0;
}

int InstanceParametersOf(const std::string& path) {
  for (int n = 1; n <= 4; ++n) {
    if (SamePath(path, model::InstancePath(n) + "\\Parameters")) return n;
  }
  return 0;
}

bool IsAdapter(const std::string& path) {
  for (int n = 1; n <= 9; ++n) {
    if (SamePath(path, model::AdapterPath(n))) return true;
  }
  return false;
}

memreg::State ToMachine(const scenario::State& state) {
  memreg::State out;
  for (const scenario::Key& key : state) {
    memreg::Key full{memreg::UnicodeName("HKEY_LOCAL_MACHINE\\" + key.path), {}};
    for (const scenario::Value& value : key.values) {
      full.values.push_back(memreg::Value{memreg::UnicodeName(value.name), value.type,
                                          std::vector<BYTE>(value.data.begin(), value.data.end())});
    }
    out.push_back(full);
  }
  return out;
}

scenario::State FromMachine(const memreg::State& state) {
  const std::string machine = "HKEY_LOCAL_MACHINE\\";
  scenario::State out;
  for (const memreg::Key& key : state) {
    if (key.path.compare(0, machine.size(), machine) != 0) continue;
    scenario::Key below{memreg::AnsiName(key.path.substr(machine.size())), {}};
    for (const memreg::Value& value : key.values) {
      below.values.push_back(scenario::Value{memreg::AnsiName(value.name), value.type,
                                             std::string(value.data.begin(), value.data.end())});
    }
    out.push_back(below);
  }
  return out;
}

// The keys of a state that are at or below one of the owned roots.
scenario::State Owned(const scenario::State& state) {
  scenario::State owned;
  for (const scenario::Key& key : state) {
    for (const std::string& root : scenario::OwnedRoots()) {
      if (AtOrBelow(key.path, root)) {
        owned.push_back(key);
        break;
      }
    }
  }
  return owned;
}

// The keys of a state at or below `root`, described.
std::string Subtree(const scenario::State& state, const std::string& root) {
  scenario::State part;
  for (const scenario::Key& key : state) {
    if (AtOrBelow(key.path, root)) part.push_back(key);
  }
  return scenario::Describe(part);
}

bool Exists(const scenario::State& state, const std::string& path) {
  for (const scenario::Key& key : state) {
    if (SamePath(key.path, path)) return true;
  }
  return false;
}

const scenario::Value* ValueIn(const scenario::State& state, const std::string& path,
                               const std::string& name) {
  for (const scenario::Key& key : state) {
    if (!SamePath(key.path, path)) continue;
    for (const scenario::Value& value : key.values) {
      if (SamePath(value.name, name)) return &value;
    }
  }
  return nullptr;
}

std::string Show(const scenario::Value* value) {
  if (!value) return "(none)";
  return "type " + std::to_string(value->type) + ", " + fragments::HexOf(value->data);
}

// ---- The clean run and what its log tells ----------------------------------------

struct CleanRun {
  scenario::Machine machine = scenario::Machine::Windows32;
  scenario::State before;
  scenario::State seeded;  // the owned keys as seeded, read back (with the keys above those named)
  std::vector<Operation> log;
  scenario::Outcome outcome;
  scenario::State after;
  memreg::State registry;  // the whole registry after it, where the backend reads it all
  std::size_t discoveryEnd = 0;  // log[0, discoveryEnd) is discovery
  long linkageOpen = -1;         // the final phase's open of the Linkage key
  long routeSet = -1;            // and its set of Route
  std::map<std::size_t, int> routeExistence;  // final-phase existence opens: instance
  // Discovery ops on one device: its key as stored, and the devices in the
  // order the scan read them (in each view, its own after the other's).
  std::map<std::size_t, std::string> deviceAt;
  std::vector<std::string> devices;
};

// The device list an operation of discovery reads, as stored: the 64-bit
// view's when it says so or on 32-bit Windows, else the own view's.
std::string DeviceList(const CleanRun& run, const Operation& entry) {
  const std::vector<std::string> lists = model::DeviceLists(run.machine);
  return entry.view64 ? lists.back() : lists.front();
}

CleanRun RunClean(const Row& row, const Options& options) {
  CleanRun run;
  run.machine = row.machine;
  run.before = scenario::Parse(row.before);
  scenario::UseMachine(row.machine);
  scenario::Seed(run.before);
  run.seeded = scenario::ReadOwned();
  run.outcome = scenario::Call();
  run.log = scenario::Operations();
  run.after = scenario::ReadOwned();
  if (options.wholeRegistry) run.registry = options.wholeRegistry();

  // Discovery reads the adapters and the logical devices before anything
  // else is touched.
  while (run.discoveryEnd < run.log.size() &&
         (IsAdapter(run.log[run.discoveryEnd].path) ||
          AtOrBelow(run.log[run.discoveryEnd].path, model::kLogDevices))) {
    ++run.discoveryEnd;
  }
  for (std::size_t i = 0; i + 1 < run.discoveryEnd; ++i) {
    const Operation& entry = run.log[i];
    if (entry.op != Op::EnumKey || entry.result != ERROR_SUCCESS) continue;
    const Operation& open = run.log[i + 1];  // the device read next
    const std::string name = DeviceList(run, entry) + "\\" +
                             open.path.substr(std::string(model::kLogDevices).size() + 1);
    run.devices.push_back(name);
    for (std::size_t j = i; j < run.discoveryEnd && (j == i || Below(run.log[j].path, model::kLogDevices)); ++j) {
      run.deviceAt[j] = name;
    }
  }

  // The final phase: four existence opens (each closed when it succeeds),
  // then the Linkage key's open and the set of Route.
  for (std::size_t i = 0; i < run.log.size(); ++i) {
    if (run.log[i].op == Op::Open && SamePath(run.log[i].path, model::kLinkage)) {
      run.linkageOpen = static_cast<long>(i);
    }
  }
  if (run.linkageOpen >= 0) {
    std::size_t next = static_cast<std::size_t>(run.linkageOpen) + 1;
    if (next < run.log.size() && run.log[next].op == Op::SetValue) run.routeSet = static_cast<long>(next);
    long i = run.linkageOpen - 1;
    for (int n = 4; n >= 1 && i >= 0; --n) {
      if (run.log[i].op == Op::Close && InstanceOf(run.log[i].path) == n) --i;
      if (i >= 0 && run.log[i].op == Op::Open && InstanceOf(run.log[i].path) == n) {
        run.routeExistence[static_cast<std::size_t>(i)] = n;
        --i;
      }
    }
  }
  return run;
}

// The registry as discovery sees it when operation k fails with `code`:
// a refused adapter open hides that adapter; a refused open of the device
// list hides every device; a refused enumeration ends the scan there (or,
// for ERROR_MORE_DATA, skips that one device); a refused device open ends
// the scan; a refused Unit query hides that Unit.
model::Tree Perceived(const CleanRun& run, std::size_t k, LONG code) {
  model::Tree tree(ToMachine(run.before));
  if (k >= run.discoveryEnd) return tree;
  const Operation& entry = run.log[k];
  if (entry.result != ERROR_SUCCESS) return tree;  // refusing a failure changes nothing
  if (entry.op == Op::Open && IsAdapter(entry.path)) tree.DeleteTree(memreg::UnicodeName(entry.path));
  if (entry.op == Op::Open && SamePath(entry.path, model::kLogDevices)) {
    tree.DeleteTree(DeviceList(run, entry));
  }
  auto device = run.deviceAt.find(k);
  if (device == run.deviceAt.end()) return tree;
  const std::string list = DeviceList(run, entry);
  if (entry.op == Op::QueryValue) {
    tree.RemoveValue(memreg::UnicodeName(device->second), memreg::UnicodeName(entry.name));
  } else if (entry.op == Op::EnumKey && code == ERROR_MORE_DATA) {
    tree.DeleteTree(memreg::UnicodeName(device->second));
  } else if (entry.op == Op::EnumKey || entry.op == Op::Open) {
    // The scan of that view ends there.
    bool hide = false;
    for (const std::string& name : run.devices) {
      hide = hide || name == device->second;
      if (hide && Below(name, list)) tree.DeleteTree(memreg::UnicodeName(name));
    }
  }
  return tree;
}

// ---- Expected divergences of the following call ----------------------------------

// Entries a refused operation leaves half made, which the following call does
// not repair because the instance service exists by then. Each rewrites the
// state a run without faults would leave into the state the following call
// does leave.
struct Exception {
  const char* what;
  // True when the fault point is of this kind; then `expected` is adjusted.
  bool (*applies)(const CleanRun& run, std::size_t k, scenario::State& expected);
};

void DropKey(scenario::State& state, const std::string& path) {
  for (auto it = state.begin(); it != state.end(); ++it) {
    if (SamePath(it->path, path)) {
      state.erase(it);
      return;
    }
  }
}

bool NewInstanceKept(const CleanRun& run, int n) {
  return n != 0 && !Exists(run.before, model::InstancePath(n)) &&
         Exists(run.after, model::InstancePath(n));
}

const Exception kExceptions[] = {
    {"create of a new instance service's Parameters refused: the service stays without them",
     [](const CleanRun& run, std::size_t k, scenario::State& expected) {
       const Operation& entry = run.log[k];
       if (entry.op != Op::Create || !NewInstanceKept(run, InstanceParametersOf(entry.path))) return false;
       DropKey(expected, entry.path);
       return true;
     }},
    {"set of a default in a new instance service's Parameters refused: it stays without it",
     [](const CleanRun& run, std::size_t k, scenario::State& expected) {
       const Operation& entry = run.log[k];
       if (entry.op != Op::SetValue || !NewInstanceKept(run, InstanceParametersOf(entry.path))) return false;
       for (scenario::Key& key : expected) {
         if (!SamePath(key.path, entry.path)) continue;
         for (auto it = key.values.begin(); it != key.values.end(); ++it) {
           if (SamePath(it->name, entry.name)) {
             key.values.erase(it);
             return true;
           }
         }
       }
       return false;
     }},
};

// ---- One fault point ----------------------------------------------------------------

const char* CodeName(LONG code) {
  switch (code) {
    case ERROR_ACCESS_DENIED: return "ERROR_ACCESS_DENIED";
    case ERROR_MORE_DATA: return "ERROR_MORE_DATA";
    case ERROR_KEY_DELETED: return "ERROR_KEY_DELETED";
  }
  return "?";
}

std::vector<std::string> CheckFaultPoint(const CleanRun& run, std::size_t k, LONG code,
                                         std::vector<std::string>& exceptionsUsed, bool& endedFalse,
                                         bool& cutShort) {
  std::vector<std::string> problems;
  const Operation& target = run.log[k];

  scenario::Seed(run.before);
  scenario::RefuseAt(k + 1, code);
  const scenario::Outcome outcome = scenario::Call();
  endedFalse = outcome.result == 0;
  const std::vector<Operation> log = scenario::Operations();
  const scenario::State faulted = scenario::ReadOwned();

  if (log.size() <= k || log[k].op != target.op || log[k].path != target.path ||
      log[k].view64 != target.view64 || log[k].result != code) {
    problems.push_back("the fault did not hit the operation it was aimed at");
    return problems;
  }
  if (!outcome.stackBalanced) problems.push_back("the call did not remove its 12 bytes of arguments");
  if (scenario::OpenHandles() != 0) {
    problems.push_back(std::to_string(scenario::OpenHandles()) + " keys left open");
  }
  if (log.size() > 2 * run.log.size() + 64) {
    problems.push_back("the call made " + std::to_string(log.size()) + " operations against " +
                       std::to_string(run.log.size()) + " without the fault");
  }

  // What the call knows: discovery's counts of the machine as it sees it.
  // Discovery is cut short by any refused read (every answer the sweep gives
  // in its place hides part of the machine, ERROR_MORE_DATA from the device
  // enumeration too: a device name not handed over); then every instance
  // service there before the call counts as named.
  cutShort = k < run.discoveryEnd;
  const model::Tree perceived = Perceived(run, k, code);
  model::Discovery seen = model::Discover(perceived, run.machine);
  for (int n = 1; n <= 4 && cutShort; ++n) {
    seen.named[n] = seen.named[n] || Exists(run.before, model::InstancePath(n));
  }

  // The result.
  const bool routePhase = seen.adapters > 0 || seen.units() > 0;
  const bool registrationBlocked = target.op == Op::Create &&
                                   (SamePath(target.path, model::kDriver) ||
                                    SamePath(target.path, model::kLinkage));
  const bool linkageThere =
      Exists(run.before, model::kLinkage) || (seen.adapters > 0 && !registrationBlocked);
  const bool routeRefused = static_cast<long>(k) == run.linkageOpen || static_cast<long>(k) == run.routeSet;
  const int expectedResult = routePhase && (!linkageThere || routeRefused) ? 0 : 1;
  if (outcome.result != expectedResult) {
    problems.push_back("returned " + std::to_string(outcome.result) + ", expected " +
                       std::to_string(expectedResult));
  } else if (outcome.result && !outcome.messageNull) {
    problems.push_back("TRUE with a message");
  } else if (!outcome.result && (outcome.messageNull || outcome.message != fragments::kFailureMessage)) {
    problems.push_back("FALSE without the exact failure message");
  }

  // Instance services that existed and that the pruning walk does not take
  // keep every value; after discovery cut short the walk takes only those
  // the call made, and they are gone.
  const std::vector<int> walk = model::PruneWalk(seen);
  for (int n = 1; n <= 4; ++n) {
    const std::string service = model::InstancePath(n);
    const bool walked = std::count(walk.begin(), walk.end(), n) != 0;
    if (cutShort && Exists(faulted, service) == walked) {
      problems.push_back("discovery cut short, and instance service " + std::to_string(n) +
                         (walked ? " stays, although the walk takes it" : " is gone"));
    }
    if (!Exists(run.before, service) || walked) continue;
    if (Subtree(run.seeded, service) != Subtree(faulted, service)) {
      problems.push_back("existing instance service " + std::to_string(n) + " changed");
    }
  }

  // No refused operation removes an instance service that existed before a
  // call it cut discovery short of, or one a run without faults keeps.
  for (int n = 1; n <= 4; ++n) {
    const std::string service = model::InstancePath(n);
    if (!Exists(run.before, service) || Exists(faulted, service)) continue;
    if (cutShort) {
      problems.push_back("instance service " + std::to_string(n) +
                         " existed before the call, which cut discovery short, but was removed");
    } else if (Exists(run.after, service)) {
      problems.push_back("instance service " + std::to_string(n) +
                         " was removed, although a run without faults keeps it");
    }
  }

  // The Route: only the final write changes an existing one; a refused
  // write leaves it; a written one lists the instance services that exist,
  // and one whose existence check was refused: only "not found" leaves an
  // instance out.
  const scenario::Value* earlier = ValueIn(run.before, model::kLinkage, "Route");
  const scenario::Value* route = ValueIn(faulted, model::kLinkage, "Route");
  if (earlier) {
    for (std::size_t i = 0; i < log.size(); ++i) {
      const Operation& entry = log[i];
      if (entry.op != Op::SetValue || !SamePath(entry.path, model::kLinkage) ||
          entry.result != ERROR_SUCCESS) {
        continue;
      }
      const bool finalWrite = i > 0 && log[i - 1].op == Op::Open && SamePath(log[i - 1].path, model::kLinkage);
      if (!finalWrite) problems.push_back("the existing Route was written before the final write");
    }
  }
  if (!outcome.result) {
    const bool registrationRoute = route && route->type == REG_MULTI_SZ && route->data.empty();
    if (earlier ? Show(route) != Show(earlier) : route && !registrationRoute) {
      problems.push_back("a refused Route write changed the Route: " + Show(earlier) + " -> " + Show(route));
    }
  } else if (routePhase) {
    std::vector<int> listed;
    auto probed = run.routeExistence.find(k);
    for (int n = 1; n <= 4; ++n) {
      const bool refused = probed != run.routeExistence.end() && probed->second == n;
      if (Exists(faulted, model::InstancePath(n)) || refused) listed.push_back(n);
    }
    const std::string bytes = model::RouteBytes(listed);
    if (!route || route->type != REG_MULTI_SZ || route->data != bytes) {
      problems.push_back("the Route written is " + Show(route) + ", expected " + fragments::HexOf(bytes));
    }
  }

  // The following call without faults.
  scenario::ClearRefusals();
  const scenario::Outcome again = scenario::Call();
  if (!again.stackBalanced) problems.push_back("the following call did not remove its 12 bytes of arguments");
  if (scenario::OpenHandles() != 0) problems.push_back("the following call left keys open");
  if (again.result != run.outcome.result || again.messageNull != run.outcome.messageNull ||
      (!again.messageNull && again.message != fragments::kFailureMessage)) {
    problems.push_back("the following call's result differs from a run without faults");
  }
  scenario::State expected = run.after;
  for (const Exception& exception : kExceptions) {
    if (exception.applies(run, k, expected)) exceptionsUsed.push_back(exception.what);
  }
  const std::string recovered = scenario::Describe(scenario::ReadOwned());
  if (recovered != scenario::Describe(expected)) {
    problems.push_back("the following call leaves another state:" +
                       model::Difference(scenario::Describe(expected), recovered));
  }
  return problems;
}

std::string PointName(const Row& row, std::size_t k, const Operation& entry, LONG code) {
  return row.name + " #" + std::to_string(k + 1) + " " + scenario::Describe(entry) +
         " refused with " + CodeName(code);
}

}  // namespace

// Several devices, where a refused read of one changes what is known of the
// others; an instance service that cannot be removed; look-alike names.
std::vector<Row> Rows(const std::vector<WholeCall>& scenarios) {
  using namespace fragments;
  const std::string services = "[SYSTEM\\CurrentControlSet\\Services\\";
  const std::string devices = "[SOFTWARE\\HALBERK\\BRELK\\LogDevices\\";
  std::vector<Row> rows;
  for (const WholeCall& row : scenarios) rows.push_back(Row{row.name, row.before, &row, row.machine});
  rows.push_back(Row{
      "ThreeDevicesTwoNamingInstancesInstalledEarlier",
      DriverEntries(RouteValue({1, 2, 3, 4})) + InstanceServices({1, 2, 3, 4}) + services +
          "KX27504\\Parameters]\n\"IpAddr\"=\"10.0.0.4\"\n" + Device("Dev1", "KX27502") +
          Device("Dev2", "kx27501") + Device("Dev3", "KX27504"),
      nullptr});
  rows.push_back(Row{
      "LongDeviceNameUnitsWithoutNulAndOversized",
      Adapters({1}) + Device(std::string(255, 'L'), "KX27503") + devices + "Raw]\n\"Unit\"=hex:" +
          HexOf("KX27502") + "\n" + devices + "Wide]\n\"Unit\"=hex:" +
          HexOf(std::string("KX27501") + std::string(250, '\0')) + "\n",
      nullptr});
  rows.push_back(Row{
      "InstanceServiceThatCannotBeRemoved",
      Adapters({1}) + InstanceServices({1, 3}) + services + "KX27503\\Extra\\Deeper]\n",
      nullptr});
  // Names of the machine's code page beyond ASCII (Windows-1252, as the
  // scenario states spell them): devices, a value kept, a subkey pruned.
  // "Caf\xC3\xA9" is "Caf" with A tilde and the copyright sign there:
  // another key than "Caf\xE9".
  rows.push_back(Row{
      "Windows1252Names",
      Adapters({1}) + InstanceServices({2, 3}) + services +
          "KX27502\\Parameters]\n\"Caf\xE9\"=\"\xE9t\xE9\"\n" + services + "KX27503\\\xC9" "cran]\n" +
          Device("Caf\xE9", "KX27502") + Device("Caf\xC3\xA9", "KX27504") +
          Device("\xC9t\xE9 \x80", "KX27502"),
      nullptr});
  rows.push_back(Row{
      "LowerCaseAdapterAndLookAlikes",
      services + "ndis27502]\n" + services + "NDIS275010]\n" + services + "NDIS27500]\n" + services +
          "KX27505]\n" + kNdisWithDependency,
      nullptr});
  // The rows kept for the sweep run on the scenarios' machine as their
  // text stands.
  for (Row& row : rows) row.machine = scenarios.empty() ? row.machine : scenarios.front().machine;
  return rows;
}

std::vector<scenario::Operation> CleanLog(const Row& row) {
  scenario::UseMachine(row.machine);
  scenario::Seed(scenario::Parse(row.before));
  scenario::Call();
  return scenario::Operations();
}

std::string LogLine(const scenario::Operation& operation) {
  std::string line = scenario::Describe(operation);
  if (operation.op == Op::DeleteKey) line += " (subkey " + operation.name + ")";
  return line;
}

const char kCleanLogsHeader[] =
    "# reg2750 fault sweep: each row's operations without faults on the in-memory registry";

void SweepRow(const Row& row, const Options& options, Totals& totals) {
  const model::Prediction predicted =
      model::Predict(model::Tree(ToMachine(scenario::Parse(row.before))), row.machine);
  const CleanRun run = RunClean(row, options);
  // Every row's run without faults is the one predicted, and a scenario's
  // is also the one its table states. The whole registry where the backend
  // reads it all, else the owned keys.
  bool clean = true;
  auto expect = [&](bool holds, const std::string& what) {
    if (holds) return;
    clean = false;
    ADD_FAILURE() << row.name << ": the run without faults: " << what;
  };
  if (options.wholeRegistry) {
    const std::string expected = model::Describe(predicted.after.State());
    const std::string actual = model::Describe(run.registry);
    expect(expected == actual, "not the predicted registry:" + model::Difference(expected, actual));
  } else {
    const std::string expected = scenario::Describe(Owned(FromMachine(predicted.after.State())));
    const std::string actual = scenario::Describe(run.after);
    expect(expected == actual, "not the predicted owned keys:" + model::Difference(expected, actual));
  }
  expect(predicted.result == run.outcome.result, "returned " + std::to_string(run.outcome.result));
  expect(run.outcome.stackBalanced, "did not remove its 12 bytes of arguments");
  expect(scenario::OpenHandles() == 0, std::to_string(scenario::OpenHandles()) + " keys left open");
  if (row.scenario) {
    const std::string expected = scenario::Describe(scenario::Parse(row.scenario->after));
    const std::string actual = scenario::Describe(run.after);
    expect(row.scenario->result == run.outcome.result, "not the scenario table's result");
    expect(expected == actual, "not the scenario table's state:" + model::Difference(expected, actual));
  }
  if (!clean) return;  // the points would be held to a wrong run
  ++totals.rows;
  totals.operations += run.log.size();

  for (std::size_t k = 0; k < run.log.size(); ++k) {
    const Operation& entry = run.log[k];
    if (entry.op == Op::Close) continue;
    std::vector<LONG> codes = {ERROR_ACCESS_DENIED};
    if (entry.op == Op::EnumKey) codes = {ERROR_ACCESS_DENIED, ERROR_MORE_DATA, ERROR_KEY_DELETED};
    for (LONG code : codes) {
      ++totals.points;
      const std::string name = PointName(row, k, entry, code);
      if (options.starting) options.starting(name);
      std::vector<std::string> exceptionsUsed;
      bool endedFalse = false;
      bool cutShort = false;
      const std::vector<std::string> problems =
          CheckFaultPoint(run, k, code, exceptionsUsed, endedFalse, cutShort);
      totals.refused += endedFalse ? 1 : 0;
      totals.cutShort += cutShort ? 1 : 0;
      if (problems.empty()) {
        ++totals.survived;
        for (const std::string& what : exceptionsUsed) ++totals.exceptions[what];
        continue;
      }
      ++totals.failed;
      if (totals.reported++ < 20) {
        std::string text;
        for (const std::string& problem : problems) text += "\n  " + problem;
        ADD_FAILURE() << name << text;
      }
    }
  }
}

void Print(const Totals& totals, const char* registry) {
  std::printf("fault sweep on %s: %zu rows, %zu operations, %zu fault points, %zu survived, "
              "%zu failed; %zu ended FALSE with the Route unwritten; %zu cut discovery short and "
              "deleted nothing that was there before\n",
              registry, totals.rows, totals.operations, totals.points, totals.survived,
              totals.failed, totals.refused, totals.cutShort);
  for (const auto& exception : totals.exceptions) {
    std::printf("  expected exception at %zu points: %s\n", exception.second, exception.first.c_str());
  }
}

}  // namespace sweep
