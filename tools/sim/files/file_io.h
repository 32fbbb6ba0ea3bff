// File access of the simulator (the reader and writer themselves do none):
// inputs read piece by piece from a file or standard input, standard input
// kept in a temporary file when it must be read twice, and output files
// written whole or not at all, after checks that no output replaces an
// input or another output. The same interface on POSIX systems
// (file_io_posix.cpp) and on Windows (file_io_win.cpp); file names are
// UTF-8 on both.
#ifndef REG2750_TOOLS_SIM_FILES_FILE_IO_H
#define REG2750_TOOLS_SIM_FILES_FILE_IO_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sim/files/file_identity.h"

namespace sim {

// Called first thing in main. POSIX: SIGPIPE ignored (a closed standard
// output is a failed write, EPIPE), and a closed standard input, output or
// error opened on /dev/null the wrong way round, so that a later file
// cannot take its number and writes to it still fail. Windows: nothing yet.
void PrepareStandardStreams();

// The command line as UTF-8: argv as it is on POSIX; on Windows the
// process's wide command line converted (argv there is in the ANSI code
// page, which cannot hold every file name).
std::vector<std::string> CommandLine(int argc, char** argv);

// Whether `fd` (1 or 2) is a terminal: isatty on POSIX, a console on
// Windows.
bool IsColourTerminal(int fd);

// Whether standard input holds something to read: a pipe, or a file that is
// not empty (not a terminal, not a device such as /dev/null or NUL).
bool StandardInputHoldsData();

// While it lives, the terminal `fd` (1 or 2) shows ANSI colours: on Windows
// a console's virtual terminal processing switched on when it is off, and
// its mode put back when the object goes; nothing to do on POSIX. on():
// the colours show (false for a console that cannot show them).
class ColourMode {
 public:
  explicit ColourMode(int fd);
  ~ColourMode();
  ColourMode(const ColourMode&) = delete;
  ColourMode& operator=(const ColourMode&) = delete;
  bool on() const { return on_; }

 private:
  bool on_ = true;
  void* console_ = nullptr;      // Windows: the console switched, to put back
  unsigned long oldMode_ = 0;
};

// An open input. Read throws regfile::Error naming the input on a fault.
class InputFile {
 public:
  InputFile();
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // A file by name; false with `error` set ("cannot open 'x.reg': ...").
  // With `keep`, one that cannot be read twice (a pipe, a named pipe, a
  // device) is kept as standard input is.
  bool Open(const std::string& path, bool keep, std::string* error);
  // Standard input. With `keep`, every byte read is also kept in a
  // temporary file (removed on exit), which Reopen reads from the start.
  bool OpenStandardInput(bool keep, std::string* error);
  // The same input again from its start: the file, or what was kept of a
  // pipe or standard input.
  bool Reopen(std::string* error);

  std::size_t Read(char* buffer, std::size_t size);
  const std::string& name() const { return name_; }
  // The file read (standard input's when it is a file); unknown for a pipe.
  const FileIdentity& identity() const { return identity_; }

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
  std::string path_, name_;
  FileIdentity identity_;
  bool standardInput_ = false;

  bool Keep(std::string* error);  // the temporary file kept of what is read
};

// Bytes kept to be read back once, in order, that need not fit in memory:
// the first `memoryBytes` in memory, the rest in a temporary file that goes
// with the process (the report of a run of many calls).
class Spool {
 public:
  explicit Spool(std::size_t memoryBytes = std::size_t(4) << 20);
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // False with `error` set when the temporary file cannot be made or written.
  bool Append(std::string_view bytes, std::string* error);
  // Every byte kept, in pieces, to `out`; false with `error` set when the
  // temporary file cannot be read back.
  bool CopyTo(const std::function<void(std::string_view)>& out, std::string* error);

 private:
  std::size_t memoryBytes_;
  std::string memory_;
  std::intptr_t file_ = -1;  // the temporary file, once memory is full
};

// Output files written whole or not at all.
//
// Add checks each output before anything is written: it must not be one of
// the inputs given to Protect nor an output added before (by identity, or
// for a file not there yet by its resolved path, not by spelling), nor a
// directory, nor the file standard error goes to; a symbolic link is
// followed to its target, which is the file written. The file standard
// output goes to (`> o.txt`, or /dev/stdout to it) is standard output, as
// "-" is, so that the report cannot go into a file replaced. A pipe or
// device, by any name, is written to as it is. Add then makes the output's
// temporary file, in the directory of
// the file (which so proves writable) or, for standard output ("-") and
// for a device or pipe named as an output, in the temporary directory.
// Write appends to the temporary file. Commit renames every temporary file
// onto its file, each file replaced kept aside until all are in place (when
// one cannot be replaced, those before it are put back, those made before
// it removed), then copies the temporary files of standard output and of
// the devices to them. Until then, on a failure, when the object goes and
// when the process is stopped by SIGINT, SIGTERM or SIGHUP (Windows: a
// console's Ctrl+C, Ctrl+Break or close), the temporary files are removed
// and no file is replaced.
class OutputFiles {
 public:
  OutputFiles();
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // An input no output may be.
  void Protect(const std::string& name, const FileIdentity& identity);
  // From now on no output may replace a file that is there: each is
  // refused, with `reason` after "cannot write 'NAME': it is there, and ".
  void ReplaceNoFile(const std::string& reason) { replaceNoFile_ = reason; }
  // An output: its index, or -1 with `error` set.
  int Add(const std::string& path, std::string* error);
  // Appends to output `index`; buffered. False with `error` set.
  bool Write(int index, std::string_view bytes, std::string* error);
  // False with `error` set; when only standard output (or a device) could
  // not be written to, the files are in place and standardOutputFailed().
  bool Commit(std::string* error);

  // An output is "-": the report then goes to standard error.
  bool toStandardOutput() const;
  bool standardOutputFailed() const { return streamFailed_; }
  // "standard output" for "-", otherwise the name as given.
  std::string DisplayName(int index) const;

 private:
  struct File;
  bool Flush(File& file, std::string* error);
  void RemoveTemps();
  void PutBack(std::string* error);
  std::vector<std::unique_ptr<File>> files_;
  struct Protected {
    std::string name;
    FileIdentity identity;
  };
  std::vector<Protected> inputs_;
  std::string replaceNoFile_;  // why no file that is there may be replaced
  bool committed_ = false;
  bool streamFailed_ = false;
};

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_FILES_FILE_IO_H
