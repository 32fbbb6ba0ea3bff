/*
 * Fills the in-memory registry from the named inputs, the built-in sample or the live registry,
 * and settles which kind of Windows it stands for. OpenInputs runs first, since it fills the list
 * of sources; LoadMachine then empties memreg, passes each source through a LineReader to the one
 * loader they share, and ends in DecideMachine. That last step reads the loaded keys, so it has to
 * follow the loading. A failure comes back as false with the error text set, while doubts about
 * the inputs go to the machine's warnings and stop nothing here.
 */
#include "tools/sim/machine/machine.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/kx2750.h"
#include "registry/memory/memreg.h"
#include "tools/sim/machine/memreg_sink.h"
#include "tools/sim/machine/sample.h"

namespace sim {

// The function returned holds a pointer to this Source, so the Source may not move or be destroyed
// while it is read: nothing may be added to machine->sources during a load.
regfile::LineReader::Input Source::Reader() {
  if (!sample) return [this](char* b, std::size_t n) { return file->Read(b, n); };
  sampleAt = 0;
  return [this](char* b, std::size_t n) {
    const std::size_t size = std::strlen(kSampleMachine);
    // With 10 bytes left and n at 4096, take is 10; the next call finds sampleAt equal to size and
    // returns 0.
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
    files->ReplaceNoFile("no input is named: a preview of the built-in sample replaces no file "
                         "(name the input, or '-' for standard input)");
    if (StandardInputHoldsData())
      machine->warnings.Add("", 0,
                            "standard input is not read: no input is named, so the preview is of "
                            "the built-in sample (name '-' to read standard input)");
  }
  for (const std::string& input : names) {
    Source source;
    source.file = std::make_unique<InputFile>();
    const bool open = input == "-" ? source.file->OpenStandardInput(again, error)
                                   : source.file->Open(input, again, error);
    if (!open) return false;
    source.name = source.file->name();
    // Name and identity are those of the opened file, so Protect can only follow a successful
    // open. An input that fails leaves the earlier ones in machine->sources.
    files->Protect(source.name, source.file->identity());
    machine->sources.push_back(std::move(source));
  }
  return true;
}

namespace {

const std::string kMachineRoot = "HKEY_LOCAL_MACHINE\\";

// The machine's kind, the in-memory registry made it, the warnings about
// inputs that look like another kind's, and the views of its devices.
void DecideMachine(Machine* machine) {
  const std::string software = kMachineRoot + "SOFTWARE\\";
  const bool wow64Node = memreg::KeyExists(software + KX_WOW64_NODE);
  MachineKind& kind = machine->kind;
  // The live machine's own kind goes before --machine, and that before the inputs. With bits 32
  // and Wow6432Node loaded, the kind is 32-bit by Option, which leads to the first warning below.
  if (machine->live) {
    kind = MachineKind{machine->liveInput.windows64, MachineKind::By::Live};
  } else if (machine->bits != 0) {
    kind = MachineKind{machine->bits == 64, MachineKind::By::Option};
  } else {
    kind = MachineKind{wow64Node, MachineKind::By::Inputs};
  }
  memreg::SetMachine(kind.windows64 ? memreg::Machine::Windows64 : memreg::Machine::Windows32);

  const std::string& names = machine->loader.names();
  const std::string own = software + KX_WOW64_NODE;
  const bool byProgram32 = !wow64Node && machine->loader.classesWow64Node();
  if (!machine->live && !kind.windows64 && wow64Node) {
    machine->warnings.Add(names, 0,
                          "the inputs hold " + own + ", as 64-bit Windows stores a 32-bit "
                          "program's SOFTWARE, but --machine 32 previews 32-bit Windows: the "
                          "logical devices below it, which the call reads there, are left out");
  } else if (!machine->live && kind.windows64 && !wow64Node) {
    machine->warnings.Add(
        names, 0,
        "--machine 64, but the inputs hold no " + own + ": their SOFTWARE is taken for the "
        "64-bit view, as the 64-bit regedit exports it, and the 32-bit view, the call's own, "
        "for one without logical devices" +
            std::string(byProgram32 ? "; but they hold " + software + "Classes\\" KX_WOW64_NODE
                                          " and are a 32-bit program's export, whose SOFTWARE "
                                          "is the 32-bit view: leave --machine out"
                                    : ""));
  } else if (!machine->live && byProgram32) {
    machine->warnings.Add(
        names, 0,
        "the inputs were exported by a 32-bit program on 64-bit Windows (they hold " + software +
            "Classes\\" KX_WOW64_NODE " but no " + own + "): they hold the 32-bit view alone, "
            "previewed as 32-bit Windows, while the call there reads the logical devices of the "
            "64-bit view too; export HKEY_LOCAL_MACHINE with the 64-bit regedit to preview the "
            "call as it runs there");
  }

  // Emptied first, so that loading again does not list the views twice.
  machine->views.clear();
  if (kind.windows64) {
    machine->views.push_back(DeviceView{"32-bit view", kMachineRoot + KX_LOGDEVICES_32BIT_VIEW_PATH});
    machine->views.push_back(DeviceView{"64-bit view", kMachineRoot + KX_LOGDEVICES_PATH});
  } else {
    machine->views.push_back(DeviceView{"", kMachineRoot + KX_LOGDEVICES_PATH});
  }
  const memreg::State loaded = memreg::Snapshot();
  for (DeviceView& view : machine->views) {
    // Both paths go through FoldedName, so spellings that fold alike match.
    const std::string folded = memreg::FoldedName(view.path);
    for (const memreg::Key& key : loaded) {
      const std::string path = memreg::FoldedName(key.path);
      if (path == folded) view.present = true;
      // Counts direct subkeys: LogDevices\Dev0 counts, LogDevices\Dev0\Sub has a further backslash
      // and does not, and LogDevicesOld fails the test for a backslash right after the view's
      // path.
      if (path.size() > folded.size() + 1 && path.compare(0, folded.size(), folded) == 0 &&
          path[folded.size()] == '\\' && path.find('\\', folded.size() + 1) == std::string::npos)
        ++view.devices;
    }
  }
}

}  // namespace

bool LoadMachine(Machine* machine, std::string* error) {
  memreg::Reset();
  if (machine->live) {
    MemregSink sink;
    try {
      if (!ReadLiveArea(machine->area, sink, &machine->liveInput, error)) return false;
    } catch (const regfile::SinkError& e) {
      *error = e.what();
      return false;
    }
    DecideMachine(machine);
    return true;
  }
  try {
    // The loader is the same for all sources, so a later file is applied on top of the earlier
    // ones. A source that fails leaves memreg partly filled, and the caller must not go on with
    // it.
    for (Source& source : machine->sources) {
      regfile::LineReader reader(source.Reader(), source.name);
      source.summary = machine->loader.Load(reader);
    }
  } catch (const regfile::Error& e) {
    *error = e.what();
    return false;
  }
  // Finish comes once, after the last source and before DecideMachine questions the loader.
  machine->loader.Finish();
  DecideMachine(machine);
  return true;
}

}  // namespace sim
