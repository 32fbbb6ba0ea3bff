// reg2750-sim end to end: the built binary (next to this test binary) run on
// the built-in sample, the example machines, bad input and bad usage.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "regfile/regtree.h"
#include "run_util.h"
#include "state_util.h"
#include "test_util.h"
#include "tools/sim/machine/memreg_sink.h"

namespace {

using simtest::Example;
using simtest::Has;
using simtest::Result;
using simtest::RunOnTerminal;
using simtest::RunSim;
using simtest::Slurp;
using simtest::Spit;
using simtest::TempDir;
namespace fs = std::filesystem;

// Key and value names are compared by SameName, the reader's own rule, not byte for byte. The
// result points into `listing`, so the caller must keep the listing in a variable while using it,
// and must test for null, which means that the key or the value is missing.
const regfile::ValueData* FindValue(const regfile::Listing& listing, const std::string& key,
                                    const std::string& name) {
  for (const regfile::KeyData& k : listing)
    if (regfile::SameName(k.path, key))
      for (const regfile::ValueData& v : k.values)
        if (regfile::SameName(v.name, name)) return &v;
  return nullptr;
}

// A key without values counts as present, which FindValue could not tell from a missing one.
bool HasKey(const regfile::Listing& listing, const std::string& key) {
  for (const regfile::KeyData& k : listing)
    if (regfile::SameName(k.path, key)) return true;
  return false;
}

// Reads the file into a tree of its own and leaves the in-memory registry alone, unlike StateOf
// and ApplyFile.
regfile::Listing ReadListing(const fs::path& path) {
  regfile::Tree tree;
  regfile::Read(Slurp(path), path.string(), tree);
  return tree.List();
}

// Ends in a backslash, so that a service name can be appended directly.
const std::string kServices = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\";

TEST(Command, BuiltInSample) {
  TempDir dir;
  // With no input file on the command line the program takes its built-in sample.
  Result r = RunSim({"--after", (dir / "after.reg").string()});
  ASSERT_EQ(r.exit, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "Input: built-in sample")) << r.out;
  EXPECT_TRUE(Has(r.out, "Call 1: TRUE\n  message: none\n")) << r.out;
  EXPECT_EQ(r.err, "");

  const regfile::Listing after = ReadListing(dir / "after.reg");
  const regfile::ValueData* route = FindValue(after, kServices + "KX2750\\Linkage", "Route");
  ASSERT_NE(route, nullptr);
  // The length is given because the data holds NULs, at which a plain literal would be cut. A
  // quoted name is 9 bytes and its NUL makes 10; two of them and the closing NUL of the list make
  // 21.
  EXPECT_EQ(route->data, std::string("\"KX27501\"\0\"KX27502\"\0\0", 21));
  const regfile::ValueData* depends = FindValue(after, kServices + "Ndis2750", "DependOnService");
  ASSERT_NE(depends, nullptr);
  EXPECT_EQ(depends->data, std::string("KX2750\0\0", 8));
  EXPECT_FALSE(HasKey(after, kServices + "KX27503"));
  EXPECT_FALSE(HasKey(after, kServices + "KX27504"));
  const regfile::ValueData* ip = FindValue(after, kServices + "KX27501\\Parameters", "IpAddr");
  ASSERT_NE(ip, nullptr);
  // Type 1 is REG_SZ.
  EXPECT_EQ(ip->type, 1u);
  EXPECT_EQ(ip->data, "");  // zero bytes, not one NUL
}

TEST(Command, PrintSampleIsTheMachineUsed) {
  Result r = RunSim({"--print-sample"});
  ASSERT_EQ(r.exit, 0);
  regfile::Tree tree;
  // What the option prints must itself be a readable .reg file, so standard output goes straight
  // to the reader; "sample" takes the place of a file name in its messages.
  regfile::ReadResult read = regfile::Read(r.out, "sample", tree);
  EXPECT_EQ(read.format, regfile::Format::Regedit4);
  const regfile::Listing listing = tree.List();
  const regfile::ValueData* unit =
      FindValue(listing, "HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices\\Dev0", "Unit");
  ASSERT_NE(unit, nullptr);
  // Seven characters and one NUL. The length leaves out the second NUL that the compiler adds to
  // the literal.
  EXPECT_EQ(unit->data, std::string("KX27502\0", 8));
  EXPECT_TRUE(HasKey(listing, kServices + "NDIS27501"));
  EXPECT_TRUE(HasKey(listing, kServices + "NDIS27502"));
  EXPECT_TRUE(HasKey(listing, kServices + "Ndis2750"));
  // The sample is the machine before the call: this key is missing here, while BuiltInSample finds
  // its Linkage subkey afterwards.
  EXPECT_FALSE(HasKey(listing, kServices + "KX2750"));
}

