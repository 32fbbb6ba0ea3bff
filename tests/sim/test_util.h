// Helpers shared by the simulator's tests: building file bytes in each
// encoding from readable UTF-8 text, and showing states as short text.
#ifndef REG2750_TESTS_SIM_TEST_UTIL_H
#define REG2750_TESTS_SIM_TEST_UTIL_H

#include <string>
#include <string_view>

#include "regtree.h"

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

}  // namespace simtest

#endif  // REG2750_TESTS_SIM_TEST_UTIL_H
