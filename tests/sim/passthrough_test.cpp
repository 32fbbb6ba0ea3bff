// reg2750-sim's reading of real exports and its --after file: only the
// call's area is loaded and written anew, every other line passes through
// as it was read; several inputs and standard input; the warnings; volatile
// keys left out of the files written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "regfile/regfile.h"
#include "regfile/regtree.h"
#include "run_util.h"
#include "state_util.h"
#include "test_util.h"
#include "tools/sim/base/warnings.h"
#include "tools/sim/effects/passthrough.h"
#include "tools/sim/machine/area.h"
#include "tools/sim/machine/loader.h"
#include "tools/sim/machine/memreg_sink.h"

namespace {

namespace fs = std::filesystem;
using simtest::Enc;
using simtest::Encode;
using simtest::Example;
using simtest::Has;
using simtest::Result;
using simtest::RunSim;
using simtest::Slurp;
using simtest::Spit;
using simtest::TempDir;

const char kV5[] = "Windows Registry Editor Version 5.00\n\n";
const char kServices[] = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services";
const char kDevices[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices";

// A file's text as UTF-8 (UTF-16LE decoded), CR dropped.
std::string TextOf(const std::string& bytes) {
  std::string text = bytes.rfind("\xFF\xFE", 0) == 0 ? simtest::DecodeUtf16(bytes) : bytes;
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// The key blocks of a file's text (a key line and the lines up to the next
// one) that lie outside the call's area, and the key paths in file order.
struct Blocks {
  std::vector<std::string> outside;
  std::vector<std::string> keys;
};
Blocks BlocksOf(const std::string& text) {
  const sim::Area area;
  Blocks blocks;
  std::string current;
  bool inArea = false;
  auto close = [&] {
    if (!inArea && !current.empty()) blocks.outside.push_back(current);
    current.clear();
  };
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line[0] == '[') {
      close();
      const std::string path = line.substr(1, line.size() - 2);
      blocks.keys.push_back(path);
      inArea = area.Classify(path) == sim::Place::Inside;
    }
    current += line + "\n";
  }
  close();
  return blocks;
}

regfile::Listing ListingOf(const std::string& bytes) {
  regfile::Tree tree;
  regfile::ReadOptions options;
  options.unicodeNames = true;
  regfile::Read(bytes, "file", tree, options);
  return tree.List();
}

// The report without its "Input:" lines.
std::string Report(const std::string& out) {
  std::string rest;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    if (line.rfind("Input: ", 0) != 0 && line.rfind("State after", 0) != 0 &&
        line.rfind("Changes written", 0) != 0)
      rest += line + "\n";
    at = end + 1;
  }
  return rest;
}

const char* const kExampleFiles[] = {"fresh-machine.reg", "one-adapter.reg", "after-install.reg",
                                     "route-fails.reg"};

