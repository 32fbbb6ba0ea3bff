// The one place the simulator's warnings go: standard error, one line each,
// "reg2750-sim: warning: FILE:LINE: what" (without the parts it lacks). With
// --strict each is an error instead ("reg2750-sim: error: ..."), and the run
// fails (exit 2) once the inputs are read. Later front ends (other report
// forms, a quiet mode) take warnings from here.
#ifndef REG2750_TOOLS_SIM_BASE_WARNINGS_H
#define REG2750_TOOLS_SIM_BASE_WARNINGS_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>


namespace sim {

// One warning as the report keeps it.
struct Warning {
  std::string file;      // "" when it names no file
  std::size_t line = 0;  // 0 when it names no line
  std::string what;
  std::string text;  // the whole line shown: "FILE:LINE: what"
};

// Writes one line: "reg2750-sim: warning: TEXT", or "reg2750-sim: error:
// TEXT" with `error`. Warnings::Add shows its warnings so; a front end shows
// a warning about the call rather than the input (not an error with
// --strict, not in the list) so too.
void ShowWarning(std::ostream& out, const std::string& text, bool error = false);

class Warnings {
 public:
  Warnings(std::ostream& out, bool strict) : out_(out), strict_(strict) {}

  void Add(const std::string& file, std::size_t line, const std::string& what);

  // --strict and at least one warning.
  bool failed() const { return strict_ && !list_.empty(); }
  // Every warning so far, in order, for the report.
  const std::vector<Warning>& list() const { return list_; }

 private:
  std::ostream& out_;
  bool strict_;
  std::vector<Warning> list_;
};

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_BASE_WARNINGS_H
