// The library regfile: the .reg format and nothing else, for every program
// that reads or writes registry export files (the simulator, its tests, the
// benchmarks, the fuzz targets, the Windows checks). This header holds the
// reader and the writer; regstream.h reads a file in pieces, line by line;
// regtree.h holds a file's keys in memory; codepage.h converts text to and
// from the machine's 8-bit code page. No registry behind it, no file access:
// the caller hands the bytes and takes them. Included by path
// ("regfile/regfile.h").
//
// Reading and writing registry export files (.reg), as regedit reads and
// writes them.
//
// The reader turns a file's bytes into operations, applied in file order to a
// Sink: create a key (and its missing parents), delete a key with everything
// below it, set or delete a value of the key named last. The writer produces
// a file from the same operations. Neither knows about any particular
// registry, so both build for the host and for Windows alike; file access is
// left to the caller.
//
// Text is handled as the 8-bit registry functions see it: key paths, value
// names and string data are 8-bit text in the machine's code page
// (codepage.h). A version 5 file holds that text as UTF-16, and the bytes of
// hex(1), hex(2) and hex(7) data as UTF-16LE; the reader converts both to the
// code page and the writer back. A REGEDIT4 file holds 8-bit text and bytes,
// taken as they stand. For a registry that keeps names as Unicode, the
// reader can hand paths and names over in UTF-8 instead, and the writer
// take them so (ReadOptions, WriterOptions).
#ifndef REG2750_REGFILE_REGFILE_H
#define REG2750_REGFILE_REGFILE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace regfile {

// Value types the reader and writer treat apart from the rest.
enum : std::uint32_t {
  kTypeNone = 0,
  kTypeString = 1,        // REG_SZ
  kTypeExpandString = 2,  // REG_EXPAND_SZ
  kTypeBinary = 3,        // REG_BINARY
  kTypeDword = 4,         // REG_DWORD
  kTypeMultiString = 7,   // REG_MULTI_SZ
};

// True for the three types whose data the 8-bit functions convert between
// UTF-16 and the code page: REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ.
bool IsTextType(std::uint32_t type);

enum class Format { Regedit4 = 4, Version5 = 5 };

// The first line of each format, exactly as regedit writes it.
extern const char* const kHeaderRegedit4;  // "REGEDIT4"
extern const char* const kHeaderVersion5;  // "Windows Registry Editor Version 5.00"

// What a file's bytes were found to hold.
enum class Encoding {
  Utf16Le,   // byte order mark FF FE
  Utf8,      // byte order mark EF BB BF
  EightBit,  // no byte order mark: the machine's code page
};

// Appends character `c` as text in `encoding` has it: its UTF-16LE units,
// its UTF-8 bytes, or its byte in the code page; false, with nothing
// appended, when the code page has none.
bool AppendEncoded(char32_t c, Encoding encoding, std::string* out);

// A file that cannot be read or an operation that cannot be written.
// what() is "FILE:LINE: reason" (without the parts that are empty or 0).
class Error : public std::runtime_error {
 public:
  Error(std::string file, std::size_t line, const std::string& reason);
  const std::string& file() const { return file_; }
  std::size_t line() const { return line_; }  // 1-based, 0 when none
  const std::string& reason() const { return reason_; }

 private:
  std::string file_;
  std::size_t line_;
  std::string reason_;
};

// ---- Names -------------------------------------------------------------------

// The root keys, in the order a whole-registry listing gives them.
constexpr std::size_t kRootCount = 5;
extern const char* const kRootNames[kRootCount];  // "HKEY_CLASSES_ROOT", ...

// The spelling in kRootNames of the root that `name` names (letter case
// ignored), or an empty view when it names none.
std::string_view CanonicalRoot(std::string_view name);

// Index in kRootNames of the root a full path starts with, or kRootCount.
std::size_t RootIndex(std::string_view path);
// The same for a root as CanonicalRoot or SplitKeyLine give it (a view of
// kRootNames), without comparing text.
std::size_t RootIndexOf(std::string_view canonicalRoot);

// Names compared as the registry compares them: ASCII letters without regard
// to case, folded to upper case as Windows orders subkeys (so "_x" comes
// after "A"), other bytes by their unsigned value. <0, 0 or >0.
int CompareNames(std::string_view a, std::string_view b);
inline bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNames(a, b) == 0;
}
// The form in which names match: ASCII letters in upper case.
std::string FoldedName(std::string_view name);

