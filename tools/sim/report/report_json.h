// The simulator's report as one JSON document (--json), for scripts: the
// same data as the text report (summary.h), every value with its type, size
// and exact bytes in hex. The schema is in docs/simulator.md ("--json");
// "schema" in the document names its version. Written with nlohmann/json
// (Debian's nlohmann-json3-dev, header-only), which builds for Windows too.
#ifndef REG2750_TOOLS_SIM_REPORT_REPORT_JSON_H
#define REG2750_TOOLS_SIM_REPORT_REPORT_JSON_H

#include <functional>
#include <ostream>
#include <string>

#include "tools/sim/report/summary.h"

namespace sim {

// The version of the document's form, raised when a field changes meaning
// or goes away (new fields do not raise it).
constexpr int kJsonSchemaVersion = 1;

// One call's object as it stands in the document's "calls" list, indented
// for its place there, without a line end. Text that is not valid UTF-8
// has its bad bytes replaced by U+FFFD (names and text come as UTF-8).
std::string CallJson(const CallReport& call);

// The document, indented, and a line end, with the calls' objects (CallJson,
// joined by ",\n") handed over by `calls` in their place.
void WriteJson(std::ostream& out, const Report& report, const std::string& version,
               const std::function<void(std::ostream& out)>& calls);

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_REPORT_REPORT_JSON_H
