// The .reg reader and writer against Wine's regedit and registry.
//
//   Import: each state of the table, written by regfile::Writer in both
//   formats, imported with "regedit /s", reads back through
//   RegEnumValueA with the same types and bytes.
//   Delete: [-KEY] and "name"=- lines, written by the writer, remove what
//   they mean to remove, both in Wine's registry and in regfile::Tree.
//   Export: the same states, seeded through the API and exported with
//   "regedit /e", read by regfile::Read to what the API reports.
//
// Where Wine's regedit does not keep a value as it stands, the table says
// so next to the value, with the bytes Wine gives; those rows show the day
// Wine changes. Everything happens below HKLM\SOFTWARE\Reg2750Tests\regfile,
// one key per test, removed before and after it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "regfile/regfile.h"
#include "regfile/regtree.h"
#include "testkit/win_registry.h"
#include "tests/windows/sim/wine_tools.h"

namespace {

// Bytes with their NULs: "ab\0"_b is three bytes.
std::string operator""_b(const char* text, std::size_t size) { return std::string(text, size); }

const char kRegfileKey[] = "SOFTWARE\\Reg2750Tests\\regfile";
const char kMachine[] = "HKEY_LOCAL_MACHINE\\";

// ---- The table ----------------------------------------------------------------

// What Wine's regedit makes of a value, where it does not keep it.
struct Loss {
  enum Kind {
    kNone,        // kept as it stands
    kBytes,       // `bytes` read back instead of the value's data
    kStaleDword,  // four bytes that start with the value's data, then
                  // whatever was in regedit's buffer
  };
  Kind kind = kNone;
  std::string bytes;
  const char* why = "";
};

Loss ReadsAs(std::string bytes, const char* why) {
  return Loss{Loss::kBytes, std::move(bytes), why};
}

const char kAddsNul[] =
    "Wine's regedit adds a NUL to string data (hex(1), hex(2), hex(7)) that lacks one";
const char kSzCut[] =
    "Wine's regedit exports a REG_SZ as if its last character were its NUL, and only up to its "
    "first NUL";
const char kSzEmpty[] =
    "Wine's regedit exports a zero-byte REG_SZ as \"\", which stands for one NUL";
const char kDwordStale[] =
    "Wine's regedit exports a REG_DWORD of 1 to 3 bytes as dword: from four bytes of its buffer";
const char kDwordCut[] =
    "Wine's regedit exports a REG_DWORD of more than 4 bytes as dword: of the first four";

struct ValueRow {
  ValueRow(std::string name, DWORD type, std::string data, Loss imported = Loss(),
           Loss exported = Loss())
      : name(std::move(name)),
        type(type),
        data(std::move(data)),
        imported(std::move(imported)),
        exported(std::move(exported)) {}

