// File access of the simulator (POSIX; the reader and writer themselves do
// none): inputs read piece by piece from a file or standard input, standard
// input kept in a temporary file when it must be read twice, and output
// files written whole or not at all.
#ifndef REG2750_TOOLS_SIM_FILE_IO_H
#define REG2750_TOOLS_SIM_FILE_IO_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// An open input. Read throws regfile::Error naming the input on a fault.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // A file by name; false with `error` set ("cannot open 'x.reg': ...").
  bool Open(const std::string& path, std::string* error);
  // Standard input. With `keep`, every byte read is also kept in a
  // temporary file (removed on exit), which Reopen reads from the start.
  bool OpenStandardInput(bool keep, std::string* error);
  // The same input again from its start: the file, or what was kept of
  // standard input.
  bool Reopen(std::string* error);

  std::size_t Read(char* buffer, std::size_t size);
  const std::string& name() const { return name_; }

 private:
  void Close();
  int fd_ = -1;
  int keep_ = -1;  // the temporary file standard input is kept in
  std::string path_, name_;
  bool standardInput_ = false;
};

// Output files written whole or not at all: each goes to a temporary file
// in its own directory first, and only when all of them are written are
// they renamed into place. Until Commit, or on a failure, the temporary
// files are removed and no file is replaced.
class OutputFiles {
 public:
  OutputFiles() = default;
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // A temporary file next to `path`; its index, or -1 with `error` set.
  int Add(const std::string& path, std::string* error);
  // Appends to file `index`; buffered. False with `error` set.
  bool Write(int index, std::string_view bytes, std::string* error);
  bool Commit(std::string* error);

 private:
  struct File {
    std::string path, temp;
    int fd = -1;
    std::string buffer;
  };
  bool Flush(File& file, std::string* error);
  void RemoveTemps();
  std::vector<File> files_;
  bool committed_ = false;
};

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_FILE_IO_H
