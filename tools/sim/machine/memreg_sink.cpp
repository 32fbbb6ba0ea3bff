/*
 * Applies a .reg file's operations to the in-memory registry, and judges whether a call's
 * operations stay in the loaded area. Values go to the key CreateKey last accepted, kept in
 * current_; a deletion or a refused key empties it, so that a value following either is refused
 * instead of landing in an older key. Names are checked before memreg is touched, so a name
 * refused here changes nothing in the registry. The guard works apart from the sink, on memreg's
 * log entries.
 */
#include "tools/sim/machine/memreg_sink.h"

#include <algorithm>

#include "common/utf8.h"

namespace sim {

namespace {

// A name as a message shows it: a line break or NUL as \n, \r or \0, and no
// more than 40 characters.
std::string Shown(std::string_view name) {
  std::string shown;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < name.size();) {
    // Counts characters, not bytes: a name of exactly 40 is shown whole, and the 41st brings the
    // dots.
    if (++chars > 40) return shown + "...";
    const std::size_t from = i;
    // Utf8Next moves i past the character, so the bytes from `from` to i are copied as they came.
    const unsigned long c = Utf8Next(name.data(), name.size(), &i);
    if (c == '\n' || c == '\r' || c == 0) {
      shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\0";
    } else {
      shown.append(name.data() + from, i - from);
    }
  }
  return shown;
}

bool HasLineBreakOrNul(std::string_view name) {
  // The length 3 is needed: without it the set would end at its own NUL, and a NUL in a name would
  // go unnoticed.
  return name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::size_t Utf16Units(std::string_view name) {
  std::size_t units = 0;
  // A character above 0xFFFF takes two UTF-16 units, so "a" followed by U+1F600 counts 3.
  for (std::size_t i = 0; i < name.size();) units += Utf8Next(name.data(), name.size(), &i) > 0xFFFF ? 2 : 1;
  return units;
}

// A value name the files written could not hold or the registry would not.
void CheckValueName(std::string_view key, std::string_view name) {
  if (HasLineBreakOrNul(name))
    throw regfile::SinkError("the value name \"" + Shown(name) + "\" of " + std::string(key) +
                             " holds a line break or a NUL, which the files written cannot hold");
  const std::size_t units = Utf16Units(name);
  if (units > kMaxValueNameChars)
    throw regfile::SinkError("the value name \"" + Shown(name) + "\" of " + std::string(key) +
                             " is " + std::to_string(units) + " characters long: the registry "
                             "holds at most " + std::to_string(kMaxValueNameChars));
}

}  // namespace

void MemregSink::CreateKey(std::string_view path) {
  current_.clear();
  if (HasLineBreakOrNul(path))
    throw regfile::SinkError("the key path '" + Shown(path) +
                             "' holds a line break or a NUL, which the files written cannot hold");
  // A root alone has no backslash, so their number is the depth: HKEY_LOCAL_MACHINE\SOFTWARE\X is
  // 2 levels deep. A depth of exactly kMaxKeyDepth passes.
  const std::size_t levels = static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
  if (levels > kMaxKeyDepth)
    throw regfile::SinkError("the key is " + std::to_string(levels) +
                             " levels deep below its root: the registry holds at most " +
                             std::to_string(kMaxKeyDepth));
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
  CheckValueName(current_, name);
  memreg::SetValue(current_, std::string(name), type, std::vector<BYTE>(data.begin(), data.end()));
}

void MemregSink::DeleteValue(std::string_view name) {
  if (current_.empty()) throw regfile::SinkError("a value was deleted outside any key");
  CheckValueName(current_, name);
  memreg::RemoveValue(current_, std::string(name));  // a missing value is no fault
}

bool AreaGuard::Allows(const memreg::LogEntry& entry) {
  // The log names keys below HKEY_LOCAL_MACHINE without their root.
  std::string path = entry.path;
  if (regfile::RootIndex(path) == regfile::kRootCount)
    path = path.empty() ? "HKEY_LOCAL_MACHINE" : "HKEY_LOCAL_MACHINE\\" + path;
  const Place place = area_.Classify(path);
  const bool opens = entry.op == memreg::Op::Open || entry.op == memreg::Op::Create;
  // An ancestor may be opened or created on the way down to the area, but not enumerated: only the
  // area was loaded, so its list of subkeys could be incomplete.
  if (place == Place::Inside || (opens && place == Place::Ancestor)) return true;
  if (refused_.empty()) {
    refused_ = std::string(memreg::OpName(entry.op)) + " " + memreg::UnicodeName(path);
    if (entry.op == memreg::Op::SetValue || entry.op == memreg::Op::QueryValue)
      refused_ += " [" + memreg::UnicodeName(entry.name) + "]";
  }
  return false;
}

void AreaGuard::Install() {
  // The installed function points to this guard, which must therefore outlive its use by memreg.
  // LoadMachine resets memreg, so Install has to come after it.
  memreg::SetGuard([this](const memreg::LogEntry& entry) { return Allows(entry); });
}

}  // namespace sim
