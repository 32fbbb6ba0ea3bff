// reg2750-opcounts: the registry operations one call of AdjustKX2750Entries
// makes, counted from the in-memory registry's log, by operation.
//
//   reg2750-opcounts              the Markdown tables and the checks
//   reg2750-opcounts --log NAME   every operation of the two calls on the
//                                 machine NAME (a benchmark state or a
//                                 scenario row), one line each
//
// Every machine is called twice: the first call on the machine as seeded,
// the second on the state the first left (the settled state the benchmark
// times). The machines are the benchmark's states and the whole-call
// scenario rows of the test suite.
//
// The checks look for operations a call has no use for: a key opened or
// created while a handle to it is still open, a value queried again with no
// write in between, and handles left open; the exit code is 1 when one of
// these is found. A value written twice in one call is listed for review.
#include <strings.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "registry/memory/memreg.h"
#include "testkit/scenario_rows.h"

// From call_bench.cpp.
struct BenchState {
  std::string name;
  std::size_t devices;
  memreg::State before;
};
std::vector<BenchState> BenchStates();
memreg::State FromFixture(const std::string& text);

namespace {

const memreg::Op kOps[] = {memreg::Op::Open,     memreg::Op::Create,     memreg::Op::SetValue,
                           memreg::Op::QueryValue, memreg::Op::EnumKey, memreg::Op::DeleteKey,
                           memreg::Op::Close};
constexpr std::size_t kOpCount = sizeof kOps / sizeof kOps[0];

struct Machine {
  std::string name;
  std::string kind;  // "bench" or "scenario"
  memreg::State before;
};

struct CallRecord {
  BOOL result = FALSE;
  std::vector<memreg::LogEntry> log;
  std::size_t handlesLeft = 0;
};

std::vector<Machine> Machines() {
  std::vector<Machine> machines;
  for (BenchState& state : BenchStates()) {
    machines.push_back(Machine{state.name, "bench", std::move(state.before)});
  }
  for (const WholeCall& row : WholeCallRows()) {
    machines.push_back(Machine{row.name, "scenario", FromFixture(row.before)});
  }
  return machines;
}

CallRecord Call() {
  memreg::ClearLog();
  CallRecord record;
  LPSTR message = nullptr;
  record.result = AdjustKX2750Entries(0, 0, &message);
  record.log = memreg::Log();
  record.handlesLeft = memreg::OpenHandleCount();
  return record;
}

std::array<CallRecord, 2> TwoCalls(const Machine& machine) {
  memreg::Load(machine.before);
  CallRecord first = Call();
  CallRecord second = Call();
  return {std::move(first), std::move(second)};
}

std::array<std::size_t, kOpCount> CountByOp(const std::vector<memreg::LogEntry>& log) {
  std::array<std::size_t, kOpCount> counts{};
  for (const memreg::LogEntry& entry : log) ++counts[static_cast<std::size_t>(entry.op)];
  return counts;
}

std::string Fold(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// ---- Checks -------------------------------------------------------------------

// What a check found: `serious` for an operation the call has no use for
// (a key opened while it is held, a value queried again with nothing
// written in between, a handle left open); otherwise a value written twice
// in one call, listed for review, since a first write can be a placeholder
// the call means to replace.
struct Finding {
  bool serious;
  std::string what;     // the operation and the reason, without its number
  std::string machine;  // where it was seen first
  int call;
  std::size_t seen = 1;  // calls it was seen in
};

void AddFinding(std::vector<Finding>& findings, bool serious, const std::string& what,
                const std::string& machine, int call) {
  for (Finding& finding : findings) {
    if (finding.what == what) {
      ++finding.seen;
      return;
    }
  }
  findings.push_back(Finding{serious, what, machine, call});
}

// Keeps track of the keys held open, by path, as the log goes: an open or a
// create that succeeds adds a handle, a close removes one. The log does not
// name the handle value, so a close is matched with the path it names.
void CheckCall(const std::string& machine, int call, const CallRecord& record,
               std::vector<Finding>& findings) {
  std::map<std::string, int> held;               // folded path -> handles open
  std::map<std::string, std::size_t> lastQuery;  // folded "path|name" -> entry number
  std::map<std::string, std::size_t> setCount;   // folded "path|name" -> sets
  auto add = [&](bool serious, const memreg::LogEntry& entry, const std::string& why) {
    AddFinding(findings, serious, memreg::Describe(entry) + ": " + why, machine, call);
  };

  for (std::size_t i = 0; i < record.log.size(); ++i) {
    const memreg::LogEntry& entry = record.log[i];
    const std::string path = Fold(entry.path);
    const std::string value = path + "|" + Fold(entry.name);
    switch (entry.op) {
      case memreg::Op::Open:
      case memreg::Op::Create:
        if (held[path] > 0) add(true, entry, "the key is already held open");
        if (entry.result == ERROR_SUCCESS) ++held[path];
        break;
      case memreg::Op::Close:
        if (held[path] > 0) --held[path];
        break;
      case memreg::Op::QueryValue:
        if (lastQuery.count(value) != 0) add(true, entry, "queried again with no write between");
        lastQuery[value] = i + 1;
        break;
      case memreg::Op::SetValue:
        lastQuery.erase(value);
        if (++setCount[value] == 2) add(false, entry, "the value is written a second time");
        break;
      case memreg::Op::DeleteKey:
        // A deleted key takes its values with it: a later query is news.
        for (auto it = lastQuery.begin(); it != lastQuery.end();) {
          it = it->first.compare(0, path.size(), path) == 0 ? lastQuery.erase(it) : ++it;
        }
        break;
      case memreg::Op::EnumKey:
        break;
    }
  }
  if (record.handlesLeft != 0) {
    AddFinding(findings, true, "handles left open after the call", machine, call);
  }
}

// ---- Output -----------------------------------------------------------------------

void PrintTable(const std::vector<Machine>& machines,
                const std::vector<std::array<CallRecord, 2>>& calls, const char* kind) {
  std::printf("| machine | call | result |");
  for (memreg::Op op : kOps) std::printf(" %s |", memreg::OpName(op));
  std::printf(" total |\n|---|---|---|");
  for (std::size_t i = 0; i < kOpCount; ++i) std::printf("--:|");
  std::printf("--:|\n");
  for (std::size_t m = 0; m < machines.size(); ++m) {
    if (machines[m].kind != kind) continue;
    for (int c = 0; c < 2; ++c) {
      const CallRecord& record = calls[m][static_cast<std::size_t>(c)];
      std::printf("| %s | %s | %s |", machines[m].name.c_str(), c == 0 ? "first" : "settled",
                  record.result ? "TRUE" : "FALSE");
      for (std::size_t count : CountByOp(record.log)) std::printf(" %zu |", count);
      std::printf(" %zu |\n", record.log.size());
    }
  }
  std::printf("\n");
}

// The keys a call opens or creates more than once, for the reader to judge
// (each opening belongs to a separate phase of the call, or it does not):
// per key, in how many of the calls counted, and how often at the most.
struct Reopened {
  std::string path;      // as first spelled
  std::size_t calls = 0;  // calls that open it more than once
  std::size_t most = 0;   // the most openings in one call
};

void CountReopenedKeys(const CallRecord& record, std::vector<Reopened>& keys) {
  std::map<std::string, std::size_t> openings;  // folded path -> openings
  std::map<std::string, std::string> spelled;
  for (const memreg::LogEntry& entry : record.log) {
    if (entry.op != memreg::Op::Open && entry.op != memreg::Op::Create) continue;
    const std::string folded = Fold(entry.path);
    if (openings[folded]++ == 0) spelled[folded] = entry.path;
  }
  for (const auto& [folded, count] : openings) {
    if (count < 2) continue;
    auto it = keys.begin();
    while (it != keys.end() && Fold(it->path) != folded) ++it;
    if (it == keys.end()) it = keys.insert(keys.end(), Reopened{spelled[folded]});
    ++it->calls;
    if (count > it->most) it->most = count;
  }
}

int PrintLog(const std::vector<Machine>& machines, const char* name) {
  for (const Machine& machine : machines) {
    if (strcasecmp(machine.name.c_str(), name) != 0) continue;
    const std::array<CallRecord, 2> calls = TwoCalls(machine);
    for (int c = 0; c < 2; ++c) {
      const CallRecord& record = calls[static_cast<std::size_t>(c)];
      std::printf("%s, %s call: %s, %zu operations\n", machine.name.c_str(),
                  c == 0 ? "first" : "settled", record.result ? "TRUE" : "FALSE",
                  record.log.size());
      for (std::size_t i = 0; i < record.log.size(); ++i) {
        std::printf("%6zu  %s\n", i + 1, memreg::Describe(record.log[i]).c_str());
      }
    }
    return 0;
  }
  std::fprintf(stderr, "reg2750-opcounts: no machine named %s; the machines are:\n", name);
  for (const Machine& machine : machines) std::fprintf(stderr, "  %s\n", machine.name.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Machine> machines = Machines();
  if (argc == 3 && std::strcmp(argv[1], "--log") == 0) return PrintLog(machines, argv[2]);
  if (argc != 1) {
    std::fprintf(stderr, "usage: reg2750-opcounts [--log MACHINE]\n");
    return 2;
  }

  std::vector<std::array<CallRecord, 2>> calls;
  std::vector<Finding> findings;
  for (const Machine& machine : machines) {
    calls.push_back(TwoCalls(machine));
    for (int c = 0; c < 2; ++c) {
      CheckCall(machine.name, c + 1, calls.back()[static_cast<std::size_t>(c)], findings);
    }
  }

  std::printf("### Registry operations per call: benchmark states\n\n");
  PrintTable(machines, calls, "bench");
  std::printf("### Registry operations per call: whole-call scenarios\n\n");
  PrintTable(machines, calls, "scenario");

  std::vector<Reopened> reopened;
  for (const auto& pair : calls) {
    for (const CallRecord& record : pair) CountReopenedKeys(record, reopened);
  }
  std::printf("### Keys opened or created more than once in one call\n\n");
  std::printf("| key | calls (of %zu) | most in one call |\n|---|--:|--:|\n",
              2 * machines.size());
  for (const Reopened& key : reopened) {
    std::printf("| %s | %zu | %zu |\n", key.path.c_str(), key.calls, key.most);
  }
  std::printf("\n### Checks\n\n");
  bool serious = false;
  for (const Finding& finding : findings) {
    serious = serious || finding.serious;
    std::printf("- %s: %s (first in %s, call %d; in %zu call(s) in all)\n",
                finding.serious ? "UNNEEDED" : "review", finding.what.c_str(),
                finding.machine.c_str(), finding.call, finding.seen);
  }
  if (!serious) {
    std::printf("%sNo key opened while already held, no value queried twice without a write "
                "between, no handle left open.\n",
                findings.empty() ? "" : "\n");
  }
  return serious ? 1 : 0;
}