// A second call changes nothing, so the --after file of the first call,
// given again, comes back byte for byte: in either format.
TEST(PassThrough, WhereTheCallChangesNothingTheFileComesBackByteForByte) {
  for (const char* example : kExampleFiles) {
    for (const char* format : {"4", "5"}) {
      SCOPED_TRACE(std::string(example) + ", format " + format);
      TempDir dir;
      const std::string first = (dir / "first.reg").string(), second = (dir / "second.reg").string();
      Result r = RunSim({"--format", format, "--after", first, Example(example).string()});
      ASSERT_LE(r.exit, 1) << r.err;
      r = RunSim({"--after", second, first});
      ASSERT_LE(r.exit, 1) << r.err;
      EXPECT_TRUE(Has(r.out, "changes: none")) << r.out;
      EXPECT_EQ(Slurp(second), Slurp(first));
    }
  }
  // The fresh machine's call changes nothing at all.
  TempDir dir;
  Result r = RunSim({"--after", (dir / "after.reg").string(), Example("fresh-machine.reg").string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(Slurp(dir / "after.reg"), Slurp(Example("fresh-machine.reg")));
}

// Every key outside the area comes back as it was, in its place; the keys
// the call made go where regedit lists them.
TEST(PassThrough, OnlyTheAreaIsWrittenAnew) {
  for (const char* example : kExampleFiles) {
    SCOPED_TRACE(example);
    TempDir dir;
    Result r = RunSim({"--after", (dir / "after.reg").string(), Example(example).string()});
    ASSERT_LE(r.exit, 1) << r.err;
    const Blocks in = BlocksOf(TextOf(Slurp(Example(example))));
    const Blocks out = BlocksOf(TextOf(Slurp(dir / "after.reg")));
    EXPECT_EQ(out.outside, in.outside);
    for (std::size_t i = 1; i < out.keys.size(); ++i) {
      // Pre-order with names compared in upper case, as the examples list them.
      const std::string a = regfile::FoldedName(out.keys[i - 1]);
      const std::string b = regfile::FoldedName(out.keys[i]);
      std::string ka = a, kb = b;
      for (char& c : ka) c = c == '\\' ? '\x01' : c;
      for (char& c : kb) c = c == '\\' ? '\x01' : c;
      EXPECT_LT(ka, kb) << out.keys[i - 1] << " before " << out.keys[i];
    }
  }
}

// A changed area key keeps the lines of the values the call left alone, a
// character the code page lacks and a layout of its own among them.
TEST(PassThrough, ValuesTheCallLeavesAloneKeepTheirLines) {
  const std::string driver = std::string("[") + kServices + "\\KX2750]\n";
  const std::string text = std::string(kV5) + "[" + kServices + "\\NDIS27501]\n\n" + driver +
                           "\"DisplayName\"=\"renamed by hand\"\n"
                           "\"Note\"=\"\xCE\xA9 and \xF0\x9F\x8C\x8E stay\"\n"
                           "\"Blob\"=hex:01,02,\\\n      03\n\n";
  TempDir dir;
  Spit(dir / "in.reg", Encode(text, Enc::Utf16));
  Result r = RunSim({"--after", (dir / "after.reg").string(), (dir / "in.reg").string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "~ \"DisplayName\"")) << r.out;
  EXPECT_FALSE(Has(r.out, "\"Note\"")) << r.out;
  const std::string after = TextOf(Slurp(dir / "after.reg"));
  const std::size_t block = after.find(driver);
  ASSERT_NE(block, std::string::npos) << after;
  const std::string kept = after.substr(block, after.find("\n\n", block) - block);
  EXPECT_TRUE(Has(kept, "\n\"Note\"=\"\xCE\xA9 and \xF0\x9F\x8C\x8E stay\"\n")) << kept;
  EXPECT_TRUE(Has(kept, "\n\"Blob\"=hex:01,02,\\\n      03\n")) << kept;
  EXPECT_TRUE(Has(kept, "\n\"DisplayName\"=\"ORVANTE KX2750 PCI Adapter\"\n")) << kept;
}

// Another --format transcodes the lines passed through: the same keys and
// values either way; a character REGEDIT4 cannot hold stops it, naming its
// line, and only then.
TEST(PassThrough, AnotherFormatTranscodes) {
  for (const char* example : kExampleFiles) {
    SCOPED_TRACE(example);
    TempDir dir;
    ASSERT_LE(RunSim({"--format", "4", "--after", (dir / "a4.reg").string(), Example(example).string()}).exit, 1);
    ASSERT_LE(RunSim({"--format", "5", "--after", (dir / "a5.reg").string(), Example(example).string()}).exit, 1);
    EXPECT_EQ(Slurp(dir / "a4.reg").rfind("REGEDIT4\r\n", 0), 0u);
    EXPECT_EQ(Slurp(dir / "a5.reg").rfind("\xFF\xFEW", 0), 0u);
    EXPECT_EQ(simtest::Dump(ListingOf(Slurp(dir / "a4.reg"))),
              simtest::Dump(ListingOf(Slurp(dir / "a5.reg"))));
  }
  // Text data outside the area: strings, and hex(2) and hex(7) bytes, which
  // are UTF-16LE in a version 5 file and 8-bit in REGEDIT4.
  const std::string text = std::string(kV5) + "[HKEY_CURRENT_USER\\Caf\xC3\xA9]\n"
                           "\"S\"=\"na\xC3\xAFve \xE2\x80\x93 ok\"\n"
                           "\"E\"=hex(2):25,00,e9,00,25,00,00,00\n"
                           "\"M\"=hex(7):61,00,00,00,62,00,00,00,00,00\n\n[" + kServices + "]\n\n";
  TempDir dir;
  Spit(dir / "in.reg", Encode(text, Enc::Utf16));
  ASSERT_EQ(RunSim({"--format", "4", "--after", (dir / "a4.reg").string(), (dir / "in.reg").string()}).exit, 0);
  const std::string a4 = Slurp(dir / "a4.reg");
  EXPECT_TRUE(Has(a4, "[HKEY_CURRENT_USER\\Caf\xE9]\r\n\"S\"=\"na\xEFve \x96 ok\"\r\n")) << a4;
  EXPECT_TRUE(Has(a4, "\"E\"=hex(2):25,e9,25,00\r\n\"M\"=hex(7):61,00,62,00,00\r\n")) << a4;
  ASSERT_EQ(RunSim({"--format", "5", "--after", (dir / "back.reg").string(), (dir / "a4.reg").string()}).exit, 0);
  EXPECT_EQ(simtest::Dump(ListingOf(Slurp(dir / "back.reg"))),
            simtest::Dump(ListingOf(Slurp(dir / "in.reg"))));

  for (const char* value : {"\"x\"=\"\xCE\xA9\"", "\"x\"=hex(2):a9,03,00,00"}) {
    SCOPED_TRACE(value);
    const std::string omega = std::string(kV5) + "[HKEY_CURRENT_USER\\A]\n" + value + "\n\n";
    Spit(dir / "omega.reg", Encode(omega, Enc::Utf16));
    Result r = RunSim({"--after", (dir / "o5.reg").string(), (dir / "omega.reg").string()});
    EXPECT_EQ(r.exit, 0) << r.err;  // read and written as version 5: no fault
    r = RunSim({"--format", "4", "--after", (dir / "o4.reg").string(), (dir / "omega.reg").string()});
    EXPECT_EQ(r.exit, 2);
    EXPECT_TRUE(Has(r.err, "omega.reg:4: character U+03A9 ")) << r.err;
    EXPECT_FALSE(fs::exists(dir / "o4.reg"));
  }
}

// Outside the area a text value's hex data that does not parse is none of
// the call's business: in another format its lines are transcoded
// character by character as they stand, as every other line is.
TEST(PassThrough, MalformedHexOutsideTheAreaIsTranscodedAsItStands) {
  const std::string bad = "\"E\"=hex(2):25,00,zz,00\n\"O\"=hex(2):25,00,e9\n"
                          "\"M\"=hex(7):61,00,\\\n  0g,00\n";
  const std::string text = std::string(kV5) + "[HKEY_CURRENT_USER\\A]\n" + bad +
                           "\"G\"=hex(2):25,00,00,00\n\n[" + kServices + "]\n\n";
  TempDir dir;
  Spit(dir / "in.reg", Encode(text, Enc::Utf16));
  Result r = RunSim({"--format", "4", "--after", (dir / "a4.reg").string(), (dir / "in.reg").string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::string a4 = TextOf(Slurp(dir / "a4.reg"));
  EXPECT_TRUE(Has(a4, "[HKEY_CURRENT_USER\\A]\n" + bad + "\"G\"=hex(2):25,00\n")) << a4;
}

// A version 5 export without byte order mark that is valid UTF-8 is read as
// UTF-8, and so it is passed through: in another format its text is the
// characters it holds (not its bytes taken for 8-bit text), the same file as
// from the export in UTF-16LE.
TEST(PassThrough, Utf8WithoutMarkIsTranscodedAsUtf8) {
  const std::string text = std::string(kV5) + "[HKEY_CURRENT_USER\\Caf\xC3\xA9]\n"
                           "\"S\"=\"na\xC3\xAFve \xE2\x80\x93 ok\"\n"
                           "\"E\"=hex(2):25,00,e9,00,25,00,00,00\n\n[" +
                           kServices + "\\NDIS27501]\n\n[" + kServices + "\\Ndis2750]\n"
                           "\"Descripci\xC3\xB3n\"=\"Mini\xC3\xA9\"\n"
                           "\"DependOnService\"=hex(7):41,00,00,00,00,00\n\n[" +
                           kDevices + "\\D\xC3\xA9v]\n\"Unit\"=\"KX27501\"\n\n";
  TempDir dir;
  Spit(dir / "u8.reg", Encode(text, Enc::EightBit));
  Spit(dir / "u16.reg", Encode(text, Enc::Utf16));
  for (const char* format : {"4", "5"}) {
    SCOPED_TRACE(format);
    const std::string from8 = (dir / "from8.reg").string(), from16 = (dir / "from16.reg").string();
    Result r8 = RunSim({"--format", format, "--after", from8, (dir / "u8.reg").string()});
    ASSERT_EQ(r8.exit, 0) << r8.err;
    ASSERT_EQ(RunSim({"--format", format, "--after", from16, (dir / "u16.reg").string()}).exit, 0);
    // REGEDIT4 text is 8-bit; version 5 text is UTF-16LE, read here as UTF-8.
    const bool eightBit = std::string(format) == "4";
    const std::string after = TextOf(Slurp(from8));
    EXPECT_TRUE(Has(after, eightBit ? "[HKEY_CURRENT_USER\\Caf\xE9]\n\"S\"=\"na\xEFve \x96 ok\"\n"
                                    : "[HKEY_CURRENT_USER\\Caf\xC3\xA9]\n\"S\"=\"na\xC3\xAFve "
                                      "\xE2\x80\x93 ok\"\n"))
        << after;
    EXPECT_TRUE(Has(after, eightBit ? "\\LogDevices\\D\xE9v]\n" : "\\LogDevices\\D\xC3\xA9v]\n"))
        << after;
    EXPECT_TRUE(Slurp(from8) == Slurp(from16)) << after << "\n---- from UTF-16LE:\n"
                                                << TextOf(Slurp(from16));
  }
}

// Inputs as people edit, cut and join them: --after must read back, with
// the preview and with the reader regedit stands for here, to the state the
// call left (the inputs with the changes file imported after them), and
// keep what the row says it keeps.
struct AfterCase {
  const char* name;
  std::vector<std::string> inputs;  // file bytes, read in order
  std::vector<std::string> keeps;   // parts of --after's text (UTF-8, CR dropped)
};

void PrintTo(const AfterCase& c, std::ostream* os) { *os << c.name; }

const std::string kDriver = std::string("[") + kServices + "\\KX2750]\n";
const std::string kOneAdapter = "REGEDIT4\n\n[" + std::string(kServices) + "\\NDIS27501]\n\n";
// A UTF-16LE export cut one byte into a character.
std::string CutInHalf(const std::string& text) { return Encode(text, Enc::Utf16) + "\x41"; }

const AfterCase kAfterCases[] = {
    // Notepad saves the last line without its line end: the values the call
    // adds to that key go on lines of their own.
    {"LastValueLineWithoutLineEnd", {Encode(kOneAdapter + kDriver + "\"Custom\"=\"mine\"", Enc::EightBit)},
     {"\n\"Custom\"=\"mine\"\n\"DisplayName\"=\"ORVANTE KX2750 PCI Adapter\"\n"}},
    {"LastKeyLineWithoutLineEnd",
     {Encode(kOneAdapter + kDriver.substr(0, kDriver.size() - 1), Enc::Utf16)},
     {kDriver + "\"DisplayName\"=\"ORVANTE KX2750 PCI Adapter\"\n"}},
    // The keys the call makes go after the last line, which has no line end.
    {"LastLineBeforeKeysTheCallMakesWithoutLineEnd",
     {Encode("REGEDIT4\n\n[" + std::string(kDevices) + "\\D]\n\"Unit\"=\"KX27503\"", Enc::EightBit)},
     {"\n\"Unit\"=\"KX27503\"\n[HKEY_LOCAL_MACHINE\\SYSTEM]\n"}},
    // The next input's lines do not go on with the last line of the one before.
    {"InputsJoinedAtALastLineWithoutLineEnd",
     {Encode(kOneAdapter + "[HKEY_USERS\\S]\n\"x\"=\"1\"", Enc::EightBit),
      Encode("REGEDIT4\n[HKEY_USERS\\T]\n\"y\"=\"2\"\n", Enc::EightBit)},
     {"\"x\"=\"1\"\n[HKEY_USERS\\T]\n\"y\"=\"2\"\n"}},
    // A UTF-16LE file of an odd length: what --after adds is not shifted by
    // the byte left over (the half unit is dropped before it).
    {"Utf16EndingInHalfAUnit",
     {CutInHalf("Windows Registry Editor Version 5.00\n\n[" + std::string(kDevices) +
                "\\D]\n\"Unit\"=\"KX27503\"\n")},
     {"\n\"Unit\"=\"KX27503\"\n[HKEY_LOCAL_MACHINE\\SYSTEM]\n"}},
    {"Utf16EndingInHalfAUnitInAChangedKey",
     {CutInHalf("Windows Registry Editor Version 5.00\n\n[" + std::string(kServices) +
                "\\NDIS27501]\n\n" + kDriver + "\"Custom\"=\"mine\"\n")},
     {"\n\"Custom\"=\"mine\"\n\"DisplayName\"=\"ORVANTE KX2750 PCI Adapter\"\n"}},
    // Comments and blank lines in a key the call changes stay where they were.
    {"CommentsAndBlankLinesInAChangedKey",
     {Encode(kOneAdapter + kDriver + "; set by hand\n\"DisplayName\"=\"old\"\n\n  # mine\n"
             "\"Custom\"=\"mine\"\n; the end\n\n[HKEY_USERS\\S]\n", Enc::Utf16)},
     {kDriver + "; set by hand\n\"DisplayName\"=\"ORVANTE KX2750 PCI Adapter\"\n\n  # mine\n"
                "\"Custom\"=\"mine\"\n\"ErrorControl\"=dword:00000001\n",
      "\"Type\"=dword:00000001\n; the end\n\n[HKEY_USERS\\S]\n"}},
    // The services root was there only through an instance service the call
    // deletes (no adapter needs it): --after still has it, in place or, with
    // a [-KEY] line reaching into the area, at the end.
    {"AncestorOnlyThroughADeletedKey",
     {Encode("REGEDIT4\n\n[" + std::string(kServices) + "\\KX27503\\Parameters]\n\"IpAddr\"=\"1\"\n\n",
             Enc::EightBit)},
     {"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services]\n"}},
    {"AncestorOnlyThroughADeletedKeyAfterADeletion",
     {Encode("REGEDIT4\n\n[-" + std::string(kServices) + "\\KX27504]\n\n[" + kServices +
                 "\\KX27503\\Parameters]\n\"IpAddr\"=\"1\"\n\n",
             Enc::EightBit)},
     {"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services]\n"}},
    // The first line that made an ancestor (spelled so) is an area key's,
    // written at the end as the area is listed twice: the ancestor's key
    // line stays in its place, and with its spelling.
    {"AncestorSpelledAsTheLineThatMadeIt",
     {Encode(kOneAdapter + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRElK\\LogDevices]\n\n"
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK]\n\"Version\"=\"3.1\"\n\n[" +
             std::string(kDevices) + "\\D]\n\"Unit\"=\"KX27501\"\n\n[" + kDevices + "]\n\n",
             Enc::EightBit)},
     {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRElK]\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK]"
      "\n\"Version\"=\"3.1\"\n"}},
};