  std::string name;
  DWORD type;
  std::string data;
  Loss imported;  // our file, imported with regedit /s
  Loss exported;  // exported with regedit /e, read by our reader
};

struct KeyRow {
  std::string path;  // below the test's key; "" is the test's key itself
  std::vector<ValueRow> values;
};

struct Case {
  const char* name;
  std::vector<KeyRow> keys;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A case of one value in the test's own key.
Case One(const char* name, ValueRow value) { return Case{name, {KeyRow{"", {std::move(value)}}}}; }

const std::string kAllHighBytes = [] {
  std::string bytes;
  for (int b = 0x80; b <= 0xFF; ++b) bytes += static_cast<char>(b);
  return bytes;
}();

const std::string kLongBinary = [] {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 7);
  return bytes;
}();

// Every value form, in both directions.
const Case kCases[] = {
    // REG_SZ
    One("SzWithNul", {"Text", REG_SZ, "C:\\Program Files\\x\0"_b}),
    One("SzZeroBytes", {"Empty", REG_SZ, ""_b, {}, ReadsAs("\0"_b, kSzEmpty)}),
    One("SzOnlyNul", {"OneNul", REG_SZ, "\0"_b}),
    One("SzWithoutNul",
        {"NoNul", REG_SZ, "ab"_b, ReadsAs("ab\0"_b, kAddsNul), ReadsAs("a\0"_b, kSzCut)}),
    One("SzOneCharWithoutNul",
        {"OneChar", REG_SZ, "a"_b, ReadsAs("a\0"_b, kAddsNul), ReadsAs("\0"_b, kSzCut)}),
    One("SzNulInside", {"Inside", REG_SZ, "a\0b\0"_b, {}, ReadsAs("a\0"_b, kSzCut)}),
    One("SzNulInsideWithoutEnd",
        {"InsideNoEnd", REG_SZ, "a\0b"_b, ReadsAs("a\0b\0"_b, kAddsNul), ReadsAs("a\0"_b, kSzCut)}),
    One("SzTwoNuls", {"TwoNuls", REG_SZ, "ab\0\0"_b, {}, ReadsAs("ab\0"_b, kSzCut)}),
    One("SzLineBreaks", {"Lines", REG_SZ, "one\r\ntwo\nthree\r\0"_b}),
    One("SzQuotesAndBackslashes", {"Quoted", REG_SZ, "say \"hi\" to C:\\dir\\ \\\\srv\\\0"_b}),
    One("SzCommentAndKeyCharacters", {"semi;#[x]=@", REG_SZ, "v;#[k]=@-\0"_b}),
    One("SzBlanks", {"tab\tand blank ", REG_SZ, " \t x \t\0"_b}),
    One("SzControlCharacters", {"Controls", REG_SZ, "\x01\x07\x1b\x1f\x7f\0"_b}),
    One("SzWindows1252", {"Gr\xf6\xdf \x80", REG_SZ, "Caf\xe9 \x80 \x85 \x91\x92 \xff\0"_b}),
    One("SzEveryHighByte", {"High", REG_SZ, kAllHighBytes + "\0"_b}),
    One("SzLong", {"Long", REG_SZ, std::string(600, 'x') + "\0"_b}),
    // REG_EXPAND_SZ
    One("ExpandSz", {"Path", REG_EXPAND_SZ, "%SystemRoot%\\System32\\x.sys\0"_b}),
    One("ExpandSzZeroBytes", {"Empty", REG_EXPAND_SZ, ""_b}),
    One("ExpandSzWithoutNul", {"NoNul", REG_EXPAND_SZ, "%a%"_b, ReadsAs("%a%\0"_b, kAddsNul)}),
    One("ExpandSzWindows1252", {"Caf\xe9", REG_EXPAND_SZ, "%x%\\\xe9\x80\0"_b}),
    // REG_MULTI_SZ
    One("MultiSz", {"List", REG_MULTI_SZ, "KX27501\0KX27502\0\0"_b}),
    One("MultiSzEmptyList", {"EmptyList", REG_MULTI_SZ, "\0"_b}),
    One("MultiSzZeroBytes", {"Nothing", REG_MULTI_SZ, ""_b}),
    One("MultiSzWithoutListEnd", {"OneEnd", REG_MULTI_SZ, "a\0b\0"_b}),
    One("MultiSzWithoutNul", {"NoNul", REG_MULTI_SZ, "a\0b"_b, ReadsAs("a\0b\0"_b, kAddsNul)}),
    One("MultiSzWindows1252", {"Names", REG_MULTI_SZ, "\xe9t\xe9\0\x80\0\0"_b}),
    // REG_DWORD
    One("Dword", {"Number", REG_DWORD, "\x2a\0\0\0"_b}),
    One("DwordAllBits", {"All", REG_DWORD, "\xff\xff\xff\xff"_b}),
    One("DwordZeroBytes", {"Nothing", REG_DWORD, ""_b}),
    One("DwordThreeBytes",
        {"Three", REG_DWORD, "\x01\x02\x03"_b, {}, Loss{Loss::kStaleDword, "", kDwordStale}}),
    One("DwordOneByte", {"One", REG_DWORD, "\x07"_b, {}, Loss{Loss::kStaleDword, "", kDwordStale}}),
    One("DwordFiveBytes", {"Five", REG_DWORD, "\x01\x02\x03\x04\x05"_b, {},
                           ReadsAs("\x01\x02\x03\x04"_b, kDwordCut)}),
    One("DwordBigEndian", {"Big", REG_DWORD_BIG_ENDIAN, "\0\0\0\x01"_b}),
    // REG_QWORD, REG_BINARY, REG_NONE and other types
    One("Qword", {"Wide", REG_QWORD, "\x01\x02\x03\x04\x05\x06\x07\x08"_b}),
    One("Binary", {"Blob", REG_BINARY, "\0\x01\x7f\x80\xfe\xff"_b}),
    One("BinaryZeroBytes", {"Nothing", REG_BINARY, ""_b}),
    One("BinaryLong", {"Blob", REG_BINARY, kLongBinary}),
    One("None", {"Raw", REG_NONE, "zz\0"_b}),
    One("NoneZeroBytes", {"Nothing", REG_NONE, ""_b}),
    One("ResourceList", {"Resources", REG_RESOURCE_LIST, "\x01\0\0\0"_b}),
    One("TypeHex100", {"Odd", 0x100, "\x7f"_b}),
    One("TypeHighBit", {"Odd", 0x80000000u, "\x01\x02"_b}),
    One("TypeAllBits", {"Odd", 0xffffffffu, "\x03"_b}),
    // Names
    One("DefaultValue", {"", REG_SZ, "default\0"_b}),
    One("DefaultValueBinary", {"", REG_BINARY, "\x01\x02"_b}),
    One("DefaultValueZeroBytes", {"", REG_SZ, ""_b, {}, ReadsAs("\0"_b, kSzEmpty)}),
    One("NameWithBackslashAndQuote", {"a\\b\"c\\\"", REG_SZ, "v\0"_b}),
    One("NameOnlyBackslash", {"\\", REG_DWORD, "\x01\0\0\0"_b}),
    One("NameOfEveryHighByte", {kAllHighBytes, REG_DWORD, "\x02\0\0\0"_b}),
    // Keys
    Case{"KeyWithoutValues", {KeyRow{"", {}}, KeyRow{"Empty", {}}}},
    Case{"NestedKeys",
         {KeyRow{"Parent", {{"Level", REG_DWORD, "\x01\0\0\0"_b}}},
          KeyRow{"Parent\\Child", {{"Level", REG_DWORD, "\x02\0\0\0"_b}}},
          KeyRow{"Parent\\Child\\Grandchild", {}},
          KeyRow{"Missing\\Parents\\Leaf", {{"Made", REG_SZ, "with its parents\0"_b}}}}},
    Case{"KeyNameWindows1252", {KeyRow{"Schl\xfcssel \x80 \xe9", {{"N\xe9", REG_SZ, "\xe9\0"_b}}}}},
    Case{"KeyNameWithBracketsAndQuotes",
         {KeyRow{"a [b] \"c\" ;d #e @f =g", {{"v", REG_DWORD, "\x03\0\0\0"_b}}}}},
    Case{"KeyNameEndingInBracket", {KeyRow{"end]", {{"v", REG_DWORD, "\x04\0\0\0"_b}}}}},
    Case{"KeyNameLetterCase", {KeyRow{"MiXeD cAsE", {}}, KeyRow{"MiXeD cAsE\\lower", {}}}},
    Case{"ServiceKey",
         {KeyRow{"KX2750",
                 {{"DisplayName", REG_SZ, "ORVANTE KX2750 PCI Adapter\0"_b},
                  {"ImagePath", REG_EXPAND_SZ, "System32\\DRIVERS\\kx2750.sys\0"_b},
                  {"DependOnService", REG_MULTI_SZ, "KX2750\0\0"_b},
                  {"Start", REG_DWORD, "\x03\0\0\0"_b},
                  {"IpAddr", REG_SZ, ""_b, {}, ReadsAs("\0"_b, kSzEmpty)},
                  {"Route", REG_MULTI_SZ, "\"KX27501\"\0\"KX27502\"\0\0"_b}}},
          KeyRow{"KX2750\\Parameters", {{"TRACEFlags", REG_DWORD, "\x7f\0\x03\0"_b}}}}},
};

// Forms only an export holds: our writer refuses a name with a line break,
// which Wine's regedit writes with \n and \r escapes.
const Case kExportOnlyCases[] = {
    One("NameWithLineBreaks", {"two\nlines\r", REG_SZ, "v\0"_b}),
};

std::string CaseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

// ---- Building states and files ------------------------------------------------------

std::string Join(const std::string& base, const std::string& path) {
  return path.empty() ? base : base + "\\" + path;
}

// One direction of the table: ValueRow::imported or ValueRow::exported, or
// the values as stated.
using Direction = Loss ValueRow::*;
const Direction kAsStated = nullptr;

// The data a value reads back as in one direction.
std::string Expected(const ValueRow& value, Direction direction) {
  if (direction == kAsStated || (value.*direction).kind != Loss::kBytes) return value.data;
  return (value.*direction).bytes;
}

// The listing a case gives below `base` (a path below HKEY_LOCAL_MACHINE):
// the base key, every key of the case and its parents, the values as
// `direction` leaves them.
regfile::Listing ExpectedListing(const std::vector<KeyRow>& keys, const std::string& base,
                                 Direction direction) {
  regfile::Listing listing{regfile::KeyData{kMachine + base, {}}};
  auto add = [&listing](const std::string& path) -> regfile::KeyData& {
    for (regfile::KeyData& key : listing)
      if (regfile::SameName(key.path, path)) return key;
    listing.push_back(regfile::KeyData{path, {}});
    return listing.back();
  };
  for (const KeyRow& key : keys) {
    // Parents first, so that each keeps the spelling of its own row.
    for (std::size_t slash = key.path.find('\\'); slash != std::string::npos;
         slash = key.path.find('\\', slash + 1)) {
      add(Join(kMachine + base, key.path.substr(0, slash)));
    }
    regfile::KeyData& added = add(Join(kMachine + base, key.path));
    for (const ValueRow& value : key.values) {
      added.values.push_back(
          regfile::ValueData{value.name, value.type, Expected(value, direction)});
    }
  }
  return winsim::Normalized(listing);
}

// The value `name` of the key `path` in a listing, or null.
regfile::ValueData* FindValue(regfile::Listing* listing, const std::string& path,
                              const std::string& name) {
  for (regfile::KeyData& key : *listing) {
    if (!regfile::SameName(key.path, path)) continue;
    for (regfile::ValueData& value : key.values)
      if (value.name == name) return &value;
  }
  return nullptr;
}

// The losses the rows allow for, in the test's output.
void NoteLosses(const std::vector<KeyRow>& keys, Direction direction) {
  for (const KeyRow& key : keys)
    for (const ValueRow& value : key.values)
      if ((value.*direction).kind != Loss::kNone)
        std::printf("allowed for: \"%s\": %s\n", value.name.c_str(), (value.*direction).why);
}

const char* FormatName(regfile::Format format) {
  return format == regfile::Format::Regedit4 ? "v4" : "v5";
}

// ---- The fixture ---------------------------------------------------------------------

// One key of its own per test, below kRegfileKey, and the file it writes or
// exports, kept in the working directory to look at when a test fails.
class WineRegedit : public testing::Test {
 protected:
  void Begin(const std::string& direction, const std::string& name) {
    base_ = std::string(kRegfileKey) + "\\" + direction + "\\" + name;
    file_ = winsim::FullPath("regfile-" + direction + "-" + name + ".reg");
    RemoveBase();
  }

