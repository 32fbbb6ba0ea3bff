// Whatever state the writer writes reads back to the same state, over many
// generated states (fixed seeds, so a failure can be repeated).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "regfile.h"
#include "regtree.h"
#include "test_util.h"

namespace {

using regfile::Format;

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // Names use the bytes that make .reg text awkward: quotes, brackets,
  // comment marks, blanks, and every byte above 0x7F. Key names cannot
  // hold a backslash; value names can. No name holds CR, LF or NUL.
  std::string Name(bool keyName) {
    static const std::string awkward = "\"[];#@=-, \t\\";
    std::string s;
    int length = 1 + Below(10);
    for (int i = 0; i < length; ++i) {
      int pick = Below(4);
      char c;
      if (pick == 0) {
        c = awkward[static_cast<std::size_t>(Below(static_cast<int>(awkward.size())))];
      } else if (pick == 1) {
        c = static_cast<char>(0x80 + Below(0x80));
      } else {
        c = static_cast<char>("abcdefghijXYZ0189_"[Below(18)]);
      }
      if (keyName && c == '\\') c = '_';
      s += c;
    }
    return s;
  }

  std::string Bytes(int maxLength) {
    std::string s;
    int length = Below(maxLength + 1);
    for (int i = 0; i < length; ++i) s += static_cast<char>(Below(256));
    return s;
  }

  void Value(regfile::Tree& tree) {
    static const std::uint32_t types[] = {0, 1, 1, 2, 3, 4, 4, 7, 11, 0x1234};
    std::uint32_t type = types[Below(10)];
    std::string data;
    int shape = Below(4);
    if (type == 4 && shape < 3) {
      data = Bytes(0) + std::string("\x2a\x00\x03\x80", 4);
    } else if ((type == 1 || type == 2) && shape < 2) {
      data = Name(false) + '\0';  // text with its NUL
    } else if (type == 1 && shape == 2) {
      data = "";
    } else {
      data = Bytes(shape == 3 ? 300 : 40);
    }
    tree.SetValue(Below(8) == 0 ? std::string() : Name(false), type, data);
  }

  // A state made by random operations, deletions among them.
  void Fill(regfile::Tree& tree) {
    std::vector<std::string> paths;
    int ops = 5 + Below(60);
    for (int i = 0; i < ops; ++i) {
      int what = Below(10);
      if (what < 4 || paths.empty()) {
        std::string path = paths.empty() || Below(3) == 0
                               ? std::string(regfile::kRootNames[Below(5)])
                               : paths[static_cast<std::size_t>(Below(static_cast<int>(paths.size())))];
        path += "\\" + Name(true);
        tree.CreateKey(path);
        paths.push_back(path);
      } else if (what < 8) {
        tree.CreateKey(paths[static_cast<std::size_t>(Below(static_cast<int>(paths.size())))]);
        Value(tree);
      } else if (what == 8) {
        tree.DeleteKey(paths[static_cast<std::size_t>(Below(static_cast<int>(paths.size())))]);
      } else {
        tree.CreateKey(regfile::kRootNames[Below(5)]);  // values on a root key too
        Value(tree);
      }
    }
  }

 private:
  std::mt19937 rng_;
};

std::string Write(const regfile::Tree& tree, Format format) {
  regfile::StringWriter out(format);
  tree.WriteTo(out.writer());
  return out.Take();
}

TEST(RoundTrip, GeneratedStatesReadBackTheSame) {
  int values = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    Generator gen(seed);
    regfile::Tree original;
    gen.Fill(original);
    const regfile::Listing listing = original.List();
    for (const auto& key : listing) values += static_cast<int>(key.values.size());
    for (Format format : {Format::Regedit4, Format::Version5}) {
      std::string bytes = Write(original, format);
      regfile::Tree copy;
      regfile::Read(bytes, "gen.reg", copy);
      ASSERT_EQ(simtest::Dump(copy.List()), simtest::Dump(listing))
          << "seed " << seed << ", format " << static_cast<int>(format);
      // And the copy writes the very same file.
      ASSERT_EQ(Write(copy, format), bytes) << "seed " << seed;
    }
  }
  EXPECT_GT(values, 3000);  // the generator did make states worth the name
}

// A REGEDIT4 file read and written as version 5 (and back) keeps every byte:
// each byte of the code page has a character.
TEST(RoundTrip, AcrossFormats) {
  for (unsigned seed = 1000; seed < 1100; ++seed) {
    Generator gen(seed);
    regfile::Tree original;
    gen.Fill(original);
    regfile::Tree viaV5;
    regfile::Read(Write(original, Format::Version5), "a.reg", viaV5);
    regfile::Tree backToV4;
    regfile::Read(Write(viaV5, Format::Regedit4), "b.reg", backToV4);
    ASSERT_EQ(simtest::Dump(backToV4.List()), simtest::Dump(original.List())) << "seed " << seed;
  }
}

}  // namespace