class AfterFiles : public ::testing::TestWithParam<AfterCase> {};

// A UTF-16LE file's bytes without a last byte that is half a unit (which
// the reader here refuses and regedit leaves out).
std::string WholeUnits(const std::string& bytes) {
  const bool wide = bytes.rfind("\xFF\xFE", 0) == 0;
  return wide && bytes.size() % 2 != 0 ? bytes.substr(0, bytes.size() - 1) : bytes;
}

TEST_P(AfterFiles, ReadBackToTheStateAfterTheCall) {
  const AfterCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args{"--after", (dir / "after.reg").string(), "--changes",
                                (dir / "changes.reg").string()};
  for (std::size_t i = 0; i < c.inputs.size(); ++i) {
    const fs::path input = dir.path() / ("in" + std::to_string(i) + ".reg");
    Spit(input, c.inputs[i]);
    args.push_back(input.string());
  }
  Result r = RunSim(args);
  ASSERT_LE(r.exit, 1) << r.err;
  const std::string after = Slurp(dir / "after.reg");
  const std::string text = TextOf(WholeUnits(after));
  for (const std::string& part : c.keeps) EXPECT_TRUE(Has(text, part)) << part << "\nnot in:\n" << text;

  // What regedit would make of the inputs and the changes, and of --after.
  memreg::Reset();
  for (const std::string& input : c.inputs) simtest::ApplyFile(WholeUnits(input));
  simtest::ApplyFile(Slurp(dir / "changes.reg"));
  const memreg::State expected = memreg::Snapshot();
  EXPECT_EQ(simtest::DumpState(simtest::StateOf(WholeUnits(after))), simtest::DumpState(expected));
  memreg::Reset();

  // The preview reads its own file, to the same call.
  Result again = RunSim({(dir / "after.reg").string()});
  EXPECT_EQ(again.exit, r.exit) << again.err;
  EXPECT_FALSE(Has(again.err, "error")) << again.err;
}

