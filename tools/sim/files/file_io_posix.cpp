// File access on POSIX systems: inputs, the system's side of OutputFiles
// (file_platform.h), and the removal of temporary files when a signal
// stops the process.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "regfile/regfile.h"
#include "tools/sim/files/file_io.h"
#include "tools/sim/files/file_platform.h"

namespace sim {

namespace {

// Reads errno, so it has to be called straight after the failed call, before another one can
// change the number.
std::string Reason(const std::string& what, const std::string& path) {
  return what + " '" + path + "': " + std::strerror(errno);
}

// A single write may take only part of the bytes: of 10, if 4 go, the next turn starts at byte 4
// with 6 left. A write broken off by a signal is tried again. A write that takes nothing counts as
// a failure, so the loop cannot spin. Empty input succeeds without a write.
bool WriteAllTo(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Device and inode number together tell one file from another whatever name it was reached by, so
// hard links to one file compare equal.
FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.known = true;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.index = static_cast<std::uint64_t>(st.st_ino);
  return id;
}

// Pipes, terminals and devices get the default identity, as does a descriptor that cannot be
// examined. Only regular files can clash as input and output.
FileIdentity IdentityOfFd(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return FileIdentity();
  return IdentityOf(st);
}

// "a/b.txt" gives "a", "/b.txt" gives "/" and "b.txt" gives ".", so the result can be opened or
// joined to a name in each case.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- Temporary files removed on a stop ------------------------------------------
//
// The paths live in slots the signal handler can read without locks: each
// a copy made with malloc, set before its file exists and cleared once it
// is renamed or removed.

constexpr int kSlots = 32;
// A null slot is free. The pointers are atomic because the handler may run between any two
// instructions of Record and Forget and must see either a whole path or null.
std::atomic<char*> slots[kSlots];
// The handlers, their masks and StopsHeld all go through this one list; a signal added here is
// covered by all three.
const int kStops[] = {SIGINT, SIGTERM, SIGHUP};

// Calls only functions allowed in a signal handler, hence no strings and no free. The signal is
// still blocked while the handler runs, so the one raised at the end arrives on return, and the
// default action then ends the process with the status a caller expects of that signal.
extern "C" void RemoveTempsAndStop(int signal) {
  for (std::atomic<char*>& slot : slots) {
    char* path = slot.load();
    if (path != nullptr) ::unlink(path);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void InstallStopHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int stop : kStops) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemoveTempsAndStop;
    sigemptyset(&action.sa_mask);
    // The other stops wait while one is handled, so a second Ctrl+C or a SIGTERM cannot cut the
    // removal short.
    for (int other : kStops) sigaddset(&action.sa_mask, other);
    struct sigaction before;
    // A stop ignored by whoever started us (nohup) stays ignored.
    if (::sigaction(stop, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(stop, &action, nullptr);
  }
}

// Must run with the stops held, right after the file is made. False leaves the reason in errno:
// the copy's own failure, or EMFILE once all 32 slots are taken, and the caller then has to remove
// the file itself.
bool Record(const std::string& path) {
  for (std::atomic<char*>& slot : slots) {
    if (slot.load() != nullptr) continue;
    char* copy = ::strdup(path.c_str());
    if (copy == nullptr) return false;
    slot.store(copy);
    return true;
  }
  errno = EMFILE;
  return false;
}

// The comparison is by exact text, so the path must be spelled as it was given to Record. A path
// not on record is ignored.
void Forget(const std::string& path) {
  for (std::atomic<char*>& slot : slots) {
    char* held = slot.load();
    if (held != nullptr && path == held) {
      // The slot is emptied before the copy is freed; the other way round, a stop in between would
      // have the handler read freed memory.
      slot.store(nullptr);
      std::free(held);
      return;
    }
  }
}

}  // namespace

// ---- The process -------------------------------------------------------------------

void PrepareStandardStreams() {
  ::signal(SIGPIPE, SIG_IGN);
  // A stream closed by the caller gets /dev/null opened the other way
  // round: its number is taken (no output file can land on it) and using
  // it still fails, as it would have.
  for (int fd = 0; fd <= 2; ++fd) {
    // F_GETFD fails with EBADF only for a number that is not open; a stream that is open is left
    // as it is.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    // open takes the lowest free number, and those below fd were filled by earlier turns, so the
    // result is normally fd itself. The move covers the other case.
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

std::vector<std::string> CommandLine(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool IsColourTerminal(int fd) { return ::isatty(fd) != 0; }

bool StandardInputHoldsData() {
  struct stat st;
  if (::fstat(STDIN_FILENO, &st) != 0) return false;
  // A pipe counts even when nothing has arrived yet, since finding out would mean waiting for its
  // writer. Only a regular file is judged by its size.
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_size > 0);
}

ColourMode::ColourMode(int) {}
ColourMode::~ColourMode() = default;

// ---- Inputs --------------------------------------------------------------------------

struct InputFile::Handles {
  int fd = -1;
  int keep = -1;  // the temporary file what is read is kept in (a pipe, standard input)
};

InputFile::InputFile() : handles_(std::make_unique<Handles>()) {}

// Descriptor 0 belongs to the process and stays open. Once Reopen has switched to the kept copy,
// standardInput_ is false and that copy is closed here.
InputFile::~InputFile() {
  if (handles_->fd >= 0 && !standardInput_) ::close(handles_->fd);
  if (handles_->keep >= 0) ::close(handles_->keep);
}

bool InputFile::Open(const std::string& path, bool keep, std::string* error) {
  path_ = name_ = path;
  int& fd = handles_->fd;
  fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    *error = Reason("cannot open", path);
    return false;
  }
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  if (known && S_ISDIR(st.st_mode)) {
    ::close(fd);
    // Reset so that the destructor does not close the same number a second time, when it may
    // already belong to another file.
    fd = -1;
    *error = "cannot read '" + path + "': it is a directory";
    return false;
  }
  identity_ = IdentityOfFd(fd);
  // A pipe cannot be read twice; a file is opened again instead.
  return !keep || (known && S_ISREG(st.st_mode)) || Keep(error);
}

bool InputFile::OpenStandardInput(bool keep, std::string* error) {
  name_ = "standard input";
  standardInput_ = true;
  handles_->fd = STDIN_FILENO;
  identity_ = IdentityOfFd(STDIN_FILENO);
  // Standard input is kept even when it is a regular file, because there is no path by which
  // Reopen could open it again.
  return !keep || Keep(error);
}

// The scratch file has no name any more, so this descriptor is the only way to it: closing it
// loses what was kept.
bool InputFile::Keep(std::string* error) {
  platform::Handle keep = platform::kNoHandle;
  if (!platform::CreateScratch(name_, &keep, error)) return false;
  handles_->keep = static_cast<int>(keep);
  return true;
}

// The copy holds just what Read has returned so far, so the first pass has to run to the end of
// the input for the second to see all of it.
bool InputFile::Reopen(std::string* error) {
  if (handles_->keep >= 0) {
    // Reading and writing share one file position, which stands after the last byte kept; without
    // the seek the second pass would find nothing.
    if (::lseek(handles_->keep, 0, SEEK_SET) != 0) {
      *error = Reason("cannot read again what was kept of", name_);
      return false;
    }
    if (handles_->fd >= 0 && !standardInput_) ::close(handles_->fd);
    handles_->fd = handles_->keep;
    // Read copies into keep while it is set. Clearing it stops the second pass from appending to
    // the very file it reads, and keeps the destructor from closing the descriptor twice.
    handles_->keep = -1;
    standardInput_ = false;  // the kept copy is closed like a file
    return true;
  }
  if (standardInput_) {
    *error = "standard input cannot be read a second time";
    return false;
  }
  if (handles_->fd >= 0) ::close(handles_->fd);
  handles_->fd = -1;
  return Open(path_, false, error);
}

// Returns 0 at the end of the input and may return fewer bytes than asked for before that, so
// callers go on until 0.
std::size_t InputFile::Read(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(handles_->fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw regfile::Error(name_, 0, std::string("cannot read: ") + std::strerror(errno));
    // The bytes are kept before the caller sees them, so the copy does not fall behind what was
    // handed out.
    if (n > 0 && handles_->keep >= 0 && !WriteAllTo(handles_->keep, std::string_view(buffer, n)))
      throw regfile::Error(name_, 0, std::string("cannot keep what was read: ") + std::strerror(errno));
    return static_cast<std::size_t>(n);
  }
}

// ---- Outputs ---------------------------------------------------------------------------

namespace platform {

// Follows symbolic links by hand to find the file that will really be replaced; renaming onto the
// link's own name would replace the link and leave its target untouched. A missing file is no
// error as long as its directory exists.
bool ResolveOutput(const std::string& name, OutputTarget* target, std::string* error) {
  struct stat st;
  // A pipe or device, also by a name the kernel follows itself (/dev/fd/N,
  // /dev/stdout, the /dev/fd/63 of a shell's >(...)): written to as it is.
  if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    target->kind = OutputTarget::Kind::Stream;
    target->path = name;
    target->identity = IdentityOf(st);
    return true;
  }
  std::string path = name;
  bool exists = false;
  for (int links = 0;; ++links) {
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        *error = std::strerror(errno);
        return false;
      }
      // Nothing has this name yet. That holds for a link pointing to a missing file too: path is
      // then the target, which is where the output will be made.
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      break;
    }
    // Ends a circle of links such as a -> b -> a: 40 links are followed and the next one is
    // refused.
    if (links == 40) {
      *error = "too many symbolic links";
      return false;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), &link[0], link.size());
    if (n < 0) {
      *error = std::strerror(errno);
      return false;
    }
    link.resize(static_cast<std::size_t>(n));
    // A relative link counts from the directory the link is in, not from the current one: "out/a"
    // linking to "b.txt" becomes "out/b.txt".
    path = link[0] == '/' ? link : DirectoryOf(path) + "/" + link;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    *error = "it is a directory";
    return false;
  }
  target->path = path;
  target->directory = DirectoryOf(path);
  if (exists) target->identity = IdentityOf(st);
  if (exists && !S_ISREG(st.st_mode)) {  // a device, a pipe: written to as it is
    target->kind = OutputTarget::Kind::Stream;
    return true;
  }
  char* directory = ::realpath(target->directory.c_str(), nullptr);
  if (directory == nullptr) {
    *error = "no directory '" + target->directory + "' (" + std::strerror(errno) + ")";
    return false;
  }
  // Stands in for an identity while the file does not exist. Only the directory goes through
  // realpath, which would fail on the missing file; "x/../o.txt" and "o.txt" then come out the
  // same.
  target->resolved = std::string(directory) + "/" + LeafOf(path);
  std::free(directory);
  return true;
}

