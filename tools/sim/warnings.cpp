/*
 * Prints each warning as it is added, then stores it.
 */
#include "warnings.h"

#include "regfile.h"

namespace sim {

void Warnings::Add(const std::string& file, std::size_t line, const std::string& what) {
  Warning warning;
  warning.file = file;
  warning.line = line;
  warning.what = what;
  // The Error is built only for its message, not thrown.
  warning.text = regfile::Error(file, line, what).what();
  // Strict mode changes just the label here; print before the move empties the text.
  out_ << "reg2750-sim: " << (strict_ ? "error: " : "warning: ") << warning.text << "\n";
  list_.push_back(std::move(warning));
}

}  // namespace sim