INSTANTIATE_TEST_SUITE_P(Inputs, AfterFiles, ::testing::ValuesIn(kAfterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Files given one after another are read as regedit imports them: later
// values win and [-KEY] lines apply. The report is the one of the files
// joined; --after holds the state after the call.
TEST(SeveralInputs, ReadInOrderAsRegeditImportsThem) {
  const std::string services = std::string("REGEDIT4\n\n[") + kServices + "\\NDIS27501]\n\n[" +
                               kServices + "\\NDIS27502]\n\n[" + kServices +
                               "\\Ndis2750]\n\"DependOnService\"=hex(7):4e,00,00\n\n";
  const std::string devices = std::string("REGEDIT4\n\n[-") + kServices + "\\NDIS27502]\n\n[" +
                              kServices + "\\Ndis2750]\n\"DependOnService\"=hex(7):41,00,00\n\n[" +
                              kDevices + "\\Dev0]\n\"Unit\"=\"KX27503\"\n\n";
  TempDir dir;
  Spit(dir / "services.reg", Encode(services, Enc::EightBit));
  Spit(dir / "devices.reg", Encode(devices, Enc::EightBit));
  Spit(dir / "joined.reg", Encode(services + devices.substr(std::string("REGEDIT4\n").size()),
                                  Enc::EightBit));
  Result split = RunSim({"--after", (dir / "split-after.reg").string(), "--changes",
                         (dir / "split-changes.reg").string(), (dir / "services.reg").string(),
                         (dir / "devices.reg").string()});
  Result joined = RunSim({"--after", (dir / "joined-after.reg").string(), "--changes",
                          (dir / "joined-changes.reg").string(), (dir / "joined.reg").string()});
  ASSERT_EQ(split.exit, 0) << split.err;
  ASSERT_EQ(joined.exit, 0) << joined.err;
  EXPECT_TRUE(Has(split.out, "Input: " + (dir / "services.reg").string() + " (REGEDIT4"));
  EXPECT_TRUE(Has(split.out, "Input: " + (dir / "devices.reg").string() + " (REGEDIT4"));
  EXPECT_EQ(Report(split.out), Report(joined.out));
  EXPECT_TRUE(Has(split.out, "was REG_MULTI_SZ (3 bytes) [\"A\"]")) << split.out;  // the later value
  EXPECT_FALSE(Has(split.out, "KX27502")) << split.out;                          // one adapter left
  EXPECT_EQ(Slurp(dir / "split-changes.reg"), Slurp(dir / "joined-changes.reg"));
  EXPECT_EQ(simtest::Dump(ListingOf(Slurp(dir / "split-after.reg"))),
            simtest::Dump(ListingOf(Slurp(dir / "joined-after.reg"))));
}

// '-' reads standard input, also among files; --after is the same as from
// the file.
TEST(SeveralInputs, StandardInput) {
  TempDir dir;
  const std::string machine = Slurp(Example("one-adapter.reg"));
  Result file = RunSim({"--after", (dir / "file.reg").string(), Example("one-adapter.reg").string()});
  Result piped = RunSim({"--after", (dir / "piped.reg").string(), "-"}, {}, machine);
  ASSERT_EQ(piped.exit, 0) << piped.err;
  EXPECT_TRUE(Has(piped.out, "Input: standard input (version 5.00, UTF-16LE;")) << piped.out;
  EXPECT_EQ(Report(piped.out), Report(file.out));
  EXPECT_EQ(Slurp(dir / "piped.reg"), Slurp(dir / "file.reg"));

  Spit(dir / "devices.reg", "REGEDIT4\r\n\r\n[" + std::string(kDevices) + "\\D]\r\n\"Unit\"=\"KX27503\"\r\n\r\n");
  Result mixed = RunSim({"-", (dir / "devices.reg").string()}, {}, machine);
  ASSERT_EQ(mixed.exit, 0) << mixed.err;
  EXPECT_TRUE(Has(mixed.out, "\\Services\\KX27503  (key created)")) << mixed.out;
}

// An input that is not a file (a pipe, as `<(...)` gives, or a named pipe)
// is read once, and --after passes through what was read from it: the same
// file as from the export itself.
TEST(SeveralInputs, PipesAreKeptForAfter) {
  TempDir dir;
  const std::string machine = Slurp(Example("one-adapter.reg"));
  ASSERT_EQ(RunSim({"--after", (dir / "file.reg").string(), Example("one-adapter.reg").string()}).exit, 0);
  const std::string expected = Slurp(dir / "file.reg");
  ASSERT_EQ(::mkfifo((dir / "fifo.reg").c_str(), 0600), 0);
  for (const char* input : {"/dev/stdin", "fifo.reg"}) {
    SCOPED_TRACE(input);
    fs::remove(dir / "after.reg");
    simtest::Child child = simtest::Start({"--quiet", "--after", "after.reg", input}, dir.path());
    const bool fifo = std::string(input) == "fifo.reg";
    const int writer = fifo ? ::open((dir / "fifo.reg").c_str(), O_WRONLY) : child.input;
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, machine.data(), machine.size()), static_cast<ssize_t>(machine.size()));
    ::close(writer);
    if (!fifo) child.input = -1;
    std::string err;
    EXPECT_EQ(simtest::Finish(child, &err, 20), 0) << err;
    EXPECT_TRUE(Slurp(dir / "after.reg") == expected) << "not the --after of the file itself";
  }
}