std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

FileIdentity StandardStreamFile(int fd) { return IdentityOfFd(fd); }

bool CreateScratch(const std::string& what, Handle* handle, std::string* error) {
  // mkstemp replaces the six X in place, so temp holds the real name afterwards.
  std::string temp = TempDirectory() + "/reg2750-sim-XXXXXX";
  const int fd = ::mkstemp(&temp[0]);
  if (fd < 0) {
    *error = Reason("cannot keep " + what + " in a temporary file like", temp);
    return false;
  }
  ::unlink(temp.c_str());  // gone with the process
  *handle = fd;
  return true;
}

bool Rewind(Handle handle) { return ::lseek(static_cast<int>(handle), 0, SEEK_SET) == 0; }

// Gives the number of bytes read, 0 at the end, or -1 with the reason in errno.
long long ReadSome(Handle handle, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle), buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool CreateTemp(const std::string& directory, const std::string& stem, Handle* handle,
                std::string* path, std::string* error) {
  InstallStopHandlers();
  std::string temp = directory + "/" + stem + ".tmp-XXXXXX";
  int fd;
  {
    StopsHeld held;  // no stop between its making and its record
    fd = ::mkstemp(&temp[0]);
    if (fd < 0) {
      *error = Reason("cannot create a file in", directory);
      return false;
    }
    if (!Record(temp)) {
      *error = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
  }
  // The mask can only be read by setting it, so it is set to 0 and put straight back. mkstemp
  // makes files readable by their owner alone; the fchmod below gives the rights an ordinary new
  // file would have, with a mask of 022 for instance 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0) {
    *error = Reason("cannot write", temp);
    ::close(fd);
    RemoveTemp(temp);
    return false;
  }
  *handle = fd;
  *path = temp;
  return true;
}