// ---- Reading -------------------------------------------------------------------

// Receives a file's operations in order. Paths are full, with the root
// spelled as in kRootNames. A Sink may throw SinkError to refuse an
// operation; the reader reports it as an Error naming the file and line.
class Sink {
 public:
  virtual ~Sink() = default;
  // [KEY]: creates the key and its missing parents; later values go to it.
  virtual void CreateKey(std::string_view path) = 0;
  // [-KEY]: deletes the key and all below it (nothing when it is missing).
  virtual void DeleteKey(std::string_view path) = 0;
  // "name"=...: creates or replaces a value of the key named last
  // ("" is the default value, @).
  virtual void SetValue(std::string_view name, std::uint32_t type, std::string_view data) = 0;
  // "name"=-: deletes a value of the key named last (nothing when missing).
  virtual void DeleteValue(std::string_view name) = 0;
};

class SinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ReadResult {
  Format format = Format::Version5;
  Encoding encoding = Encoding::EightBit;
  std::size_t lines = 0;
};

struct ReadOptions {
  // Key paths and value names for the sink: 8-bit text in the code page
  // (false; a character the code page lacks is an error), or UTF-8 (true).
  bool unicodeNames = false;
  // A character the code page lacks in REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ
  // data: an error (false), or one '?' per UTF-16 unit, as the 8-bit
  // functions give it (true).
  bool replaceMissing = false;
  // Data as the registry stores it, not as the 8-bit functions see it:
  // hex(1), hex(2) and hex(7) data are taken as the bytes listed (in a
  // version 5 file the UTF-16LE units the wide functions give), and a
  // "text" value is its text in UTF-16LE with a NUL unit. For files that
  // WriterOptions::storedData wrote.
  bool storedData = false;
  // Told what may be wrong without stopping the reading: the last line has
  // no line end, the file ends inside a value continued with '', a version
  // 5 file without byte order mark was read as UTF-8. Without it a file
  // ending inside a continued value is an error and the rest is silent.
  std::function<void(const Error& warning)> warn;
};

// "the file may be cut off", the end of the warnings about a file's end.
extern const std::string kCutOff;

// A line whose first character after blanks is '[' is a key line, even
// where hex data was continued with '\' (so the key lines of a file can be
// found without reading the lines between them): the value before it is
// then cut short, an error.
extern const std::string kKeyLineInHex;

// Reads a whole file and applies it to `sink`. `fileName` is used in error
// messages only. The bytes are taken over: once UTF-16 text is decoded its
// original is released, so a large export is not held twice. Throws Error at
// the first fault; the operations before it have reached the sink by then.
// A file with a version 5 header, no byte order mark and text outside ASCII
// that is valid UTF-8 throughout is read as UTF-8 (Encoding::Utf8), with a
// warning.
ReadResult Read(std::string bytes, std::string_view fileName, Sink& sink,
                const ReadOptions& options = ReadOptions());

// ---- The grammar, line by line, for readers that find the lines themselves ----

// The header line's format; false when the line is neither header.
bool ParseHeader(std::string_view line, Format* format);

// Why a file has no header, for its error: what the file is when its first
// bytes (`start`, up to 64, byte order mark and all) or its first line
// (`firstLine`, as read) tell: UTF-16 without a byte order mark, UTF-16
// big-endian, UTF-32, lines ended by CR alone, a compressed file, an
// archive, a registry hive; otherwise that the header is missing.
std::string MissingHeader(std::string_view start, std::string_view firstLine);

// The parts of a key line, "[KEY]" or "[-KEY]" with blanks around.
struct KeyLine {
  bool deleting = false;
  std::string_view root;  // spelled as in kRootNames
  std::string_view rest;  // after the root, from its backslash; file text
};
// False, with the reason, for a line that is no well-formed key line.
bool SplitKeyLine(std::string_view line, KeyLine* key, std::string* reason);

// Lines handed to the parser, without their line ends: false at the end.
// `ended` tells whether the line had a line end in the file.
class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual bool Next(std::string_view* line, std::size_t* number, bool* ended) = 0;
};

// What the lines' text is: UTF-8 (true) or 8-bit; and whether hex(1), hex(2)
// and hex(7) data are UTF-16LE (a version 5 file) or 8-bit.
struct TextForm {
  bool unicodeText = false;
  bool utf16Data = true;
};

