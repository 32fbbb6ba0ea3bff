/*
 * Shows each warning on the stream as soon as it is added, worded by regfile::Error like a parse
 * error, then keeps it for the report and failed().
 */
#include "tools/sim/base/warnings.h"

#include "regfile/regfile.h"

namespace sim {

void ShowWarning(std::ostream& out, const std::string& text, bool error) {
  out << "reg2750-sim: " << (error ? "error: " : "warning: ") << text << "\n";
}

void Warnings::Add(const std::string& file, std::size_t line, const std::string& what) {
  Warning warning;
  warning.file = file;
  warning.line = line;
  warning.what = what;
  warning.text = regfile::Error(file, line, what).what();
  ShowWarning(out_, warning.text, strict_);
  list_.push_back(std::move(warning));
}

}  // namespace sim
