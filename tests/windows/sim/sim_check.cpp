// The Windows side of the check of reg2750-sim against the real DLL
// (sim-vs-dll.sh): the keys the call owns, removed from the registry or
// compared with the state a .reg file holds.
//
//   sim-check clean               removes every owned key
//   sim-check compare FILE.reg... the owned keys of each file against the
//                                 registry, type and bytes of every value
//   sim-check compare --services FILE.reg...
//                                 the same for the owned keys below the
//                                 services root only (not the logical
//                                 devices, whose names the 8-bit functions
//                                 may not be able to open)
//   sim-check compare [--services] --area FILE.reg...
//                                 the same for the owned keys in the
//                                 call's area (tools/sim/machine/area.h)
//                                 only, as the area read from a live
//                                 registry holds them
//   sim-check compare --stored ...
//                                 the files name keys as the machine stores
//                                 them, as the 64-bit regedit exports them;
//                                 without it, as a 32-bit program (the
//                                 32-bit regedit, the setup) names them, so
//                                 that on 64-bit Windows their SOFTWARE is
//                                 SOFTWARE\Wow6432Node
//
// The owned keys are the scenarios' (scenario::OwnedRoots()), all below
// HKEY_LOCAL_MACHINE and read as stored (both views of 64-bit Windows); a
// file's keys elsewhere are not compared. Exit code 0 when everything is
// the same, 1 when something differs, 2 on an error.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "registry/win32/registry_backend.h"
#include "regfile/codepage.h"
#include "regfile/regfile.h"
#include "regfile/regtree.h"
#include "testkit/scenario.h"
#include "testkit/win_registry.h"
#include "tests/windows/sim/wine_tools.h"
#include "tools/sim/machine/area.h"

namespace {

const char kMachine[] = "HKEY_LOCAL_MACHINE\\";

std::string ParentOf(const std::string& path) { return path.substr(0, path.rfind('\\')); }
std::string LeafOf(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

bool Report(const winreg::Status& status) {
  if (status.ok()) return true;
  std::fprintf(stderr, "sim-check: %s\n", status.Describe().c_str());
  return false;
}

int Clean() {
  for (const std::string& root : scenario::OwnedRoots()) {
    if (!Report(winreg::DeleteTree(HKEY_LOCAL_MACHINE, root, root, winreg::kStoredView))) return 2;
  }
  std::printf("sim-check: owned keys removed\n");
  return 0;
}

bool servicesOnly = false;
bool areaOnly = false;
bool storedFiles = false;

// The keys of a listing in the call's area or on the way to it.
regfile::Listing InArea(const regfile::Listing& listing) {
  if (!areaOnly) return listing;
  static const sim::Area area;
  regfile::Listing kept;
  for (const regfile::KeyData& key : listing)
    if (area.Classify(key.path) != sim::Place::Outside) kept.push_back(key);
  return kept;
}

// The owned roots compared.
std::vector<std::string> Roots() {
  std::vector<std::string> roots;
  for (const std::string& root : scenario::OwnedRoots())
    if (!servicesOnly || root.rfind("SYSTEM\\", 0) == 0) roots.push_back(root);
  return roots;
}

// The owned keys in the registry. Each root's parent is spelled as
// OwnedRoots() spells it (Wine stores HKLM\SYSTEM as "System"); the root
// and everything below it as the registry stores it.
bool OwnedInRegistry(regfile::Listing* owned) {
  owned->clear();
  for (const std::string& root : Roots()) {
    HKEY parent;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ParentOf(root).c_str(), 0, KEY_READ | winreg::kStoredView,
                      &parent) != ERROR_SUCCESS) {
      continue;
    }
    std::string stored;
    winreg::Status status = winreg::StoredSubkeyName(parent, ParentOf(root), LeafOf(root), &stored);
    RegCloseKey(parent);
    if (status.code == ERROR_FILE_NOT_FOUND) continue;
    if (!Report(status)) return false;
    regfile::Listing below;
    if (!Report(winsim::ReadMachineTree(ParentOf(root) + "\\" + stored, &below, winreg::kStoredView)))
      return false;
    owned->insert(owned->end(), below.begin(), below.end());
  }
  *owned = winsim::Normalized(InArea(*owned));
  return true;
}

