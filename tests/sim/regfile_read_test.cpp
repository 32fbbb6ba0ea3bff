// The .reg reader against small files: each form it reads, in each encoding,
// and each fault it reports with its line.
#include <gtest/gtest.h>

#include <string>

#include "regfile/regfile.h"
#include "regfile/regtree.h"
#include "test_util.h"

namespace {

using simtest::Enc;
using simtest::Encode;
using simtest::ReadDump;

// One row of the reader's good input. Encode turns the text into file bytes, ReadDump turns those
// bytes into a listing, and that listing must equal dump exactly, so a single row checks key
// order, value order, types and data at once.
struct ReadCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // characters that GoogleTest accepts in a name, which rules out blanks and dashes.
  const char* name;
  // With EightBit the source bytes go into the file unchanged, which lets a row hold bytes such as
  // \xE9 that are not valid UTF-8. The two Unicode encodings need text that is valid UTF-8.
  Enc enc;
  // In a raw string a backslash followed by n is two characters, an escape for the reader to
  // decode; in an ordinary literal it is a real line end. Mixing up the two kinds of literal
  // changes what a row tests.
  const char* text;  // UTF-8 source, LF line ends (made CRLF but for LfOnly)
  // A key stands on a line in brackets, then its values with two blanks, the quoted name, the type
  // in decimal and the data bytes in hex. So hex(b) shows as 11 and hex(100) as 256. Quotes and
  // backslashes in a name are shown bare, while control and non-ASCII bytes show as \xNN. A root
  // is listed only when it holds something itself, as HKEY_CURRENT_USER does in
  // EveryRootKeptInOrder.
  const char* dump;  // the state it gives, as simtest::Dump shows it
};

