// The random registry state generator.
#include "testkit/state_generator.h"

#include <set>
#include <vector>

namespace hardening {

// A bound of 0 or 1 returns before the engine is touched, which also keeps the modulo from
// dividing by zero. Larger bounds use one 64-bit draw each, so an added or removed decision shifts
// the ones after it for the same seed.
std::uint32_t SeededDecisions::Below(std::uint32_t bound) {
  if (bound <= 1) return 0;
  return static_cast<std::uint32_t>(engine_() % bound);
}

// Takes only as many bytes as the bound needs, high byte first: Below(256) uses one, Below(257)
// two. Bytes past the end count as 0, but those already read still weigh in: Below(300) with only
// 0x01 left gives 0x0100 % 300 = 256.
std::uint32_t ByteDecisions::Below(std::uint32_t bound) {
  if (bound <= 1) return 0;
  std::uint32_t value = 0;
  // The range is 64-bit because a bound above 2^24 shifts it to 2^32; in 32 bits that would wrap
  // to 0 and the loop would not end.
  for (std::uint64_t range = 1; range < bound; range <<= 8) {
    std::uint32_t byte = used_ < size_ ? data_[used_++] : 0;
    value = (value << 8) | byte;
  }
  return value % bound;
}

namespace {

const std::string kMachine = "HKEY_LOCAL_MACHINE\\";
const std::string kServices = kMachine + "SYSTEM\\CurrentControlSet\\Services\\";
const std::string kBrelk = kMachine + "SOFTWARE\\HALBERK\\BRELK";

// Decision 0 picks the first entry, so a source that has run out yields REG_SZ.
const DWORD kAnyTypes[] = {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_BINARY, REG_DWORD,
                           REG_NONE, REG_QWORD, REG_LINK, 0x12345u};

// Builds one state by appending keys to state_, each part drawing from the shared decision source
// as it goes. The order of the parts and of the draws within them decides which seed value or
// input byte steers what, so reordering them changes the states that known inputs give. One
// Builder serves one Build, as state_ is not cleared.
class Builder {
 public:
  explicit Builder(Decisions& d) : d_(d) {}

  memreg::State Build() {
    Adapters();
    NdisService();
    Driver();
    for (int n = 1; n <= 4; ++n) Instance(n);
    InstanceLookAlikes();
    LogicalDevices();
    return state_;
  }

 private:
  // Callers finish with the returned reference before the next Key call, since growing state_ may
  // move its elements.
  memreg::Key& Key(const std::string& path) {
    state_.push_back(memreg::Key{path, {}});
    return state_.back();
  }

  // Stores exactly the bytes given, embedded NULs included, and adds no terminator: string data
  // ends in a NUL only if the caller put one there.
  static void Add(memreg::Key& key, const std::string& name, DWORD type, const std::string& data) {
    key.values.push_back(memreg::Value{name, type, std::vector<BYTE>(data.begin(), data.end())});
  }

  DWORD AnyType() { return kAnyTypes[d_.Below(sizeof kAnyTypes / sizeof kAnyTypes[0])]; }

  std::string Bytes(std::size_t length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(d_.Below(256));
    return bytes;
  }

  // A key name character: printable ASCII except the backslash, sometimes a
  // byte of the upper half.
  char NameChar() {
    if (d_.Chance(1, 16)) return static_cast<char>(d_.Between(0x80, 0xff));
    char c = static_cast<char>(d_.Between(0x20, 0x7e));
    // A backslash would split the name into two path levels.
    return c == '\\' ? '_' : c;
  }

  // 8-bit text of these characters, as string data.
  std::string Text(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += NameChar();
    return text;
  }

  // A name of these characters, as the registry keeps it (UTF-8).
  std::string Name(std::size_t length) { return memreg::UnicodeName(Text(length)); }

  // The name in its own spelling, all lower case, or mixed.
  std::string Spelling(const std::string& name) {
    // Choices 0 and 3 keep the name as it is. Choice 2 lowers capitals at even positions only:
    // "LogDevices" becomes "logDevices", its D being at position 3.
    std::string out = name;
    switch (d_.Below(4)) {
      case 1:
        for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        break;
      case 2:
        for (std::size_t i = 0; i < out.size(); i += 2) {
          if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
        }
        break;
      default:
        break;
    }
    return out;
  }

