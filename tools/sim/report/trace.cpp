/*
 * Explains a call's registry log, operation by operation, in terms of what the call was doing.
 * TraceCall gives the log to an Interpreter, which walks it once: Paths tells what kind of key an
 * entry touches, phase_ how far the call has come, and the two together choose the meaning.
 * Findings of earlier entries (adapters, named units, existing keys) decide how later ones read,
 * so the log must be whole and in its original order. Unnumbered notes sum up each stage where it
 * ends. The functions at the end turn the finished steps into text.
 */
#include "tools/sim/report/trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <unordered_set>

#include "common/kx2750.h"
#include "discovery/discovery.h"
#include "tools/sim/report/removal_order.h"
#include "tools/sim/report/values.h"

namespace sim {

namespace {

using memreg::LogEntry;
using memreg::Op;

// Changes ASCII letters only and keeps the length. Classify depends on that: it finds a position
// in the lowered path and cuts the original there.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// 8-bit text of the code page as UTF-8.
std::string Utf8(const std::string& ansi) { return memreg::UnicodeName(ansi); }

// What a logged key is to the call.
struct Target {
  enum Kind {
    Other,
    Adapter,         // NDIS2750n
    DeviceList,      // LogDevices
    Device,          // LogDevices\NAME
    Ndis,            // Ndis2750
    Driver,          // KX2750
    Linkage,         // KX2750\Linkage
    DriverParameters,
    EventSource,     // EventLog\System\KX2750
    Instance,        // KX2750n
    InstanceSubkey,  // KX2750n\NAME
    ServicesRoot,
  };
  Kind kind = Other;
  int n = 0;         // Adapter, Instance, InstanceSubkey
  std::string rest;  // Device, InstanceSubkey: the name below (8-bit)
};

// The call's known paths, lowered once because registry key names are compared without regard to
// case. Position i in adapters_ or instances_ stands for the first number plus i, so both lists
// must be filled in ascending order without gaps.
class Paths {
 public:
  Paths() {
    for (int n = KX_FIRST_ADAPTER; n <= KX_LAST_ADAPTER; ++n)
      adapters_.push_back(Lower(Formatted(KX_ADAPTER_PATH_FORMAT, n)));
    for (int n = KX_FIRST_INSTANCE; n <= KX_LAST_INSTANCE; ++n)
      instances_.push_back(Lower(Formatted(KX_INSTANCE_PATH_FORMAT, n)));
  }

  // Tells what a logged path is to the call; Other when it is none of the known keys. Fixed paths
  // match whole, while below an instance or the device list a name of any depth matches.
  Target Classify(const std::string& path) const {
    const std::string p = Lower(path);
    Target t;
    for (std::size_t i = 0; i < adapters_.size(); ++i)
      if (p == adapters_[i]) return Make(Target::Adapter, KX_FIRST_ADAPTER + static_cast<int>(i));
    for (std::size_t i = 0; i < instances_.size(); ++i) {
      const int n = KX_FIRST_INSTANCE + static_cast<int>(i);
      if (p == instances_[i]) return Make(Target::Instance, n);
      // A subkey needs the instance's path, a backslash and at least one character more. The test
      // for the backslash keeps out a sibling whose name merely starts the same, such as KX275010
      // beside KX27501.
      if (p.size() > instances_[i].size() + 1 && p.compare(0, instances_[i].size(), instances_[i]) == 0 &&
          p[instances_[i].size()] == '\\') {
        t = Make(Target::InstanceSubkey, n);
        // Cut from `path`, not from the lowered `p`, so the trace shows the name as it was logged.
        t.rest = path.substr(instances_[i].size() + 1);
        return t;
      }
    }
    if (p == devices_) return Make(Target::DeviceList, 0);
    if (p.size() > devices_.size() + 1 && p.compare(0, devices_.size(), devices_) == 0 &&
        p[devices_.size()] == '\\') {
      t = Make(Target::Device, 0);
      t.rest = path.substr(devices_.size() + 1);
      return t;
    }
    if (p == ndis_) return Make(Target::Ndis, 0);
    if (p == driver_) return Make(Target::Driver, 0);
    if (p == linkage_) return Make(Target::Linkage, 0);
    if (p == driverParameters_) return Make(Target::DriverParameters, 0);
    if (p == eventSource_) return Make(Target::EventSource, 0);
    if (p == services_) return Make(Target::ServicesRoot, 0);
    return t;
  }

