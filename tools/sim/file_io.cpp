#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "regfile.h"

namespace sim {

namespace {

std::string Reason(const std::string& what, const std::string& path) {
  return what + " '" + path + "': " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

constexpr std::size_t kOutputBuffer = std::size_t(1) << 20;

}  // namespace

InputFile::~InputFile() {
  Close();
  if (keep_ >= 0) ::close(keep_);
}

void InputFile::Close() {
  if (fd_ >= 0 && !standardInput_) ::close(fd_);
  fd_ = -1;
}

bool InputFile::Open(const std::string& path, std::string* error) {
  path_ = name_ = path;
  fd_ = ::open(path.c_str(), O_RDONLY);
  if (fd_ < 0) {
    *error = Reason("cannot open", path);
    return false;
  }
  struct stat st;
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    Close();
    *error = "cannot read '" + path + "': it is a directory";
    return false;
  }
  return true;
}

bool InputFile::OpenStandardInput(bool keep, std::string* error) {
  name_ = "standard input";
  standardInput_ = true;
  fd_ = STDIN_FILENO;
  if (!keep) return true;
  const char* dir = std::getenv("TMPDIR");
  std::string temp = std::string(dir && *dir ? dir : "/tmp") + "/reg2750-sim-stdin-XXXXXX";
  keep_ = ::mkstemp(&temp[0]);
  if (keep_ < 0) {
    *error = Reason("cannot keep standard input in a temporary file like", temp);
    return false;
  }
  ::unlink(temp.c_str());  // gone with the process
  return true;
}

bool InputFile::Reopen(std::string* error) {
  if (standardInput_) {
    if (keep_ < 0 || ::lseek(keep_, 0, SEEK_SET) != 0) {
      *error = "standard input cannot be read a second time";
      return false;
    }
    fd_ = keep_;
    keep_ = -1;
    standardInput_ = false;  // the kept copy is closed like a file
    return true;
  }
  Close();
  return Open(path_, error);
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw regfile::Error(name_, 0, std::string("cannot read: ") + std::strerror(errno));
    if (n > 0 && keep_ >= 0 && !WriteAll(keep_, std::string_view(buffer, n)))
      throw regfile::Error(name_, 0,
                           std::string("cannot keep standard input: ") + std::strerror(errno));
    return static_cast<std::size_t>(n);
  }
}

OutputFiles::~OutputFiles() {
  if (!committed_) RemoveTemps();
}

void OutputFiles::RemoveTemps() {
  for (File& file : files_) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    if (!file.temp.empty()) std::remove(file.temp.c_str());
    file.temp.clear();
  }
}

int OutputFiles::Add(const std::string& path, std::string* error) {
  File file;
  file.path = path;
  file.temp = path + ".tmp-XXXXXX";
  file.fd = ::mkstemp(&file.temp[0]);
  if (file.fd < 0) {
    *error = Reason("cannot create a file next to", path);
    return -1;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(file.fd, 0666 & ~mask) != 0) {
    *error = Reason("cannot write", file.temp);
    ::close(file.fd);
    std::remove(file.temp.c_str());
    return -1;
  }
  files_.push_back(std::move(file));
  return static_cast<int>(files_.size() - 1);
}

bool OutputFiles::Flush(File& file, std::string* error) {
  if (!WriteAll(file.fd, file.buffer)) {
    *error = Reason("cannot write", file.temp);
    return false;
  }
  file.buffer.clear();
  return true;
}

bool OutputFiles::Write(int index, std::string_view bytes, std::string* error) {
  File& file = files_[static_cast<std::size_t>(index)];
  if (bytes.size() >= kOutputBuffer / 4) {  // large pieces go straight to the file
    if (!Flush(file, error)) return false;
    if (!WriteAll(file.fd, bytes)) {
      *error = Reason("cannot write", file.temp);
      return false;
    }
    return true;
  }
  file.buffer.append(bytes.data(), bytes.size());
  return file.buffer.size() < kOutputBuffer || Flush(file, error);
}

bool OutputFiles::Commit(std::string* error) {
  for (File& file : files_) {
    if (!Flush(file, error)) return false;
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) {
      *error = Reason("cannot write", file.temp);
      return false;
    }
  }
  for (File& file : files_) {
    if (std::rename(file.temp.c_str(), file.path.c_str()) != 0) {
      *error = Reason("cannot replace", file.path);
      return false;  // the files not yet renamed are removed
    }
    file.temp.clear();
  }
  committed_ = true;
  return true;
}

}  // namespace sim
