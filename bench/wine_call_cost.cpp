// wine-call-cost: what one call of the real reg2750.dll costs under Wine
// against its floor, the registry operations it makes.
//
//   wine-call-cost.exe [--rounds N]
//
// Every registry operation under Wine is a round trip to the registry
// server. For each machine the call is made once with the DLL's registry
// imports wrapped (testkit/win_dll_imports.h), which records its
// operations with their arguments; then, in N rounds (default 101), the
// machine is reseeded (not timed) before each of:
//   call      AdjustKX2750Entries, the imports given back to ADVAPI32 as
//             the DLL was loaded: the library as shipped;
//   wrapped   the same call through the wrappers, which log it: what the
//             wrappers add;
//   replay    the recorded operations made directly by this program, one
//             by one with the same arguments and buffers, no library: the
//             call's floor.
// The order of the three turns with each round. Each replay must get the
// answers the call got and leave the owned keys as the call leaves them.
// Prints the medians and the ratio call / replay; a ratio near 1 says that
// the library adds nothing to the registry's own cost.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/fragments.h"
#include "testkit/scenario.h"
#include "testkit/win_dll_imports.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Machine {
  const char* name;
  std::string fixture;
};

// What device i names as its Unit: one in eight names an instance service
// (1 to 4 in turn), the others something else, some of it close.
std::string UnitOf(std::size_t i) {
  static const char* const kOthers[] = {"KX27505", "kx27502", "LPT1", "KX2750",
                                        "KX275012", "COM2", ""};
  return i % 8 == 0 ? "KX2750" + std::to_string(1 + (i / 8) % 4) : kOthers[i % 8 - 1];
}

std::vector<Machine> Machines() {
  std::string devices;
  char name[16];
  for (std::size_t i = 0; i < 100; ++i) {
    std::snprintf(name, sizeof name, "Device%03u", static_cast<unsigned>(i));
    devices += fragments::Device(name, UnitOf(i));
  }
  return {
      {"fresh machine", ""},
      {"9 adapters, 100 logical devices",
       fragments::Adapters({1, 2, 3, 4, 5, 6, 7, 8, 9}) + fragments::kNdisWithDependency + devices},
  };
}

// Makes the recorded calls directly; false, with the first difference, when
// an answer differs from the recorded one.
bool Replay(const std::vector<dllimports::Call>& calls, std::string* difference) {
  std::vector<HKEY> handed(calls.size() + 1, NULL);  // handed[n]: what call n handed out
  std::vector<char> buffer;
  bool same = true;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const dllimports::Call& call = calls[i];
    const scenario::Operation& op = call.operation;
    HKEY key = call.key == 0 ? HKEY_LOCAL_MACHINE : call.key > 0 ? handed[call.key] : NULL;
    LONG answer = ERROR_INVALID_HANDLE;
    switch (op.op) {
      case scenario::Op::Open:
        answer = RegOpenKeyExA(key, call.subkey.c_str(), call.options, call.access, &handed[i + 1]);
        break;
      case scenario::Op::Create: {
        DWORD disposition = 0;
        answer = RegCreateKeyExA(key, call.subkey.c_str(), 0, NULL, call.options, call.access, NULL,
                                 &handed[i + 1], &disposition);
        break;
      }
      case scenario::Op::SetValue:
        answer = RegSetValueExA(key, op.name.c_str(), 0, call.type,
                                reinterpret_cast<const BYTE*>(call.data.data()),
                                static_cast<DWORD>(call.data.size()));
        break;
      case scenario::Op::QueryValue: {
        DWORD type = 0;
        DWORD size = call.capacity;
        buffer.resize(call.capacity + 1);
        answer = RegQueryValueExA(key, op.name.c_str(), NULL, call.typeWanted ? &type : NULL,
                                  call.dataWanted ? reinterpret_cast<BYTE*>(buffer.data()) : NULL,
                                  call.sizeWanted ? &size : NULL);
        break;
      }
      case scenario::Op::EnumKey: {
        DWORD chars = call.capacity;
        buffer.resize(call.capacity + 1);
        answer = RegEnumKeyExA(key, op.index, buffer.data(), &chars, NULL, NULL, NULL, NULL);
        break;
      }
      case scenario::Op::DeleteKey:
        answer = RegDeleteKeyA(key, call.subkey.c_str());
        break;
      case scenario::Op::Close:
        answer = RegCloseKey(key);
        break;
    }
    if (answer != op.result && same) {
      *difference = "#" + std::to_string(i + 1) + " " + scenario::Describe(op) + " answered " +
                    std::to_string(answer) + " on replay";
      same = false;
    }
  }
  return same;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Milliseconds(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 101;
  if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0) {
    rounds = std::atoi(argv[2]);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: wine-call-cost [--rounds N]\n");
    return 2;
  }
  if (rounds < 1) rounds = 1;
  HMODULE dll = GetModuleHandleA("reg2750.dll");
  bool ok = true;
  std::printf("| machine | operations | call | wrapped | replay | call / replay | per operation |\n"
              "|---|--:|--:|--:|--:|--:|--:|\n");
  for (const Machine& machine : Machines()) {
    const scenario::State before = scenario::Parse(machine.fixture);
    scenario::Seed(before);  // loads the DLL and wraps its imports
    const scenario::Outcome first = scenario::Call();
    const std::vector<dllimports::Call> calls = dllimports::Calls();
    const std::string after = scenario::Describe(scenario::ReadOwned());
    if (!first.result || !first.stackBalanced || scenario::OpenHandles() != 0) {
      std::fprintf(stderr, "%s: the recorded call failed\n", machine.name);
      return 1;
    }
    if (!dll) dll = GetModuleHandleA("reg2750.dll");

    std::vector<double> call, wrapped, replay;
    for (int round = 0; round < rounds; ++round) {
      for (int turn = 0; turn < 3; ++turn) {
        const int which = (round + turn) % 3;
        scenario::Seed(before);
        std::string error;
        if (which == 1 && !dllimports::Wrap(dll, &error)) {
          std::fprintf(stderr, "cannot wrap the imports again: %s\n", error.c_str());
          return 1;
        }
        if (which != 1) dllimports::Unwrap();
        const Clock::time_point start = Clock::now();
        std::string difference;
        bool same = true;
        if (which == 2) {
          same = Replay(calls, &difference);
        } else {
          same = scenario::Call().result == first.result;
          difference = "the call's result";
        }
        const double took = Milliseconds(start);
        (which == 0 ? call : which == 1 ? wrapped : replay).push_back(took);
        if (!same || scenario::Describe(scenario::ReadOwned()) != after) {
          std::fprintf(stderr, "%s: round %d (%s) differs from the recorded call: %s\n",
                       machine.name, round, which == 2 ? "replay" : "call", difference.c_str());
          ok = false;
        }
      }
    }
    std::string ignored;
    dllimports::Wrap(dll, &ignored);
    const double c = Median(call), w = Median(wrapped), r = Median(replay);
    std::printf("| %s | %zu | %.3f ms | %.3f ms | %.3f ms | %.3f | %.1f us |\n", machine.name,
                calls.size(), c, w, r, c / r, r * 1000 / static_cast<double>(calls.size()));
  }
  std::printf("(medians of %d rounds; call: the DLL's imports as loaded; wrapped: through the "
              "logging wrappers; replay: the same operations without the library)\n",
              rounds);
  return ok ? 0 : 1;
}
