// reg2750-bench: whole calls of AdjustKX2750Entries on the in-memory
// registry, timed with Google Benchmark.
//
// Seeding (memreg::Load) is never timed. A call changes the registry, so
// the whole call is timed two ways:
//
//   Call/<state>          seeded once; one untimed call settles the machine
//                         and a second counts its operations, then the timed
//                         calls run on the settled state. From the first call
//                         on the state stays put: a later call rewrites the
//                         same values and, where instances are not needed,
//                         creates and deletes the same instance services
//                         again. The benchmark checks that the registry after
//                         the timed calls equals the settled one.
//   FirstCall/<state>     the call on the machine as seeded: every iteration
//                         reseeds with the timer paused (a pause and resume
//                         cost some hundred nanoseconds of their own).
//
// and one yardstick without the library:
//
//   RegistryScan/<state>  the registry operations of the device scan alone
//                         (enum, open, query "Unit", close per device), made
//                         directly: how the registry's own cost per operation
//                         grows with the number of devices.
//
// The in-memory registry logs every operation; appending to that log is
// part of each operation's cost and stays in the times. Freeing it is not:
// the log is cleared with the timer paused once it holds kLogLimit entries,
// every iteration from 1,000 devices on and every few dozen calls for the
// small machines. The limit is kept small so that the log does not spread
// the small machines' calls over more memory than one call touches.
//
// The machine states are shared with reg2750-opcounts: built with
// REG2750_BENCH_STATES_ONLY this file holds just BenchStates().
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "registry/memory/memreg.h"
#include "testkit/fragments.h"
#include "testkit/scenario.h"

#ifndef REG2750_BENCH_STATES_ONLY
#include <benchmark/benchmark.h>

#include "entry/entry.h"
#endif

// ---- The machine states --------------------------------------------------------

struct BenchState {
  std::string name;
  std::size_t devices;  // logical devices below LogDevices
  memreg::State before;
};

std::vector<BenchState> BenchStates();

// A registry state from fixture text (paths below HKEY_LOCAL_MACHINE).
memreg::State FromFixture(const std::string& text);

namespace {
const char kMachine[] = "HKEY_LOCAL_MACHINE\\";
}  // namespace

memreg::State FromFixture(const std::string& text) {
  memreg::State state;
  for (const scenario::Key& key : scenario::Parse(text)) {
    memreg::Key out{kMachine + key.path, {}};
    for (const scenario::Value& value : key.values) {
      out.values.push_back(memreg::Value{value.name, value.type,
                                         std::vector<BYTE>(value.data.begin(), value.data.end())});
    }
    state.push_back(std::move(out));
  }
  return state;
}

namespace {

// What device i names as its Unit: one device in eight names an instance
// (1 to 4 in turn); the others name something else, some of it close to an
// instance name (another letter case, one digit too many, a number past 4).
std::string UnitOf(std::size_t i) {
  switch (i % 8) {
    case 0: return "KX2750" + std::to_string(1 + (i / 8) % 4);
    case 1: return "KX27505";
    case 2: return "kx27502";
    case 3: return "LPT1";
    case 4: return "KX2750";
    case 5: return "KX275012";
    case 6: return "COM2";
    default: return "";
  }
}

// Two adapters and the NDIS service, then `count` logical devices, each a key
// with a "Unit" REG_SZ (the text and its NUL). Built directly rather than
// through fixture text: the fixture parser is not meant for 100,000 keys.
memreg::State WithDevices(std::size_t count) {
  memreg::State state =
      FromFixture(fragments::Adapters({1, 2}) + fragments::kNdisWithDependency);
  const std::string devices = std::string(kMachine) + "SOFTWARE\\HALBERK\\BRELK\\LogDevices";
  state.push_back(memreg::Key{devices, {}});
  char name[32];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "\\Device%06zu", i);
    const std::string unit = UnitOf(i);
    std::vector<BYTE> data(unit.begin(), unit.end());
    data.push_back(0);
    state.push_back(memreg::Key{devices + name, {memreg::Value{"Unit", REG_SZ, data}}});
  }
  return state;
}

}  // namespace

std::vector<BenchState> BenchStates() {
  using fragments::Adapters;
  return {
      {"fresh_machine", 0, {}},
      {"nine_adapters", 0,
       FromFixture(Adapters({1, 2, 3, 4, 5, 6, 7, 8, 9}) + fragments::kNdisWithDependency)},
      {"log_devices:1000", 1000, WithDevices(1000)},
      {"log_devices:10000", 10000, WithDevices(10000)},
      {"log_devices:100000", 100000, WithDevices(100000)},
  };
}