// An input that changed between the load and --after's second reading
// (here cut short) stops the writer: nothing is passed through from a file
// the preview did not load.
TEST(PassThrough, InputChangedSinceTheLoadIsAnError) {
  const std::string text = std::string("REGEDIT4\r\n\r\n[") + kServices + "\\NDIS27501]\r\n\r\n[" +
                           kServices + "\\Ndis2750]\r\n\"A\"=\"1\"\r\n\r\n";
  for (const std::string& again : {text.substr(0, text.size() - 12), text + "\r\n", std::string()}) {
    memreg::Reset();
    const sim::Area area;
    std::ostringstream err;
    sim::Warnings warnings(err, false);
    sim::Loader loader(area, warnings);
    const std::string* source = &text;
    std::size_t at = 0;
    auto input = [&](char* buffer, std::size_t size) {
      const std::size_t n = std::min(size, source->size() - at);
      std::memcpy(buffer, source->data() + at, n);
      at += n;
      return n;
    };
    regfile::LineReader first(input, "in.reg");
    const sim::InputSummary summary = loader.Load(first);
    const memreg::State before = memreg::Snapshot();
    ASSERT_TRUE(memreg::SetValue(std::string(kServices) + "\\Ndis2750", "A", REG_SZ, {'2', 0}));
    const memreg::State after = memreg::Snapshot();
    std::string out;
    sim::AfterWriter writer(area, loader.listing(), before, after, sim::LayoutOf(summary),
                            [&out](std::string_view b) { out.append(b); });
    source = &again;
    at = 0;
    regfile::LineReader second(input, "in.reg");
    try {
      writer.Input(second, summary);
      ADD_FAILURE() << "no error for an input of " << again.size() << " bytes, loaded with "
                    << text.size();
    } catch (const regfile::Error& e) {
      EXPECT_TRUE(Has(e.what(), "in.reg: the input changed")) << e.what();
    }
  }
  memreg::Reset();
}

