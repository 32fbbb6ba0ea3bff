// libFuzzer target for the .reg reader: any bytes give either the file's
// state or a regfile::Error with a reason, never another exception, a crash
// or a hang. A state that was read is written back out in both formats; a
// file the writer can write reads back to the same state.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "regfile/regfile.h"
#include "regfile/regtree.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz-regfile: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  regfile::Tree tree;
  try {
    regfile::Read(std::string(reinterpret_cast<const char*>(data), size), "fuzz.reg", tree);
  } catch (const regfile::Error& error) {
    if (error.reason().empty()) Fail("an error without a reason");
    return 0;
  }

  for (regfile::Format format : {regfile::Format::Regedit4, regfile::Format::Version5}) {
    std::string written;
    try {
      regfile::StringWriter out(format);
      tree.WriteTo(out.writer());
      written = out.Take();
    } catch (const regfile::Error& error) {
      if (error.reason().empty()) Fail("a write error without a reason");
      continue;  // a name or text this format cannot hold
    }
    regfile::Tree again;
    try {
      regfile::Read(written, "written.reg", again);
    } catch (const regfile::Error& error) {
      std::fprintf(stderr, "%s\n", error.what());
      Fail("a file the writer wrote does not read back");
    }
    if (again.List() != tree.List()) Fail("a file the writer wrote reads back to another state");
  }
  return 0;
}