  void SomeValues(memreg::Key& key, std::uint32_t most) {
    for (std::uint32_t i = d_.Below(most + 1); i > 0; --i) {
      // The data length is drawn apart from the type, so a REG_DWORD need not hold four bytes.
      Add(key, Name(d_.Between(1, 12)), AnyType(), Bytes(d_.Below(24)));
    }
  }

  void Adapters() {
    // None, a few, all nine, or each on its own.
    std::uint32_t mode = d_.Below(4);
    for (int n = 1; n <= 9; ++n) {
      // Mode 1 draws a new limit for each n: adapter 1 is always there, 2 and 3 sometimes, 4 and
      // up never, and 1 with 3 but no 2 can occur. Mode 2 drops about one in eight.
      bool present = mode == 1 ? n <= static_cast<int>(d_.Between(1, 3))
                   : mode == 2 ? !d_.Chance(1, 8)
                   : mode == 3 ? d_.Chance(1, 3)
                               : false;
      if (!present) continue;
      memreg::Key& key = Key(kServices + Spelling("NDIS2750" + std::to_string(n)));
      SomeValues(key, 2);
    }
    static const char* const kLookAlikes[] = {"NDIS27500", "NDIS275010", "NDIS275011",
                                              "NDIS2750_1", "NDIS2750 1", "XNDIS27501",
                                              "NDIS27501X"};
    for (const char* name : kLookAlikes) {
      if (d_.Chance(1, 6)) Key(kServices + Spelling(name));
    }
  }

  void NdisService() {
    if (!d_.Chance(1, 2)) return;
    memreg::Key& key = Key(kServices + Spelling("Ndis2750"));
    if (d_.Chance(1, 2)) Add(key, Spelling("DependOnService"), AnyType(), Bytes(d_.Below(40)));
    SomeValues(key, 3);
  }

  void Driver() {
    if (!d_.Chance(2, 3)) return;
    const std::string driver = kServices + Spelling("KX2750");
    memreg::Key& service = Key(driver);
    // Length 11 takes in the literal's NUL after its ten characters.
    if (d_.Chance(1, 3)) Add(service, Spelling("DisplayName"), REG_SZ, std::string("My adapter", 11));
    SomeValues(service, 2);
    if (d_.Chance(3, 4)) {
      memreg::Key& linkage = Key(driver + "\\" + Spelling("Linkage"));
      if (d_.Chance(2, 3)) {
        // An earlier Route of any type and bytes, short or long.
        std::size_t length = d_.Chance(1, 8) ? d_.Between(100, 400) : d_.Below(48);
        Add(linkage, Spelling("Route"), d_.Chance(1, 2) ? REG_MULTI_SZ : AnyType(), Bytes(length));
      }
      SomeValues(linkage, 2);
    }
    if (d_.Chance(1, 2)) SomeValues(Key(driver + "\\Parameters"), 2);
    if (d_.Chance(1, 2)) SomeValues(Key(kServices + "EventLog\\System\\" + Spelling("KX2750")), 2);
  }

  // Subkeys of an instance service that removal may or may not get through:
  // plain ones, one with a subkey of its own, more than ten, names of 100
  // characters or more.
  void InstanceSubkeys(const std::string& service) {
    // The larger range, 9 to 14, falls on both sides of ten subkeys.
    std::uint32_t plain = d_.Chance(1, 6) ? d_.Between(9, 14) : d_.Below(3);
    for (std::uint32_t i = 0; i < plain; ++i) {
      SomeValues(Key(service + "\\" + Name(d_.Between(1, 20))), 1);
    }
    if (d_.Chance(1, 6)) {
      const std::string nested = service + "\\" + Name(d_.Between(1, 20));
      Key(nested);
      Key(nested + "\\" + Name(d_.Between(1, 20)));
    }
    if (d_.Chance(1, 6)) Key(service + "\\" + Name(d_.Between(99, 255)));
  }