  // The keys above the test's own stay while other tests run beside it; the
  // test windows.wine.regfile.remove-keys removes them after the last one.
  void TearDown() override {
    if (!base_.empty()) RemoveBase();
  }

  void RemoveBase() {
    winreg::Status status = winreg::DeleteTree(HKEY_LOCAL_MACHINE, base_, base_);
    ASSERT_TRUE(status.ok()) << status.Describe();
  }

  // Creates the keys and values of `keys` below the base through the API.
  void Seed(const std::vector<KeyRow>& keys) {
    HKEY created;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, base_.c_str(), 0, NULL, 0,
                                             KEY_ALL_ACCESS, NULL, &created, NULL));
    RegCloseKey(created);
    for (const KeyRow& key : keys) {
      const std::string path = Join(base_, key.path);
      ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, NULL, 0,
                                               KEY_ALL_ACCESS, NULL, &created, NULL))
          << path;
      for (const ValueRow& value : key.values) {
        winreg::Status status = winreg::SetExactValue(
            created, path, winreg::StoredValue{value.name, value.type, value.data});
        EXPECT_TRUE(status.ok()) << status.Describe();
      }
      RegCloseKey(created);
    }
  }

  void WriteFile(const std::string& bytes) {
    std::string error;
    ASSERT_TRUE(winsim::WriteWholeFile(file_, bytes, &error)) << error;
  }

  void ImportFile() {
    std::string error;
    int code = winsim::Regedit("/s \"" + file_ + "\"", &error);
    ASSERT_EQ(0, code) << "regedit /s " << file_ << " " << error;
  }

  regfile::Listing Registry() {
    regfile::Listing listing;
    winreg::Status status = winsim::ReadMachineTree(base_, &listing);
    EXPECT_TRUE(status.ok()) << status.Describe();
    return winsim::Normalized(listing);
  }

  std::string BasePath() const { return kMachine + base_; }

  std::string base_;
  std::string file_;
};

