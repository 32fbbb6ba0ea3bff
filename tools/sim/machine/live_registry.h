// The loader of --live: the call's area read from the registry of the
// machine the simulator runs on (the Windows build), for reading only.
//
// The same area as the .reg loader's (area.h): starting at
// HKEY_LOCAL_MACHINE, each key's subkeys are listed and classified; an
// ancestor of the area is handed over as a bare key and its subkeys looked
// at in turn, a key of the area with its values and everything below it,
// and every other key is left alone. Every key is opened with KEY_READ;
// nothing is created, written or deleted. Names are read with the UTF-16
// functions and handed over in UTF-8, as the in-memory registry keeps them;
// value data with RegEnumValueA, so that strings are the 8-bit text the
// library's calls would read (or, for a reader that is to put them back,
// as stored: LiveData). The reading itself lives in a unit of its
// own that includes the platform's headers only, and gives the sink plain
// strings (the in-memory registry's headers declare the registry functions
// too, for the library's logic).
#ifndef REG2750_TOOLS_SIM_MACHINE_LIVE_REGISTRY_H
#define REG2750_TOOLS_SIM_MACHINE_LIVE_REGISTRY_H

#include <cstddef>
#include <string>

#include "regfile/regfile.h"
#include "tools/sim/machine/area.h"

namespace sim {

struct LiveSummary {
  std::size_t keys = 0;    // keys handed over, ancestors included
  std::size_t values = 0;
  bool windows64 = false;  // 64-bit Windows: both registry views were read
};

// How the values' data are read.
enum class LiveData {
  EightBit,  // as RegEnumValueA gives them: the library's own view (the preview)
  Stored,    // as the registry stores them, RegEnumValueW's bytes (REG_SZ,
             // REG_EXPAND_SZ and REG_MULTI_SZ in UTF-16LE): what a writer
             // puts back exactly (live_writer.h)
};

// Hands the area to `sink` (CreateKey with full paths that start
// "HKEY_LOCAL_MACHINE\", then the key's values), keys as the machine
// stores them: on 64-bit Windows, where this 32-bit program runs under
// WoW64, every key is opened in the 64-bit view (KEY_READ |
// KEY_WOW64_64KEY), so that the 32-bit view is read where it is stored,
// below SOFTWARE\Wow6432Node, and the 64-bit view's logical devices too.
// False with `error` set when a key of the area cannot be read (its path
// and the system's answer), or in a build without a live registry.
bool ReadLiveArea(const Area& area, regfile::Sink& sink, LiveSummary* summary,
                  std::string* error, LiveData data = LiveData::EightBit);

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_MACHINE_LIVE_REGISTRY_H
