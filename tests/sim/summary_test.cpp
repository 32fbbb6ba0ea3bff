// How the report shows values and calls.
#include "tools/sim/report/summary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/sim/effects/changes.h"
#include "tools/sim/report/values.h"

namespace {

// Copies by the string's length, so NULs inside the data survive.
std::vector<BYTE> B(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// One row: a value's type and raw bytes, and the exact text expected for it. `data` is a
// std::string because it may hold NULs.
struct Shown {
  const char* name;
  DWORD type;
  std::string data;
  const char* text;
};

// Shown by its name in failure messages.
void PrintTo(const Shown& c, std::ostream* os) { *os << c.name; }

// Data with a NUL is given an explicit length, as a plain literal would end at the first NUL.
// Bytes that fit their type are shown decoded: 7f 00 03 00 is little-endian 0x0003007f, 3 * 65536
// + 127 = 196735. Those that do not, such as a three-byte DWORD or a list with an empty entry,
// fall back to hex. Text follows Windows-1252: 0x80 is the euro sign, while 0x81 has no character
// there and is escaped. The Route row is 21 bytes: two entries of 9 characters plus a NUL, then
// the closing NUL. Long data is cut with "...", but the count stays the full 40.
const Shown kShown[] = {
    {"ZeroByteString", REG_SZ, "", "REG_SZ (0 bytes)"},
    {"OneNulString", REG_SZ, std::string("\0", 1), "REG_SZ (1 byte) \"\""},
    {"String", REG_SZ, std::string("NO\0", 3), "REG_SZ (3 bytes) \"NO\""},
    {"PathKeepsBackslashes", REG_SZ, std::string("\\SystemRoot\\x.sys\0", 18),
     "REG_SZ (18 bytes) \"\\SystemRoot\\x.sys\""},
    {"StringWithoutNul", REG_SZ, "ab", "REG_SZ (2 bytes) \"ab\" (no NUL)"},
    {"StringWithInnerNul", REG_SZ, std::string("a\0b\0", 4), "REG_SZ (4 bytes) 61 00 62 00"},
    {"ExpandString", REG_EXPAND_SZ, std::string("%SystemRoot%\0", 13),
     "REG_EXPAND_SZ (13 bytes) \"%SystemRoot%\""},
    {"CodePageText", REG_SZ, std::string("Caf\xE9 \x80\0", 7), "REG_SZ (7 bytes) \"Café €\""},
    {"ControlsAndQuotes", REG_SZ, std::string("a\tb\"c\x81\0", 7),
     "REG_SZ (7 bytes) \"a\\x09b\\\"c\\x81\""},
    {"Dword", REG_DWORD, std::string("\x7f\x00\x03\x00", 4),
     "REG_DWORD (4 bytes) 0x0003007f (196735)"},
    {"DwordMax", REG_DWORD, std::string("\xff\xff\xff\xff", 4),
     "REG_DWORD (4 bytes) 0xffffffff (4294967295)"},
    {"DwordOfThreeBytes", REG_DWORD, std::string("\x01\x02\x03", 3),
     "REG_DWORD (3 bytes) 01 02 03"},
    {"BigEndian", REG_DWORD_BIG_ENDIAN, std::string("\x00\x00\x01\x00", 4),
     "REG_DWORD_BIG_ENDIAN (4 bytes) 0x00000100 (256)"},
    {"Qword", REG_QWORD, std::string("\x00\x00\x00\x00\x01\x00\x00\x00", 8),
     "REG_QWORD (8 bytes) 0x0000000100000000 (4294967296)"},
    {"Route", REG_MULTI_SZ, std::string("\"KX27501\"\0\"KX27502\"\0\0", 21),
     "REG_MULTI_SZ (21 bytes) [\"\\\"KX27501\\\"\", \"\\\"KX27502\\\"\"]"},
    {"EmptyList", REG_MULTI_SZ, std::string("\0", 1), "REG_MULTI_SZ (1 byte) []"},
    {"ZeroByteList", REG_MULTI_SZ, "", "REG_MULTI_SZ (0 bytes)"},
    {"ListWithoutClosingNul", REG_MULTI_SZ, std::string("A\0", 2), "REG_MULTI_SZ (2 bytes) 41 00"},
    {"ListWithEmptyEntry", REG_MULTI_SZ, std::string("A\0\0B\0\0", 6),
     "REG_MULTI_SZ (6 bytes) 41 00 00 42 00 00"},
    {"Binary", REG_BINARY, std::string("\x00\xff", 2), "REG_BINARY (2 bytes) 00 ff"},
    {"LongBinaryCut", REG_BINARY, std::string(40, '\x11'),
     "REG_BINARY (40 bytes) 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 "
     "11 11 11 11 11 11 11 11 11 ..."},
    {"NoneEmpty", REG_NONE, "", "REG_NONE (0 bytes)"},
    {"UnnamedType", 0x1234, "z", "type 0x1234 (1 byte) 7a"},
};

class ShownValues : public ::testing::TestWithParam<Shown> {};

TEST_P(ShownValues, AtAGlance) {
  const Shown& c = GetParam();
  EXPECT_EQ(sim::DescribeValue(c.type, B(c.data)), c.text);
}

// Row names become test names, so each must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, ShownValues, ::testing::ValuesIn(kShown),
                         [](const auto& info) { return std::string(info.param.name); });

// Two states that differ once in each way a report can show: Dead is deleted, Born created, and
// within K "Gone" is removed, "Old" changed and "New" added. "New" has no data at all, which
// checks the zero-byte form inside a report.
sim::ChangeSet OneOfEach() {
  memreg::State before{
      {"HKEY_LOCAL_MACHINE\\K",
       {{"Old", REG_SZ, B(std::string("x\0", 2))}, {"Gone", REG_DWORD, B(std::string(4, '\0'))}}},
      {"HKEY_LOCAL_MACHINE\\K\\Dead", {}}};
  memreg::State after{
      {"HKEY_LOCAL_MACHINE\\K", {{"Old", REG_SZ, B(std::string("y\0", 2))}, {"New", REG_SZ, {}}}},
      {"HKEY_LOCAL_MACHINE\\K\\Born", {}}};
  return sim::ComputeChanges(before, after);
}

// Sets only the result, message and changes; a null `message` is reported as "none". The text is
// returned whole, so that the tests can compare every space and line end.
std::string Report(bool result, const char* message, bool colour, const sim::ChangeSet& changes) {
  sim::CallReport report;
  report.result = result;
  report.message = message;
  report.changes = changes;
  std::ostringstream out;
  sim::PrintCall(out, report, colour);
  return out.str();
}

// Pins the order (deleted keys, changed keys, created keys) and the layout: value names are padded
// to the longest, so "Old" gets one more blank than "Gone", and a changed value shows its new data
// first with the former on a "was" line.
TEST(CallReport, PlainText) {
  EXPECT_EQ(Report(true, nullptr, false, OneOfEach()),
            "Call 1: TRUE\n"
            "  message: none\n"
            "  changes: keys 1 created, 1 deleted; values 1 added, 1 changed, 1 removed\n"
            "  - HKEY_LOCAL_MACHINE\\K\\Dead  (key deleted)\n"
            "  ~ HKEY_LOCAL_MACHINE\\K\n"
            "      - \"Gone\"  REG_DWORD (4 bytes) 0x00000000 (0)\n"
            "      ~ \"Old\"   REG_SZ (2 bytes) \"y\"\n"
            "            was REG_SZ (2 bytes) \"x\"\n"
            "      + \"New\"   REG_SZ (0 bytes)\n"
            "  + HKEY_LOCAL_MACHINE\\K\\Born  (key created)\n");
}

// A message is quoted, and an empty change set takes a single line instead of a row of zero
// counts.
TEST(CallReport, FalseWithMessageAndNoChanges) {
  EXPECT_EQ(Report(false, "Please try again!", false, sim::ChangeSet()),
            "Call 1: FALSE\n"
            "  message: \"Please try again!\"\n"
            "  changes: none\n");
}

TEST(CallReport, ColourOnlyWhenAsked) {
  const std::string plain = Report(true, nullptr, false, OneOfEach());
  const std::string coloured = Report(true, nullptr, true, OneOfEach());
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  // Green (32) marks a creation and red (31) a deletion. The reset comes right after the path, so
  // the "(key created)" note stays uncoloured.
  EXPECT_NE(coloured.find("\x1b[32m+ HKEY_LOCAL_MACHINE\\K\\Born\x1b[0m"), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[31m- HKEY_LOCAL_MACHINE\\K\\Dead\x1b[0m"), std::string::npos);
  // Without the escapes the text is the same.
  std::string stripped;
  // Drops each escape from ESC to its closing 'm'. For "\x1b[32m+" the index jumps from 0 to 4,
  // the 'm', and the loop's own step moves on to '+'.
  for (std::size_t i = 0; i < coloured.size(); ++i) {
    if (coloured[i] == '\x1b') {
      i = coloured.find('m', i);
      continue;
    }
    stripped += coloured[i];
  }
  EXPECT_EQ(stripped, plain);
}

}  // namespace
