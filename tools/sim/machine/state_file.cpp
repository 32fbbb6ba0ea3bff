/*
 * Turns a registry state into .reg text and gathers such operations back into a state, both in the
 * order given and without touching the in-memory registry.
 */
#include "tools/sim/machine/state_file.h"

namespace sim {

void WriteState(const memreg::State& state, regfile::Writer& writer) {
  for (const memreg::Key& key : state) {
    writer.Key(key.path);
    for (const memreg::Value& v : key.values) writer.Value(v.name, v.type, DataView(v.data));
  }
}

std::string StateFile(const memreg::State& state, regfile::WriterOptions options) {
  // Set whatever the caller chose, as the state's names are UTF-8; options is a copy, so the
  // caller's own stays as it was.
  options.unicodeNames = true;
  std::string bytes;
  regfile::Writer writer(options, [&bytes](std::string_view b) { bytes.append(b); });
  WriteState(state, writer);
  writer.Finish();
  return bytes;
}

memreg::State Persistent(const memreg::State& state) {
  memreg::State kept;
  // Each key is judged by its own flag alone, so keys below a volatile one must carry the flag
  // too.
  for (const memreg::Key& key : state)
    if (!key.isVolatile) kept.push_back(key);
  return kept;
}

void StateSink::CreateKey(std::string_view path) {
  memreg::Key key;
  key.path.assign(path.data(), path.size());
  // A key listed twice makes two entries; nothing is merged, and later values go to the last.
  state_.push_back(std::move(key));
}

void StateSink::DeleteKey(std::string_view path) {
  throw regfile::SinkError("a state deletes no key, found [-" + std::string(path) + "]");
}

void StateSink::SetValue(std::string_view name, std::uint32_t type, std::string_view data) {
  if (state_.empty()) throw regfile::SinkError("a value was set outside any key");
  memreg::Value value;
  value.name.assign(name.data(), name.size());
  value.type = type;
  value.data.assign(data.begin(), data.end());
  state_.back().values.push_back(std::move(value));
}

void StateSink::DeleteValue(std::string_view name) {
  throw regfile::SinkError("a state deletes no value, found \"" + std::string(name) + "\"=-");
}

}  // namespace sim
