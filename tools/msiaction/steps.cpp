/*
 * Carries out the install steps on a Machine and words their log lines. One step hands the next
 * only the saved bytes the Machine keeps: SavedAreaFile makes them before the library's call, and
 * ParseSavedArea turns them back and vets them before the rollback writes anything. The change
 * counts and the rollback both come from comparing whole snapshots of the area, not from what the
 * call reports.
 */
#include "tools/msiaction/steps.h"

#include <cstdio>

#include "common/kx2750.h"
#include "common/utf8.h"
#include "regfile/codepage.h"
#include "tools/sim/effects/changes.h"
#include "tools/sim/machine/area.h"
#include "tools/sim/machine/state_file.h"

namespace msiaction {

const char kLogPrefix[] = "reg2750: ";

namespace {

const char kMachine[] = "HKEY_LOCAL_MACHINE\\";

std::string Line(const std::string& text) { return kLogPrefix + text; }

std::string Number(std::size_t n) { return std::to_string(n); }

std::string Plural(std::size_t n, const char* one, const char* many) {
  return Number(n) + " " + (n == 1 ? one : many);
}

std::size_t ValueCount(const memreg::State& state) {
  std::size_t n = 0;
  for (const memreg::Key& key : state) n += key.values.size();
  return n;
}

// Keys in a State carry the root and the KX_ formats do not, so it goes in front. snprintf cuts a
// path too long for KX_PATH_CHARS, which would then match no key or the wrong one.
std::string InstancePath(int n) {
  char path[KX_PATH_CHARS];
  std::snprintf(path, sizeof path, KX_INSTANCE_PATH_FORMAT, n);
  return kMachine + std::string(path);
}

// "KX27503", added to a list of them.
void AddInstance(std::string* list, int n) {
  char name[KX_PATH_CHARS];
  std::snprintf(name, sizeof name, KX_INSTANCE_SERVICE_FORMAT, n);
  *list += (list->empty() ? "" : ", ") + std::string(name);
}

// Names are matched by regfile::SameName, not byte for byte. The result points into `state` and is
// good only while that stays unchanged.
const memreg::Key* FindKey(const memreg::State& state, const std::string& path) {
  for (const memreg::Key& key : state)
    if (regfile::SameName(key.path, path)) return &key;
  return nullptr;
}

// String data in UTF-8: UTF-16LE as stored, or 8-bit text of the code page.
std::string TextOf(const std::vector<BYTE>& data, bool utf16) {
  const std::string_view bytes = sim::DataView(data);
  if (!utf16) return regfile::CodePageToUtf8(bytes);
  std::string text;
  // Utf16LeNext moves `i` on, so the loop has no step of its own. It needs two bytes to go on, so
  // an odd last byte is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size();) {
    char utf8[4];
    text.append(utf8, Utf8Encode(Utf16LeNext(bytes.data(), bytes.size(), &i), utf8));
  }
  return text;
}

// The entries of the Route the call left, as written: "KX27501" "KX27502".
std::string RouteEntries(const memreg::State& after, bool utf16) {
  const memreg::Key* linkage = FindKey(after, kMachine + std::string(KX_LINKAGE_PATH));
  if (linkage == nullptr) return "(no Linkage key)";
  for (const memreg::Value& value : linkage->values) {
    if (!regfile::SameName(value.name, KX_VALUE_ROUTE)) continue;
    const std::string text = TextOf(value.data, utf16);
    std::string entries;
    std::size_t start = 0;
    // Reads NUL-ended entries: "A", NUL, "B", NUL, NUL gives ends at 1 and 3, then end and start
    // both at 4, which stops it with "A B". Text after the last NUL is left out.
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
      if (end == start) break;  // the list's closing NUL
      entries += (entries.empty() ? "" : " ") + text.substr(start, end - start);
    }
    return entries.empty() ? "(an empty list)" : entries;
  }
  return "(no Route value)";
}

