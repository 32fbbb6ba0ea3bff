// The changes between two states, and the .reg file made of them: applied to
// the first state through the reader, it gives the second byte for byte.
#include "tools/sim/effects/changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "regfile/regfile.h"
#include "state_util.h"
#include "test_util.h"
#include "tools/sim/machine/memreg_sink.h"

namespace {

using regfile::Format;
using simtest::DumpState;
using simtest::Enc;
using simtest::Encode;

std::string ChangesFile(const sim::ChangeSet& changes, Format format) {
  return sim::ChangesFile(changes, regfile::RegeditLayout(format));
}

// The changes file of before -> after, in each format, applied to `before`,
// must give `after` exactly.
void ExpectChangesReachAfter(const memreg::State& before, const memreg::State& after,
                             const std::string& context) {
  // One change set serves both formats, so a failure in just one of them points to how that format
  // is written or read, not to the comparison of the states.
  sim::ChangeSet changes = sim::ComputeChanges(before, after);
  for (Format format : {Format::Regedit4, Format::Version5}) {
    // Applying the file alters the registry in memory, so both passes start again from `before`.
    // Without this the second format would be applied to the first one's result, and a file that
    // does nothing could pass.
    memreg::Load(before);
    simtest::ApplyFile(ChangesFile(changes, format));
    // A failed ASSERT leaves this helper but not the test that called it, so a caller that loops
    // has to ask HasFatalFailure itself.
    ASSERT_EQ(DumpState(memreg::Snapshot()), DumpState(after))
        << context << ", format " << static_cast<int>(format);
  }
}

struct Case {
  const char* name;
  const char* before;  // REGEDIT4 lines after the header
  const char* edits;   // applied to `before` to make the state after
  // In the order keys created, keys deleted, values added, values changed, values removed. Counts
  // and file lines are checked apart because they can differ: in ValuesReordered all five counts
  // are 0, yet the file removes both values so that they can be set again in the new order.
  sim::ChangeCounts counts;
  // An empty list has a meaning of its own: the two states are alike, so the change set must be
  // empty and the file must hold its header and nothing else.
  std::vector<const char*> lines;  // lines the REGEDIT4 changes file must hold
  // Not the same as keysDeleted, since one such line takes the whole subtree: SubtreeDeletedOnce
  // loses A\B, A\B\C and A\B\D, three keys, by a single line.
  std::size_t deleteLines;         // its [-KEY] lines
};

// Shown by its name in failure messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A row gets a new value order or a new key spelling by deleting the key in `edits` and making it
// again. In KeySpellingChanged, Soft and Soft\Sub go and SOFT and SOFT\Sub come: 2 keys created, 2
// deleted, and the value v counts once as added and once as removed.
const Case kCases[] = {
    {"ValueAdded",
     "[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"1\"\n",
     "[HKEY_LOCAL_MACHINE\\A]\n\"b\"=dword:2\n",
     {0, 0, 1, 0, 0},
     {"\"b\"=dword:00000002"},
     0},
    {"ValueTypeChanged",
     "[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"1\"\n",
     "[HKEY_LOCAL_MACHINE\\A]\n\"a\"=hex(2):31,00\n",
     {0, 0, 0, 1, 0},
     {"\"a\"=hex(2):31,00"},
     0},
    {"OneNulToZeroBytes",
     "[HKEY_LOCAL_MACHINE\\A]\n\"IpAddr\"=\"\"\n",
     "[HKEY_LOCAL_MACHINE\\A]\n\"IpAddr\"=hex(1):\n",
     {0, 0, 0, 1, 0},
     {"\"IpAddr\"=hex(1):"},
     0},
    {"ZeroBytesToOneNul",
     "[HKEY_LOCAL_MACHINE\\A]\n\"IpAddr\"=hex(1):\n",
     "[HKEY_LOCAL_MACHINE\\A]\n\"IpAddr\"=\"\"\n",
     {0, 0, 0, 1, 0},
     {"\"IpAddr\"=\"\""},
     0},
    {"ValueRemoved",
     "[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"1\"\n\"b\"=\"2\"\n",
     "[HKEY_LOCAL_MACHINE\\A]\n\"a\"=-\n",
     {0, 0, 0, 0, 1},
     {"\"a\"=-"},
     0},
    {"DefaultValueRemoved",
     "[HKEY_LOCAL_MACHINE\\A]\n@=\"x\"\n",
     "[HKEY_LOCAL_MACHINE\\A]\n@=-\n",
     {0, 0, 0, 0, 1},
     {"@=-"},
     0},
    {"KeysCreatedWithoutValues",
     "[HKEY_LOCAL_MACHINE\\A]\n",
     "[HKEY_LOCAL_MACHINE\\A\\B\\C]\n",
     {2, 0, 0, 0, 0},
     {"[HKEY_LOCAL_MACHINE\\A\\B]", "[HKEY_LOCAL_MACHINE\\A\\B\\C]"},
     0},
    {"SubtreeDeletedOnce",
     "[HKEY_LOCAL_MACHINE\\A\\B\\C]\n\"c\"=\"1\"\n[HKEY_LOCAL_MACHINE\\A\\B\\D]\n\"d\"=hex:01\n",
     "[-HKEY_LOCAL_MACHINE\\A\\B]\n",
     {0, 3, 0, 0, 2},
     {"[-HKEY_LOCAL_MACHINE\\A\\B]"},
     1},
    {"KeySpellingChanged",
     "[HKEY_LOCAL_MACHINE\\Soft]\n\"v\"=\"1\"\n[HKEY_LOCAL_MACHINE\\Soft\\Sub]\n",
     "[-HKEY_LOCAL_MACHINE\\Soft]\n[HKEY_LOCAL_MACHINE\\SOFT]\n\"v\"=\"1\"\n"
     "[HKEY_LOCAL_MACHINE\\SOFT\\Sub]\n",
     {2, 2, 1, 0, 1},
     {"[-HKEY_LOCAL_MACHINE\\Soft]", "[HKEY_LOCAL_MACHINE\\SOFT]"},
     1},
    {"ValuesReordered",
     "[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"1\"\n\"b\"=\"2\"\n",
     "[-HKEY_LOCAL_MACHINE\\A]\n[HKEY_LOCAL_MACHINE\\A]\n\"b\"=\"2\"\n\"a\"=\"1\"\n",
     {0, 0, 0, 0, 0},
     {"\"a\"=-", "\"b\"=-"},
     0},
    {"AddedBeforeKept",
     "[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"1\"\n",
     "[-HKEY_LOCAL_MACHINE\\A]\n[HKEY_LOCAL_MACHINE\\A]\n\"n\"=\"new\"\n\"a\"=\"1\"\n",
     {0, 0, 1, 0, 0},
     {"\"n\"=\"new\""},
     0},
    {"ValueNameSpelling",
     "[HKEY_LOCAL_MACHINE\\A]\n\"Name\"=\"1\"\n",
     "[HKEY_LOCAL_MACHINE\\A]\n\"name\"=-\n\"NAME\"=\"1\"\n",
     {0, 0, 0, 0, 0},
     {"\"Name\"=-", "\"NAME\"=\"1\""},
     0},
    {"RootValues",
     "[HKEY_LOCAL_MACHINE]\n\"r\"=\"1\"\n",
     "[HKEY_LOCAL_MACHINE]\n\"r\"=-\n[HKEY_CURRENT_USER]\n\"u\"=dword:1\n",
     {0, 0, 1, 0, 1},
     {"[HKEY_LOCAL_MACHINE]", "\"r\"=-", "[HKEY_CURRENT_USER]"},
     0},
    {"SameValueSetAgain",
     "[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"1\"\n",
     "[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"1\"\n",
     {0, 0, 0, 0, 0},
     {},
     0},
    {"DeletedAndMadeAgainAlike",
     "[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"1\"\n\"b\"=hex:\n",
     "[-HKEY_LOCAL_MACHINE\\A]\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"1\"\n\"b\"=hex:\n",
     {0, 0, 0, 0, 0},
     {},
     0},
};

class ChangeFixtures : public ::testing::TestWithParam<Case> {};

TEST_P(ChangeFixtures, CountsAndFileReachAfter) {
  const Case& c = GetParam();
  // StateOf also leaves this state loaded in the in-memory registry, which is what the edits below
  // are applied to; the order of these three statements matters.
  const memreg::State before =
      simtest::StateOf(Encode(std::string("REGEDIT4\n") + c.before, Enc::EightBit));
  simtest::ApplyFile(Encode(std::string("REGEDIT4\n") + c.edits, Enc::EightBit));
  const memreg::State after = memreg::Snapshot();

  sim::ChangeSet changes = sim::ComputeChanges(before, after);
  sim::ChangeCounts n = changes.Count();
  EXPECT_EQ(n.keysCreated, c.counts.keysCreated);
  EXPECT_EQ(n.keysDeleted, c.counts.keysDeleted);
  EXPECT_EQ(n.valuesAdded, c.counts.valuesAdded);
  EXPECT_EQ(n.valuesChanged, c.counts.valuesChanged);
  EXPECT_EQ(n.valuesRemoved, c.counts.valuesRemoved);

  const std::string text = ChangesFile(changes, Format::Regedit4);
  // The line breaks on both sides make this a match of whole lines, so "b"=dword:2 would not pass
  // for "b"=dword:00000002.
  for (const char* line : c.lines)
    EXPECT_NE(text.find(std::string("\r\n") + line + "\r\n"), std::string::npos)
        << line << " not in:\n"
        << text;
  std::size_t deletes = 0;
  // A deletion is recognised by the bracket and minus at the start of a line; a removed value,
  // which ends in =-, is not counted.
  for (std::size_t at = text.find("\n[-"); at != std::string::npos; at = text.find("\n[-", at + 1))
    ++deletes;
  EXPECT_EQ(deletes, c.deleteLines) << text;
  if (c.lines.empty()) {
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(text, "REGEDIT4\r\n\r\n");
  }
  ExpectChangesReachAfter(before, after, c.name);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ChangeFixtures, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChangeKinds, DeletedKeyKeepsItsOldSpellingAndValues) {
  const memreg::State before = simtest::StateOf(
      Encode("REGEDIT4\n[HKEY_USERS\\Old]\n\"x\"=dword:7\n\"y\"=hex(1):\n", Enc::EightBit));
  // The empty second state stands for a registry in which everything is gone. The root HKEY_USERS
  // is not reported as a deleted key, so one change is left.
  sim::ChangeSet changes = sim::ComputeChanges(before, {});
  ASSERT_EQ(changes.keys.size(), 1u);
  const sim::KeyChange& key = changes.keys[0];
  EXPECT_EQ(key.kind, sim::KeyChange::Deleted);
  EXPECT_EQ(key.path, "HKEY_USERS\\Old");
  ASSERT_EQ(key.values.size(), 2u);
  EXPECT_EQ(key.values[1].kind, sim::ValueChange::Removed);
  EXPECT_EQ(key.values[1].before.name, "y");
  EXPECT_TRUE(key.values[1].before.data.empty());
}

// Random states and random edits of them: deleted and re-made keys (in
// other letter case too), values set, changed, removed and set again in
// another order.
void Edit(simtest::Generator& gen, const memreg::State& before) {
  sim::MemregSink sink;  // paths and names of the state, in UTF-8
  simtest::UnicodeNames generated(sink);  // the generator's, 8-bit
  // Makes 1 to 12 edits. Keys are picked from the snapshot `before`, not from the registry as it
  // now is, so an earlier edit may already have deleted the one picked; the cases that need it
  // call CreateKey first. An empty snapshot has nothing to pick and ends the loop.
  for (int i = 0, edits = 1 + gen.Below(12); i < edits && !before.empty(); ++i) {
    const memreg::Key& key =
        before[static_cast<std::size_t>(gen.Below(static_cast<int>(before.size())))];
    switch (gen.Below(6)) {
      case 0:
        // A path without a backslash is a root key, which cannot be deleted.
        if (key.path.find('\\') != std::string::npos) sink.DeleteKey(key.path);
        break;
      case 1: {  // deleted and made again with its values reversed, maybe in upper case
        if (key.path.find('\\') == std::string::npos) break;
        std::string path = key.path;
        // Changes ASCII letters alone, so the bytes of other characters in the UTF-8 path stay
        // whole.
        if (gen.Below(2))
          std::transform(path.begin(), path.end(), path.begin(), [](char c) {
            return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
          });
        // The key has to go first, so that it is made afresh with the new spelling and value
        // order. Its values are then copied from the snapshot, which the deletion does not touch;
        // what earlier edits did to them is lost.
        sink.DeleteKey(key.path);
        sink.CreateKey(path);
        for (auto v = key.values.rbegin(); v != key.values.rend(); ++v)
          sink.SetValue(v->name, v->type, sim::DataView(v->data));
        break;
      }
      // CreateKey makes this the key that the value calls act on, as they take no path themselves.
      // The test for no values keeps Below from being asked for an index into an empty list.
      case 2:
        sink.CreateKey(key.path);
        if (!key.values.empty())
          sink.DeleteValue(
              key.values[static_cast<std::size_t>(gen.Below(static_cast<int>(key.values.size())))]
                  .name);
        break;
      case 3:
        sink.CreateKey(key.path);
        if (!key.values.empty()) {
          const memreg::Value& v =
              key.values[static_cast<std::size_t>(gen.Below(static_cast<int>(key.values.size())))];
          // The type is drawn before the data because the data is generated to suit it.
          std::uint32_t type = gen.Type();
          sink.SetValue(v.name, type, gen.Data(type));
        }
        break;
      case 4:
        // The generator's name is 8-bit while the path is UTF-8, so the name is converted before
        // the two are joined.
        sink.CreateKey(key.path + "\\" + memreg::UnicodeName(gen.Name(true)));
        gen.Value(generated);
        break;
      default:
        sink.CreateKey(key.path);
        gen.Value(generated);
        break;
    }
  }
}

TEST(ChangesGenerated, FileAppliedToBeforeGivesAfter) {
  // Counts how often the seeds reach the cases most likely to go wrong. If a change to the
  // generator or to Edit made them rare, the minimums at the end would fail, where the comparisons
  // alone would still pass.
  std::size_t rewrites = 0, deletions = 0, zeroByteStrings = 0;
  // Fixed seeds make a failure repeatable: the seed is named in the message.
  for (unsigned seed = 1; seed <= 250; ++seed) {
    simtest::Generator gen(seed);
    memreg::Reset();
    sim::MemregSink sink;
    simtest::UnicodeNames generated(sink);
    gen.Fill(generated);
    const memreg::State before = memreg::Snapshot();
    Edit(gen, before);
    const memreg::State after = memreg::Snapshot();
    sim::ChangeSet changes = sim::ComputeChanges(before, after);
    for (const sim::KeyChange& key : changes.keys) {
      rewrites += key.rewriteValues;
      deletions += key.kind == sim::KeyChange::Deleted;
      // Looks for strings written with no data at all, not even a NUL. Removed values are left
      // out, since they have no state after.
      for (const sim::ValueChange& v : key.values)
        zeroByteStrings +=
            v.after.type == REG_SZ && v.after.data.empty() && v.kind != sim::ValueChange::Removed;
    }
    ExpectChangesReachAfter(before, after, "seed " + std::to_string(seed));
    // Stops at the first seed that fails instead of reporting up to 250 dumps.
    if (HasFatalFailure()) return;
  }
  // The edits did reach each of the harder cases.
  EXPECT_GT(rewrites, 10u);
  EXPECT_GT(deletions, 10u);
  EXPECT_GT(zeroByteStrings, 5u);
}

}  // namespace
