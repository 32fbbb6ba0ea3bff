// What a file is, whatever its name is spelled like: the one idea that the
// file access (file_io.h) and its seam to the system (file_platform.h)
// both compare names by.
#ifndef REG2750_TOOLS_SIM_FILES_FILE_IDENTITY_H
#define REG2750_TOOLS_SIM_FILES_FILE_IDENTITY_H

#include <cstdint>

namespace sim {

// Device and inode on POSIX, volume serial number and file index on
// Windows.
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0, index = 0;
  bool operator==(const FileIdentity& o) const {
    return known && o.known && device == o.device && index == o.index;
  }
};

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_FILES_FILE_IDENTITY_H