 private:
  static Target Make(Target::Kind kind, int n) {
    Target t;
    t.kind = kind;
    t.n = n;
    return t;
  }
  std::vector<std::string> adapters_, instances_;
  const std::string devices_ = Lower(KX_LOGDEVICES_PATH);
  const std::string ndis_ = Lower(KX_NDIS_SERVICE_PATH);
  const std::string driver_ = Lower(KX_DRIVER_PATH);
  const std::string linkage_ = Lower(KX_LINKAGE_PATH);
  const std::string driverParameters_ = Lower(KX_DRIVER_PARAMETERS_PATH);
  const std::string eventSource_ = Lower(KX_EVENTLOG_SOURCE_PATH);
  const std::string services_ = Lower(KX_SERVICES_ROOT);
};

const char kCutShort[] = "discovery cut short: no instance service there before will be deleted";

// The path of a key below HKEY_LOCAL_MACHINE as the log spells it.
std::string LogPath(const std::string& fullPath) {
  // "HKEY_LOCAL_MACHINE\SOFTWARE\X" gives "SOFTWARE\X". The root itself and keys under other roots
  // give an empty string.
  const std::string root = "HKEY_LOCAL_MACHINE";
  if (Lower(fullPath.substr(0, root.size())) != Lower(root)) return "";
  if (fullPath.size() == root.size()) return "";
  return fullPath.substr(root.size() + 1);
}

// The instance service a Unit names: its text up to its first NUL, equal
// byte for byte to an instance service's name, as discovery compares it; 0
// when it names none.
int NamedInstance(const std::vector<BYTE>& data) {
  const BYTE* nul = static_cast<const BYTE*>(std::memchr(data.data(), 0, data.size()));
  // Without a NUL the whole data is the name. "KX27502", a NUL and further bytes give 2; "kx27502"
  // gives 0, since case counts here, unlike in key paths.
  const std::string unit(data.begin(), nul ? data.begin() + (nul - data.data()) : data.end());
  for (int n = KX_FIRST_INSTANCE; n <= KX_LAST_INSTANCE; ++n)
    if (unit == Formatted(KX_INSTANCE_SERVICE_FORMAT, n)) return n;
  return 0;
}

// The entries of a Route list: '"KX27501"', '"KX27503"' as KX27501, KX27503.
std::vector<std::string> RouteEntries(const std::vector<BYTE>& data) {
  std::vector<std::string> entries;
  std::string entry;
  // Each entry ends with a NUL, and an empty entry ends the list. Bytes after the last NUL are
  // therefore not taken as an entry. Quotes come off only as a pair, so an entry that is a single
  // quote mark stays as it is.
  for (BYTE b : data) {
    if (b != 0) {
      entry += static_cast<char>(b);
      continue;
    }
    if (entry.empty()) break;
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
      entry = entry.substr(1, entry.size() - 2);
    entries.push_back(Utf8(entry));
    entry.clear();
  }
  return entries;
}

// Follows one call through its log. phase_ only moves forward, and most meanings depend on it,
// because the call opens the same key for different reasons at different stages. An object serves
// for one log: Run hands its trace away and nothing is reset.
class Interpreter {
 public:
  // Holds `before` by reference, so the state must outlive the object. Its paths are brought to
  // the log's form (below the root, 8-bit, lower case), or Exists would not find them.
  explicit Interpreter(const memreg::State& before) : before_(before) {
    for (const memreg::Key& key : before) exists_.insert(Lower(memreg::AnsiName(LogPath(key.path))));
  }

  // The removals are worked out first because Step needs them when it meets a service key's
  // delete. After the last entry both stages are ended by hand, in case the log stopped before an
  // entry that would do so; each does nothing the second time. EndDiscovery must come first:
  // EndInstances moves phase_ past the point where the discovery note is still made.
  Trace Run(const std::vector<LogEntry>& log) {
    orderDependent_ = OrderDependentRemovals(log, before_);
    for (std::size_t i = 0; i < log.size(); ++i) Step(i + 1, log[i]);
    EndDiscovery();
    EndInstances();
    // Asked after EndInstances, which adds to units_ when discovery was cut short.
    if (!routeSeen_ && adapters_.empty() && units_.empty())
      Note("no adapter and no unit named: the call returns TRUE without writing the Route");
    return std::move(trace_);
  }