// A file's key as stored: on 64-bit Windows a 32-bit program's SOFTWARE\X
// is SOFTWARE\Wow6432Node\X.
std::string Stored(const std::string& path) {
  static const std::string software = std::string(kMachine) + "SOFTWARE\\";
  if (storedFiles || !RunsUnderWow64() || path.size() < software.size() ||
      !regfile::SameName(path.substr(0, software.size()), software)) {
    return path;
  }
  return path.substr(0, software.size()) + "Wow6432Node\\" + path.substr(software.size());
}

// The owned keys of a file's state (names read as UTF-8), spelled as
// OwnedInRegistry spells them: as the 8-bit functions give names.
regfile::Listing OwnedInFile(const regfile::Tree& tree) {
  regfile::Listing all = tree.List();
  for (regfile::KeyData& key : all) key.path = Stored(key.path);
  regfile::Listing owned;
  for (const std::string& root : Roots()) {
    const std::string parent = kMachine + ParentOf(root);
    for (regfile::KeyData key : winsim::Below(all, kMachine + root)) {
      key.path = parent + regfile::CodePageText(key.path.substr(parent.size()));
      for (regfile::ValueData& value : key.values) value.name = regfile::CodePageText(value.name);
      owned.push_back(key);
    }
  }
  return winsim::Normalized(InArea(owned));
}

std::size_t ValueCount(const regfile::Listing& listing) {
  std::size_t values = 0;
  for (const regfile::KeyData& key : listing) values += key.values.size();
  return values;
}

int Compare(const std::vector<std::string>& files) {
  regfile::Listing registry;
  if (!OwnedInRegistry(&registry)) return 2;
  int result = 0;
  for (const std::string& file : files) {
    std::string bytes, error;
    if (!winsim::ReadWholeFile(file, &bytes, &error)) {
      std::fprintf(stderr, "sim-check: %s\n", error.c_str());
      return 2;
    }
    regfile::Tree tree;
    // A whole machine's export holds names the code page lacks (outside
    // the owned keys); string data as the 8-bit functions give it.
    regfile::ReadOptions options;
    options.unicodeNames = true;
    options.replaceMissing = true;
    try {
      regfile::Read(std::move(bytes), file, tree, options);
    } catch (const regfile::Error& e) {
      std::fprintf(stderr, "sim-check: %s\n", e.what());
      return 2;
    }
    const regfile::Listing expected = OwnedInFile(tree);
    const std::string differences =
        winsim::Differences(expected, registry, file.c_str(), "the registry");
    if (differences.empty()) {
      std::printf("sim-check: %s: the same %u owned keys and %u values as the registry\n",
                  file.c_str(), static_cast<unsigned>(expected.size()),
                  static_cast<unsigned>(ValueCount(expected)));
    } else {
      std::printf("sim-check: %s differs from the registry:\n%s", file.c_str(),
                  differences.c_str());
      result = 1;
    }
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "clean" && argc == 2) return Clean();
  int first = 2;
  for (; mode == "compare" && first < argc; ++first) {
    const std::string flag = argv[first];
    if (flag == "--services") {
      servicesOnly = true;
    } else if (flag == "--area") {
      areaOnly = true;
    } else if (flag == "--stored") {
      storedFiles = true;
    } else {
      break;
    }
  }
  if (mode == "compare" && argc > first)
    return Compare(std::vector<std::string>(argv + first, argv + argc));
  std::fprintf(stderr,
               "usage: sim-check clean | sim-check compare [--services] [--area] [--stored] "
               "FILE.reg...\n");
  return 2;
}
