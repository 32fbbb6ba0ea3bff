#include "tools/sim/machine/machine.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "registry/memory/memreg.h"
#include "tools/sim/machine/memreg_sink.h"
#include "tools/sim/machine/sample.h"

namespace sim {

regfile::LineReader::Input Source::Reader() {
  if (!sample) return [this](char* b, std::size_t n) { return file->Read(b, n); };
  sampleAt = 0;
  return [this](char* b, std::size_t n) {
    const std::size_t size = std::strlen(kSampleMachine);
    const std::size_t take = std::min(n, size - sampleAt);
    std::memcpy(b, kSampleMachine + sampleAt, take);
    sampleAt += take;
    return take;
  };
}

bool OpenInputs(const std::vector<std::string>& names, bool again, Machine* machine,
                OutputFiles* files, std::string* error) {
  if (names.empty() && !machine->live) {
    Source sample;
    sample.name = "built-in sample";
    sample.sample = true;
    machine->sources.push_back(std::move(sample));
  }
  for (const std::string& input : names) {
    Source source;
    source.file = std::make_unique<InputFile>();
    const bool open = input == "-" ? source.file->OpenStandardInput(again, error)
                                   : source.file->Open(input, again, error);
    if (!open) return false;
    source.name = source.file->name();
    files->Protect(source.name, source.file->identity());
    machine->sources.push_back(std::move(source));
  }
  return true;
}

bool LoadMachine(Machine* machine, std::string* error) {
  memreg::Reset();
  if (machine->live) {
    MemregSink sink;
    try {
      return ReadLiveArea(machine->area, sink, &machine->liveInput, error);
    } catch (const regfile::SinkError& e) {
      *error = e.what();
      return false;
    }
  }
  try {
    for (Source& source : machine->sources) {
      regfile::LineReader reader(source.Reader(), source.name);
      source.summary = machine->loader.Load(reader);
    }
  } catch (const regfile::Error& e) {
    *error = e.what();
    return false;
  }
  machine->loader.Finish();
  return true;
}

}  // namespace sim