struct ExampleCase {
  const char* file;
  // 0 when the call returns TRUE, 1 when it returns FALSE; 2 is kept for bad input and bad usage.
  int exit;
  std::vector<const char*> shows;  // parts of the report
};

// Shown by its name in failure messages.
void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.file; }

// The byte counts include the NULs. Route with one adapter is 9 characters with the quotes, a NUL
// for the string and one for the list: 11. The new DisplayName is 26 characters and a NUL: 27. The
// failing row also shows a created key, so a FALSE result does not mean that nothing was changed.
const ExampleCase kExamples[] = {
    {"fresh-machine.reg", 0, {"(version 5.00, UTF-16LE;", "Call 1: TRUE", "changes: none"}},
    {"one-adapter.reg",
     0,
     {"Call 1: TRUE", "+ \"Route\"  REG_MULTI_SZ (11 bytes) [\"\\\"KX27501\\\"\"]",
      "~ \"DependOnService\"  REG_MULTI_SZ (8 bytes) [\"KX2750\"]",
      "was REG_MULTI_SZ (6 bytes) [\"NDIS\"]",
      "+ HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KX2750  (key created)"}},
    {"after-install.reg",
     0,
     {"Call 1: TRUE", "values 0 added, 1 changed, 0 removed",
      "~ \"DisplayName\"  REG_SZ (27 bytes) \"ORVANTE KX2750 PCI Adapter\"",
      "was REG_SZ (33 bytes) \"KX2750 adapter (renamed by hand)\""}},
    {"route-fails.reg",
     1,
     {"(REGEDIT4, 8-bit;", "Call 1: FALSE",
      "message: \"Please delete registry key CurrentControlSet\\Services\\KX2750 and try again!\"",
      "+ HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KX27503  (key created)"}},
};

class Examples : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(Examples, ResultAndReport) {
  const ExampleCase& c = GetParam();
  Result r = RunSim({Example(c.file).string()});
  EXPECT_EQ(r.exit, c.exit) << r.out << r.err;
  for (const char* part : c.shows) EXPECT_TRUE(Has(r.out, part)) << part << "\nnot in:\n" << r.out;
}

// The changes file, imported on the machine the example came from, gives
// the state the --after file holds; in both formats.
TEST_P(Examples, ChangesFileGivesTheStateAfter) {
  const ExampleCase& c = GetParam();
  for (const char* format : {"4", "5"}) {
    TempDir dir;
    Result r = RunSim({"--format", format, "--changes", (dir / "changes.reg").string(), "--after",
                       (dir / "after.reg").string(), Example(c.file).string()});
    ASSERT_EQ(r.exit, c.exit) << r.err;
    // Version 5 files are UTF-16LE: the byte order mark FF FE, then the low byte of the W that
    // starts the header. W is no hex digit, so it ends the escape before it.
    const std::string header = format[0] == '4' ? "REGEDIT4\r\n" : "\xFF\xFEW";
    EXPECT_EQ(Slurp(dir / "changes.reg").substr(0, header.size()), header);
    EXPECT_EQ(Slurp(dir / "after.reg").substr(0, header.size()), header);

    // Taken first, because the next line loads another state into the same in-memory registry.
    const memreg::State after = simtest::StateOf(Slurp(dir / "after.reg"));
    // Called for its effect, not its result: it puts the example machine back, so that the changes
    // file is applied to the state it was made from.
    simtest::StateOf(Slurp(Example(c.file)));
    simtest::ApplyFile(Slurp(dir / "changes.reg"));
    EXPECT_EQ(simtest::DumpState(memreg::Snapshot()), simtest::DumpState(after))
        << c.file << ", format " << format;
  }
}

// A second call on what the first left changes nothing and gives the same result.
TEST_P(Examples, SecondCallChangesNothing) {
  const ExampleCase& c = GetParam();
  Result r = RunSim({"--calls", "2", Example(c.file).string()});
  EXPECT_EQ(r.exit, c.exit);
  std::size_t second = r.out.find("Call 2 of 2: ");
  ASSERT_NE(second, std::string::npos) << r.out;
  const std::string result = c.exit == 0 ? "TRUE" : "FALSE";
  EXPECT_TRUE(Has(r.out, "Call 1 of 2: " + result)) << r.out;
  // Cut off at the second call, since the first call's part of the report can hold the same words,
  // as with fresh-machine.reg.
  const std::string rest = r.out.substr(second);
  EXPECT_EQ(rest.rfind("Call 2 of 2: " + result + "\n", 0), 0u) << rest;
  EXPECT_TRUE(Has(rest, "\n  changes: none\n")) << rest;
  // Added keys and values are the report lines that start with a plus sign.
  EXPECT_FALSE(Has(rest, "  + ")) << rest;
}