 private:
  // Compared with < and >, so the order here must stay the order in which the call works.
  enum class Phase { Adapters, Devices, Writing, Instances, Pruning, Route };

  // Adds a step without a number; PrintTrace marks it with a star.
  void Note(const std::string& text) {
    TraceStep step;
    step.meaning = text;
    trace_.push_back(std::move(step));
  }

  bool Exists(const std::string& path) const { return exists_.count(Lower(path)) != 0; }

  // Keeps track of which keys exist, from the state before and the call's
  // own creates and deletes.
  void Track(const LogEntry& e) {
    // A failed operation leaves the registry as it was, so the set stays too.
    if (e.result != ERROR_SUCCESS) return;
    if (e.op == Op::Create) {
      // A create makes the missing keys on its way too.
      std::string path = Lower(e.path);
      // For "a\b\c" the loop adds "a" and "a\b"; the line after it adds the whole path.
      for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1))
        exists_.insert(path.substr(0, at));
      exists_.insert(path);
    } else if (e.op == Op::DeleteKey) {
      exists_.erase(Lower(e.path));
    }
  }

  void Step(std::size_t number, const LogEntry& e) {
    // Kept for CutShort, which the methods below call without being given the number.
    number_ = number;
    const Target t = paths_.Classify(e.path);
    const bool discovery = t.kind == Target::Adapter || t.kind == Target::DeviceList ||
                           t.kind == Target::Device;
    // The first entry on any other key ends discovery. This is done before the entry's meaning is
    // made, so that the summary stands above it and the entry is read in the new phase.
    if (!discovery || phase_ > Phase::Devices) EndDiscovery();
    // Once every instance number has been tested, the last one may still be in the making: its
    // creates, its values and opens of its subkeys belong to it. Any other open, or a delete,
    // shows that the call has gone on to pruning or to the Route.
    if (phase_ == Phase::Instances && instancesChecked_ == KX_INSTANCE_COUNT &&
        (e.op == Op::Open || e.op == Op::DeleteKey) &&
        !(e.op == Op::Open && t.kind == Target::InstanceSubkey))
      EndInstances();

    std::string meaning;
    if (t.kind == Target::Adapter && phase_ <= Phase::Adapters) {
      meaning = Adapter(e, t);
    } else if ((t.kind == Target::DeviceList || t.kind == Target::Device) && phase_ <= Phase::Devices) {
      phase_ = Phase::Devices;
      meaning = Devices(e, t);
    } else {
      meaning = Writing(e, t);
    }
    // Read before Track, which adds a created key to the set; after it every successful create
    // would read "there already". Writing asks Exists too, so the meaning must also be made before
    // Track.
    const bool existed = Exists(e.path);
    Track(e);
    if (meaning.empty()) meaning = Plain(e, existed);

    TraceStep step;
    step.number = number;
    step.operation = e;
    step.meaning = meaning;
    trace_.push_back(std::move(step));
    // The end of a removal (the service key's delete): what of it the
    // registry's order decided.
    if (e.op == Op::DeleteKey && t.kind == Target::Instance) {
      for (const OrderDependentRemoval& removal : orderDependent_)
        if (removal.instance == t.n) Note(OrderNote(removal));
    }
  }

  // What an operation without a meaning of its own in the call's terms did.
  static std::string Plain(const LogEntry& e, bool existed) {
    const bool ok = e.result == ERROR_SUCCESS;
    switch (e.op) {
      case Op::Create:
        // The result is ERROR_SUCCESS either way, so the state before the entry has to decide.
        if (ok) return existed ? "there already" : "created";
        return "can be neither opened nor created";
      case Op::SetValue:
        return ok ? "" : "not written; the call goes on";
      case Op::Open:
        return ok ? "" : "does not open";
      case Op::DeleteKey:
        return ok ? "deleted" : "not deleted";
      case Op::QueryValue:
      case Op::EnumKey:
        return ok ? "" : "cannot be read";
      case Op::Close:
        break;
    }
    return "";
  }

  // ---- Discovery ----------------------------------------------------------

  void CutShort(std::size_t number, const std::string& why) {
    // Only the first cut is kept: with failures at operations 5 and 9 the summary names 5.
    if (!complete_) return;
    complete_ = false;
    cutAt_ = number;
    cutWhy_ = why;
  }

  std::string Adapter(const LogEntry& e, const Target& t) {
    if (e.op != Op::Open) return "";
    const std::string n = std::to_string(t.n);
    // Only "not found" proves an adapter absent. Any other error leaves open whether it is there,
    // so discovery counts as incomplete.
    if (e.result == ERROR_SUCCESS) {
      adapters_.push_back(Utf8(e.path.substr(e.path.rfind('\\') + 1)));
      return "adapter " + n + " present";
    }
    if (e.result == ERROR_FILE_NOT_FOUND) return "adapter " + n + " absent";
    CutShort(number_, "adapter " + n);
    return "adapter " + n + " not readable: " + kCutShort;
  }

  // On 64-bit Windows the call reads the devices of its own view, then of
  // the 64-bit view; the latter's are named so.
  std::string Devices(const LogEntry& e, const Target& t) {
    const std::string view = e.view64 ? " (64-bit view)" : "";
    const std::string device = Utf8(t.rest) + view;
    switch (e.op) {
      case Op::Open:
        if (t.kind == Target::DeviceList) {
          if (e.result == ERROR_SUCCESS) return "the list of logical devices" + view;
          if (e.result == ERROR_FILE_NOT_FOUND) return "no logical devices" + view + ": no unit named there";
          CutShort(number_, "the logical devices" + view);
          return "the logical devices" + view + " do not open: " + kCutShort;
        }
        // A failed open that discovery accepts as an answer gets Plain's "does not open" and does
        // not cut discovery short.
        if (IsReadableAnswer(kOpenDevice, e.result)) return "";
        CutShort(number_, "device " + device);
        return "device " + device + " does not open: the scan ends; " + kCutShort;
      case Op::EnumKey:
        if (e.result == ERROR_SUCCESS) return "logical device " + Utf8(e.subkey) + view;
        if (e.result == ERROR_NO_MORE_ITEMS) return "no more logical devices" + view;
        // The entry brings no name, so the device is called by its index. It might name a unit
        // that is never seen, hence the cut.
        if (e.result == ERROR_MORE_DATA) {
          const std::string device = "logical device #" + std::to_string(e.index) + view;
          CutShort(number_, device);
          return device + ": its name is not handed over: skipped; " + kCutShort;
        }
        CutShort(number_, "the list of logical devices" + view);
        return "the list of logical devices" + view + " cannot be read: " + kCutShort;
      case Op::QueryValue: {
        if (e.result == ERROR_SUCCESS) {
          const int n = NamedInstance(e.data);
          if (n == 0) return "device " + device + ": Unit names no instance service";
          const std::string unit = Formatted(KX_INSTANCE_SERVICE_FORMAT, n);
          // A unit counts once however many devices name it, since Needed uses the size of units_.
          // Every device is still listed: if A and B both name KX27502, units_ holds one 2 and the
          // text says "KX27502 by" both.
          if (std::find(units_.begin(), units_.end(), n) == units_.end()) units_.push_back(n);
          namedBy_[n - KX_FIRST_INSTANCE].push_back(device);
          return "device " + device + ": Unit names " + unit;
        }
        if (e.result == ERROR_FILE_NOT_FOUND) return "device " + device + " has no Unit";
        // Like a missing Unit, one that is too long is passed over without cutting discovery
        // short; the other errors below do cut it.
        if (e.result == ERROR_MORE_DATA)
          return "device " + device + ": its Unit is longer than " +
                 std::to_string(KX_UNIT_BYTES) + " bytes: skipped";
        CutShort(number_, "the Unit of device " + device);
        return "device " + device + ": its Unit cannot be read: " + kCutShort;
      }
      default:
        return "";
    }
  }