// Shown by its name in failure messages.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// Stored data is in the machine's 8-bit form. In a Version 5 file the string types' hex bytes are
// UTF-16LE and shrink on reading: hex(2):25,00,41,00,00,00 is three units and gives 25 41 00.
// Binary data is not converted, and a dword is stored low byte first, so 0000002a gives 2a 00 00
// 00. Some rows depend on invisible text: CommentsAndBlankLines has blanks after the header, a tab
// before a comment and a line of blanks alone, so an editor that strips trailing blanks would
// quietly weaken it.
const ReadCase kReadCases[] = {
    {"Version5Forms", Enc::Utf16, R"REG(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\A]
"Name"="Text"
@="def"
"D"=dword:0000002a
"B"=hex:01,02,ff
"E"=hex(2):25,00,41,00,00,00
"M"=hex(7):41,00,00,00,42,00,00,00,00,00
)REG",
     "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"
     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n"
     "  \"Name\" 1: 54 65 78 74 00\n"
     "  \"\" 1: 64 65 66 00\n"
     "  \"D\" 4: 2a 00 00 00\n"
     "  \"B\" 3: 01 02 ff\n"
     "  \"E\" 2: 25 41 00\n"
     "  \"M\" 7: 41 00 42 00 00\n"},

    // A REGEDIT4 file's string data bytes are 8-bit and stay as they are.
    {"Regedit4StringBytesAsTheyStand", Enc::EightBit, R"REG(REGEDIT4

[HKEY_LOCAL_MACHINE\A]
"E"=hex(2):25,41,00
"M"=hex(7):41,00,00
"S"=hex(1):e9,00
)REG",
     "[HKEY_LOCAL_MACHINE\\A]\n"
     "  \"E\" 2: 25 41 00\n"
     "  \"M\" 7: 41 00 00\n"
     "  \"S\" 1: e9 00\n"},

    {"EmptyStringFormsDiffer", Enc::Utf16, R"REG(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\A]
"NoBytes"=hex(1):
"OneNul"=""
"EmptyBinary"=hex:
"EmptyMulti"=hex(7):
)REG",
     "[HKEY_LOCAL_MACHINE\\A]\n"
     "  \"NoBytes\" 1:\n"
     "  \"OneNul\" 1: 00\n"
     "  \"EmptyBinary\" 3:\n"
     "  \"EmptyMulti\" 7:\n"},

    {"EscapesInNameAndText", Enc::Utf16, R"REG(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\A]
"a\\b\"c"="x\\y\"z"
"semi;colon"="not ; a comment"
)REG",
     "[HKEY_LOCAL_MACHINE\\A]\n"
     "  \"a\\b\"c\" 1: 78 5c 79 22 7a 00\n"
     "  \"semi;colon\" 1: 6e 6f 74 20 3b 20 61 20 63 6f 6d 6d 65 6e 74 00\n"},

    // Wine's regedit exports a line break in a name or a string as \n or \r
    // and imports those escapes as the line break, in both formats.
    {"LineBreakEscapesAsWineExportsThem", Enc::Utf16, R"REG(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\A]
"two\nlines"="a\r\nb"
"cr\r"="\n"
"not\\n"="\\r"
)REG",
     "[HKEY_LOCAL_MACHINE\\A]\n"
     "  \"two\\x0Alines\" 1: 61 0d 0a 62 00\n"
     "  \"cr\\x0D\" 1: 0a 00\n"
     "  \"not\\n\" 1: 5c 72 00\n"},
    {"LineBreakEscapesInRegedit4", Enc::EightBit, R"REG(REGEDIT4

[HKEY_LOCAL_MACHINE\A]
"n"="x\ny"
)REG",
     "[HKEY_LOCAL_MACHINE\\A]\n"
     "  \"n\" 1: 78 0a 79 00\n"},

    {"AnyHexType", Enc::EightBit, R"REG(REGEDIT4

[HKEY_LOCAL_MACHINE\A]
"Q"=hex(b):01,00,00,00,00,00,00,00
"N"=hex(0):
"Big"=hex(100):7f
"Upper"=HEX(A):AB,Cd
"BigEndian"=hex(5):00,00,00,01
)REG",
     "[HKEY_LOCAL_MACHINE\\A]\n"
     "  \"Q\" 11: 01 00 00 00 00 00 00 00\n"
     "  \"N\" 0:\n"
     "  \"Big\" 256: 7f\n"
     "  \"Upper\" 10: ab cd\n"
     "  \"BigEndian\" 5: 00 00 00 01\n"},

    {"DwordDigits", Enc::EightBit, R"REG(REGEDIT4

[HKEY_LOCAL_MACHINE\A]
"Short"=dword:1
"Upper"=DWORD:0000FFFF
"Max"=dword:ffffffff
)REG",
     "[HKEY_LOCAL_MACHINE\\A]\n"
     "  \"Short\" 4: 01 00 00 00\n"
     "  \"Upper\" 4: ff ff 00 00\n"
     "  \"Max\" 4: ff ff ff ff\n"},

    {"HexContinuedOverLines", Enc::Utf16, R"REG(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\A]
"B"=hex:01,02,\
  03,04,\
	05
"T"=hex:0a , 0b,
"After"=dword:00000001
)REG",
     "[HKEY_LOCAL_MACHINE\\A]\n"
     "  \"B\" 3: 01 02 03 04 05\n"
     "  \"T\" 3: 0a 0b\n"
     "  \"After\" 4: 01 00 00 00\n"},

    {"CommentsAndBlankLines", Enc::Utf16, R"REG(Windows Registry Editor Version 5.00   
; a comment line
   # another, indented

[HKEY_LOCAL_MACHINE\A]
  "v"="x" ; after a string
"d"=dword:00000002	; after a dword
"h"=hex:01,02 ; after hex data
"g" = "spaced"
    
)REG",
     "[HKEY_LOCAL_MACHINE\\A]\n"
     "  \"v\" 1: 78 00\n"
     "  \"d\" 4: 02 00 00 00\n"
     "  \"h\" 3: 01 02\n"
     "  \"g\" 1: 73 70 61 63 65 64 00\n"},

    {"DeleteKeyTakesItsSubtree", Enc::Utf16, R"REG(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\A\B\C]
"x"="1"

[HKEY_LOCAL_MACHINE\A]
"y"="2"

[-HKEY_LOCAL_MACHINE\A\B]

[-HKEY_LOCAL_MACHINE\Missing\Key]
)REG",
     "[HKEY_LOCAL_MACHINE\\A]\n"
     "  \"y\" 1: 32 00\n"},

    {"DeletedKeyMadeAgainIsEmpty", Enc::EightBit, R"REG(REGEDIT4

[HKEY_LOCAL_MACHINE\A]
"x"="1"

[-HKEY_LOCAL_MACHINE\A]

[HKEY_LOCAL_MACHINE\A]
)REG",
     "[HKEY_LOCAL_MACHINE\\A]\n"},

    {"KeyLineMakesParents", Enc::EightBit, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X\\Y\\Z]\n",
     "[HKEY_LOCAL_MACHINE\\X]\n"
     "[HKEY_LOCAL_MACHINE\\X\\Y]\n"
     "[HKEY_LOCAL_MACHINE\\X\\Y\\Z]\n"},

    {"DeleteValues", Enc::Utf16, R"REG(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\A]
@="default"
"a"="1"
"b"="2"
"a"=-
@=-
"never"=-
)REG",
     "[HKEY_LOCAL_MACHINE\\A]\n"
     "  \"b\" 1: 32 00\n"},

    // Keys and values are found without regard to case; the first spelling stays.
    {"CaseInsensitiveNames", Enc::EightBit, R"REG(REGEDIT4

[HKEY_LOCAL_MACHINE\Soft]
"Val"="1"
"b"="2"

[hkey_local_machine\SOFT]
"VAL"="3"
)REG",
     "[HKEY_LOCAL_MACHINE\\Soft]\n"
     "  \"Val\" 1: 33 00\n"
     "  \"b\" 1: 32 00\n"},

    // Subkeys come out in enumeration order (upper-case fold), not file order.
    {"SubkeysInEnumerationOrder", Enc::EightBit, R"REG(REGEDIT4

[HKEY_LOCAL_MACHINE\b]
[HKEY_LOCAL_MACHINE\_x]
[HKEY_LOCAL_MACHINE\A]
[HKEY_LOCAL_MACHINE\a1]
)REG",
     "[HKEY_LOCAL_MACHINE\\A]\n"
     "[HKEY_LOCAL_MACHINE\\a1]\n"
     "[HKEY_LOCAL_MACHINE\\b]\n"
     "[HKEY_LOCAL_MACHINE\\_x]\n"},

    {"EveryRootKeptInOrder", Enc::Utf16, R"REG(Windows Registry Editor Version 5.00

[HKEY_CURRENT_CONFIG\Cfg]
[HKEY_USERS\.DEFAULT]
[HKEY_LOCAL_MACHINE\SOFTWARE]
[HKEY_CURRENT_USER]
"RootValue"=dword:00000001
[HKEY_CLASSES_ROOT\.txt]
@="txtfile"
)REG",
     "[HKEY_CLASSES_ROOT\\.txt]\n"
     "  \"\" 1: 74 78 74 66 69 6c 65 00\n"
     "[HKEY_CURRENT_USER]\n"
     "  \"RootValue\" 4: 01 00 00 00\n"
     "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"
     "[HKEY_USERS\\.DEFAULT]\n"
     "[HKEY_CURRENT_CONFIG\\Cfg]\n"},

    {"BracketInKeyName", Enc::EightBit, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\a]b] \n",
     "[HKEY_LOCAL_MACHINE\\a]b]\n"},

    // Text outside ASCII goes to the code page (Windows-1252) from either
    // Unicode encoding; in an 8-bit file its bytes are taken as they stand.
    {"Version5TextToCodePage", Enc::Utf16, R"REG(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Café]
"Prix€"="5 €"
"W"=hex(1):ac,20,00,00
"M"=hex(7):e9,00,00,00,00,00
)REG",
     "[HKEY_LOCAL_MACHINE\\Caf\\xE9]\n"
     "  \"Prix\\x80\" 1: 35 20 80 00\n"
     "  \"W\" 1: 80 00\n"
     "  \"M\" 7: e9 00 00\n"},
    {"Utf8TextToCodePage", Enc::Utf8Bom, R"REG(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Café]
"Prix€"="5 €"
)REG",
     "[HKEY_LOCAL_MACHINE\\Caf\\xE9]\n"
     "  \"Prix\\x80\" 1: 35 20 80 00\n"},
    {"EightBitTextAsItStands", Enc::EightBit,
     "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Caf\xE9]\n\"Prix\x80\"=\"5 \x80\"\n",
     "[HKEY_LOCAL_MACHINE\\Caf\\xE9]\n"
     "  \"Prix\\x80\" 1: 35 20 80 00\n"},
    // The five bytes Windows-1252 leaves unassigned stand for C1 controls.
    {"UnassignedBytesAsControls", Enc::Utf16,
     "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n"
     "\"S\"=hex(1):81,00,8d,00,8f,00,90,00,9d,00,00,00\n",
     "[HKEY_LOCAL_MACHINE\\A]\n"
     "  \"S\" 1: 81 8d 8f 90 9d 00\n"},
    // A character outside the Basic Multilingual Plane in a comment is fine.
    {"AnyTextInComments", Enc::Utf16,
     "Windows Registry Editor Version 5.00\n; 中文 \xF0\x9F\x98\x80\n[HKEY_LOCAL_MACHINE\\A]\n",
     "[HKEY_LOCAL_MACHINE\\A]\n"},
};