INSTANTIATE_TEST_SUITE_P(Machines, Examples, ::testing::ValuesIn(kExamples), [](const auto& info) {
  // GoogleTest allows letters, digits and underscores in these names, so the extension is dropped
  // and hyphens are replaced: one-adapter.reg becomes one_adapter.
  std::string name = info.param.file;
  name = name.substr(0, name.find('.'));
  for (char& ch : name)
    if (ch == '-') ch = '_';
  return name;
});

TEST(Command, CallsShowEachCall) {
  Result r = RunSim({"--calls", "3"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_TRUE(Has(r.out, "Call 1 of 3: TRUE"));
  EXPECT_TRUE(Has(r.out, "Call 2 of 3: TRUE"));
  EXPECT_TRUE(Has(r.out, "Call 3 of 3: TRUE"));
}

// An option given again takes its last value, a flag given again is the
// flag once.
TEST(Command, RepeatedOptionTakesTheLastValue) {
  // Mixes the two ways of writing a value, --calls=2 and --calls 3, so the rule has to hold across
  // both.
  Result r = RunSim({"--calls=2", "--calls", "3", "--strict", "--strict"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "Call 3 of 3: TRUE")) << r.out;
  TempDir dir;
  r = RunSim({"--after", (dir / "a.reg").string(), "--format", "4", "--after",
              (dir / "b.reg").string(), "--format=5"});
  EXPECT_EQ(r.exit, 0) << r.err;
  // The earlier --after must leave no trace: a.reg is not written beside b.reg.
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"b.reg"});
  EXPECT_EQ(Slurp(dir / "b.reg").rfind("\xFF\xFE", 0), 0u) << "not version 5";
}

struct BadInput {
  const char* name;
  // Used for `text` alone; bytes from BadBytes are already encoded.
  simtest::Enc enc;
  // Null where the bytes cannot be written as a plain literal; BadBytes then makes them from the
  // row's name.
  const char* text;
  const char* error;  // part of the message on stderr
};

// Shown by its name in failure messages.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

// Faults in the call's area (here a logical device's key) stop the preview;
// the same lines elsewhere do not (OutsideTheAreaOnlyKeyLinesCount).
#define KX_DEVICE "[HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices\\D]\n"
const BadInput kBadInputs[] = {
    {"MissingHeader", simtest::Enc::Utf16, "[HKEY_LOCAL_MACHINE\\A]\n",
     "bad.reg:1: missing header"},
    {"UnterminatedString", simtest::Enc::EightBit, "REGEDIT4\n\n" KX_DEVICE "\"a\"=\"open\n",
     "bad.reg:4: unterminated string"},
    {"BadHexByte", simtest::Enc::Utf16,
     "Windows Registry Editor Version 5.00\n\n" KX_DEVICE "\"b\"=hex:01,\\\n  0q\n",
     "bad.reg:5: bad hex byte '0q'"},
    // A value whose hex data goes on with a key line: cut short, whether the
    // key after it is outside the area (the parser sees only the area's
    // lines) or inside.
    {"HexCutByKeyOutside", simtest::Enc::Utf16,
     "Windows Registry Editor Version 5.00\n\n" KX_DEVICE "\"Unit\"=hex(1):4b,00,58,00,\\\n"
     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\n",
     "bad.reg:5: a key line where the hex data of the value before was continued"},
    {"HexCutByKeyInside", simtest::Enc::EightBit,
     "REGEDIT4\n\n" KX_DEVICE "\"Unit\"=hex(1):4b,00,58,00,\\\n"
     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices\\E]\n\n",
     "bad.reg:5: a key line where the hex data of the value before was continued"},
    {"UnknownRoot", simtest::Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL\\A]\n",
     "bad.reg:2: unknown root key 'HKEY_LOCAL'"},
    {"KeyLineWithoutBracket", simtest::Enc::EightBit, "REGEDIT4\n[HKEY_CURRENT_USER\\A\n",
     "bad.reg:2: expected ']' at the end of the key line"},
    {"KeyNameTooLong", simtest::Enc::EightBit, nullptr, "bad.reg:2: the registry refuses"},
    // The registry's limits, and names no file written could hold.
    {"KeyDeeperThanTheRegistryHolds", simtest::Enc::EightBit, nullptr,
     "bad.reg:2: the key is 513 levels deep below its root: the registry holds at most 512"},
    {"ValueNameLongerThanTheRegistryHolds", simtest::Enc::Utf16, nullptr,
     "bad.reg:3: the value name \"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...\" of "
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices\\D is 16384 characters long: "
     "the registry holds at most 16383"},
    {"LineBreakInAValueName", simtest::Enc::Utf16,
     "Windows Registry Editor Version 5.00\n\n" KX_DEVICE "\"Unit\\nOld\"=\"KX27501\"\n",
     "bad.reg:4: the value name \"Unit\\nOld\" of HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\"
     "LogDevices\\D holds a line break or a NUL"},
    {"NulInAValueName", simtest::Enc::EightBit, nullptr,
     "bad.reg:3: the value name \"Un\\0it\" of HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\"
     "LogDevices\\D holds a line break or a NUL"},
    // What the file is, where it is no .reg text.
    {"Utf16WithoutByteOrderMark", simtest::Enc::EightBit, nullptr,
     "bad.reg:1: the file is UTF-16LE text without a byte order mark (FF FE)"},
    {"Utf16BigEndian", simtest::Enc::EightBit, nullptr, "bad.reg:1: the file is UTF-16 big-endian text"},
    {"Utf32", simtest::Enc::EightBit, nullptr, "bad.reg:1: the file is UTF-32 text (little-endian)"},
    {"CarriageReturnsAlone", simtest::Enc::EightBit,
     "Windows Registry Editor Version 5.00\r\r" KX_DEVICE, "bad.reg:1: the file's lines end in CR alone"},
    {"Compressed", simtest::Enc::EightBit, nullptr, "bad.reg:1: the file is gzip-compressed"},
    {"RegistryHive", simtest::Enc::EightBit, nullptr,
     "bad.reg:1: the file is a registry hive, not a .reg file"},
};