  void Instance(int n) {
    if (!d_.Chance(1, 2)) return;
    const std::string service = kServices + Spelling("KX2750" + std::to_string(n));
    SomeValues(Key(service), 2);
    if (d_.Chance(2, 3)) {
      memreg::Key& parameters = Key(service + "\\" + Spelling("Parameters"));
      if (d_.Chance(1, 2)) Add(parameters, Spelling("IpAddr"), REG_SZ, "10.0.0." + std::to_string(n) + '\0');
      SomeValues(parameters, 3);
    }
    InstanceSubkeys(service);
  }

  void InstanceLookAlikes() {
    static const char* const kLookAlikes[] = {"KX27500", "KX27505", "KX275010", "KX2750_1"};
    for (const char* name : kLookAlikes) {
      if (d_.Chance(1, 8)) SomeValues(Key(kServices + Spelling(name)), 1);
    }
  }

  // A Unit's data: an instance name (or a look-alike) with or without its
  // NUL, in other letter case, followed by more bytes, padded to just within
  // or just past 256 bytes, or bytes of any kind.
  std::string UnitData() {
    // Digits run from 0 to 6, so 0, 5 and 6 name none of the four instances.
    std::string name = "KX2750" + std::to_string(d_.Below(7));
    switch (d_.Below(10)) {
      case 0: return name + '\0';
      case 1: return name;
      case 2: return Spelling(name) + '\0';
      case 3: return name + '\0' + Bytes(d_.Below(12));
      case 4: return name + Text(d_.Between(1, 3));
      // The name has 7 characters, so 249 NULs bring it to exactly 256 bytes; the next case gives
      // 257 to 456.
      case 5: return name + std::string(256 - name.size(), '\0');
      case 6: return name + std::string(257 - name.size() + d_.Below(200), '\0');
      case 7: return std::string();
      case 8: return Bytes(d_.Below(300));
      default: return Text(d_.Between(1, 8));
    }
  }

  void Device(const std::string& devices, std::set<std::string>& folded) {
    std::size_t length = d_.Chance(1, 5) ? d_.Between(100, 255) : d_.Between(1, 12);
    std::string name = Name(length);
    // Skipping a repeat makes the caller's count an upper limit on the devices created.
    if (!folded.insert(memreg::FoldedName(name)).second) return;  // the same key, spelled otherwise
    memreg::Key& device = Key(devices + "\\" + name);
    if (!d_.Chance(1, 6)) {
      static const char* const kUnitNames[] = {"Unit", "unit", "UNIT", "Units", "Uni"};
      // "Unit" itself comes up about four times in five, the other spellings and near misses
      // sharing the rest.
      const char* unitName = kUnitNames[d_.Chance(1, 4) ? d_.Below(5) : 0];
      Add(device, unitName, d_.Chance(1, 2) ? REG_SZ : AnyType(), UnitData());
    }
    SomeValues(device, 1);
    // This comes last because adding a key may invalidate the device reference.
    if (d_.Chance(1, 10)) Key(devices + "\\" + name + "\\" + Name(d_.Between(1, 8)));
  }

  void LogicalDevices() {
    std::uint32_t mode = d_.Below(5);
    if (mode == 0) return;  // no LogDevices key
    if (d_.Chance(1, 2)) SomeValues(Key(kBrelk), 1);
    const std::string devices = kBrelk + "\\" + Spelling("LogDevices");
    Key(devices);
    // Mode 1 leaves LogDevices without devices, mode 4 asks for 20 to 80, and modes 2 and 3 for 1
    // to 6.
    std::uint32_t count = mode == 1 ? 0 : mode == 4 ? d_.Between(20, 80) : d_.Between(1, 6);
    std::set<std::string> folded;
    for (std::uint32_t i = 0; i < count; ++i) Device(devices, folded);
  }

  Decisions& d_;
  memreg::State state_;
};

}  // namespace

// Each call starts from an empty state, but the source keeps its position, so a second call with
// it continues where the first stopped.
memreg::State GenerateState(Decisions& decisions) { return Builder(decisions).Build(); }

}  // namespace hardening