// ---- The code page -------------------------------------------------------------------

// The reader and writer convert version 5 text with Windows-1252
// (regfile/codepage.cpp); Wine's regedit and the 8-bit functions use the
// prefix's ANSI code page. The other tests mean nothing when the two differ.
TEST(CodePage, PrefixUsesWindows1252) {
  EXPECT_EQ(1252u, GetACP()) << "the Wine prefix's ANSI code page is not Windows-1252: run the "
                                "tests with an English or Western European LANG";
}

// ---- Our files, imported by Wine's regedit -------------------------------------------

class Import : public WineRegedit, public testing::WithParamInterface<Case> {
 protected:
  void Check(regfile::Format format) {
    const Case& c = GetParam();
    Begin(std::string("import-") + FormatName(format), c.name);
    regfile::StringWriter out(format);
    for (const KeyRow& key : c.keys) {
      out.writer().Key(Join(BasePath(), key.path));
      for (const ValueRow& value : key.values)
        out.writer().Value(value.name, value.type, value.data);
    }
    ASSERT_NO_FATAL_FAILURE(WriteFile(out.Take()));
    ASSERT_NO_FATAL_FAILURE(ImportFile());

    regfile::Listing expected = ExpectedListing(c.keys, base_, &ValueRow::imported);
    regfile::Listing actual = Registry();
    EXPECT_EQ("", winsim::Differences(expected, actual, "the table", "Wine's registry"))
        << "imported " << file_ << "\nexpected:\n"
        << winsim::Describe(expected);
    NoteLosses(c.keys, &ValueRow::imported);
  }
};

