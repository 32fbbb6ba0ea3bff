// regfile::LineReader, the reader of a file in pieces, on the shapes of a
// file cut short or made by hand: a last line without line end, a UTF-16LE
// file that ends in half a unit, lines longer than a piece. Each file is
// read line by line and from key line to key line, with pieces of 16 and 128
// bytes (so that lines cross the pieces' edges everywhere) and of 1 MiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "regfile/regfile.h"
#include "regfile/regstream.h"
#include "test_util.h"

namespace {

using regfile::LineReader;
using simtest::Enc;
using simtest::Encode;

struct StreamCase {
  const char* name;
  std::string bytes;                   // the file
  std::vector<std::size_t> keyLines;   // the numbers of its key lines
  LineReader::LastLine last;           // number, ended, continued, first character
  bool halfUnit;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

const std::string kKey = "[HKEY_CURRENT_USER\\Software\\A]\n";
const std::string kLong(5000, 'x');  // longer than the small pieces

LineReader::LastLine Last(std::size_t number, bool ended, char32_t first, bool continued = false) {
  LineReader::LastLine last;
  last.number = number;
  last.ended = ended;
  last.continued = continued;
  last.first = first;
  return last;
}

const StreamCase kCases[] = {
    // Notepad saves a last line so.
    {"LastValueLineWithoutLineEnd", Encode("REGEDIT4\n\n" + kKey + "\"x\"=\"1\"", Enc::EightBit),
     {3}, Last(4, false, '"'), false},
    {"LastKeyLineWithoutLineEnd",
     Encode("REGEDIT4\n\n" + kKey.substr(0, kKey.size() - 1), Enc::EightBit), {3},
     Last(3, false, '['), false},
    {"LastCommentWithoutLineEnd", Encode("REGEDIT4\n\n" + kKey + "  ; the end", Enc::EightBit),
     {3}, Last(4, false, ';'), false},
    {"LastLineBlanksWithoutLineEnd", Encode("REGEDIT4\n\n" + kKey + "  \t", Enc::EightBit), {3},
     Last(4, false, 0), false},
    {"LastLineEnded", Encode("REGEDIT4\n\n" + kKey + "\"x\"=\"1\"\n", Enc::Utf16), {3},
     Last(4, true, '"'), false},
    // A real export cut one byte after a line end: the byte is a line of
    // its own, half a unit long (the reader once looked one byte before its
    // buffer for its line end).
    {"Utf16OneByteAfterALineEnd",
     Encode("Windows Registry Editor Version 5.00\n\n" + kKey, Enc::Utf16) + "\x22", {3},
     Last(4, false, 0), true},
    {"Utf16EndingInHalfAUnitInsideALine",
     Encode("Windows Registry Editor Version 5.00\n\n" + kKey + "\"x\"=\"1\"", Enc::Utf16) + "\x0d",
     {3}, Last(4, false, '"'), true},
    // Lines outside any key longer than a piece, before and after key lines.
    {"LongLine", Encode("REGEDIT4\n\n\"v\"=\"" + kLong + "\"\n" + kKey + "\"w\"=\"" + kLong + "\"\n",
                        Enc::EightBit),
     {4}, Last(5, true, '"'), false},
    {"LongLineUtf16",
     Encode("Windows Registry Editor Version 5.00\n\n; " + kLong + "\n" + kKey + "; " + kLong,
            Enc::Utf16),
     {4}, Last(5, false, ';'), false},
    {"LongLastLineContinued",
     Encode("REGEDIT4\n\n" + kKey + "\"b\"=hex:" + std::string(3000, '0') + ",\\  ", Enc::EightBit),
     {3}, Last(4, false, '"', true), false},
    // Blanks longer than a piece before a '[' make a key line; a '[' after
    // other text does not.
    {"BlanksLongerThanAPieceBeforeAKey",
     Encode("REGEDIT4\n\n" + std::string(3000, ' ') + kKey + "\"x\"=\"[not a key\"\n", Enc::Utf16),
     {3}, Last(4, true, '"'), false},
    {"BracketFarInsideALine",
     Encode("REGEDIT4\n\n" + kKey + "\"x\"=\"" + kLong + " [inside\"\n", Enc::EightBit), {3},
     Last(4, true, '"'), false},
    // UTF-8 text of two-byte characters: a piece of a long line is cut
    // between characters.
    {"Utf8CharactersAcrossPieces",
     Encode("Windows Registry Editor Version 5.00\n\n" + kKey + "\"x\"=\"", Enc::EightBit) +
         [] {
           std::string s;
           for (int i = 0; i < 3001; ++i) s += "\xC3\xA9";
           return s;
         }() + "\"\r\n",
     {3}, Last(4, true, '"'), false},
};

class Streams : public ::testing::TestWithParam<StreamCase> {};

// The file's bytes as an input that counts the largest piece asked for.
struct Counted {
  const std::string& bytes;
  std::size_t at = 0;
  std::size_t largest = 0;
  LineReader::Input Input() {
    return [this](char* buffer, std::size_t size) {
      largest = std::max(largest, size);
      const std::size_t n = std::min(size, bytes.size() - at);
      std::memcpy(buffer, bytes.data() + at, n);
      at += n;
      return n;
    };
  }
};

void ExpectLast(const LineReader& reader, const StreamCase& c) {
  EXPECT_EQ(reader.lastLine().number, c.last.number);
  EXPECT_EQ(reader.lastLine().ended, c.last.ended);
  EXPECT_EQ(reader.lastLine().continued, c.last.continued);
  EXPECT_EQ(reader.lastLine().first, c.last.first);
  EXPECT_EQ(reader.halfUnit(), c.halfUnit);
}

TEST_P(Streams, LineByLine) {
  const StreamCase& c = GetParam();
  for (std::size_t piece : {16, 128, 1 << 20}) {
    SCOPED_TRACE(piece);
    Counted input{c.bytes};
    LineReader reader(input.Input(), "in.reg", piece);
    std::string all(reader.byteOrderMark());
    std::vector<std::size_t> keys;
    LineReader::Line line;
    std::size_t number = 0;
    while (reader.Next(&line)) {
      EXPECT_EQ(line.number, ++number);
      EXPECT_EQ(line.offset, all.size());
      all += line.bytes;
      if (reader.IsKeyLine(line)) keys.push_back(line.number);
    }
    EXPECT_TRUE(all == c.bytes);
    EXPECT_EQ(keys, c.keyLines);
    ExpectLast(reader, c);
  }
}

// From key line to key line every byte is handed over once, in order, the
// key lines found where they are, and no more memory taken than a piece and
// a key line (with the blanks before it in its piece): a long line outside
// a key goes by in pieces of its own, never held whole.
TEST_P(Streams, KeyLineToKeyLine) {
  const StreamCase& c = GetParam();
  const bool utf8 = c.bytes.rfind("\xFF\xFE", 0) != 0 && regfile::ValidUtf8(c.bytes);
  for (std::size_t piece : {16, 128, 1 << 20}) {
    SCOPED_TRACE(piece);
    Counted input{c.bytes};
    LineReader reader(input.Input(), "in.reg", piece);
    std::string all(reader.byteOrderMark());
    std::vector<std::size_t> keys;
    auto skipped = [&](std::string_view bytes) {
      if (utf8) {
        EXPECT_TRUE(regfile::ValidUtf8(bytes)) << "a piece cut inside a character";
      }
      all += bytes;
    };
    LineReader::Line line;
    while (reader.NextKey(&line, skipped)) {
      EXPECT_EQ(line.offset, all.size());
      all += line.bytes;
      keys.push_back(line.number);
    }
    EXPECT_TRUE(all == c.bytes);
    EXPECT_EQ(keys, c.keyLines);
    ExpectLast(reader, c);
    if (piece >= 128) {
      EXPECT_LE(input.largest, 2 * piece);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Streams, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