// The bytes of the rows without text of their own.
std::string BadBytes(const std::string& name) {
  const std::string device = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices\\D]\r\n";
  const std::string header = "Windows Registry Editor Version 5.00\r\n";
  // Widens ASCII text to 2 or 4 bytes a character by adding zero bytes. W becomes 57 00 in
  // little-endian UTF-16, 00 57 in big-endian and 57 00 00 00 in little-endian UTF-32.
  auto wide = [](const std::string& text, bool bigEndian, std::size_t width) {
    std::string out;
    for (char c : text) {
      std::string unit(width, '\0');
      unit[bigEndian ? width - 1 : 0] = c;
      out += unit;
    }
    return out;
  };
  // A registry key name may have 255 characters, so 300 is well over.
  if (name == "KeyNameTooLong")
    return "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices\\" +
           std::string(300, 'k') + "]\n";
  if (name == "KeyDeeperThanTheRegistryHolds") {  // LogDevices is the 4th level, 509 more
    std::string path = "HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices";
    // 4 levels and 509 more make 513, one beyond the limit, so a check that is off by one would
    // show.
    for (int i = 0; i < 509; ++i) path += "\\d";
    return "REGEDIT4\n[" + path + "]\n";
  }
  // One character beyond the limit of 16383.
  if (name == "ValueNameLongerThanTheRegistryHolds")
    return simtest::Encode(header + device + "\"" + std::string(16384, 'n') + "\"=\"x\"\r\n",
                           simtest::Enc::Utf16, false);
  // The length, 12, counts the NUL inside the name; without it the string would end after "Un.
  if (name == "NulInAValueName") return "REGEDIT4\n" + device + std::string("\"Un\0it\"=\"x\"\n", 12);
  if (name == "Utf16WithoutByteOrderMark") return wide(header + device, false, 2);
  if (name == "Utf16BigEndian") return "\xFE\xFF" + wide(header + device, true, 2);
  // The first two bytes are also the UTF-16LE mark, so the two zero bytes after them are what
  // tells this file apart.
  if (name == "Utf32") return std::string("\xFF\xFE\0\0", 4) + wide(header + device, false, 4);
  if (name == "Compressed") return std::string("\x1F\x8B\x08\0\0\0\0\0\0\x03", 10);
  if (name == "RegistryHive") return std::string("regf\x01\0\0\0", 8);
  // A row with null text and no branch above would be tested as an empty file, so a new one needs
  // its branch here.
  return "";
}

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, ExitTwoAndNothingWritten) {
  const BadInput& c = GetParam();
  TempDir dir;
  Spit(dir / "bad.reg", c.text ? simtest::Encode(c.text, c.enc) : BadBytes(c.name));
  // A file that is already there shows that a failed run does not even empty its output.
  // changes.reg is not made beforehand, so the directory listing below would show it if it were
  // written.
  Spit(dir / "after.reg", "left as it was");
  Result r = RunSim({"--changes", (dir / "changes.reg").string(), "--after",
                     (dir / "after.reg").string(), (dir / "bad.reg").string()});
  // Not 1, which would mean that the call ran and returned FALSE.
  EXPECT_EQ(r.exit, 2);
  EXPECT_TRUE(Has(r.err, c.error)) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"after.reg", "bad.reg"}));
  EXPECT_EQ(Slurp(dir / "after.reg"), "left as it was");
}

