// Whole-file reading and writing for the simulator (POSIX; the reader and
// writer themselves do no file access).
#ifndef REG2750_TOOLS_SIM_FILE_IO_H
#define REG2750_TOOLS_SIM_FILE_IO_H

#include <string>
#include <utility>
#include <vector>

namespace sim {

// Reads a whole file; false with `error` set when it cannot.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error);

// Writes each file whole or not at all: every file goes to a temporary file
// in its own directory first, and only when all of them are written are
// they renamed into place. On a failure the temporary files are removed and
// no file is replaced.
bool WriteFilesAtomically(const std::vector<std::pair<std::string, std::string>>& files,
                          std::string* error);

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_FILE_IO_H