// An empty fixture: it exists so that the two tests below share one table, and each row runs once
// with CRLF and once with LF line ends.
class ReadForms : public ::testing::TestWithParam<ReadCase> {};

// Uses Encode's default line ends, which are CRLF. This is the form in which the writer tests
// expect files to be written.
TEST_P(ReadForms, GivesState) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(ReadDump(Encode(c.text, c.enc)), c.dump);
}

// The expected state is the same dump as for CRLF, because line ends are no part of a value. A
// continued hex line must join up after a bare LF too, and the \r and \n escapes inside strings
// are not touched, since they are ordinary characters in the file.
TEST_P(ReadForms, SameStateWithLfLineEnds) {
  const ReadCase& c = GetParam();
  // The false keeps the LF ends of the source text as they are.
  EXPECT_EQ(ReadDump(Encode(c.text, c.enc, false)), c.dump);
}

// The lambda takes the test's name from the row, so a failure reads as Version5Forms and not as an
// index. A new row needs nothing more than its entry in the table.
INSTANTIATE_TEST_SUITE_P(Fixtures, ReadForms, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks what Read returns, as opposed to what it puts in the tree. Format comes from the header
// line and encoding from the bytes, and the two are independent: the last case is a REGEDIT4
// header in a UTF-8 file.
TEST(ReadResult, ReportsFormatEncodingAndLines) {
  struct Case {
    Enc enc;
    const char* text;
    regfile::Format format;
    regfile::Encoding encoding;
    // A last line without a line end counts, but the empty rest after a final line end does not.
    // The first text has three line ends and gives 3; the last has a single line end followed by a
    // key line and gives 2.
    std::size_t lines;
  };
  const Case cases[] = {
      {Enc::Utf16, "Windows Registry Editor Version 5.00\n\n[HKEY_USERS\\A]\n",
       regfile::Format::Version5, regfile::Encoding::Utf16Le, 3},
      {Enc::EightBit, "REGEDIT4\n\n[HKEY_USERS\\A]\n\n", regfile::Format::Regedit4,
       regfile::Encoding::EightBit, 4},
      {Enc::Utf8Bom, "REGEDIT4\n[HKEY_USERS\\A]", regfile::Format::Regedit4,
       regfile::Encoding::Utf8, 2},
  };
  for (const Case& c : cases) {
    // A new tree for each case, so that keys from the case before cannot be present.
    regfile::Tree tree;
    regfile::ReadResult r = regfile::Read(Encode(c.text, c.enc), "f.reg", tree);
    // The text is added to the message because these cases have no names to tell them apart.
    EXPECT_EQ(r.format, c.format) << c.text;
    EXPECT_EQ(r.encoding, c.encoding) << c.text;
    EXPECT_EQ(r.lines, c.lines) << c.text;
  }
}

// ---- Faults ------------------------------------------------------------------------

struct FaultCase {
  // Also the test's name, under the same limits as in the table of good cases.
  const char* name;
  Enc enc;
  const char* text;
  std::size_t line;
  // Searched for inside the message, so the rest of the wording may change without breaking the
  // row. Keep it specific enough that a different fault could not match it.
  const char* reason;  // a part of the message
};

// Shown by its name in failure messages.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const FaultCase kFaultCases[] = {
    {"EmptyFile", Enc::EightBit, "", 1, "missing header"},
    {"MissingHeader", Enc::Utf16, "\n[HKEY_LOCAL_MACHINE\\A]\n", 1, "missing header"},
    {"MisspelledHeader", Enc::Utf16, "Windows Registry Editor Version 5.0\n", 1,
     "expected 'Windows Registry Editor Version 5.00' or 'REGEDIT4'"},
    {"LowerCaseHeader", Enc::EightBit, "regedit4\n", 1, "missing header"},
    {"UnterminatedString", Enc::Utf16,
     "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"abc\n", 4,
     "unterminated string"},
    {"UnterminatedName", Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"abc=dword:1\n", 3,
     "unterminated value name"},
    {"EscapedQuoteAtEnd", Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"abc\\\"\n", 3,
     "unterminated string"},
    {"UnknownEscape", Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"p\"=\"C:\\Windows\"\n",
     3, "unknown escape '\\W'"},
    // Wine's regedit takes "\t" for "t" with a warning; nothing writes it.
    {"TabEscapeIsUnknown", Enc::Utf16,
     "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"x\\ty\"\n", 4,
     "unknown escape '\\t' in string (the escapes are \\\\, \\\", \\n and \\r)"},
    {"TextAfterString", Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"b\" c\n", 3,
     "unexpected text after the closing '\"'"},
    {"BadHexByte", Enc::Utf16,
     "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n\"b\"=hex:01,zz,02\n", 4,
     "bad hex byte 'zz'"},
    {"ThreeDigitHexByte", Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"b\"=hex:012\n", 3,
     "bad hex byte '012'"},
    {"BadHexByteOnContinuationLine", Enc::Utf16,
     "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n\"b\"=hex:01,\\\n  02,\\\n"
     "  0g\n",
     6, "bad hex byte '0g'"},
    // The key lines of a file are found without reading the lines between
    // them: a '[' line is a key line, and the value it cuts short an error.
    {"KeyLineWhereHexGoesOn", Enc::Utf16,
     "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n\"b\"=hex(1):4b,00,\\\n"
     "[HKEY_LOCAL_MACHINE\\B]\n",
     5, "a key line where the hex data of the value before was continued"},
    {"HexBytesWithoutComma", Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"b\"=hex:01 02\n",
     3, "expected ',' between hex bytes"},
    {"TextAfterContinuation", Enc::EightBit,
     "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"b\"=hex:01,\\ 02\n", 3,
     "expected a line end after '\\'"},
    {"FileEndsInContinuation", Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"b\"=hex:01,\\",
     3, "the file ends where hex data was continued"},
    {"HexTypeWithoutParenthesis", Enc::EightBit,
     "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"b\"=hex(1:00\n", 3, "hex(N):"},
    {"HexTypeNotHex", Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"b\"=hex(z):00\n", 3,
     "hex(N):"},
    {"HexTypeTooLong", Enc::EightBit,
     "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"b\"=hex(100000000):00\n", 3, "hex(N):"},
    {"HexWithoutColon", Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"b\"=hex 00\n", 3,
     "expected ':' after 'hex'"},
    {"DwordNotHex", Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"d\"=dword:xyz\n", 3,
     "expected 1 to 8 hex digits"},
    {"DwordNineDigits", Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"d\"=dword:123456789\n",
     3, "at most 8 hex digits"},
    {"UnknownDataForm", Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"d\"=qword:1\n", 3,
     "expected the value's data"},
    {"MissingEquals", Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"d\" \"x\"\n", 3,
     "expected '=' after the value name"},
    {"ValueOutsideAnyKey", Enc::Utf16, "Windows Registry Editor Version 5.00\n\n\"a\"=\"b\"\n", 3,
     "value outside any key"},
    {"ValueAfterDeletedKey", Enc::EightBit,
     "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n[-HKEY_LOCAL_MACHINE\\A]\n@=\"x\"\n", 4,
     "value outside any key"},
    {"UnknownRoot", Enc::Utf16, "Windows Registry Editor Version 5.00\n\n[HKEY_FOO\\A]\n", 3,
     "unknown root key 'HKEY_FOO'"},
    {"ShortRootName", Enc::EightBit, "REGEDIT4\n[HKLM\\Software]\n", 2, "unknown root key 'HKLM'"},
    {"UnknownRootInDelete", Enc::EightBit, "REGEDIT4\n[-HKEY_NOPE\\A]\n", 2,
     "unknown root key 'HKEY_NOPE'"},
    {"MissingClosingBracket", Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\n", 2,
     "expected ']'"},
    {"EmptyBrackets", Enc::EightBit, "REGEDIT4\n[]\n", 2, "expected a key name"},
    {"EmptyKeyName", Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\\\\B]\n", 2,
     "empty key name"},
    {"TrailingBackslash", Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\\]\n", 2,
     "empty key name"},
    {"DeleteRoot", Enc::EightBit, "REGEDIT4\n[-HKEY_LOCAL_MACHINE]\n", 2,
     "a root key cannot be deleted"},
    {"StrayLine", Enc::EightBit, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\nName=Value\n", 3,
     "expected '[KEY]', a value line"},
    {"KeyNameOutsideCodePage", Enc::Utf16,
     "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\中]\n", 3,
     "character U+4E2D has no equivalent in the machine's code page (Windows-1252)"},
    {"StringOutsideCodePage", Enc::Utf8Bom,
     "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"Ω\"\n", 3,
     "character U+03A9 has no equivalent"},
    {"HexStringOutsideCodePage", Enc::Utf16,
     "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=hex(2):2d,4e,\\\n"
     "  00,00\n",
     4, "character U+4E2D has no equivalent"},
    {"OddUtf16Data", Enc::Utf16,
     "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=hex(1):41\n", 4,
     "an even number of bytes, found 1"},
    {"InvalidUtf8", Enc::Utf8Bom, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"\xC3\"\n", 3,
     "invalid UTF-8"},
};

