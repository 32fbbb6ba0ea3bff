// A .reg file read in fixed-size pieces, line by line, for readers that
// must not hold the whole file (an export of a machine's registry is
// hundreds of MB): the byte order mark and encoding, each line's bytes as
// they are in the file (to be copied as they stand) and, on request, its
// text; and the shape of a line (key, value, comment, the continuation of
// hex data) as the grammar of regfile.h sees it, found without decoding it.
//
// Memory: one piece (1 MiB by default), more only for a line longer than
// that. No registry, no file access of its own: the caller hands the bytes.
#ifndef REG2750_REGFILE_REGSTREAM_H
#define REG2750_REGFILE_REGSTREAM_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "regfile/regfile.h"

namespace regfile {

class LineReader {
 public:
  // Fills `buffer` with up to `size` bytes and returns how many, 0 at the
  // end; throws Error when the input cannot be read.
  using Input = std::function<std::size_t(char* buffer, std::size_t size)>;

  // Reads the first piece and the byte order mark: FF FE is UTF-16LE,
  // EF BB BF UTF-8, none 8-bit text.
  LineReader(Input input, std::string fileName, std::size_t pieceBytes = std::size_t(1) << 20);

  Encoding encoding() const { return encoding_; }
  std::string_view byteOrderMark() const { return bom_; }
  // The file's first bytes (up to 64), for MissingHeader.
  std::string_view start() const { return start_; }
  const std::string& fileName() const { return file_; }

  struct Line {
    std::string_view bytes;    // as in the file, with the line end
    std::size_t endBytes = 0;  // of them the line end: LF or CR LF (twice as many in UTF-16)
    std::size_t number = 0;    // 1-based; the header is line 1
    std::uint64_t offset = 0;  // of its first byte, from the start of the input
    bool ended() const { return endBytes != 0; }
    std::string_view body() const { return bytes.substr(0, bytes.size() - endBytes); }
  };

  // The next line; its bytes stay valid until the next call. False at the
  // end. A UTF-16 file that ends inside a unit gives its last byte as a
  // line of its own content (halfUnit() then tells).
  bool Next(Line* line);
  bool halfUnit() const { return halfUnit_; }

  // Skips to the next key line (one whose first character after blanks is
  // '['), handing every byte before it to `skipped`, in pieces of whole
  // lines, and returns the key line as Next does. A line longer than a
  // piece is handed over in pieces of its own (cut between UTF-16 units,
  // and in 8-bit text before a UTF-8 lead byte), so that no line skipped
  // costs more than a piece of memory; a key line after blanks longer than
  // a piece then starts where the piece with its '[' does. The lines
  // skipped are counted but not looked at one by one, so this runs at the
  // speed of a memory search. False at the end, everything handed over.
  using Skipped = std::function<void(std::string_view bytes)>;
  bool NextKey(Line* line, const Skipped& skipped);

  // Hands every byte up to `offset` (the start of a line, from the start of
  // the input, or past its end for all of it) to `skipped` without looking
  // at them; the line there is then number `number`.
  void SkipTo(std::uint64_t offset, std::size_t number, const Skipped& skipped);
  // The offset of the next byte not yet handed out.
  std::uint64_t offset() const { return base_ + begin_; }

  // The file's last line, once Next or NextKey has said false: its number,
  // whether it has a line end, whether it ends in '\' (hex data that goes
  // on), and its first character after blanks (0 for a blank line).
  struct LastLine {
    std::size_t number = 0;
    bool ended = true;
    bool continued = false;
    char32_t first = 0;
  };
  const LastLine& lastLine() const { return last_; }

  // The line's text without its line end: UTF-8 for UTF-16LE input, the
  // bytes as they stand otherwise. False when UTF-16 text holds an unpaired
  // surrogate (it is given as U+FFFD), with `error` saying so.
  bool Text(const Line& line, std::string* text, std::string* error = nullptr) const;

  // The character at `index` of the line's units (bytes, or UTF-16 units).
  char32_t UnitAt(const Line& line, std::size_t index) const;
  std::size_t Units(const Line& line) const { return line.body().size() / unitBytes_; }

  // The kind of a line, and whether hex data goes on with the next line. A
  // line whose first character after blanks is '[' is a key line, even
  // after a backslash: the key lines of a file can be found without
  // reading the lines between them.
  enum class Kind { Empty, Comment, Key, Value, Continuation, Other };
  struct Shape {
    Kind kind = Kind::Empty;
    bool continues = false;  // ends in '\' after hex data
    // A value line's hex data (hexData): its type, N of "hex(N):" or
    // kTypeBinary for "hex:".
    bool hexData = false;
    std::uint32_t hexType = 0;
  };
  // `inHex`: the line before went on with this one.
  Shape ShapeOf(const Line& line, bool inHex) const;
  bool IsKeyLine(const Line& line) const;

 private:
  bool Fill();  // more bytes after end_; false at the end of the input
  std::size_t FindKeyLine() const;   // its start in [begin_, end_), or npos
  std::size_t LastLineEnd() const;   // just after the last line end in [begin_, end_)
  std::size_t CountLines(std::size_t from, std::size_t to) const;
  // How much of a line that fills the piece NextKey hands over, and whether
  // it is blanks alone.
  std::size_t LinePiece(bool* blank) const;
  // The line seen last, [lineStart, lineEnd) of it; `more`: a piece of a
  // line whose start was noted before.
  void Note(std::size_t lineStart, std::size_t lineEnd, std::size_t number, bool more = false);

  Input input_;
  std::string file_;
  std::vector<char> buffer_;
  std::uint64_t base_ = 0;  // the input's offset of buffer_[0]
  std::size_t begin_ = 0, scan_ = 0, end_ = 0;
  bool eof_ = false;
  bool halfUnit_ = false;
  bool midLine_ = false;     // begin_ is inside a line (NextKey handed its start over)
  bool blankSoFar_ = false;  // and that start was blanks alone
  Encoding encoding_ = Encoding::EightBit;
  std::string_view bom_;
  std::string start_;
  std::size_t unitBytes_ = 1;
  std::size_t lineNumber_ = 0;
  LastLine last_;
};

}  // namespace regfile

#endif  // REG2750_REGFILE_REGSTREAM_H
