// libFuzzer target for the preview's reading and its --after file: any
// bytes as a machine's export. The loader reads them in pieces of 16 bytes
// and of 1 MiB (the same machine either way, or the same error); the call
// is made on what it loaded, and --after written. That file must load
// again, to the state the call left (the file the preview writes reads
// back to the state it claims), and be the input byte for byte when the
// call changed nothing and the input's area keys could stay in place. Never a crash, a read out of bounds, or an
// exception but regfile::Error for a fault of the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "registry/memory/memreg.h"
#include "regfile/regstream.h"
#include "tools/sim/base/warnings.h"
#include "tools/sim/effects/passthrough.h"
#include "tools/sim/machine/area.h"
#include "tools/sim/machine/call.h"
#include "tools/sim/machine/loader.h"
#include "tools/sim/machine/memreg_sink.h"
#include "tools/sim/machine/state_file.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz-after: %s\n", what.c_str());
  std::abort();
}

regfile::LineReader::Input From(const std::string& bytes, std::size_t* at) {
  *at = 0;
  return [&bytes, at](char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, bytes.size() - *at);
    std::memcpy(buffer, bytes.data() + *at, n);
    *at += n;
    return n;
  };
}

struct Loaded {
  bool ok = false;
  std::string error;
  sim::InputSummary summary;
  memreg::State state;
};

// Loads `bytes` onto an empty registry, read in pieces of `piece` bytes.
Loaded Load(sim::Loader& loader, const std::string& bytes, std::size_t piece) {
  Loaded loaded;
  memreg::Reset();
  std::size_t at = 0;
  try {
    regfile::LineReader reader(From(bytes, &at), "fuzz.reg", piece);
    loaded.summary = loader.Load(reader);
    loaded.ok = true;
  } catch (const regfile::Error& e) {
    if (e.reason().empty()) Fail("an error without a reason");
    loaded.error = e.what();
  }
  loaded.state = memreg::Snapshot();
  return loaded;
}

std::string Dump(const memreg::State& state) {
  std::string out;
  for (const memreg::Key& key : state) {
    out += "[" + key.path + "]\n";
    for (const memreg::Value& v : key.values) {
      out += "  \"" + v.name + "\" " + std::to_string(v.type) + ":";
      for (BYTE b : v.data) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", b);
        out += hex;
      }
      out += "\n";
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const sim::Area area;
  std::ostringstream messages;
  sim::Warnings warnings(messages, false);

  sim::Loader whole(area, warnings);
  const Loaded large = Load(whole, input, std::size_t(1) << 20);
  sim::Loader pieces(area, warnings);
  const Loaded small = Load(pieces, input, 16);
  if (large.ok != small.ok || large.error != small.error)
    Fail("pieces of 16 bytes and of 1 MiB read otherwise: '" + large.error + "' against '" +
         small.error + "'");
  if (!small.ok) return 0;
  if (Dump(large.state) != Dump(small.state)) Fail("pieces of 16 bytes load another machine");

  // The call on the machine loaded in small pieces (the registry holds it).
  sim::AreaGuard guard(area);
  guard.Install();
  sim::Call call;
  std::string error;
  if (!sim::MakeCall(1, guard, &call, &error)) return 0;  // outside the keys loaded
  const memreg::State kept = sim::Persistent(call.after);

  std::string after;
  try {
    sim::AfterWriter writer(area, pieces.listing(), small.state, kept,
                            sim::LayoutOf(small.summary),
                            [&after](std::string_view bytes) { after.append(bytes); });
    std::size_t at = 0;
    regfile::LineReader reader(From(input, &at), "fuzz.reg", 16);
    writer.Input(reader, small.summary);
    writer.Finish();
  } catch (const regfile::Error& e) {
    // A name or character the layout cannot hold, named.
    if (e.reason().empty()) Fail("a write error without a reason");
    return 0;
  }

  sim::Loader again(area, warnings);
  const Loaded reread = Load(again, after, 16);
  memreg::Reset();
  if (!reread.ok) Fail("the --after file does not load: " + reread.error);
  if (Dump(reread.state) != Dump(kept))
    Fail("the --after file loads another state than the call left:\n" + Dump(reread.state) +
         "---- the call left:\n" + Dump(kept));
  if (pieces.listing().inPlace && Dump(small.state) == Dump(kept) && after != input)
    Fail("the call changed nothing, and --after is not the input byte for byte");
  return 0;
}

// Each run allocates many small blocks; a smaller quarantine keeps the
// process well within the memory the runs are given.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }
