// RunOnThisMachine (live_machine.h): the steps on this machine's registry.
#include "tools/msiaction/live_machine.h"

#include "tools/msiaction/saved_store.h"
#include "tools/msiaction/steps.h"
#include "tools/sim/machine/area.h"
#include "tools/sim/machine/live_registry.h"
#include "tools/sim/machine/live_writer.h"
#include "tools/sim/machine/state_file.h"

namespace msiaction {

namespace {

class LiveMachine : public Machine {
 public:
  explicit LiveMachine(std::string keyPath) : keyPath_(std::move(keyPath)) {}

  bool ReadArea(memreg::State* area, std::string* error) override {
    sim::StateSink sink;
    sim::LiveSummary summary;
    if (!sim::ReadLiveArea(area_, sink, &summary, error, sim::LiveData::Stored)) return false;
    *area = sink.Take();
    return true;
  }
  bool Utf16Data() const override { return true; }
  CallOutcome Call() override { return CallLibrary(); }
  std::string SavedPlace() const override { return "HKEY_LOCAL_MACHINE\\" + keyPath_; }
  bool Save(const std::string& bytes, std::string* error) override {
    return SaveProtected(keyPath_, bytes, error);
  }
  bool Load(std::string* bytes, bool* found, std::string* error) override {
    return LoadProtected(keyPath_, bytes, found, error);
  }
  bool Discard(std::string* error) override { return DiscardProtected(keyPath_, error); }
  regfile::Sink& Registry() override { return writer_; }
  std::vector<std::string> TakeRefusals() override { return writer_.TakeFailures(); }

 private:
  const std::string keyPath_;
  const sim::Area area_;
  sim::LiveRegistrySink writer_;
};

class LineLog : public Log {
 public:
  explicit LineLog(const LineOut& out) : out_(out) {}
  void Info(const std::string& line) override { out_(false, line); }
  void Error(const std::string& line) override { out_(true, line); }

 private:
  const LineOut& out_;
};

}  // namespace

bool RunOnThisMachine(Step step, const std::string& productCode, const LineOut& out) {
  LineLog log(out);
  std::string keyPath, error;
  if (!SavedKeyPath(productCode, &keyPath, &error)) {
    log.Error(kLogPrefix + error);
    return false;
  }
  LiveMachine machine(keyPath);
  switch (step) {
    case Step::Deferred:
      return RunDeferred(machine, log);
    case Step::Rollback:
      return RunRollback(machine, log);
    case Step::Commit:
      return RunCommit(machine, log);
  }
  return false;
}

}  // namespace msiaction