  std::string UnitsText() const {
    if (units_.empty()) return "no unit named";
    std::vector<std::string> named;
    // units_ is in the order found, so a sorted copy gives the text. This must run before
    // EndInstances, which can add units that no device names and that would have nothing after
    // "by".
    std::vector<int> sorted = units_;
    std::sort(sorted.begin(), sorted.end());
    for (int n : sorted)
      named.push_back(Formatted(KX_INSTANCE_SERVICE_FORMAT, n) + " by " +
                      Joined(namedBy_[n - KX_FIRST_INSTANCE]));
    return Plural(units_.size(), "unit", "units") + " named (" + Joined(named) + ")";
  }

  std::string CountsText() const {
    return Plural(adapters_.size(), "adapter", "adapters") + " and " +
           Plural(units_.size(), "named unit", "named units");
  }

  // One instance service for each adapter or each named unit, whichever are more: 3 adapters and 1
  // unit need 3. The figure can grow until EndInstances has added its units.
  std::size_t Needed() const { return std::max(adapters_.size(), units_.size()); }

  bool InUse(int n) const {
    return std::find(units_.begin(), units_.end(), n) != units_.end();
  }

  void EndDiscovery() {
    if (phase_ > Phase::Devices) return;
    phase_ = Phase::Writing;
    std::string text = "discovery: " + Plural(adapters_.size(), "adapter", "adapters");
    if (!adapters_.empty()) text += " (" + Joined(adapters_) + ")";
    text += "; " + UnitsText() + "; ";
    if (complete_) {
      text += "the whole machine seen";
    } else {
      text += "cut short at operation " + std::to_string(cutAt_) + " (" + cutWhy_ +
              "): the instance services there before count as named";
    }
    Note(text);
  }

  // ---- After discovery ------------------------------------------------------

  void EndInstances() {
    // Runs once, whoever calls it first: Step, Route or Run.
    if (phase_ > Phase::Instances || instancesEnded_) return;
    instancesEnded_ = true;
    // After discovery cut short, a device unseen may name any instance
    // service that was there before: each counts as named.
    if (!complete_) {
      std::vector<std::string> kept;
      for (int n = KX_FIRST_INSTANCE; n <= KX_LAST_INSTANCE; ++n) {
        // existed_ is also true for a service that was there but did not open, so that one is kept
        // as well.
        if (!existed_[n - KX_FIRST_INSTANCE]) continue;
        kept.push_back(Formatted(KX_INSTANCE_SERVICE_FORMAT, n));
        // The test prevents a second entry for the same number, which would raise Needed. With 2
        // named and 1 and 2 there before, units_ becomes 2, 1 and two are needed. It has to happen
        // before the pruning list is made, which reads both units_ and Needed.
        if (!InUse(n)) units_.push_back(n);
      }
      Note("discovery was cut short: the instance services there before count as named (" +
           (kept.empty() ? std::string("none") : Joined(kept)) + ")");
    }
    // What pruning will visit: the instance numbers from 4 down that no
    // device names, until as many remain as are needed.
    if (Needed() < KX_INSTANCE_COUNT) {
      // The test above keeps this subtraction from wrapping. With instances 1 to 4, two adapters
      // and one device naming 4, two are needed and two go: 4 is passed over, 3 and 2 are listed,
      // 1 stays. Numbers are listed whether or not their service exists.
      std::size_t toDelete = KX_INSTANCE_COUNT - Needed();
      for (int n = KX_LAST_INSTANCE; n >= KX_FIRST_INSTANCE && toDelete > 0; --n) {
        if (InUse(n)) continue;
        pruned_.push_back(n);
        --toDelete;
      }
    }
    if (Needed() >= KX_INSTANCE_COUNT) {
      Note("no pruning: all " + std::to_string(KX_INSTANCE_COUNT) + " instance services are needed (" +
           CountsText() + ")");
    } else {
      std::vector<std::string> numbers;
      for (int n : pruned_) numbers.push_back(std::to_string(n));
      Note("pruning: " + NeededText() + "; deleted, from " + std::to_string(KX_LAST_INSTANCE) +
           " down and passing over those a device names: " +
           (numbers.empty() ? "none" : "instance " + Joined(numbers)));
    }
    phase_ = Phase::Pruning;
  }