std::string DiscoveryLine(const CallOutcome& outcome) {
  std::string line = "discovery: " +
                     Plural(outcome.adapterCount, "adapter instance service",
                            "adapter instance services") +
                     " (NDIS2750n), unit count " + Number(outcome.unitCount);
  std::string named;
  for (int n = KX_FIRST_INSTANCE; n <= KX_LAST_INSTANCE; ++n)
    if (outcome.named[n - KX_FIRST_INSTANCE]) AddInstance(&named, n);
  if (!named.empty()) line += " (" + named + " named by the logical devices)";
  if (!outcome.discoveryComplete)
    line += "; not every read was answered, so every instance service that was there counts as "
            "named and is kept";
  return line;
}

// What the call did, from the area before and after it.
void LogChanges(const memreg::State& before, const memreg::State& after,
                const CallOutcome& outcome, bool utf16, Log& log) {
  std::string created, deleted;
  for (int n = KX_FIRST_INSTANCE; n <= KX_LAST_INSTANCE; ++n) {
    const std::string path = InstancePath(n);
    // Only presence is compared, so a service deleted and made again within the call shows in
    // neither list.
    const bool was = FindKey(before, path) != nullptr, is = FindKey(after, path) != nullptr;
    if (!was && is) AddInstance(&created, n);
    if (was && !is) AddInstance(&deleted, n);
  }
  log.Info(Line("instance services created: " + (created.empty() ? "none" : created) +
                "; deleted: " + (deleted.empty() ? "none" : deleted)));
  // After a discovery cut short, every instance service that was there
  // counts as named too.
  bool named = outcome.unitCount != 0;
  for (int n = KX_FIRST_INSTANCE; n <= KX_LAST_INSTANCE && !outcome.discoveryComplete; ++n)
    named = named || FindKey(before, InstancePath(n)) != nullptr;
  if (outcome.result) {
    if (outcome.adapterCount == 0 && !named) {
      log.Info(Line("no Route written: no adapter and no unit"));
    } else {
      log.Info(Line("Route written: " + RouteEntries(after, utf16)));
    }
  }
  const sim::ChangeCounts c = sim::ComputeChanges(before, after).Count();
  log.Info(Line("changes: keys " + Number(c.keysCreated) + " created, " + Number(c.keysDeleted) +
                " deleted; values " + Number(c.valuesAdded) + " added, " +
                Number(c.valuesChanged) + " changed, " + Number(c.valuesRemoved) + " removed"));
}

}  // namespace

std::string SavedAreaFile(const memreg::State& area) {
  regfile::WriterOptions options = regfile::RegeditLayout(regfile::Format::Version5);
  // ParseSavedArea reads with the same option; the two have to change together, or a saved area
  // would not come back as it was stored.
  options.storedData = true;
  return sim::StateFile(area, options);
}

bool ParseSavedArea(const std::string& bytes, memreg::State* area, std::string* error) {
  sim::StateSink sink;
  regfile::ReadOptions options;
  options.unicodeNames = true;
  options.storedData = true;
  try {
    regfile::Read(bytes, "the saved area", sink, options);
  } catch (const regfile::Error& e) {
    *error = e.what();
    return false;
  }
  // Only what the call can reach: the area's keys, and the keys on the
  // way to them, bare.
  const sim::Area callArea;
  // An ancestor with values is refused as well: ReadArea gives ancestors as bare keys, so an area
  // saved by RunDeferred has none.
  for (const memreg::Key& key : sink.state()) {
    const sim::Place place = callArea.Classify(key.path);
    if (place == sim::Place::Outside || (place == sim::Place::Ancestor && !key.values.empty())) {
      *error = "it holds " + key.path + ", outside the call's area";
      return false;
    }
  }
  *area = sink.Take();
  return true;
}