TEST_P(Import, Regedit4) { Check(regfile::Format::Regedit4); }
TEST_P(Import, Version5) { Check(regfile::Format::Version5); }

INSTANTIATE_TEST_SUITE_P(Values, Import, testing::ValuesIn(kCases), CaseName);

// ---- Wine's exports, read by our reader -----------------------------------------------

class Export : public WineRegedit, public testing::WithParamInterface<Case> {};

TEST_P(Export, Version5) {
  const Case& c = GetParam();
  Begin("export", c.name);
  ASSERT_NO_FATAL_FAILURE(Seed(c.keys));

  // The seeded state is the table's, value for value.
  ASSERT_EQ("", winsim::Differences(ExpectedListing(c.keys, base_, kAsStated), Registry(),
                                    "the table", "Wine's registry"));

  std::string error;
  int code = winsim::Regedit("/e \"" + file_ + "\" \"" + BasePath() + "\"", &error);
  ASSERT_EQ(0, code) << "regedit /e " << error;
  std::string bytes;
  ASSERT_TRUE(winsim::ReadWholeFile(file_, &bytes, &error)) << error;

  regfile::Tree tree;
  regfile::ReadResult read;
  try {
    read = regfile::Read(bytes, file_, tree);
  } catch (const regfile::Error& e) {
    FAIL() << "our reader refuses Wine's export: " << e.what();
  }
  EXPECT_EQ(regfile::Format::Version5, read.format);
  EXPECT_EQ(regfile::Encoding::Utf16Le, read.encoding);

  regfile::Listing expected = ExpectedListing(c.keys, base_, &ValueRow::exported);
  regfile::Listing actual = winsim::Normalized(winsim::Below(tree.List(), BasePath()));
  // A REG_DWORD of less than four bytes comes out with stale bytes after
  // its own: those are checked here and then taken as they are.
  for (const KeyRow& row : c.keys) {
    for (const ValueRow& value : row.values) {
      if (value.exported.kind != Loss::kStaleDword) continue;
      regfile::ValueData* read_value = FindValue(&actual, Join(BasePath(), row.path), value.name);
      regfile::ValueData* want = FindValue(&expected, Join(BasePath(), row.path), value.name);
      ASSERT_TRUE(read_value != nullptr && want != nullptr) << "no value " << value.name;
      EXPECT_EQ(4u, read_value->data.size()) << value.name;
      EXPECT_EQ(value.data, read_value->data.substr(0, value.data.size())) << value.name;
      want->data = read_value->data;
    }
  }
  NoteLosses(c.keys, &ValueRow::exported);
  EXPECT_EQ("", winsim::Differences(expected, actual, "the table", "our reading of the export"))
      << "exported " << file_;
}