// Parses lines after the header (key lines, values, comments) onto `sink`.
// Throws Error as Read does.
void ReadBody(LineSource& lines, TextForm form, std::string_view fileName, Sink& sink,
              const ReadOptions& options);

bool ValidUtf8(std::string_view text);
bool HasNonAscii(std::string_view text);
// The warning of a version 5 file read as UTF-8.
std::string Utf8Note();

// ---- Writing -------------------------------------------------------------------

// Writes a .reg file in regedit's layout: the header, a blank line before
// each key, one line per value (hex data wrapped with a trailing backslash
// before 80 columns), and a blank line at the end; CRLF line ends. Version 5
// output is UTF-16LE with a byte order mark.
//
// Every value is written so that reading it back gives the same bytes:
// "text" only for REG_SZ data that ends in its only NUL, dword: only for four
// bytes of REG_DWORD, hex(N): for everything else (so a zero-byte REG_SZ is
// hex(1):, which stores no NUL, where "" would store one).
// How a writer lays its text out, beyond the format.
struct WriterOptions {
  Format format = Format::Version5;
  // The text's encoding: UTF-16LE, UTF-8 or 8-bit; EightBit for REGEDIT4
  // and Utf16Le for version 5 are regedit's own.
  Encoding encoding = Encoding::Utf16Le;
  bool byteOrderMark = true;  // for UTF-16LE and UTF-8 text, at the start
  bool header = true;         // the header line; without it, no mark either
  bool crlf = true;           // CRLF line ends, or LF
  // Paths and names given in UTF-8, as a registry that keeps names as
  // Unicode holds them; in REGEDIT4 text a character the code page lacks
  // is then an Error.
  bool unicodeNames = false;
  // A blank line before each key line, as regedit lays a file out; without
  // it a key's block ends with one instead (EndKey), for blocks written
  // into another file's lines.
  bool blankBeforeKey = true;
  // Values may come first, as in a piece of a key's block.
  bool inKey = false;
  // Data as the registry stores it (the wide functions' bytes): REG_SZ,
  // REG_EXPAND_SZ and REG_MULTI_SZ written as hex(N) with the bytes given,
  // never converted or written as "text" (ReadOptions::storedData reads
  // them back).
  bool storedData = false;
};

// The options of regedit's own layout in `format`.
WriterOptions RegeditLayout(Format format);

class Writer {
 public:
  // Receives the file's bytes in pieces, in order.
  using Output = std::function<void(std::string_view bytes)>;

  Writer(Format format, Output output);  // writes the header
  Writer(const WriterOptions& options, Output output);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Throw Error when a path or name cannot be written (it holds a line
  // break or a NUL, or a path names no root).
  void Key(std::string_view path);        // [path]
  void DeleteKey(std::string_view path);  // [-path]
  void Value(std::string_view name, std::uint32_t type, std::string_view data);
  void DeleteValue(std::string_view name);  // "name"=-

  // The blank line that ends a key's block (without blankBeforeKey).
  void EndKey();

  // Writes the closing blank line and hands over what is still buffered.
  void Finish();
  // Hands over what is still buffered, and nothing more.
  void Flush();

 private:
  void Text(std::string_view text);  // 8-bit text of the line being built
  void Text(char c);
  void Unit(char32_t c);              // one character, in the text's encoding
  void Name(std::string_view name);  // a path or name, as the options take names
  void EndLine();
  void KeyLine(std::string_view path, bool deleting);
  void NamePrefix(std::string_view name);
  void HexData(std::uint32_t type, std::string_view bytes);

  Format format_;
  WriterOptions options_;
  Output output_;
  std::string buffer_;  // encoded bytes not yet handed over
  std::size_t column_ = 0;
  bool inKey_ = false;
};

// The whole output of a writer in one string, for tests and small files.
class StringWriter {
 public:
  explicit StringWriter(Format format)
      : writer_(format, [this](std::string_view b) { bytes_.append(b); }) {}
  Writer& writer() { return writer_; }
  // Finishes the file and returns its bytes.
  std::string Take();

 private:
  std::string bytes_;
  Writer writer_;
};

}  // namespace regfile

#endif  // REG2750_REGFILE_REGFILE_H
