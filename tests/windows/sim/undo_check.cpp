// The Windows side of the check of reg2750-sim's undo files against the real
// DLL (undo-vs-dll.sh): the whole-call scenario rows seeded into Wine's
// registry, the seeded state written out for the host build, and the
// registry compared with a row's state, value by value.
//
//   undo-check rows              the names of the whole-call rows of the
//                                prefix's kind of Windows, one a line
//   undo-check clean             removes every owned key
//   undo-check seed ROW|FILE     removes every owned key, then seeds the row's
//                                state before the call (or a fixture file's,
//                                testkit/scenario.h) through the API
//   undo-check state OUT.reg     writes the registry as the call finds it:
//                                the keys on the way to the call's area that
//                                exist, bare, and every owned key with its
//                                values, read through the API as stored, as
//                                the 64-bit regedit exports them (version 5)
//   undo-check same ROW|FILE     the owned keys against the row's (or the
//                                file's) state before the call; prints
//                                what differs, "-" for the seeded state's
//                                lines and "+" for the registry's
//
// Exit code 0 when all went well and nothing differs, 1 when something
// differs, 2 on an error.
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "regfile/regfile.h"
#include "regfile/regtree.h"
#include "testkit/scenario.h"
#include "testkit/scenario_rows.h"
#include "tests/windows/sim/wine_tools.h"

namespace {

const char kMachine[] = "HKEY_LOCAL_MACHINE\\";

// The keys on the way to the owned keys (the call opens or creates them,
// never reads them): each owned root's ancestors.
std::vector<std::string> Ancestors() {
  std::vector<std::string> ancestors;
  std::set<std::string> seen;
  for (const std::string& root : scenario::OwnedRoots()) {
    for (std::size_t at = root.find('\\'); at != std::string::npos; at = root.find('\\', at + 1)) {
      const std::string path = root.substr(0, at);
      if (seen.insert(path).second) ancestors.push_back(path);
    }
  }
  return ancestors;
}

// A row's state before the call, or a fixture file's.
bool StateNamed(const std::string& name, std::string* text) {
  for (const WholeCall& row : WholeCallRowsOn(scenario::CurrentMachine())) {
    if (name == row.name) {
      *text = row.before;
      return true;
    }
  }
  std::string error;
  if (winsim::ReadWholeFile(name, text, &error)) return true;
  std::fprintf(stderr, "undo-check: no whole-call row %s, and %s\n", name.c_str(), error.c_str());
  return false;
}

int State(const std::string& out) {
  std::string bytes;
  regfile::Writer writer(regfile::Format::Version5, [&bytes](std::string_view b) { bytes.append(b); });
  for (const std::string& path : Ancestors()) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | winreg::kStoredView, &key) !=
        ERROR_SUCCESS)
      continue;
    RegCloseKey(key);
    writer.Key(kMachine + path);
  }
  for (const std::string& root : scenario::OwnedRoots()) {
    regfile::Listing listing;
    winreg::Status status = winsim::ReadMachineTree(root, &listing, winreg::kStoredView);
    if (!status.ok()) {
      std::fprintf(stderr, "undo-check: %s\n", status.Describe().c_str());
      return 2;
    }
    for (const regfile::KeyData& key : listing) {
      writer.Key(key.path);
      for (const regfile::ValueData& value : key.values)
        writer.Value(value.name, value.type, value.data);
    }
  }
  writer.Finish();
  std::string error;
  if (!winsim::WriteWholeFile(out, bytes, &error)) {
    std::fprintf(stderr, "undo-check: %s\n", error.c_str());
    return 2;
  }
  return 0;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// One line per key and per value, each value line with its key, so that
// a line alone says what it is.
std::vector<std::string> Described(const scenario::State& state) {
  std::vector<std::string> lines;
  std::string key;
  for (const std::string& line : Lines(scenario::Describe(state))) {
    if (!line.empty() && line[0] == '[') {
      key = line;
      lines.push_back(line);
    } else {
      lines.push_back(key + line);
    }
  }
  return lines;
}

int Same(const std::string& text) {
  const std::vector<std::string> seeded = Described(scenario::Parse(text));
  const std::vector<std::string> registry = Described(scenario::ReadOwned());
  const std::multiset<std::string> inSeeded(seeded.begin(), seeded.end());
  const std::multiset<std::string> inRegistry(registry.begin(), registry.end());
  int result = 0;
  for (const std::string& line : seeded) {
    if (inRegistry.count(line) == 0) {
      std::printf("- %s\n", line.c_str());
      result = 1;
    }
  }
  for (const std::string& line : registry) {
    if (inSeeded.count(line) == 0) {
      std::printf("+ %s\n", line.c_str());
      result = 1;
    }
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "rows" && argc == 2) {
    for (const WholeCall& row : WholeCallRowsOn(scenario::CurrentMachine()))
      std::printf("%s\n", row.name);
    return 0;
  }
  if (argc == 3 && (mode == "seed" || mode == "same")) {
    std::string text;
    if (!StateNamed(argv[2], &text)) return 2;
    if (mode == "same") return Same(text);
    scenario::Seed(scenario::Parse(text));
    return 0;
  }
  if (mode == "clean" && argc == 2) {
    scenario::Seed(scenario::State());
    return 0;
  }
  if (mode == "state" && argc == 3) return State(argv[2]);
  std::fprintf(stderr,
               "usage: undo-check rows | clean | seed ROW|FILE | state OUT.reg | same ROW|FILE\n");
  return 2;
}
