// reg2750-exportgen: writes a generated registry export of about the size
// asked, shaped like a machine's, for the simulator's benchmark
// (bench/sim_bench.sh): many small keys (some without values), strings,
// numbers, expandable paths and lists, binary blobs whose hex runs over
// many lines, users' keys before the machine's; and the part the call
// reads: a services root with many services among which two adapter
// instance services and the NDIS service, and logical devices, in the
// middle of the file as regedit lists them.
//
//   reg2750-exportgen 4|5 MEGABYTES OUT.reg
//
// OUT.reg appears only once written whole (through OUT.reg.part); exit code
// 2 when it cannot be written.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lcg.h"
#include "regfile/regfile.h"

namespace {

std::string Text(const std::string& s) { return s + '\0'; }
std::string Dword(std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

struct Generator {
  regfile::Writer& writer;
  Lcg rng;
  std::uint64_t& written;

  std::string Blob(std::uint32_t most) {
    std::string blob;
    for (std::uint32_t i = 0, len = 4 + rng.Below(most); i < len; ++i)
      blob += static_cast<char>(rng.Next());
    return blob;
  }

  // A software component: a key, sometimes a bare subkey, a few values.
  void Component(const std::string& path, unsigned n) {
    writer.Key(path);
    char buf[160];
    std::snprintf(buf, sizeof buf, "Component %u", n);
    writer.Value("", 1, Text(buf));
    if (rng.Below(2) == 0) {
      std::snprintf(buf, sizeof buf, "C:\\Program Files\\Vendor\\bin\\c%05u.dll", n);
      writer.Value("InstallPath", 1, Text(buf));
    }
    writer.Value("Version", 4, Dword(rng.Next()));
    const std::uint32_t shape = rng.Below(10);
    if (shape < 6) writer.Value("Settings", 3, Blob(48));
    if (shape == 6) writer.Value("State", 3, Blob(1500));  // a long hex value
    if (shape == 7) writer.Value("DataPath", 2, Text("%ProgramData%\\Vendor\\cache"));
    if (shape == 8) writer.Value("Depends", 7, std::string("Tcpip\0Afd\0\0", 11));
    if (rng.Below(3) == 0) writer.Key(path + "\\Options");
  }

  void Service(const std::string& name) {
    const std::string path = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\" + name;
    writer.Key(path);
    writer.Value("DisplayName", 1, Text(name + " service"));
    writer.Value("ErrorControl", 4, Dword(1));
    writer.Value("ImagePath", 2, Text("system32\\drivers\\" + name + ".sys"));
    writer.Value("Start", 4, Dword(3));
    writer.Value("Type", 4, Dword(1));
    writer.Key(path + "\\Parameters");
    if (rng.Below(2) == 0) writer.Value("Blob", 3, Blob(200));
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::string(argv[1]) != "4" && std::string(argv[1]) != "5")) {
    std::fprintf(stderr, "usage: reg2750-exportgen 4|5 MEGABYTES OUT.reg\n");
    return 2;
  }
  const regfile::Format format =
      argv[1][0] == '4' ? regfile::Format::Regedit4 : regfile::Format::Version5;
  const std::uint64_t target = std::strtoull(argv[2], nullptr, 10) * 1024 * 1024;
  // Written to a temporary beside OUT.reg and renamed when whole, so that an
  // interrupted or failed run leaves no cut-off export under the name.
  const std::string path = argv[3];
  const std::string temp = path + ".part";
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) {
    std::perror(temp.c_str());
    return 2;
  }
  std::uint64_t written = 0;
  bool failed = false;
  regfile::Writer writer(format, [&](std::string_view b) {
    if (!failed && std::fwrite(b.data(), 1, b.size(), out) != b.size()) failed = true;
    written += b.size();
  });
  Generator gen{writer, Lcg(), written};
  char buf[200];

  // Users' keys: a twentieth of the file.
  for (unsigned n = 0; written < target / 20; ++n) {
    std::snprintf(buf, sizeof buf, "HKEY_CURRENT_USER\\Software\\App%03u\\Recent%05u", n / 100, n);
    gen.Component(buf, n);
  }
  // The software: three quarters of the file, the logical devices among it.
  writer.Key("HKEY_LOCAL_MACHINE\\SOFTWARE");
  bool devices = false;
  for (unsigned n = 0; written < target * 16 / 20; ++n) {
    const unsigned vendor = n / 20000;
    if (!devices && vendor >= 2) {  // "HALBERK" after Vendor "A"..., as listed: keep it simple
      devices = true;
      writer.Key("HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices");
      for (int d = 0; d < 8; ++d) {
        std::snprintf(buf, sizeof buf, "HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices\\Dev%d", d);
        writer.Key(buf);
        writer.Value("Unit", 1, Text(d == 3 ? "KX27502" : "LPT1"));
      }
    }
    std::snprintf(buf, sizeof buf, "HKEY_LOCAL_MACHINE\\SOFTWARE\\V%02u\\Product%03u\\Component%05u",
                  vendor, n / 200 % 1000, n);
    gen.Component(buf, n);
  }
  // The services, in enumeration order, with the adapters among them.
  std::vector<std::string> services = {"NDIS27501", "NDIS27502", "Ndis2750"};
  for (unsigned n = 0; n < 600; ++n) {
    std::snprintf(buf, sizeof buf, "%s%03u", n % 3 == 0 ? "Kbd" : n % 3 == 1 ? "Net" : "Svc", n);
    services.push_back(buf);
  }
  std::sort(services.begin(), services.end(), [](const std::string& a, const std::string& b) {
    return regfile::CompareNames(a, b) < 0;
  });
  writer.Key("HKEY_LOCAL_MACHINE\\SYSTEM");
  writer.Key("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet");
  writer.Key("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services");
  for (const std::string& name : services) gen.Service(name);
  // The rest of the system: hardware-like keys up to the size asked.
  for (unsigned n = 0; written < target; ++n) {
    std::snprintf(buf, sizeof buf, "HKEY_LOCAL_MACHINE\\SYSTEM\\Setup\\Device%06u", n);
    gen.Component(buf, n);
  }
  writer.Finish();
  if (std::fclose(out) != 0) failed = true;
  if (failed || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::perror(failed ? temp.c_str() : path.c_str());
    std::remove(temp.c_str());
    return 2;
  }
  return 0;
}