// A separate fixture from ReadForms because its parameter is a different row type, and a fixture
// has a single parameter type.
class ReadFaults : public ::testing::TestWithParam<FaultCase> {};

// A row passes when Read throws regfile::Error and the file name, line and reason all agree. An
// exception of another type is not caught here, and GoogleTest then reports it as a failure of the
// test.
TEST_P(ReadFaults, NameFileLineAndReason) {
  const FaultCase& c = GetParam();
  regfile::Tree tree;
  try {
    regfile::Read(Encode(c.text, c.enc), "in/bad.reg", tree);
    // Reached only if Read returns normally. Without it a fault that went unnoticed would skip the
    // catch block and the test would pass with nothing checked.
    FAIL() << "read without error";
  } catch (const regfile::Error& e) {
    // The name must come back just as it was passed to Read, directory part included.
    EXPECT_EQ(e.file(), "in/bad.reg");
    EXPECT_EQ(e.line(), c.line) << e.what();
    EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).rfind("in/bad.reg:" + std::to_string(c.line) + ": ", 0), 0u)
        << e.what();
  }
}

// Uses the same prefix as the other table; the suite name ReadFaults keeps the full test names
// apart.
INSTANTIATE_TEST_SUITE_P(Fixtures, ReadFaults, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Faults of the UTF-16 text itself, which no UTF-8 source can spell.
TEST(ReadFaultsRaw, BrokenUtf16) {
  struct Case {
    const char* name;
    // The file exactly as Read gets it, not passed through Encode again. A std::string carries its
    // own length, so the zero bytes of UTF-16 text do not cut it short.
    std::string bytes;
    std::size_t line;
    const char* reason;
  };
  std::string head = Encode("Windows Registry Editor Version 5.00\n\n", Enc::Utf16);
  // The single byte "[" is half of a two-byte unit. The bytes 00 D8 41 00 are the high surrogate
  // D800 followed by the letter A, where a low surrogate would have to come. The explicit lengths
  // of 4 are needed because both literals contain a zero byte.
  const Case cases[] = {
      {"OddByteCount", head + "[", 3, "ends in the middle of a character"},
      {"UnpairedSurrogate", head + std::string("\x00\xD8\x41\x00", 4), 3, "unpaired surrogate"},
      {"BigEndianMark", std::string("\xFE\xFF\x00R", 4), 1, "big-endian"},
  };
  for (const Case& c : cases) {
    regfile::Tree tree;
    try {
      regfile::Read(c.bytes, "x.reg", tree);
      // Records the failure and goes on with the next case, where FAIL would leave the whole test.
      ADD_FAILURE() << c.name << ": read without error";
    } catch (const regfile::Error& e) {
      EXPECT_EQ(e.line(), c.line) << c.name << ": " << e.what();
      EXPECT_NE(e.reason().find(c.reason), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

// What a refusing sink says reaches the caller with the file and line.
TEST(ReadSink, RefusalNamesTheLine) {
  // Replaces just SetValue; keys are still handled by Tree. The override knows neither the file
  // nor the line, so both must be added by Read.
  struct Refuse : regfile::Tree {
    void SetValue(std::string_view name, std::uint32_t, std::string_view) override {
      if (name == "bad") throw regfile::SinkError("refused by the registry");
    }
  } sink;
  try {
    regfile::Read(Encode("REGEDIT4\n[HKEY_USERS\\A]\n\"ok\"=\"\"\n\"bad\"=\"\"\n", Enc::EightBit),
                  "s.reg", sink);
    FAIL() << "read without error";
  } catch (const regfile::Error& e) {
    // Compares the whole message as text: the position, then the sink's own words unchanged, with
    // nothing between or after them.
    EXPECT_STREQ(e.what(), "s.reg:4: refused by the registry");
  }
}

}  // namespace

namespace {

// A key with thousands of values (as whole-machine exports have): a value
// set again keeps its place and first spelling, a deleted one is gone, and
// one set after its deletion goes last.
TEST(ReadManyValues, SetAgainDeleteAndAddBack) {
  // Read as one 8-bit file, so the edits further down meet a key that already holds 5000 values.
  std::string text = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Big]\n";
  // Taking the remainder by 10 keeps the dword data to one digit, valid as hex whatever i is.
  for (int i = 0; i < 5000; ++i)
    text += "\"v" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
  // The edits in order: V17 is set again in another case and as a string, v3 and v4999 are
  // deleted, v3 is set once more as binary, and a value that never existed is added.
  text += "\"V17\"=\"again\"\n\"v3\"=-\n\"v4999\"=-\n\"v3\"=hex:03\n\"new\"=hex:\n";
  regfile::Tree tree;
  regfile::Read(Encode(text, Enc::EightBit), "big.reg", tree);
  // Kept in a variable of its own because the values reference taken from it below must not
  // outlive it.
  const regfile::Listing listing = tree.List();
  // ASSERT is used for the sizes because the lines after them index into the lists, and going on
  // with a short list would read past its end.
  ASSERT_EQ(listing.size(), 1u);
  const auto& values = listing[0].values;
  ASSERT_EQ(values.size(), 5000u);  // 5000 - 2 deleted + 2 added
  EXPECT_EQ(values[0].name, "v0");
  // With v3 gone from its first place, the values after it move up by one: v4 is at 3, v17 at 16
  // and v4998 at 4997.
  EXPECT_EQ(values[3].name, "v4");
  // The file's later spelling V17 finds the value but does not rename it, while its type and data
  // are both replaced.
  EXPECT_EQ(values[16].name, "v17");
  EXPECT_EQ(values[16].type, 1u);
  // Five letters and the closing NUL; without the length the literal would end at the NUL and lose
  // it.
  EXPECT_EQ(values[16].data, std::string("again\0", 6));
  EXPECT_EQ(values[4997].name, "v4998");
  // Setting v3 after its deletion makes a new value at the end, not one back at index 3.
  EXPECT_EQ(values[4998].name, "v3");
  EXPECT_EQ(values[4998].data, "\x03");
  EXPECT_EQ(values[4999].name, "new");
}

}  // namespace