struct WarningCase {
  const char* name;
  Enc enc;
  std::string text;
  const char* warning;  // part of the line on standard error
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

const std::string kAdapter = std::string("[") + kServices + "\\NDIS27501]\n";

const WarningCase kWarnings[] = {
    {"CutOffInsideAValue", Enc::Utf16,
     std::string(kV5) + kAdapter + "\"Blob\"=hex:01,02,\\\n  03,04",
     "bad.reg:5: the last line has no line end: the file may be cut off"},
    {"CutOffInsideAKeyOutsideTheArea", Enc::EightBit,
     "REGEDIT4\n\n" + kAdapter + "\n[HKEY_CURRENT_USER\\Software]",
     "bad.reg:5: the last line has no line end: the file may be cut off"},
    {"CutOffAfterABackslash", Enc::EightBit,
     "REGEDIT4\n\n" + kAdapter + "\n[HKEY_CURRENT_USER\\A]\n\"b\"=hex:01,\\\n",
     "bad.reg:6: the file ends where hex data was continued with '\\': the file may be cut off"},
    {"NoneOfTheArea", Enc::Utf16, std::string(kV5) + "[HKEY_CURRENT_USER\\Software]\n\n",
     "bad.reg: none of the keys the call reads or writes"},
    {"NoServicesRoot", Enc::Utf16,
     std::string(kV5) + "[" + kDevices + "\\Dev0]\n\"Unit\"=\"LPT1\"\n\n",
     "bad.reg: no HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services: the preview assumes a "
     "machine without it"},
    {"Utf8WithoutByteOrderMark", Enc::EightBit,
     std::string(kV5) + kAdapter + "\n[" + kDevices + "\\Ger\xC3\xA4t]\n\"Unit\"=\"KX27502\"\n\n",
     "bad.reg: a version 5.00 file without a byte order mark, and valid UTF-8 throughout: read as "
     "UTF-8"},
};

class Warnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(Warnings, OnStandardErrorAndErrorsWithStrict) {
  const WarningCase& c = GetParam();
  TempDir dir;
  Spit(dir / "bad.reg", Encode(c.text, c.enc));
  const std::string after = (dir / "after.reg").string();
  Result r = RunSim({"--after", after, (dir / "bad.reg").string()});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "reg2750-sim: warning: ")) << r.err;
  EXPECT_TRUE(Has(r.err, c.warning)) << r.err;
  EXPECT_TRUE(Has(r.out, "Call 1: TRUE")) << r.out;
  EXPECT_TRUE(fs::exists(after));
  fs::remove(after);

  r = RunSim({"--strict", "--after", after, (dir / "bad.reg").string()});
  EXPECT_EQ(r.exit, 2);
  EXPECT_TRUE(Has(r.err, "reg2750-sim: error: ")) << r.err;
  EXPECT_TRUE(Has(r.err, c.warning)) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(after));
}

