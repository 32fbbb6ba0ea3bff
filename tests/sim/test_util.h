// Helpers shared by the simulator's tests: building file bytes in each
// encoding from readable UTF-8 text, and showing states as short text.
#ifndef REG2750_TESTS_SIM_TEST_UTIL_H
#define REG2750_TESTS_SIM_TEST_UTIL_H

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "regfile/regtree.h"

namespace simtest {

enum class Enc { EightBit, Utf16, Utf8Bom };

// The bytes of a file holding `utf8` in `enc`; EightBit takes the bytes as
// they stand. LF line ends become CRLF when `crlf` is set.
std::string Encode(std::string_view utf8, Enc enc, bool crlf = true);

// UTF-16LE bytes (after an FF FE mark, which must be there) as UTF-8.
std::string DecodeUtf16(std::string_view bytes);

// One line per key, "[path]", and one per value, `  "name" TYPE: xx xx`,
// bytes of names and paths outside ASCII as \xNN.
std::string Dump(const regfile::Listing& listing);

// Reads file bytes into a fresh tree and dumps it.
std::string ReadDump(const std::string& bytes);

// Random registry content from a fixed seed, so a failure can be repeated.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  int Below(int n);  // 0 to n - 1
  // Names use the bytes that make .reg text awkward: quotes, brackets,
  // comment marks, blanks, and every byte above 0x7F. Key names cannot
  // hold a backslash; value names can. No name holds CR, LF or NUL.
  std::string Name(bool keyName);
  std::string Bytes(int maxLength);
  // A value of a random type and shape (zero-byte strings, text with its
  // NUL, four-byte DWORDs, long binaries among them).
  std::uint32_t Type();
  std::string Data(std::uint32_t type);
  // Sets a random value in the sink's current key.
  void Value(regfile::Sink& sink);
  // Random operations, deletions among them, on `sink`.
  void Fill(regfile::Sink& sink);

 private:
  std::mt19937 rng_;
};

}  // namespace simtest

#endif  // REG2750_TESTS_SIM_TEST_UTIL_H