  std::string NeededText() const {
    const std::size_t needed = Needed();
    if (needed == 0) return "no instance service is needed (no adapter and no unit named)";
    return Plural(needed, "instance service", "instance services") +
           (needed == 1 ? " is" : " are") + " needed (the larger of " + CountsText() + ")";
  }

  // The meaning of an entry outside discovery. An empty answer leaves the wording to Plain.
  std::string Writing(const LogEntry& e, const Target& t) {
    const bool ok = e.result == ERROR_SUCCESS;
    switch (t.kind) {
      case Target::Ndis:
        if (e.op == Op::Open) {
          if (ok) return "the NDIS service is there";
          return "no NDIS service: no dependency written";
        }
        if (e.op == Op::SetValue) return ok ? "Ndis2750 depends on KX2750" : "the dependency is not written";
        return "";
      case Target::Driver:
        if (e.op == Op::Create) {
          if (!ok) return "the driver service can be neither opened nor created: none of its keys is written";
          return Exists(e.path) ? "driver service, there already: its values are written again"
                                : "driver service created";
        }
        return "";
      case Target::Linkage:
        // The Linkage key is used twice. While the driver's keys are written it is created and, if
        // need be, given an empty Route; at the end it is opened and the real Route written. An
        // open, or any entry from pruning on, belongs to the end.
        if (phase_ >= Phase::Pruning || (e.op == Op::Open)) return Route(e);
        if (e.op == Op::Create && !ok)
          return "the Linkage key can be neither opened nor created: the driver's keys after it are not written";
        if (e.op == Op::QueryValue) {
          if (e.result == ERROR_FILE_NOT_FOUND) return "no Route yet: an empty one is written";
          if (ok) return "a Route is there: kept until the Route is written at the end";
          return "the Route cannot be read: left as it is";
        }
        if (e.op == Op::SetValue) return ok ? "an empty Route" : "the empty Route is not written";
        return "";
      case Target::Instance:
        return Instance(e, t);
      case Target::InstanceSubkey:
        return InstanceSubkey(e, t);
      case Target::ServicesRoot:
        return "";
      default:
        return "";
    }
  }

  std::string Instance(const LogEntry& e, const Target& t) {
    const std::string n = std::to_string(t.n);
    const bool ok = e.result == ERROR_SUCCESS;
    // An instance's key is opened for three reasons: to see whether it must be created, to prune
    // it, and to see whether the Route lists it. The phase and the number expected next tell them
    // apart, and what fits neither of the first two is taken for the Route.
    if (e.op == Op::Open) {
      // The tests come in ascending order: after two of them, with numbers from 1, only an open of
      // 3 counts as the next.
      if (phase_ < Phase::Instances || (phase_ == Phase::Instances && instancesChecked_ < KX_INSTANCE_COUNT &&
                                        t.n == instancesChecked_ + KX_FIRST_INSTANCE)) {
        phase_ = Phase::Instances;
        ++instancesChecked_;
        // Only "not found" counts as missing, for no other error proves that the service is not
        // there.
        existed_[t.n - KX_FIRST_INSTANCE] = e.result != ERROR_FILE_NOT_FOUND;
        if (ok) return "instance " + n + " exists: left as it is";
        if (e.result == ERROR_FILE_NOT_FOUND) return "instance " + n + " missing: created with its default parameters";
        return "instance " + n + " does not open: not created";
      }
      // Pruning opens the keys in the order of pruned_, so the front is the one expected. pruning_
      // then ties the listing and the delete that follow to this removal.
      if (phase_ == Phase::Pruning && !pruned_.empty() && t.n == pruned_.front()) {
        pruned_.pop_front();
        pruning_ = t.n;
        if (ok) return "instance " + n + " is not needed: its subkeys, then its key, are deleted";
        if (e.result == ERROR_FILE_NOT_FOUND) return "instance " + n + " is not there: nothing to delete";
        return "instance " + n + " does not open: not deleted";
      }
      return Route(e, t);
    }
    if (e.op == Op::Create) {
      if (!ok) return "instance " + n + " can be neither opened nor created";
      return "";  // created or there already, from the state
    }
    if (e.op == Op::EnumKey && pruning_ == t.n) {
      if (ok) return "subkey " + Utf8(e.subkey);
      if (e.result == ERROR_NO_MORE_ITEMS) return "no more subkeys";
      return "a subkey that is not named: it stays, and so does instance " + n;
    }
    if (e.op == Op::DeleteKey && pruning_ == t.n) {
      pruning_ = 0;
      if (ok) return "instance " + n + " deleted: no logical device names it, and only " + NeededText();
      // The registry refuses with this code to delete a key that still has subkeys.
      if (e.result == ERROR_ACCESS_DENIED) return "instance " + n + " not deleted: subkeys remain";
      return "instance " + n + " not deleted";
    }
    return "";
  }