INSTANTIATE_TEST_SUITE_P(Inputs, Warnings, ::testing::ValuesIn(kWarnings),
                         [](const auto& info) { return std::string(info.param.name); });

// A key line below the services root makes the root exist, as regedit
// makes a key's parents: no warning that it is missing, and the call does
// not create it.
TEST(Warnings, AncestorMadeByAKeyBelowItIsThere) {
  const std::string text = std::string("REGEDIT4\n\n[") + kDevices + "\\D]\n\"Unit\"=\"KX27501\"\n\n[" +
                           kServices + "\\Tcpip\\Parameters]\n\"Domain\"=\"lan\"\n\n";
  TempDir dir;
  Spit(dir / "in.reg", Encode(text, Enc::EightBit));
  Result r = RunSim({"--undo", (dir / "undo.reg").string(), (dir / "in.reg").string()});
  ASSERT_LE(r.exit, 1) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(Has(r.out, std::string(kServices) + "  (key created)")) << r.out;
  EXPECT_TRUE(Has(r.out, std::string(kServices) + "\\KX27501  (key created)")) << r.out;
}

// A file cut short in a comment or in blanks loses nothing: no warning,
// whether the last line is in the area or outside it.
TEST(Warnings, NoneForALastCommentOrBlanksWithoutLineEnd) {
  for (const std::string& last :
       {std::string("; exported by hand"), std::string("  # note"), std::string("   ")}) {
    for (const std::string& key : {kAdapter, std::string("[HKEY_CURRENT_USER\\Software]\n")}) {
      SCOPED_TRACE(key + last);
      TempDir dir;
      Spit(dir / "in.reg", Encode("REGEDIT4\n\n" + kAdapter + "\n" + key + last, Enc::EightBit));
      Result r = RunSim({"--strict", (dir / "in.reg").string()});
      EXPECT_EQ(r.exit, 0) << r.err;
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST(Warnings, Utf8WithoutByteOrderMarkIsReadAsUtf8) {
  TempDir dir;
  Spit(dir / "in.reg", Encode(kWarnings[5].text, Enc::EightBit));
  Result r = RunSim({"--after", (dir / "after.reg").string(), (dir / "in.reg").string()});
  EXPECT_TRUE(Has(r.out, "(version 5.00, UTF-8;")) << r.out;
  EXPECT_TRUE(Has(r.out, "\\Services\\KX27502  (key created)")) << r.out;
  const std::string after = TextOf(Slurp(dir / "after.reg"));
  EXPECT_TRUE(Has(after, "[" + std::string(kDevices) + "\\Ger\xC3\xA4t]\n")) << after;
}

// Outside the area only key lines are read: what the call never reads
// cannot stop the preview, and comes back as it was.
TEST(PassThrough, OutsideTheAreaOnlyKeyLinesCount) {
  const std::string text = std::string(kV5) + "\"before any key\"=dword:1\n\n" +
                           "[HKEY_CURRENT_USER\\Control Panel\\International\\\xF0\x9F\x8C\x8E]\n"
                           "\"\xCE\xA9\"=\"\xE4\xB8\xAD\"\n"
                           "not a line of the grammar\n"
                           "\"bad\"=hex:0q,zz\n"
                           "\"open\"=\"no end\n\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + std::string(300, 'k') + "]\n\n" +
                           "[" + kServices + "]\n\n";
  TempDir dir;
  Spit(dir / "in.reg", Encode(text, Enc::Utf16));
  Result r = RunSim({"--after", (dir / "after.reg").string(), (dir / "in.reg").string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(Has(r.out, "changes: none")) << r.out;
  EXPECT_EQ(Slurp(dir / "after.reg"), Slurp(dir / "in.reg"));
}

// A logical device whose name the code page cannot hold is enumerated as
// "??" and cannot be opened by that name, as under Wine: the call cannot
// read its Unit, so it has not seen the whole machine: no instance service
// that was there is removed, and of those the call makes it keeps what the
// adapter needs (KX27501; the device's KX27502 is not known to be named).
// Named plainly, the device keeps its own.
TEST(UnicodeNames, DeviceNamedOutsideTheCodePage) {
  auto machine = [](const std::string& device) {
    return std::string(kV5) + kAdapter + "\n[" + kServices + "\\Ndis2750]\n\n[" + kDevices + "\\" +
           device + "]\n\"Unit\"=\"KX27502\"\n\n";
  };
  TempDir dir;
  Spit(dir / "plain.reg", Encode(machine("Dev0"), Enc::Utf16));
  Spit(dir / "globe.reg", Encode(machine("\xF0\x9F\x8C\x8E"), Enc::Utf16));
  Result plain = RunSim({(dir / "plain.reg").string()});
  Result globe = RunSim({"--after", (dir / "after.reg").string(), (dir / "globe.reg").string()});
  ASSERT_EQ(plain.exit, 0) << plain.err;
  ASSERT_EQ(globe.exit, 0) << globe.err;
  EXPECT_TRUE(Has(plain.out, "\\Services\\KX27502  (key created)")) << plain.out;
  EXPECT_FALSE(Has(plain.out, "KX27503")) << plain.out;
  EXPECT_TRUE(Has(globe.out, "\\Services\\KX27501  (key created)")) << globe.out;
  for (const char* instance : {"KX27502", "KX27503", "KX27504"})
    EXPECT_FALSE(Has(globe.out, std::string("\\Services\\") + instance + "  (key created)"))
        << instance << "\n" << globe.out;
  const std::string after = TextOf(Slurp(dir / "after.reg"));
  EXPECT_TRUE(Has(after, "[" + std::string(kDevices) + "\\\xF0\x9F\x8C\x8E]\n\"Unit\"=\"KX27502\"\n"))
      << after;
}

// Outside the area lines are counted, not read one by one: an error in a key
// line far down names its line all the same, in either encoding and with
// either line end.
TEST(PassThrough, ErrorsNameTheirLineAfterLongStretches) {
  std::string text = kV5;
  std::size_t lines = 2;
  for (int n = 0; n < 40000; ++n) {  // more than one piece of 1 MiB
    text += "[HKEY_CURRENT_USER\\Software\\K" + std::to_string(n) + "]\n\"v\"=hex:" +
            std::string(n % 7 == 0 ? "01,02,\\\n  03" : "04") + "\n\n";
    lines += n % 7 == 0 ? 4 : 3;
  }
  text += "[HKEY_CURRENT_USER\\Broken\n";
  const std::string where = "bad.reg:" + std::to_string(lines + 1) + ": expected ']'";
  for (Enc enc : {Enc::Utf16, Enc::EightBit}) {
    for (bool crlf : {true, false}) {
      TempDir dir;
      Spit(dir / "bad.reg", Encode(text, enc, crlf));
      Result r = RunSim({(dir / "bad.reg").string()});
      EXPECT_EQ(r.exit, 2);
      EXPECT_TRUE(Has(r.err, where)) << r.err;
    }
  }
}

// A .reg file cannot say that a key is volatile: the files written leave
// out a key the calls made volatile, as a restart would.
TEST(PassThrough, VolatileKeysAreLeftOut) {
  const std::string text = std::string("REGEDIT4\r\n\r\n[") + kServices + "]\r\n\r\n";
  memreg::Reset();
  const sim::Area area;
  std::ostringstream err;
  sim::Warnings warnings(err, false);
  sim::Loader loader(area, warnings);
  std::size_t at = 0;
  auto input = [&](char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, text.size() - at);
    std::memcpy(buffer, text.data() + at, n);
    at += n;
    return n;
  };
  regfile::LineReader first(input, "in.reg");
  const sim::InputSummary summary = loader.Load(first);
  const memreg::State before = memreg::Snapshot();
  // What a call might do: one key made volatile, one not.
  for (const auto& [name, options] : {std::pair<const char*, DWORD>{"KX27501", REG_OPTION_VOLATILE},
                                      {"KX27502", REG_OPTION_NON_VOLATILE}}) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                              (std::string("SYSTEM\\CurrentControlSet\\Services\\") + name).c_str(), 0,
                              nullptr, options, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  const memreg::State after = sim::Persistent(memreg::Snapshot());
  std::string out;
  sim::AfterWriter writer(area, loader.listing(), before, after, sim::LayoutOf(summary),
                          [&out](std::string_view b) { out.append(b); });
  at = 0;
  regfile::LineReader again(input, "in.reg");
  writer.Input(again, summary);
  writer.Finish();
  EXPECT_EQ(out, text + "[" + kServices + "\\KX27502]\r\n\r\n");
  memreg::Reset();
}

}  // namespace