// The file goes first and its record second: a stop in between merely tries to remove it again.
void RemoveTemp(const std::string& path) {
  ::unlink(path.c_str());
  Forget(path);
}

// rename swaps the file in one step, but only within one file system, so temp has to lie on the
// same one as path. On failure temp stays on record and is still removed by a stop.
bool ReplaceWith(const std::string& temp, const std::string& path) {
  if (std::rename(temp.c_str(), path.c_str()) != 0) return false;
  Forget(temp);
  return true;
}

// A hard link gives the old file a second name while path stays in place, so there is no moment
// without a file. The rename at the end serves file systems without hard links and does leave path
// empty for a while. An old backup is removed first because link refuses a name that exists.
bool KeepAside(const std::string& path, const std::string& backup, bool* missing) {
  *missing = false;
  ::unlink(backup.c_str());
  if (::link(path.c_str(), backup.c_str()) == 0) return true;
  if (errno == ENOENT) {
    *missing = true;
    return false;
  }
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {  // what is there now is no file: left alone
    // lstat succeeded and left the errno of the failed link behind; this gives LastError a fitting
    // reason.
    errno = EISDIR;
    return false;
  }
  return std::rename(path.c_str(), backup.c_str()) == 0;
}

bool WriteAll(Handle handle, std::string_view bytes) {
  return WriteAllTo(static_cast<int>(handle), bytes);
}

