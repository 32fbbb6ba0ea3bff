// regfile-bench: throughput and peak memory of the .reg reader and writer on
// generated exports of about 1, 10 and 100 MB, in both formats.
//
// Each measurement runs in a fresh copy of this program and reports the
// peak resident size of one read or one write alone: the peak during the
// work (VmHWM, reset just before it) less the resident size before it. A
// read counts the file's bytes in memory, their decoded text and the tree
// built from them; a write counts the writer's buffer (the tree it writes
// exists before). Times are of the work alone, not of the disk.
//
//   regfile-bench [--sizes 1,10,100] [--dir DIR]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lcg.h"
#include "regfile/regfile.h"
#include "regfile/regtree.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kMB = 1024.0 * 1024.0;

// A line of /proc/self/status ("VmHWM:", "VmRSS:") in KiB.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// Sets the peak resident size back to the current one (Linux 4.0 and
// later), so that the peak after a step is that step's alone. Without it
// the peak is the process's since it started.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

long PeakKiB() {
  long hwm = StatusKiB("VmHWM:");
  if (hwm >= 0) return hwm;
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

long ResidentKiB() {
  long rss = StatusKiB("VmRSS:");
  return rss >= 0 ? rss : PeakKiB();
}

std::string Text(const std::string& s) { return s + '\0'; }

// An export shaped like a machine's: software and service keys, each with a
// few values of the usual types (names, paths, numbers, binary blobs,
// expandable paths and lists), until the file reaches `targetBytes`.
std::string GenerateExport(regfile::Format format, std::size_t targetBytes) {
  std::string bytes;
  regfile::Writer writer(format, [&bytes](std::string_view b) { bytes.append(b); });
  Lcg rng;
  char buf[160];
  for (unsigned n = 0; bytes.size() < targetBytes; ++n) {
    std::snprintf(buf, sizeof buf,
                  "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor%02u\\Product%03u\\Component%05u",
                  n / 20000 % 100, n / 200 % 1000, n);
    writer.Key(buf);
    std::snprintf(buf, sizeof buf, "Component %u of product %u", n, n / 200);
    writer.Value("", 1, Text(buf));
    std::snprintf(buf, sizeof buf, "C:\\Program Files\\Vendor%02u\\Product%03u\\bin\\c%05u.dll",
                  n / 20000 % 100, n / 200 % 1000, n);
    writer.Value("InstallPath", 1, Text(buf));
    std::uint32_t v = rng.Next();
    writer.Value("Version", 4, std::string(reinterpret_cast<const char*>(&v), 4));
    std::string blob;
    for (std::uint32_t i = 0, len = 8 + rng.Below(120); i < len; ++i)
      blob += static_cast<char>(rng.Next());
    writer.Value("Settings", 3, blob);
    if (rng.Below(3) == 0)
      writer.Value("DataPath", 2, Text("%ProgramData%\\Vendor\\Product\\cache"));
    if (rng.Below(4) == 0)
      writer.Value("DependOnService", 7, std::string("Tcpip\0Afd\0NetBT\0\0", 17));
  }
  writer.Finish();
  return bytes;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// ---- The measurements, each in a process of its own ------------------------------

int MeasureRead(const std::string& path) {
  ResetPeak();
  const long before = ResidentKiB();
  std::string bytes = Slurp(path);
  const std::size_t size = bytes.size();
  regfile::Tree tree;
  Clock::time_point start = Clock::now();
  regfile::Read(std::move(bytes), path, tree);
  const double seconds = Seconds(start);
  std::printf("%.6f %ld %zu %zu\n", seconds, PeakKiB() - before, size, tree.KeyCount());
  return 0;
}

int MeasureWrite(const std::string& path, regfile::Format format) {
  regfile::Tree tree;
  regfile::Read(Slurp(path), path, tree);
  ResetPeak();
  const long before = ResidentKiB();
  std::size_t written = 0;
  Clock::time_point start = Clock::now();
  regfile::Writer writer(format, [&written](std::string_view b) { written += b.size(); });
  tree.WriteTo(writer);
  writer.Finish();
  const double seconds = Seconds(start);
  std::printf("%.6f %ld %zu\n", seconds, PeakKiB() - before, written);
  return 0;
}

// Runs this program again with `args` and returns what it printed.
std::string RunChild(const std::vector<std::string>& args) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<char*> argv{&self[0]};
    std::vector<std::string> copies(args);
    for (std::string& a : copies) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    ::execv(self.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

std::vector<int> ParseSizes(const char* list) {
  std::vector<int> sizes;
  for (const char* p = list; *p;) {
    sizes.push_back(std::atoi(p));
    while (*p && *p != ',') ++p;
    if (*p == ',') ++p;
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--measure-read") == 0) return MeasureRead(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--measure-write") == 0)
    return MeasureWrite(argv[2],
                        argv[3][0] == '4' ? regfile::Format::Regedit4 : regfile::Format::Version5);

  std::vector<int> sizes{1, 10, 100};
  fs::path dir = fs::temp_directory_path();
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--sizes") == 0) sizes = ParseSizes(argv[i + 1]);
    if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
  }

  std::printf("# .reg reader and writer on generated exports\n\n");
  std::printf(
      "| format | file MB | keys | read MB/s | read peak MB | peak / file | "
      "write MB/s | write peak MB |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (regfile::Format format : {regfile::Format::Version5, regfile::Format::Regedit4}) {
    const char* name = format == regfile::Format::Version5 ? "5 (UTF-16LE)" : "REGEDIT4";
    for (int size : sizes) {
      const fs::path file = dir / ("regfile-bench-" + std::to_string(size) + "-" +
                                   (format == regfile::Format::Version5 ? "5" : "4") + ".reg");
      {
        std::string bytes = GenerateExport(format, static_cast<std::size_t>(size * kMB));
        std::ofstream(file, std::ios::binary) << bytes;
      }
      double readSeconds = 0, writeSeconds = 0;
      long readKiB = 0, writeKiB = 0;
      std::size_t fileBytes = 0, keys = 0, written = 0;
      std::sscanf(RunChild({"--measure-read", file.string()}).c_str(), "%lf %ld %zu %zu",
                  &readSeconds, &readKiB, &fileBytes, &keys);
      std::sscanf(RunChild({"--measure-write", file.string(),
                            format == regfile::Format::Version5 ? "5" : "4"})
                      .c_str(),
                  "%lf %ld %zu", &writeSeconds, &writeKiB, &written);
      fs::remove(file);
      if (fileBytes == 0 || readSeconds <= 0 || writeSeconds <= 0) {
        std::fprintf(stderr, "regfile-bench: a measurement of %s failed\n", file.c_str());
        return 1;
      }
      std::printf("| %s | %.1f | %zu | %.0f | %.1f | %.2f | %.0f | %.1f |\n", name, fileBytes / kMB,
                  keys, fileBytes / kMB / readSeconds, readKiB / 1024.0,
                  readKiB * 1024.0 / fileBytes, written / kMB / writeSeconds, writeKiB / 1024.0);
      std::fflush(stdout);
    }
  }
  return 0;
}