  std::string InstanceSubkey(const LogEntry& e, const Target& t) {
    if (e.op == Op::DeleteKey) {
      const std::string key = Formatted(KX_INSTANCE_SERVICE_FORMAT, t.n) + "\\" + Utf8(t.rest);
      // A subkey that remains keeps its parent, as a key with subkeys is not deleted.
      return e.result == ERROR_SUCCESS ? key + " deleted"
                                       : key + " not deleted: instance " + std::to_string(t.n) + " stays";
    }
    if (e.op == Op::Create && e.result != ERROR_SUCCESS)
      return "the instance's parameters can be neither opened nor created";
    return "";
  }

  // The Route at the end: the existence tests, the Linkage key, the write.
  std::string Route(const LogEntry& e, const Target& t = Target()) {
    // Ends the stage before, so that the pruning note comes above this step; the phase is set
    // after it because EndInstances sets its own. With the default Target the entry is on the
    // Linkage key, otherwise on an instance.
    EndInstances();
    phase_ = Phase::Route;
    const bool ok = e.result == ERROR_SUCCESS;
    if (t.kind == Target::Instance) {
      const std::string n = std::to_string(t.n);
      if (ok) return "instance " + n + " exists: listed in the Route";
      if (e.result == ERROR_FILE_NOT_FOUND) return "instance " + n + " missing: not listed";
      return "instance " + n + " does not open, yet is not reported missing: listed in the Route";
    }
    if (e.op == Op::Open) {
      // Set even when the open or the write fails, so that Run does not add its note that no Route
      // was called for.
      routeSeen_ = true;
      return ok ? "" : "the Linkage key does not open: the call returns FALSE with its message";
    }
    if (e.op == Op::SetValue) {
      routeSeen_ = true;
      if (!ok) return "Route not written: the call returns FALSE with its message";
      const std::vector<std::string> entries = RouteEntries(e.data);
      return "Route written: " + (entries.empty() ? std::string("no instance service") : Joined(entries));
    }
    return "";
  }

  const memreg::State& before_;
  std::vector<OrderDependentRemoval> orderDependent_;
  Paths paths_;
  std::unordered_set<std::string> exists_;  // lower-case log paths
  Trace trace_;
  Phase phase_ = Phase::Adapters;
  std::size_t number_ = 0;
  // False from the first cut on; cutAt_ and cutWhy_ hold something only then.
  bool complete_ = true;
  std::size_t cutAt_ = 0;
  std::string cutWhy_;
  std::vector<std::string> adapters_;
  std::vector<int> units_;
  // The devices that name each instance service, at its number less KX_FIRST_INSTANCE, as in
  // existed_.
  std::vector<std::string> namedBy_[KX_INSTANCE_COUNT];
  // How many existence tests were seen, and so which number is expected next.
  int instancesChecked_ = 0;
  bool existed_[KX_INSTANCE_COUNT] = {};  // the existence tests of instance creation
  bool instancesEnded_ = false;
  // Instance numbers still to be opened for pruning, highest first.
  std::deque<int> pruned_;
  // The instance being removed, 0 for none. NamedInstance uses 0 in the same way, so no instance
  // may have that number.
  int pruning_ = 0;
  bool routeSeen_ = false;
};

}  // namespace

Trace TraceCall(const std::vector<memreg::LogEntry>& log, const memreg::State& before) {
  return Interpreter(before).Run(log);
}