#ifndef REG2750_BENCH_STATES_ONLY

namespace {

constexpr std::size_t kLogLimit = 4096;

void ClearLogIfFull(benchmark::State& state) {
  if (memreg::Log().size() < kLogLimit) return;
  state.PauseTiming();
  memreg::ClearLog();
  state.ResumeTiming();
}

BOOL CallOnce() {
  LPSTR message = nullptr;
  return AdjustKX2750Entries(0, 0, &message);
}

bool SameState(const memreg::State& a, const memreg::State& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].path != b[k].path || a[k].values.size() != b[k].values.size()) return false;
    for (std::size_t v = 0; v < a[k].values.size(); ++v) {
      const memreg::Value& x = a[k].values[v];
      const memreg::Value& y = b[k].values[v];
      if (x.name != y.name || x.type != y.type || x.data != y.data) return false;
    }
  }
  return true;
}

void Report(benchmark::State& state, const BenchState& machine, std::size_t opsPerCall) {
  state.counters["ops"] = static_cast<double>(opsPerCall);
  if (machine.devices != 0) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(machine.devices));
  }
}

void SettledCall(benchmark::State& state, const BenchState& machine) {
  memreg::Load(machine.before);
  if (!CallOnce()) {
    state.SkipWithError("the settling call returned FALSE");
    return;
  }
  memreg::ClearLog();
  CallOnce();
  const std::size_t opsPerCall = memreg::Log().size();
  const memreg::State settled = memreg::Snapshot();
  memreg::ClearLog();

  for (auto _ : state) {
    ClearLogIfFull(state);
    benchmark::DoNotOptimize(CallOnce());
  }

  if (memreg::OpenHandleCount() != 0) state.SkipWithError("handles left open");
  if (!SameState(settled, memreg::Snapshot())) {
    state.SkipWithError("the timed calls changed the settled state");
  }
  Report(state, machine, opsPerCall);
}

void FirstCall(benchmark::State& state, const BenchState& machine) {
  std::size_t opsPerCall = 0;
  for (auto _ : state) {
    state.PauseTiming();
    memreg::Load(machine.before);
    state.ResumeTiming();
    benchmark::DoNotOptimize(CallOnce());
    opsPerCall = memreg::Log().size();
  }
  Report(state, machine, opsPerCall);
}

// enum, open, query "Unit", close for every device below the LogDevices key
// held open: the operations the call's scan makes, and nothing else.
std::size_t ScanDevices() {
  HKEY devices;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\HALBERK\\BRELK\\LogDevices", 0,
                    KEY_ALL_ACCESS, &devices) != ERROR_SUCCESS) {
    return 0;
  }
  char buffer[256];
  std::size_t named = 0;
  for (DWORD index = 0;; ++index) {
    DWORD chars = sizeof buffer;
    if (RegEnumKeyExA(devices, index, buffer, &chars, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    HKEY device;
    if (RegOpenKeyExA(devices, buffer, 0, KEY_ALL_ACCESS, &device) != ERROR_SUCCESS) break;
    DWORD bytes = sizeof buffer;
    if (RegQueryValueExA(device, "Unit", nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer),
                         &bytes) == ERROR_SUCCESS) {
      ++named;
    }
    RegCloseKey(device);
  }
  RegCloseKey(devices);
  return named;
}

void RegistryScan(benchmark::State& state, const BenchState& machine) {
  memreg::Load(machine.before);
  for (auto _ : state) {
    ClearLogIfFull(state);
    benchmark::DoNotOptimize(ScanDevices());
  }
  memreg::ClearLog();
  ScanDevices();
  Report(state, machine, memreg::Log().size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // Kept alive until the benchmarks have run: each refers to its state.
  static const std::vector<BenchState> machines = BenchStates();
  for (const BenchState& machine : machines) {
    benchmark::RegisterBenchmark(
        ("Call/" + machine.name).c_str(),
        [&machine](benchmark::State& state) { SettledCall(state, machine); })
        ->Unit(benchmark::kMicrosecond);
  }
  for (const BenchState& machine : machines) {
    benchmark::RegisterBenchmark(
        ("FirstCall/" + machine.name).c_str(),
        [&machine](benchmark::State& state) { FirstCall(state, machine); })
        ->Unit(benchmark::kMicrosecond);
  }
  for (const BenchState& machine : machines) {
    if (machine.devices == 0) continue;
    benchmark::RegisterBenchmark(
        ("RegistryScan/" + machine.name).c_str(),
        [&machine](benchmark::State& state) { RegistryScan(state, machine); })
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

#endif  // REG2750_BENCH_STATES_ONLY
