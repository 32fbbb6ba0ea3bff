#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

std::string Reason(const std::string& what, const std::string& path) {
  return what + " '" + path + "': " + std::strerror(errno);
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    *error = Reason("cannot open", path);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    *error = "cannot read '" + path + "': it is a directory";
    return false;
  }
  bytes->clear();
  if (S_ISREG(st.st_mode)) bytes->reserve(static_cast<std::size_t>(st.st_size));
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = Reason("cannot read", path);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes->append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool WriteFilesAtomically(const std::vector<std::pair<std::string, std::string>>& files,
                          std::string* error) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  std::vector<std::string> temps;
  auto removeTemps = [&temps](std::size_t from) {
    for (std::size_t i = from; i < temps.size(); ++i) std::remove(temps[i].c_str());
  };
  for (const auto& file : files) {
    std::string temp = file.first + ".tmp-XXXXXX";
    int fd = ::mkstemp(&temp[0]);
    if (fd < 0) {
      *error = Reason("cannot create a file next to", file.first);
      removeTemps(0);
      return false;
    }
    temps.push_back(temp);
    bool ok = WriteAll(fd, file.second) && ::fchmod(fd, 0666 & ~mask) == 0;
    if (!ok) *error = Reason("cannot write", temp);
    if (::close(fd) != 0 && ok) {
      ok = false;
      *error = Reason("cannot write", temp);
    }
    if (!ok) {
      removeTemps(0);
      return false;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (std::rename(temps[i].c_str(), files[i].first.c_str()) != 0) {
      *error = Reason("cannot replace", files[i].first);
      removeTemps(i);
      return false;
    }
  }
  return true;
}

}  // namespace sim