std::string ResultName(long code) {
  struct Name {
    long code;
    const char* name;
  };
  // The values are the Win32 error codes of winerror.h. A code not in the table is shown by
  // number: 32 gives "error 32".
  static const Name names[] = {
      {0, "ERROR_SUCCESS"},
      {2, "ERROR_FILE_NOT_FOUND"},
      {3, "ERROR_PATH_NOT_FOUND"},
      {5, "ERROR_ACCESS_DENIED"},
      {6, "ERROR_INVALID_HANDLE"},
      {8, "ERROR_NOT_ENOUGH_MEMORY"},
      {14, "ERROR_OUTOFMEMORY"},
      {87, "ERROR_INVALID_PARAMETER"},
      {161, "ERROR_BAD_PATHNAME"},
      {234, "ERROR_MORE_DATA"},
      {259, "ERROR_NO_MORE_ITEMS"},
      {1009, "ERROR_BADDB"},
      {1010, "ERROR_BADKEY"},
      {1011, "ERROR_CANTOPEN"},
      {1012, "ERROR_CANTREAD"},
      {1013, "ERROR_CANTWRITE"},
      {1014, "ERROR_REGISTRY_RECOVERED"},
      {1015, "ERROR_REGISTRY_CORRUPT"},
      {1016, "ERROR_REGISTRY_IO_FAILED"},
      {1018, "ERROR_KEY_DELETED"},
      {1020, "ERROR_KEY_HAS_CHILDREN"},
      {1021, "ERROR_CHILD_MUST_BE_VOLATILE"},
      {1450, "ERROR_NO_SYSTEM_RESOURCES"},
  };
  for (const Name& n : names)
    if (n.code == code) return n.name;
  return "error " + std::to_string(code);
}

std::string OperationKey(const memreg::LogEntry& entry) {
  return entry.path.empty() ? "HKEY_LOCAL_MACHINE" : Utf8(entry.path);
}

std::string OperationValueName(const memreg::LogEntry& entry) { return Utf8(entry.name); }

std::string OperationData(const memreg::LogEntry& entry) {
  // Tested before the result, because the data is what the call tried to write and tells something
  // even when refused. For the reads below, data means something only after success.
  if (entry.op == Op::SetValue) return DescribeValue(entry.type, entry.data);  // even refused
  if (entry.result != ERROR_SUCCESS) return "";
  switch (entry.op) {
    case Op::QueryValue:
      return entry.data.empty() ? "" : DescribeValue(entry.type, entry.data);
    case Op::EnumKey:
      return "\"" + Utf8(entry.subkey) + "\"";
    default:
      return "";
  }
}

// The value's name or the index stands after the key, and the data last, if there is any. Listing
// index 2 of a key and getting subkey A ends in: #2 = ERROR_SUCCESS, "A".
std::string DescribeOperation(const memreg::LogEntry& entry) {
  std::string text = std::string(memreg::OpName(entry.op)) + " " + OperationKey(entry);
  if (entry.op == Op::SetValue || entry.op == Op::QueryValue)
    text += " [" + OperationValueName(entry) + "]";
  else if (entry.op == Op::EnumKey)
    text += " #" + std::to_string(entry.index);
  if (entry.view64) text += " (64-bit view)";
  text += " = " + ResultName(entry.result);
  const std::string data = OperationData(entry);
  if (!data.empty()) text += ", " + data;
  return text;
}

void PrintTrace(std::ostream& out, const Trace& trace, const std::string& indent) {
  for (const TraceStep& step : trace) {
    if (step.number == 0) {
      out << indent << "      * " << step.meaning << "\n";
      continue;
    }
    const std::string number = std::to_string(step.number);
    // Numbers are set flush right in five columns: 42 gets three blanks. From six digits on the
    // test gives none, where the unsigned subtraction would wrap. Five columns and a blank make
    // six, so a note's star stands where the operations' text begins.
    out << indent << std::string(number.size() < 5 ? 5 - number.size() : 0, ' ') << number << ' '
        << DescribeOperation(step.operation);
    if (!step.meaning.empty()) out << " -- " << step.meaning;
    out << "\n";
  }
}

}  // namespace sim
