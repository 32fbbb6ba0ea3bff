#include "warnings.h"

namespace sim {

void Warnings::Add(const std::string& file, std::size_t line, const std::string& what) {
  ++count_;
  out_ << "reg2750-sim: " << (strict_ ? "error: " : "warning: ")
       << regfile::Error(file, line, what).what() << "\n";
}

}  // namespace sim
