// The few file operations OutputFiles (file_io.cpp) needs from the system,
// one implementation per system: file_io_posix.cpp, file_io_win.cpp. Names
// are UTF-8. Internal to file_io.
#ifndef REG2750_TOOLS_SIM_FILES_FILE_PLATFORM_H
#define REG2750_TOOLS_SIM_FILES_FILE_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/sim/files/file_identity.h"

namespace sim {
namespace platform {

// A file descriptor, or a Windows HANDLE; -1 when none.
using Handle = std::intptr_t;
constexpr Handle kNoHandle = -1;

// What an output name stands for.
struct OutputTarget {
  // File: replaced by renaming a temporary file onto it. Stream: standard
  // output (path empty), or an existing device or pipe, written to in place.
  enum class Kind { File, Stream } kind = Kind::File;
  std::string path;       // the file itself: links followed
  std::string directory;  // File: where its temporary file goes
  // Comparable spellings: the identity of an existing file, and the path
  // with its directory resolved (letter case folded where the system's
  // names ignore it) for one not there yet.
  FileIdentity identity;
  std::string resolved;
};

// False with `error` set: the name is a directory, a link leads nowhere
// (a loop), or the directory of a file not there yet is missing.
bool ResolveOutput(const std::string& name, OutputTarget* target, std::string* error);

// The directory for temporary files of standard output and devices.
std::string TempDirectory();

// The file standard output (`fd` 1) or standard error (2) is, when it is a
// file on disk (`> o.txt`); unknown otherwise (a terminal, a pipe, a device).
FileIdentity StandardStreamFile(int fd);

// A new file in the temporary directory, open to write and read back, that
// goes with the process whatever ends it (POSIX: removed at once, open
// still; Windows: deleted when its handle closes). `what` names its use in
// `error`.
bool CreateScratch(const std::string& what, Handle* handle, std::string* error);
// Back to the start of a file, to read it from there.
bool Rewind(Handle handle);
// Up to `size` bytes from the handle's position: how many, 0 at the end, -1
// on a failure (LastError).
long long ReadSome(Handle handle, char* buffer, std::size_t size);

// Creates a new file "<directory>/<stem>.tmp-XXXXXX" (the X's chosen) with
// the permissions a new file gets, and records it so that a stop by a
// signal or console event removes it. False with `error` set.
bool CreateTemp(const std::string& directory, const std::string& stem, Handle* handle,
                std::string* path, std::string* error);
// Removes a temporary file and its record.
void RemoveTemp(const std::string& path);
// Renames a temporary file onto `path`, replacing it; the record goes with
// it. False with errno (LastError) set.
bool ReplaceWith(const std::string& temp, const std::string& path);
// Makes `backup` (a temporary file, closed, replaced) hold the file `path`
// as it is, so that a commit that fails later can rename it back: a second
// link to the file where the file system has them (the file stays in
// place), else the file renamed. False with LastError set; `*missing` when
// there is no file at `path`.
bool KeepAside(const std::string& path, const std::string& backup, bool* missing);

bool WriteAll(Handle handle, std::string_view bytes);
bool Close(Handle handle);
// The system's words for the last failure.
std::string LastError();

// Copies a closed temporary file to standard output (`stream` empty) or to
// the device or pipe `stream`. False with `error` set.
bool CopyToStream(const std::string& temp, const std::string& stream, std::string* error);

// While held, a stop by a signal or console event waits (the renames of a
// commit are made all or none).
class StopsHeld {
 public:
  StopsHeld();
  ~StopsHeld();
  StopsHeld(const StopsHeld&) = delete;
  StopsHeld& operator=(const StopsHeld&) = delete;
};

}  // namespace platform
}  // namespace sim

#endif  // REG2750_TOOLS_SIM_FILES_FILE_PLATFORM_H