bool RunDeferred(Machine& machine, Log& log) {
  std::string error;
  const std::string place = machine.SavedPlace();
  // Goes first: should the read or the save below fail, a leftover would still be there for
  // RunRollback, which would put back the area of an earlier install.
  if (!machine.Discard(&error)) {
    log.Error(Line("cannot remove the area an earlier install left in " + place +
                   ", so the call is not made: " + error));
    return false;
  }
  memreg::State before;
  if (!machine.ReadArea(&before, &error)) {
    log.Error(Line("cannot read the call's area, so the call is not made: " + error));
    return false;
  }
  if (!machine.Save(SavedAreaFile(before), &error)) {
    log.Error(Line("cannot save the call's area for rollback, so the call is not made: " + error));
    return false;
  }
  log.Info(Line("saved the call's area for rollback (" + Plural(before.size(), "key", "keys") +
                ", " + Plural(ValueCount(before), "value", "values") + ") in " + place));

  const CallOutcome outcome = machine.Call();
  log.Info(Line(DiscoveryLine(outcome)));
  if (outcome.result) {
    log.Info(Line("AdjustKX2750Entries returned TRUE"));
  } else {
    log.Error(Line("AdjustKX2750Entries returned FALSE: " + outcome.message));
  }
  memreg::State after;
  if (machine.ReadArea(&after, &error)) {
    LogChanges(before, after, outcome, machine.Utf16Data(), log);
  } else {
    // Logged as information, since this read serves the log alone; the step's result stays the
    // call's.
    log.Info(Line("cannot read the call's area after the call: " + error));
  }
  return outcome.result;
}

bool RunRollback(Machine& machine, Log& log) {
  std::string error, bytes;
  const std::string place = machine.SavedPlace();
  bool found = false;
  if (!machine.Load(&bytes, &found, &error)) {
    log.Error(Line("cannot read the saved area in " + place + ", nothing is put back: " + error));
    return false;
  }
  if (!found) {
    log.Info(Line("no saved area in " + place + ": nothing to put back"));
    return true;
  }
  memreg::State saved, now;
  // The saved bytes and the present area are both read and checked before the first write, so
  // these early returns leave the registry as it stands and the saved area in its place.
  if (!ParseSavedArea(bytes, &saved, &error)) {
    log.Error(Line("the saved area in " + place + " cannot be used, nothing is put back: " + error));
    return false;
  }
  if (!machine.ReadArea(&now, &error)) {
    log.Error(Line("cannot read the call's area, nothing is put back: " + error));
    return false;
  }
  const sim::Area area;
  const sim::ChangeSet undo = sim::ComputeUndo(saved, now, area);
  sim::ApplyChanges(undo, machine.Registry());
  const sim::ChangeCounts c = undo.Count();
  // The counts are the undo's, so they mirror the call: a key the call created is one key removed
  // here, and a value it removed is one set again.
  log.Info(Line("rollback of the call: keys " + Number(c.keysDeleted) + " removed, " +
                Number(c.keysCreated) + " made again; values " + Number(c.valuesChanged) +
                " set back, " + Number(c.valuesAdded) + " set again, " +
                Number(c.valuesRemoved) + " removed"));
  bool ok = true;
  // Each refused write is logged and fails the step, but the check and the discard below still
  // run.
  for (const std::string& refused : machine.TakeRefusals()) {
    log.Error(Line("rollback could not " + refused));
    ok = false;
  }
  memreg::State again;
  // The same comparison as for the undo, now on a fresh read: an empty result means nothing is
  // left to put back. This also catches a write that was lost without a refusal.
  if (!machine.ReadArea(&again, &error)) {
    log.Error(Line("cannot read the call's area after the rollback: " + error));
    ok = false;
  } else if (!sim::ComputeUndo(saved, again, area).empty()) {
    log.Error(Line("the call's area is not as it was before the call"));
    ok = false;
  } else {
    log.Info(Line("the call's area is as it was before the call"));
  }
  // Runs even when the checks above failed; once it succeeds, a further rollback finds no saved
  // area and has nothing to put back.
  if (!machine.Discard(&error)) {
    log.Error(Line("cannot remove the saved area in " + place + ": " + error));
    ok = false;
  }
  return ok;
}

// Discard takes a missing saved area as success, so a repeated commit succeeds too; the call's
// area is neither read nor changed.
bool RunCommit(Machine& machine, Log& log) {
  std::string error;
  const std::string place = machine.SavedPlace();
  if (!machine.Discard(&error)) {
    log.Error(Line("cannot remove the saved area in " + place + ": " + error));
    return false;
  }
  log.Info(Line("the install is done: the saved area in " + place + " is removed"));
  return true;
}

}  // namespace msiaction
