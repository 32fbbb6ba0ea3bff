#include "tools/sim/report/report_json.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "tools/sim/report/values.h"

namespace sim {

namespace {

using json = nlohmann::ordered_json;

std::string Hex(const std::vector<BYTE>& data) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (BYTE b : data) {
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

json ValueJson(std::uint32_t type, const std::vector<BYTE>& data) {
  return json{{"type", TypeName(type)},
              {"typeCode", type},
              {"size", data.size()},
              {"hex", Hex(data)},
              {"shown", ShownData(type, data)}};
}

const char* KeyKind(KeyChange::Kind kind) {
  switch (kind) {
    case KeyChange::Created:
      return "created";
    case KeyChange::Deleted:
      return "deleted";
    case KeyChange::Modified:
      break;
  }
  return "modified";
}

const char* ValueKind(ValueChange::Kind kind) {
  switch (kind) {
    case ValueChange::Added:
      return "added";
    case ValueChange::Removed:
      return "removed";
    case ValueChange::Changed:
      break;
  }
  return "changed";
}

json ChangesJson(const ChangeSet& changes) {
  const ChangeCounts n = changes.Count();
  json keys = json::array();
  for (const KeyChange& key : changes.keys) {
    json values = json::array();
    for (const ValueChange& v : key.values) {
      const memreg::Value& named = v.kind == ValueChange::Removed ? v.before : v.after;
      json value{{"name", named.name}, {"change", ValueKind(v.kind)}};
      if (v.kind != ValueChange::Added) value["before"] = ValueJson(v.before.type, v.before.data);
      if (v.kind != ValueChange::Removed) value["after"] = ValueJson(v.after.type, v.after.data);
      values.push_back(std::move(value));
    }
    keys.push_back(json{{"path", key.path},
                        {"change", KeyKind(key.kind)},
                        {"valuesSetAgain", key.rewriteValues},
                        {"values", std::move(values)}});
  }
  return json{{"keysCreated", n.keysCreated},     {"keysDeleted", n.keysDeleted},
              {"valuesAdded", n.valuesAdded},     {"valuesChanged", n.valuesChanged},
              {"valuesRemoved", n.valuesRemoved}, {"keys", std::move(keys)}};
}

json TraceJson(const Trace& trace) {
  json steps = json::array();
  for (const TraceStep& step : trace) {
    if (step.number == 0) {
      steps.push_back(json{{"note", step.meaning}});
      continue;
    }
    const memreg::LogEntry& e = step.operation;
    json op{{"number", step.number},
            {"operation", memreg::OpName(e.op)},
            {"key", OperationKey(e)},
            {"result", ResultName(e.result)},
            {"code", e.result}};
    if (e.op == memreg::Op::SetValue || e.op == memreg::Op::QueryValue)
      op["value"] = OperationValueName(e);
    if (e.op == memreg::Op::EnumKey) op["index"] = e.index;
    if (e.view64) op["view"] = "64-bit";
    if (e.op == memreg::Op::SetValue) op["data"] = ValueJson(e.type, e.data);  // even refused
    if (e.result == ERROR_SUCCESS) {
      if (e.op == memreg::Op::QueryValue && !e.data.empty()) op["data"] = ValueJson(e.type, e.data);
      if (e.op == memreg::Op::EnumKey) op["subkey"] = memreg::UnicodeName(e.subkey);
    }
    if (!step.meaning.empty()) op["meaning"] = step.meaning;
    steps.push_back(std::move(op));
  }
  return steps;
}

const char* OutputKind(OutputReport::Kind kind) {
  switch (kind) {
    case OutputReport::Changes:
      return "changes";
    case OutputReport::After:
      return "after";
    case OutputReport::Undo:
      return "undo";
    case OutputReport::State:
      break;
  }
  return "state";
}

std::string Dumped(const json& value) {
  return value.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string CallJson(const CallReport& call) {
  json c{{"number", call.number},
         {"result", call.result},
         {"message", call.message ? json(MessageText(call.message)) : json(nullptr)},
         {"keysLeftOpen", call.handlesLeftOpen},
         {"changes", ChangesJson(call.changes)},
         {"notes", call.notes}};
  if (call.traced) c["trace"] = TraceJson(call.trace);
  // Two levels down in the document: the "calls" list of the top object.
  const std::string text = Dumped(c);
  std::string placed = "    ";
  placed.reserve(text.size() + text.size() / 8);
  for (char ch : text) {
    placed += ch;
    if (ch == '\n') placed += "    ";
  }
  return placed;
}

void WriteJson(std::ostream& out, const Report& report, const std::string& version,
               const std::function<void(std::ostream& out)>& calls) {
  json inputs = json::array();
  if (report.live) {
    inputs.push_back(json{{"name", "this machine's registry"},
                          {"live", true},
                          {"format", nullptr},
                          {"encoding", nullptr},
                          {"keys", report.liveInput.keys},
                          {"machineKeys", report.liveInput.keys},
                          {"values", report.liveInput.values}});
  }
  for (const InputSummary& s : report.inputs) {
    inputs.push_back(json{{"name", s.name},
                          {"live", false},
                          {"format", FormatName(s.format)},
                          {"encoding", EncodingName(s.encoding)},
                          {"keys", s.keyLines},
                          {"machineKeys", s.machineLines}});
  }
  json views = json::array();
  for (const DeviceView& view : report.views) {
    views.push_back(json{{"view", view.name.empty() ? json(nullptr) : json(view.name)},
                         {"logDevices", view.path},
                         {"present", view.present},
                         {"devices", view.devices}});
  }
  const char* by = report.machine.by == MachineKind::By::Option ? "option"
                   : report.machine.by == MachineKind::By::Live ? "live"
                                                                : "inputs";
  json machine{{"windows", report.machine.windows64 ? 64 : 32},
               {"decidedBy", by},
               {"reason", MachineReason(report.machine)},
               {"views", std::move(views)}};
  json warnings = json::array();
  for (const Warning& w : report.warnings) {
    json warning{{"text", w.text}, {"what", w.what}};
    warning["file"] = w.file.empty() ? json(nullptr) : json(w.file);
    warning["line"] = w.line == 0 ? json(nullptr) : json(w.line);
    warnings.push_back(std::move(warning));
  }
  json files = json::array();
  for (const OutputReport& file : report.outputs) {
    files.push_back(
        json{{"kind", OutputKind(file.kind)}, {"path", file.path}, {"format", FormatName(file.format)}});
  }
  // The calls, as many as a run makes, go in where the document has an
  // empty list of them (no text of the document holds a line break).
  const json document{{"program", "reg2750-sim"},    {"version", version},
                      {"schema", kJsonSchemaVersion}, {"inputs", std::move(inputs)},
                      {"machine", std::move(machine)},
                      {"calls", json::array()},       {"warnings", std::move(warnings)},
                      {"files", std::move(files)},    {"exitCode", report.exitCode}};
  const std::string text = Dumped(document);
  static const std::string kCalls = "\n  \"calls\": []";
  const std::size_t at = text.find(kCalls);
  out << text.substr(0, at) << "\n  \"calls\": [\n";
  calls(out);
  out << "\n  ]" << text.substr(at + kCalls.size()) << "\n";
}

}  // namespace sim
