// Whatever state the writer writes reads back to the same state, over many
// generated states (fixed seeds, so a failure can be repeated).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regfile/regfile.h"
#include "regfile/regtree.h"
#include "test_util.h"

namespace {

using regfile::Format;
using simtest::Generator;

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
