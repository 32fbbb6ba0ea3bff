// Fixture text of the entries the library writes, spelled out value by
// value so that a test states the expected registry, not the code's tables.
#include "testkit/fragments.h"

#include <cctype>
#include <cstdio>

#include "common/kx2750.h"

namespace fragments {

// The comma goes in front of every item but the first, so an empty string gives empty text, which
// HexBytes reads back as no bytes.
std::string HexOf(const std::string& bytes) {
  std::string out;
  char item[4];
  for (unsigned char c : bytes) {
    std::snprintf(item, sizeof item, "%02x", c);
    if (!out.empty()) out += ",";
    out += item;
  }
  return out;
}

// Each entry takes ten bytes: two quotes, seven characters and a NUL. Instances 1 and 2 give 20
// bytes plus the NUL ending the list, 21 in all; no instances give that single NUL.
std::string RouteValue(std::initializer_list<int> instances) {
  std::string list;
  for (int n : instances) list += "\"KX2750" + std::to_string(n) + "\"" + std::string(1, '\0');
  list += std::string(1, '\0');
  return "\"Route\"=hex(7):" + HexOf(list) + "\n";
}

// The Linkage key stands last because Parse gives a value line to the key listed before it, and
// routeLine is appended there. Backslashes are doubled in quoted data, which QuotedText unescapes,
// but single in key lines, which are taken as they are.
std::string DriverEntries(const std::string& routeLine) {
  return R"(
[SYSTEM\CurrentControlSet\Services\KX2750]
"DisplayName"="ORVANTE KX2750 PCI Adapter"
"ErrorControl"=dword:00000001
"Group"="Streams Drivers"
"ImagePath"="\\SystemRoot\\system32\\drivers\\kx2750.sys"
"Start"=dword:00000002
"Type"=dword:00000001
[SYSTEM\CurrentControlSet\Services\KX2750\Parameters]
[SYSTEM\CurrentControlSet\Services\EventLog\System\KX2750]
"EventMessageFile"=hex(2):)" +
         HexOf(std::string("%SystemRoot%\\system32\\drivers\\kx2750.sys") + '\0') + R"(
"TypesSupported"=dword:00000007
[SYSTEM\CurrentControlSet\Services\KX2750\Linkage]
)" + routeLine;
}

// An empty hex(1): is a REG_SZ of zero bytes. Writing "" instead would give one byte, the NUL, and
// the states would no longer compare equal.
std::string InstanceService(int n) {
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\KX2750" + std::to_string(n);
  return "[" + key + "]\n[" + key + R"(\Parameters]
"DefaultGateway"=hex(1):
"EthAddr"=hex(1):
"IpAddr"=hex(1):
"SubnetMask"=hex(1):
"LoadFW"="NO"
"AdjustClock"="NO"
"KeepAliveOn"="YES"
"NDISLinkage"=hex(1):
"TRACEFlags"=dword:0003007f
"TRACELen"=dword:00010000
"GetPHY"=dword:00000000
"SetPHY"=dword:00000000
)";
}

std::string InstanceServices(std::initializer_list<int> instances) {
  std::string out;
  for (int n : instances) out += InstanceService(n);
  return out;
}

// Placed after InstanceService(n) in a fixture, it lands in the same Parameters key and replaces
// the empty IpAddr; placed before it, the default would win.
std::string IpAddrSetting(int n, const std::string& ip) {
  return "[SYSTEM\\CurrentControlSet\\Services\\KX2750" + std::to_string(n) +
         "\\Parameters]\n\"IpAddr\"=\"" + ip + "\"\n";
}

std::string Adapters(std::initializer_list<int> numbers) {
  std::string out;
  for (int n : numbers) out += "[SYSTEM\\CurrentControlSet\\Services\\NDIS2750" + std::to_string(n) + "]\n";
  return out;
}

// The first closing 00 ends the only string, the second ends the REG_MULTI_SZ list.
const char kNdisWithDependency[] = R"(
[SYSTEM\CurrentControlSet\Services\Ndis2750]
"DependOnService"=hex(7):4b,58,32,37,35,30,00,00
)";

// Both arguments go into the text unescaped, so a quote or backslash in `unit` must come already
// escaped.
std::string Device(const std::string& name, const std::string& unit) {
  // The keys above the device are listed too: they are owned, and read back.
  return "[SOFTWARE\\HALBERK]\n[SOFTWARE\\HALBERK\\BRELK]\n[SOFTWARE\\HALBERK\\BRELK\\LogDevices]\n"
         "[SOFTWARE\\HALBERK\\BRELK\\LogDevices\\" +
         name + "]\n\"Unit\"=\"" + unit + "\"\n";
}

std::string WrittenBy32BitProgram(const std::string& fixture) {
  static const std::string kSoftware = "[SOFTWARE\\";
  std::string out;
  std::size_t at = 0;
  while (at < fixture.size()) {
    std::size_t end = fixture.find('\n', at);
    // Keeps the newline with its line; a last line without one runs to the end of the text.
    end = end == std::string::npos ? fixture.size() : end + 1;
    std::string line = fixture.substr(at, end - at);
    at = end;
    const std::size_t first = line.find_first_not_of(" \t");
    // The length check keeps the comparison below from reading past a short line. The backslash in
    // the prefix means a bare [SOFTWARE] key does not match.
    bool software = first != std::string::npos && line.size() - first >= kSoftware.size();
    for (std::size_t i = 0; software && i < kSoftware.size(); ++i)
      software = std::toupper(static_cast<unsigned char>(line[first + i])) == kSoftware[i];
    // Only the node is inserted, so indentation and spelling stay. Text already converted would
    // get a second node, so apply this once.
    if (software) line.insert(first + kSoftware.size(), KX_WOW64_NODE "\\");
    out += line;
  }
  return out;
}

const char kFailureMessage[] =
    "Please delete registry key CurrentControlSet\\Services\\KX2750 and try again!";

}  // namespace fragments