INSTANTIATE_TEST_SUITE_P(Files, BadInputs, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Command, BadUsage) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // Each row is a whole command line and a part of the message it must give. Values are tried both
  // as a separate argument and after an equals sign, and options that are fine alone are paired
  // where they clash.
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--calls", "0"}, "--calls needs a whole number"},
      {{"--calls", "two"}, "--calls needs a whole number"},
      {{"--calls"}, "option --calls needs a value"},
      {{"--format", "3"}, "--format is 4 (REGEDIT4) or 5"},
      {{"--format=6"}, "--format is 4 (REGEDIT4) or 5"},
      {{"--changes", "x.reg", "--after", "x.reg"}, "it is the same file as the output 'x.reg'"},
      {{"--after", "x.reg", "--undo", "x.reg"}, "it is the same file as the output 'x.reg'"},
      {{"--live"}, "--live reads the registry of the Windows machine it runs on"},
      {{"--save-state"}, "option --save-state needs a value"},
      {{"--undo"}, "option --undo needs a value"},
      {{"--undo", ""}, "--undo needs a file name"},
      {{"--trace", "--quiet"}, "--quiet shows no report: it cannot go with --trace"},
      {{"-", "a.reg", "-"}, "standard input ('-') given more than once"},
      {{"--strict=yes"}, "option --strict takes no value"},
      {{"--help=yes"}, "takes no value"},
      {{"no-such-file.reg"}, "cannot open 'no-such-file.reg'"},
  };
  for (const Case& c : cases) {
    Result r = RunSim(c.args);
    EXPECT_EQ(r.exit, 2) << c.args[0];
    EXPECT_TRUE(Has(r.err, c.error)) << r.err;
    EXPECT_EQ(r.out, "") << c.args[0];
  }
}

// The options --help lists are the ones the program takes and the ones
// docs/simulator.md describes, neither more nor fewer.
TEST(Command, HelpListsTheOptionsTakenAndDocumented) {
  Result r = RunSim({"--help"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out.rfind("Usage: reg2750-sim [options] [FILE.reg...]\n", 0), 0u);
  // Collects the option names that directly follow the text `before`, so that options mentioned in
  // running text are not taken for entries. The name runs from its two hyphens over lower-case
  // letters and hyphens: "\n  --calls N" gives --calls.
  auto optionsIn = [](const std::string& text, const std::string& before) {
    std::set<std::string> found;
    for (std::size_t at = text.find(before + "--"); at != std::string::npos;
         at = text.find(before + "--", at + 1)) {
      const std::size_t from = at + before.size();
      const std::size_t end = text.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", from + 2);
      found.insert(text.substr(from, end - from));
    }
    return found;
  };
  const std::set<std::string> help = optionsIn(r.out, "\n  ");
  // The documentation lists its options in a table, where a row opens with a bar and a backquote.
  // The path is relative to the directory of the examples.
  const std::set<std::string> docs =
      optionsIn(Slurp(Example("../docs/simulator.md")), "\n| `");
  // Two empty sets would be equal too, so this keeps the comparison from passing when the layout
  // changes and nothing is found.
  EXPECT_GE(help.size(), 12u);
  EXPECT_EQ(help, docs);
  for (const std::string& option : help) {
    // Run alone, an option may well fail, for want of a value for instance; the test asks no more
    // than that the program knows it.
    Result run = RunSim({option});
    EXPECT_FALSE(Has(run.err, "unknown option")) << option << ": " << run.err;
  }
}

// Files are written whole or not at all: with one output in a directory that
// does not exist, the other is not written either.
TEST(Command, OutputAllOrNothing) {
  TempDir dir;
  Result r = RunSim({"--changes", (dir / "changes.reg").string(), "--after",
                     (dir.path() / "missing" / "after.reg").string()});
  EXPECT_EQ(r.exit, 2);
  EXPECT_TRUE(Has(r.err, "no directory")) << r.err;
  // changes.reg could have been written, as its directory exists. That it is missing shows that
  // the trouble with the second output was found before the first was put in place, or that the
  // first was taken back.
  EXPECT_TRUE(dir.Files().empty());
}

}  // namespace