INSTANTIATE_TEST_SUITE_P(Values, Export, testing::ValuesIn(kCases), CaseName);
INSTANTIATE_TEST_SUITE_P(ExportOnly, Export, testing::ValuesIn(kExportOnlyCases), CaseName);

// ---- Deletions -----------------------------------------------------------------------------

// One line of a file: a key, a deleted key, a value of the key before it,
// a deleted value.
struct Op {
  enum Kind { kKey, kDeleteKey, kValue, kDeleteValue };
  Kind kind;
  std::string name;  // key path below the test's key, or value name
  DWORD type;
  std::string data;
};

Op KeyLine(std::string path) { return Op{Op::kKey, std::move(path), REG_NONE, ""}; }
Op DeleteKeyLine(std::string path) { return Op{Op::kDeleteKey, std::move(path), REG_NONE, ""}; }
Op ValueLine(std::string name, DWORD type, std::string data) {
  return Op{Op::kValue, std::move(name), type, std::move(data)};
}
Op DeleteValueLine(std::string name) { return Op{Op::kDeleteValue, std::move(name), REG_NONE, ""}; }

struct DeleteCase {
  const char* name;
  std::vector<KeyRow> before;  // seeded through the API
  std::vector<Op> file;        // written by our writer, imported
  std::vector<KeyRow> after;   // what Wine's registry and regfile::Tree hold then
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

const ValueRow kOne{"One", REG_DWORD, "\x01\0\0\0"_b};
const ValueRow kTwo{"Two", REG_SZ, "two\0"_b};

const DeleteCase kDeleteCases[] = {
    {"KeyWithEverythingBelow",
     {{"", {kOne}}, {"Gone", {kOne}}, {"Gone\\Sub\\Deep", {kTwo}}, {"Stays", {kTwo}}},
     {DeleteKeyLine("Gone")},
     {{"", {kOne}}, {"Stays", {kTwo}}}},
    {"MissingKeyIsNothing",
     {{"", {kOne}}},
     {DeleteKeyLine("NotThere"), DeleteKeyLine("NotThere\\Deeper")},
     {{"", {kOne}}}},
    {"KeyInOtherLetterCase",
     {{"MixedCase\\Sub", {kOne}}, {"Other", {}}},
     {DeleteKeyLine("MIXEDCASE")},
     {{"Other", {}}}},
    {"KeyWithWindows1252Name",
     {{"Schl\xfcssel", {kOne}}, {"Schl\xfc", {kOne}}},
     {DeleteKeyLine("Schl\xfcssel")},
     {{"Schl\xfc", {kOne}}}},
    {"KeyThenMadeAgain",
     {{"K", {kOne, kTwo}}, {"K\\Sub", {kOne}}},
     {DeleteKeyLine("K"), KeyLine("K"), ValueLine("New", REG_SZ, "new\0"_b)},
     {{"K", {{"New", REG_SZ, "new\0"_b}}}}},
    {"Value",
     {{"", {kOne, kTwo, {"Three", REG_BINARY, "\x03"_b}}}},
     {KeyLine(""), DeleteValueLine("Two")},
     {{"", {kOne, {"Three", REG_BINARY, "\x03"_b}}}}},
    {"ValueInOtherLetterCase",
     {{"", {kOne, kTwo}}},
     {KeyLine(""), DeleteValueLine("tWO")},
     {{"", {kOne}}}},
    {"MissingValueIsNothing",
     {{"", {kOne}}},
     {KeyLine(""), DeleteValueLine("Nothing")},
     {{"", {kOne}}}},
    {"DefaultValue",
     {{"", {{"", REG_SZ, "default\0"_b}, kOne}}},
     {KeyLine(""), DeleteValueLine("")},
     {{"", {kOne}}}},
    {"ValueWithBackslashAndQuote",
     {{"", {{"a\\b\"c", REG_SZ, "x\0"_b}, {"a\\b", REG_SZ, "y\0"_b}}}},
     {KeyLine(""), DeleteValueLine("a\\b\"c")},
     {{"", {{"a\\b", REG_SZ, "y\0"_b}}}}},
    {"ValueWithWindows1252Name",
     {{"", {{"Gr\xf6\xdf \x80", REG_DWORD, "\x05\0\0\0"_b}, kOne}}},
     {KeyLine(""), DeleteValueLine("Gr\xf6\xdf \x80")},
     {{"", {kOne}}}},
    {"ValueOfAMissingKeyMakesTheKey",
     {{"", {kOne}}},
     {KeyLine("New"), DeleteValueLine("One")},
     {{"", {kOne}}, {"New", {}}}},
    {"ValueSetAgainAndDeleted",
     {{"", {kOne}}},
     {KeyLine(""), ValueLine("Two", REG_SZ, "first\0"_b),
      ValueLine("Two", REG_DWORD, "\x09\0\0\0"_b), DeleteValueLine("One")},
     {{"", {{"Two", REG_DWORD, "\x09\0\0\0"_b}}}}},
    {"TheTestsOwnKey", {{"", {kOne}}, {"Sub", {kTwo}}}, {DeleteKeyLine("")}, {}},
};

std::string DeleteCaseName(const testing::TestParamInfo<DeleteCase>& info) {
  return info.param.name;
}

class Delete : public WineRegedit, public testing::WithParamInterface<DeleteCase> {
 protected:
  void Check(regfile::Format format) {
    const DeleteCase& c = GetParam();
    Begin(std::string("delete-") + FormatName(format), c.name);
    ASSERT_NO_FATAL_FAILURE(Seed(c.before));

    regfile::StringWriter out(format);
    for (const Op& op : c.file) {
      switch (op.kind) {
        case Op::kKey:
          out.writer().Key(Join(BasePath(), op.name));
          break;
        case Op::kDeleteKey:
          out.writer().DeleteKey(Join(BasePath(), op.name));
          break;
        case Op::kValue:
          out.writer().Value(op.name, op.type, op.data);
          break;
        case Op::kDeleteValue:
          out.writer().DeleteValue(op.name);
          break;
      }
    }
    const std::string bytes = out.Take();
    ASSERT_NO_FATAL_FAILURE(WriteFile(bytes));
    ASSERT_NO_FATAL_FAILURE(ImportFile());

    // Deleting the test's own key leaves nothing, not even the key.
    const bool keyDeleted = c.after.empty();
    regfile::Listing expected;
    if (!keyDeleted) expected = ExpectedListing(c.after, base_, kAsStated);
    EXPECT_EQ("", winsim::Differences(expected, Registry(), "the table", "Wine's registry"))
        << "imported " << file_;

    // The same file read onto the same state in regfile::Tree.
    regfile::Tree tree;
    tree.CreateKey(BasePath());
    for (const KeyRow& key : c.before) {
      tree.CreateKey(Join(BasePath(), key.path));
      for (const ValueRow& value : key.values) tree.SetValue(value.name, value.type, value.data);
    }
    regfile::Read(bytes, file_, tree);
    EXPECT_EQ("", winsim::Differences(expected,
                                      winsim::Normalized(winsim::Below(tree.List(), BasePath())),
                                      "the table", "regfile::Tree"));
  }
};

TEST_P(Delete, Regedit4) { Check(regfile::Format::Regedit4); }
TEST_P(Delete, Version5) { Check(regfile::Format::Version5); }

INSTANTIATE_TEST_SUITE_P(Lines, Delete, testing::ValuesIn(kDeleteCases), DeleteCaseName);

}  // namespace