bool Close(Handle handle) { return ::close(static_cast<int>(handle)) == 0; }

std::string LastError() { return std::strerror(errno); }

// An empty stream means standard output. The bytes are read back through the temporary file's
// name, so what was written to it must have reached the file by now.
bool CopyToStream(const std::string& temp, const std::string& stream, std::string* error) {
  const int in = ::open(temp.c_str(), O_RDONLY);
  if (in < 0) {
    *error = Reason("cannot read", temp);
    return false;
  }
  const int out = stream.empty() ? STDOUT_FILENO : ::open(stream.c_str(), O_WRONLY);
  if (out < 0) {
    *error = std::strerror(errno);
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = Reason("cannot read", temp);
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAllTo(out, std::string_view(buffer, static_cast<std::size_t>(n)))) {
      *error = std::strerror(errno);
      ok = false;
      break;
    }
  }
  ::close(in);
  // Standard output is not ours to close. For others, close can report a write that failed late,
  // and ok is tested last so that the descriptor is closed in any case while an earlier error
  // keeps its message.
  if (out != STDOUT_FILENO && ::close(out) != 0 && ok) {
    *error = std::strerror(errno);
    ok = false;
  }
  return ok;
}

// A stop that arrives meanwhile stays pending and is delivered when the signals are unblocked.
StopsHeld::StopsHeld() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int stop : kStops) sigaddset(&stops, stop);
  ::sigprocmask(SIG_BLOCK, &stops, nullptr);
}

// Unblocks the three signals whatever the mask was before, so an object made inside another's
// lifetime ends the outer hold as well.
StopsHeld::~StopsHeld() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int stop : kStops) sigaddset(&stops, stop);
  ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

}  // namespace platform

}  // namespace sim
