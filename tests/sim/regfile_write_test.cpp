// The .reg writer: regedit's layout, the form chosen for each value, and the
// encodings of both formats.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "regfile/regfile.h"
#include "regfile/regtree.h"
#include "test_util.h"

namespace {

using regfile::Format;
using simtest::DecodeUtf16;
using simtest::Enc;
using simtest::Encode;

// EightBit leaves the bytes alone and true turns LF into CRLF. That makes it fit for expected
// REGEDIT4 bytes and also for the UTF-8 text that DecodeUtf16 gives back.
std::string Crlf(std::string_view lf) { return Encode(lf, Enc::EightBit, true); }

// One value written into key HKEY_LOCAL_MACHINE\K, as a REGEDIT4 file.
std::string WriteOne(std::string_view name, std::uint32_t type, std::string_view data) {
  // The key has to be written before the value, since a value without a key is refused. Take then
  // gives the complete file, with the blank line that follows the last key's values.
  regfile::StringWriter out(Format::Regedit4);
  out.writer().Key("HKEY_LOCAL_MACHINE\\K");
  out.writer().Value(name, type, data);
  return out.Take();
}

struct FormCase {
  const char* name;
  const char* valueName;
  std::uint32_t type;
  // The bytes as the registry holds them, in the 8-bit code page. It is a std::string with an
  // explicit length in most rows because the closing NUL is part of the data and decides which
  // form is written.
  std::string data;
  const char* line;  // the value's line as written
};

// Shown by its name in failure messages.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

// A string is written in quotes when it ends in its one NUL and has no line break; otherwise its
// exact bytes go out as hex(1). So "ab" without a NUL gives hex(1):61,62. The dword form needs
// exactly four bytes: 7f 00 03 00, low byte first, gives 0003007f, while three bytes fall back to
// hex(4). Type numbers are written in hex, so 0x1A0 gives hex(1a0).
const FormCase kFormCases[] = {
    {"QuotedString", "Name", 1, std::string("Text\0", 5), "\"Name\"=\"Text\""},
    {"DefaultValue", "", 1, std::string("d\0", 2), "@=\"d\""},
    {"OneNulIsEmptyQuotes", "E", 1, std::string("\0", 1), "\"E\"=\"\""},
    {"ZeroByteString", "IpAddr", 1, "", "\"IpAddr\"=hex(1):"},
    {"StringWithoutNul", "S", 1, "ab", "\"S\"=hex(1):61,62"},
    {"StringWithInnerNul", "S", 1, std::string("a\0b\0", 4), "\"S\"=hex(1):61,00,62,00"},
    {"StringWithTwoNuls", "S", 1, std::string("a\0\0", 3), "\"S\"=hex(1):61,00,00"},
    {"StringWithLineBreak", "S", 1, std::string("a\r\nb\0", 5), "\"S\"=hex(1):61,0d,0a,62,00"},
    {"EscapedNameAndText", "a\\b\"c", 1, std::string("x\\y\"\0", 5),
     "\"a\\\\b\\\"c\"=\"x\\\\y\\\"\""},
    {"Dword", "D", 4, std::string("\x7f\x00\x03\x00", 4), "\"D\"=dword:0003007f"},
    {"DwordOfThreeBytes", "D", 4, std::string("\x01\x02\x03", 3), "\"D\"=hex(4):01,02,03"},
    {"ExpandString", "P", 2, std::string("%A%\0", 4), "\"P\"=hex(2):25,41,25,00"},
    {"MultiString", "Route", 7, std::string("\"KX27501\"\0\0", 11),
     "\"Route\"=hex(7):22,4b,58,32,37,35,30,31,22,00,00"},
    {"ZeroByteMulti", "Route", 7, "", "\"Route\"=hex(7):"},
    {"Binary", "B", 3, std::string("\x00\xff", 2), "\"B\"=hex:00,ff"},
    {"EmptyBinary", "B", 3, "", "\"B\"=hex:"},
    {"NoneType", "N", 0, "", "\"N\"=hex(0):"},
    {"QwordType", "Q", 11, std::string("\x01\0\0\0\0\0\0\0", 8),
     "\"Q\"=hex(b):01,00,00,00,00,00,00,00"},
    {"LargeType", "T", 0x1A0, "z", "\"T\"=hex(1a0):7a"},
    {"QuotedEightBitText", "Caf\xE9", 1, std::string("\x80\0", 2), "\"Caf\xE9\"=\"\x80\""},
};

class ValueForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(ValueForms, Regedit4Line) {
  const FormCase& c = GetParam();
  // Compares the complete file, so a stray blank or a missing line end around the value fails as
  // well.
  EXPECT_EQ(WriteOne(c.valueName, c.type, c.data),
            Crlf(std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n") + c.line + "\n\n"));
}

// Whatever form is chosen, reading it back gives the same bytes, in both formats.
TEST_P(ValueForms, ReadsBackToSameBytes) {
  const FormCase& c = GetParam();
  // Version 5 is the harder way round: names, text and the string types' hex data go from the code
  // page to UTF-16 and must come back as the same bytes.
  for (Format format : {Format::Regedit4, Format::Version5}) {
    regfile::StringWriter out(format);
    out.writer().Key("HKEY_LOCAL_MACHINE\\K");
    out.writer().Value(c.valueName, c.type, c.data);
    regfile::Tree tree;
    regfile::Read(out.Take(), "w.reg", tree);
    regfile::Listing expected{{"HKEY_LOCAL_MACHINE\\K", {{c.valueName, c.type, c.data}}}};
    // Both sides go through Dump so that a mismatch prints as readable text. The expected listing
    // has the key alone, as a root without values is not listed.
    EXPECT_EQ(simtest::Dump(tree.List()), simtest::Dump(expected))
        << "format " << static_cast<int>(format);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ValueForms, ::testing::ValuesIn(kFormCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each key or key deletion forms a block closed by a blank line. Values keep the order of the
// calls, so the default value is written as @= after Start and is not moved to the front.
TEST(WriterLayout, Regedit4File) {
  regfile::StringWriter out(Format::Regedit4);
  regfile::Writer& w = out.writer();
  w.Key("HKEY_LOCAL_MACHINE\\SYSTEM");
  w.Key("HKEY_LOCAL_MACHINE\\SYSTEM\\Svc");
  w.Value("Start", 4, std::string("\x02\0\0\0", 4));
  w.Value("", 1, std::string("x\0", 2));
  w.DeleteKey("HKEY_LOCAL_MACHINE\\SYSTEM\\Old");
  w.Key("HKEY_CURRENT_USER");
  // Like Value, this writes into the key named last; the empty name stands for the default value
  // and gives @=-.
  w.DeleteValue("Gone");
  w.DeleteValue("");
  EXPECT_EQ(out.Take(), Crlf("REGEDIT4\n"
                             "\n"
                             "[HKEY_LOCAL_MACHINE\\SYSTEM]\n"
                             "\n"
                             "[HKEY_LOCAL_MACHINE\\SYSTEM\\Svc]\n"
                             "\"Start\"=dword:00000002\n"
                             "@=\"x\"\n"
                             "\n"
                             "[-HKEY_LOCAL_MACHINE\\SYSTEM\\Old]\n"
                             "\n"
                             "[HKEY_CURRENT_USER]\n"
                             "\"Gone\"=-\n"
                             "@=-\n"
                             "\n"));
}

// The header is written even if no key ever follows.
TEST(WriterLayout, EmptyFileIsHeaderAndBlankLine) {
  EXPECT_EQ(regfile::StringWriter(Format::Regedit4).Take(), "REGEDIT4\r\n\r\n");
  EXPECT_EQ(regfile::StringWriter(Format::Version5).Take(),
            Encode("Windows Registry Editor Version 5.00\n\n", Enc::Utf16));
}

// Version 5: UTF-16LE with its mark and CRLF; text converted from the code
// page, and the string types' hex data written as UTF-16LE.
TEST(WriterLayout, Version5File) {
  // In Windows-1252 the byte 80 is the euro sign, U+20AC. It appears as that character inside
  // quotes, as ac,20 in the hex data of a string type, and stays 80 in binary data.
  regfile::StringWriter out(Format::Version5);
  regfile::Writer& w = out.writer();
  w.Key("HKEY_LOCAL_MACHINE\\Caf\xE9");
  w.Value("Prix\x80", 1, std::string("5 \x80\0", 4));
  w.Value("E", 2, std::string("%\x80\0", 3));
  // Three bytes become three UTF-16 units, so six bytes are written.
  w.Value("M", 7, std::string("A\0\0", 3));
  w.Value("Z", 1, "");
  w.Value("B", 3, "\x80");  // binary bytes are not text
  std::string bytes = out.Take();
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(DecodeUtf16(bytes), Crlf("Windows Registry Editor Version 5.00\n"
                                     "\n"
                                     "[HKEY_LOCAL_MACHINE\\Café]\n"
                                     "\"Prix€\"=\"5 €\"\n"
                                     "\"E\"=hex(2):25,00,ac,20,00,00\n"
                                     "\"M\"=hex(7):41,00,00,00,00,00\n"
                                     "\"Z\"=hex(1):\n"
                                     "\"B\"=hex:80\n"
                                     "\n"));
}

// Hex data breaks after the comma that reaches column 76, continuation lines
// start with two blanks, and no line reaches 80 columns.
TEST(WriterLayout, HexWrapping) {
  // The prefix "DigitalId"=hex: takes 16 columns and each byte with its comma takes 3, so the 20th
  // comma lands on column 76 and the line breaks there. A continuation has 2 blanks, so 24 bytes
  // reach column 74 and the 25th goes to 77. That splits the 60 bytes into 20, 25 and 15.
  std::string data;
  for (int i = 0; i < 60; ++i) data += static_cast<char>(i);
  std::string text = WriteOne("DigitalId", 3, data);
  std::istringstream lines(text);
  std::string line;
  std::vector<std::string> got;
  while (std::getline(lines, line)) got.push_back(line.substr(0, line.size() - 1));  // CR
  // The header, a blank line, the key, three lines of hex data and the closing blank line.
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[3],
            "\"DigitalId\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,\\");
  EXPECT_EQ(got[4],
            "  14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,\\");
  EXPECT_EQ(got[5], "  2d,2e,2f,30,31,32,33,34,35,36,37,38,39,3a,3b");
  EXPECT_EQ(got[6], "");
  for (const std::string& l : got) EXPECT_LT(l.size(), 80u) << l;
}

TEST(WriterLayout, WrappedHexOfExactlyOneFullLine) {
  // 25 bytes fill the first continuation line of this name exactly: the
  // last byte ends the data and no empty continuation follows.
  std::string text = WriteOne("X", 3, std::string(23 + 25, '\x11'));
  // Looks for a comma and backslash followed by a line of two blanks alone. The prefix "X"=hex:
  // has 8 columns, so 23 bytes fill the first line.
  EXPECT_EQ(text.find(",\\\r\n  \r\n"), std::string::npos);
  // Nine characters: the last two bytes with their comma, then two CRLF pairs.
  EXPECT_EQ(text.substr(text.size() - 9), "11,11\r\n\r\n");
  regfile::Tree tree;
  regfile::Read(text, "w.reg", tree);
  EXPECT_EQ(tree.List().at(0).values.at(0).data, std::string(48, '\x11'));
}

TEST(WriterRefuses, WhatNoFileCanHold) {
  struct Case {
    const char* name;
    std::string key;
    std::string valueName;
  };
  // The length 22 carries the NUL and the b after it into the key; a plain literal would end
  // before the NUL and be a valid key.
  const Case cases[] = {
      {"LineBreakInKey", "HKEY_LOCAL_MACHINE\\a\nb", "v"},
      {"NulInKey", std::string("HKEY_LOCAL_MACHINE\\a\0b", 22), "v"},
      {"NoRoot", "SOFTWARE\\A", "v"},
      {"LineBreakInName", "HKEY_LOCAL_MACHINE\\A", "a\r"},
      {"NulInName", "HKEY_LOCAL_MACHINE\\A", std::string("a\0", 2)},
  };
  for (const Case& c : cases) {
    regfile::StringWriter out(Format::Version5);
    // The error may come from either call, so a row with a bad name still needs a key that is
    // accepted.
    EXPECT_THROW(
        {
          out.writer().Key(c.key);
          out.writer().Value(c.valueName, 1, std::string("x\0", 2));
        },
        regfile::Error)
        << c.name;
  }
  regfile::StringWriter out(Format::Regedit4);
  // Four bytes of type 4 are valid dword data and the name is plain, so the missing key is the one
  // thing left to refuse.
  EXPECT_THROW(out.writer().Value("v", 4, "1234"), regfile::Error);  // no key yet
}

}  // namespace
