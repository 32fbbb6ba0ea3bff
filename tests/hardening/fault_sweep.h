// The fault sweep: every registry operation of every swept row refused in
// turn, and the rules each faulted call is held to. One set of rules, run by
// both builds through the scenario backend (testkit/scenario.h): on
// the host against the in-memory registry (hardening-tests), under Wine
// against the real reg2750.dll, whose registry imports are wrapped to log
// and refuse (tests/windows/sweep).
//
// Each row runs once without faults; its operations give the call's N
// operations. Then, for k = 1..N, the row is seeded again and called with
// operation k refused: ERROR_ACCESS_DENIED for opens, creates, sets, queries
// and deletes, and for enumerations also ERROR_MORE_DATA and
// ERROR_KEY_DELETED. Closes are passed over. After each faulted call:
//  - the call removed its arguments from the stack, no key is left open and
//    the call ended within a bounded number of operations;
//  - the result is FALSE with the failure message exactly when the Route
//    cannot be written: its own open of the Linkage key or its set of Route
//    was refused, or the Linkage key is missing because it never existed or
//    the refused operation kept registration from creating it. A refused
//    existence check of an instance service while the Route is listed keeps
//    that instance in the list, whether or not it is there: only "not
//    found" shows it missing;
//  - what the call promises to leave alone is untouched: an instance service
//    that existed and that the pruning walk does not take keeps every value
//    (after a refused discovery read every instance service there before
//    counts as named, so the walk takes only those the call made, and they
//    are gone); an existing Route is changed only by the final write, and
//    stays as it was when that write is refused; no refused operation
//    removes an instance service that existed before a call it cut
//    discovery short of, or, anywhere, one a run without faults keeps;
//  - a following call without faults brings the registry to the state of a
//    run that never failed, except for the entries the call leaves half made
//    on purpose (the exceptions in fault_sweep.cpp).
#ifndef REG2750_TESTS_HARDENING_FAULT_SWEEP_H
#define REG2750_TESTS_HARDENING_FAULT_SWEEP_H

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "registry/memory/memreg.h"
#include "testkit/scenario.h"
#include "testkit/scenario_rows.h"

namespace sweep {

// The rows swept: the whole-call scenarios, and states the scenario table
// has no need of but faults do. For the latter the state after a run
// without faults is the predicted one. All are of the scenarios' machine
// (WholeCallRowsOn): on 64-bit Windows the rows kept for the sweep have
// their logical devices in the 64-bit view, as their text stands.
struct Row {
  std::string name;
  std::string before;
  const WholeCall* scenario;  // null for the rows kept for the sweep
  scenario::Machine machine = scenario::Machine::Windows32;
};
std::vector<Row> Rows(const std::vector<WholeCall>& scenarios);

// The row seeded and called once without faults: the operations it made.
std::vector<scenario::Operation> CleanLog(const Row& row);

// One operation as a line of a clean log: scenario::Describe, and for a
// delete also the subkey it named ("delete A\B = 0 (subkey B)").
std::string LogLine(const scenario::Operation& operation);

// The file of clean logs the host build writes (sweep-clean-logs), one for
// each kind of machine, and the Wine sweep compares its own with, one block
// per row:
//   row NAME
//   LINE...          (LogLine of each operation)
//   end
extern const char kCleanLogsHeader[];  // the file's first line

struct Totals {
  std::size_t rows = 0;
  std::size_t operations = 0;  // in the runs without faults
  std::size_t points = 0;
  std::size_t survived = 0;
  std::size_t failed = 0;
  std::size_t refused = 0;   // points that ended FALSE, the Route unwritten
  std::size_t cutShort = 0;  // points that cut discovery short: only what the call made pruned
  std::size_t reported = 0;  // failing points reported as test failures
  std::map<std::string, std::size_t> exceptions;  // what -> points
};

struct Options {
  // The whole registry after the run without faults, where the backend can
  // read all of it (the host). Without it that run is compared with the
  // prediction on the owned keys only.
  std::function<memreg::State()> wholeRegistry;
  // Told the name of each fault point before it runs, so that a crash can
  // name the point.
  std::function<void(const std::string&)> starting;
};

// Sweeps one row: its run without faults must be the predicted one (and
// the scenario table's), then every fault point is checked. Problems are
// reported as test failures, the first 20 of a sweep in full.
void SweepRow(const Row& row, const Options& options, Totals& totals);

// "fault sweep on REGISTRY: 15 rows, ..." and the exceptions used.
void Print(const Totals& totals, const char* registry);

}  // namespace sweep

#endif  // REG2750_TESTS_HARDENING_FAULT_SWEEP_H
