#include "tools/sim/machine/memreg_sink.h"

namespace sim {

void MemregSink::CreateKey(std::string_view path) {
  current_.assign(path.data(), path.size());
  if (!memreg::CreateKey(current_)) {
    current_.clear();
    throw regfile::SinkError("the registry refuses the key path '" + std::string(path) +
                             "' (a key name has at most " +
                             std::to_string(memreg::kMaxKeyNameChars) + " characters)");
  }
}

void MemregSink::DeleteKey(std::string_view path) {
  current_.clear();
  memreg::DeleteTree(std::string(path));  // a missing key is no fault
}

void MemregSink::SetValue(std::string_view name, std::uint32_t type, std::string_view data) {
  if (current_.empty()) throw regfile::SinkError("a value was set outside any key");
  memreg::SetValue(current_, std::string(name), type, std::vector<BYTE>(data.begin(), data.end()));
}

void MemregSink::DeleteValue(std::string_view name) {
  if (current_.empty()) throw regfile::SinkError("a value was deleted outside any key");
  memreg::RemoveValue(current_, std::string(name));  // a missing value is no fault
}

bool AreaGuard::Allows(const memreg::LogEntry& entry) {
  // The log names keys below HKEY_LOCAL_MACHINE without their root.
  std::string path = entry.path;
  if (regfile::RootIndex(path) == regfile::kRootCount)
    path = path.empty() ? "HKEY_LOCAL_MACHINE" : "HKEY_LOCAL_MACHINE\\" + path;
  const Place place = area_.Classify(path);
  const bool opens = entry.op == memreg::Op::Open || entry.op == memreg::Op::Create;
  if (place == Place::Inside || (opens && place == Place::Ancestor)) return true;
  if (refused_.empty()) {
    refused_ = std::string(memreg::OpName(entry.op)) + " " + memreg::UnicodeName(path);
    if (entry.op == memreg::Op::SetValue || entry.op == memreg::Op::QueryValue)
      refused_ += " [" + memreg::UnicodeName(entry.name) + "]";
  }
  return false;
}

void AreaGuard::Install() {
  memreg::SetGuard([this](const memreg::LogEntry& entry) { return Allows(entry); });
}

}  // namespace sim
