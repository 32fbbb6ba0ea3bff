// The report for scripts and people with the built reg2750-sim: --json
// parsed with a real JSON parser (nlohmann/json) and checked against the
// text report and the files written; --quiet; --version; colour only on a
// terminal whose TERM is not "dumb", never with NO_COLOR.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "run_util.h"

namespace {

using nlohmann::json;
using simtest::Example;
using simtest::Has;
using simtest::Result;
using simtest::RunOnTerminal;
using simtest::RunSim;
using simtest::TempDir;

// Output that does not parse is recorded as a failure together with the text itself, and the
// caller gets a null document. The test then runs on, and the first at() on that null throws.
json Parse(const Result& r) {
  try {
    return json::parse(r.out);
  } catch (const json::parse_error& e) {
    ADD_FAILURE() << "not JSON: " << e.what() << "\n" << r.out;
    return json();
  }
}

// Gives the first value of that exact name, or null if the key has none. The pointer leads into
// the caller's document, so it holds only while that document lives.
const json* ValueNamed(const json& key, const std::string& name) {
  for (const json& value : key.at("values"))
    if (value.at("name") == name) return &value;
  return nullptr;
}

// The same search over the keys a call changed. The path is compared as written, case included, so
// it must start with the full root name.
const json* KeyNamed(const json& call, const std::string& path) {
  for (const json& key : call.at("changes").at("keys"))
    if (key.at("path") == path) return &key;
  return nullptr;
}

TEST(Json, ReportOfAChangedValueWithTheFilesWritten) {
  TempDir dir;
  Result r = RunSim({"--json", "--undo", (dir / "undo.reg").string(), "--changes",
                     (dir / "changes.reg").string(), Example("after-install.reg").string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  const json doc = Parse(r);
  // Stops here if Parse gave back null, since the lookups below would otherwise end the test with
  // an exception instead of a plain failure.
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc.at("program"), "reg2750-sim");
  EXPECT_EQ(doc.at("version"), REG2750_VERSION);
  EXPECT_EQ(doc.at("schema"), 1);
  EXPECT_EQ(doc.at("exitCode"), 0);
  EXPECT_TRUE(doc.at("warnings").empty());

  ASSERT_EQ(doc.at("inputs").size(), 1u);
  const json& input = doc.at("inputs")[0];
  EXPECT_EQ(input.at("name"), Example("after-install.reg").string());
  EXPECT_EQ(input.at("format"), "version 5.00");
  EXPECT_EQ(input.at("encoding"), "UTF-16LE");
  // Both counts are those of the example file, so a key added to it or taken out has to be
  // followed here.
  EXPECT_EQ(input.at("keys"), 42);
  EXPECT_EQ(input.at("machineKeys"), 37);

  ASSERT_EQ(doc.at("calls").size(), 1u);
  const json& call = doc.at("calls")[0];
  EXPECT_EQ(call.at("number"), 1);
  EXPECT_EQ(call.at("result"), true);
  EXPECT_TRUE(call.at("message").is_null());
  EXPECT_EQ(call.at("keysLeftOpen"), 0);
  EXPECT_FALSE(call.contains("trace")) << "only with --trace";
  const json& changes = call.at("changes");
  EXPECT_EQ(changes.at("valuesChanged"), 1);
  EXPECT_EQ(changes.at("keysCreated"), 0);
  const json* driver =
      KeyNamed(call, "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KX2750");
  // An ASSERT, as the pointer is dereferenced next; the whole output goes into the message to show
  // which keys were reported instead.
  ASSERT_NE(driver, nullptr) << r.out;
  EXPECT_EQ(driver->at("change"), "modified");
  const json* name = ValueNamed(*driver, "DisplayName");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->at("change"), "changed");
  EXPECT_EQ(name->at("after").at("type"), "REG_SZ");
  EXPECT_EQ(name->at("after").at("typeCode"), 1);
  // The size counts bytes with the closing zero: the 26 characters of the name and one more make
  // 27. The hex below has the same 27 bytes, its last "00" written apart, while the shown text
  // leaves the zero out.
  EXPECT_EQ(name->at("after").at("size"), 27);
  EXPECT_EQ(name->at("after").at("shown"), "\"ORVANTE KX2750 PCI Adapter\"");
  EXPECT_EQ(name->at("after").at("hex"),
            "4f5256414e5445204b5832373530205043492041646170746572" "00");
  EXPECT_EQ(name->at("before").at("size"), 33);

  // The command line names --undo before --changes, yet changes comes first here: the list does
  // not follow the order of the options.
  const json& files = doc.at("files");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].at("kind"), "changes");
  EXPECT_EQ(files[0].at("path"), (dir / "changes.reg").string());
  EXPECT_EQ(files[1].at("kind"), "undo");
  EXPECT_EQ(files[1].at("format"), "version 5.00");
}

TEST(Json, FalseWithItsMessageTheTraceAndWarnings) {
  TempDir dir;
  // route-fails.reg without its last line end: a warning.
  std::string text = simtest::Slurp(Example("route-fails.reg"));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // The loop above takes off every trailing CR and LF, so blank lines at the end go too and the
  // file stops right after its last visible text.
  simtest::Spit(dir / "cut.reg", text);
  Result r = RunSim({"--json", "--trace", (dir / "cut.reg").string()});
  // Status 1 means that the call returned FALSE; the JSON document is still written whole and
  // carries the same number as exitCode.
  ASSERT_EQ(r.exit, 1) << r.err;
  EXPECT_TRUE(Has(r.err, "warning: ")) << "warnings still go to standard error";
  const json doc = Parse(r);
  EXPECT_EQ(doc.at("exitCode"), 1);
  const json& call = doc.at("calls").at(0);
  EXPECT_EQ(call.at("result"), false);
  EXPECT_EQ(call.at("message"),
            "Please delete registry key CurrentControlSet\\Services\\KX2750 and try again!");

  ASSERT_EQ(doc.at("warnings").size(), 1u);
  const json& warning = doc.at("warnings")[0];
  EXPECT_EQ(warning.at("file"), (dir / "cut.reg").string());
  EXPECT_TRUE(warning.at("line").is_number_integer());
  EXPECT_EQ(warning.at("what"), "the last line has no line end: the file may be cut off");
  // The warning's text member has to occur word for word on standard error, which ties the two
  // accounts of one warning together.
  EXPECT_TRUE(Has(r.err, warning.at("text").get<std::string>())) << r.err;

  // The trace: each operation with its result by name and code, and what
  // it meant; the notes between them.
  const json& trace = call.at("trace");
  ASSERT_TRUE(trace.is_array());
  // Notes take no number: for an operation, a note and an operation, the operations must be
  // numbered 1 and 2. The count is used again after the loop.
  std::size_t operations = 0, notes = 0;
  bool unitNamed = false, routeRefused = false;
  for (const json& step : trace) {
    if (step.contains("note")) {
      ++notes;
      continue;
    }
    ++operations;
    EXPECT_EQ(step.at("number"), operations);
    EXPECT_TRUE(step.at("operation").is_string());
    EXPECT_TRUE(step.at("key").is_string());
    EXPECT_TRUE(step.at("result").is_string());
    // The operation is tested first because at("value") throws on a step without that member; for
    // steps other than queries it is never looked up.
    if (step.at("operation") == "query" && step.at("value") == "Unit") {
      EXPECT_EQ(step.at("result"), "ERROR_SUCCESS");
      EXPECT_EQ(step.at("code"), 0);
      // The bytes spell KX27503 and its closing zero, the name the meaning below must give.
      EXPECT_EQ(step.at("data").at("hex"), "4b583237353033" "00");
      unitNamed = step.at("meaning") == "device Dev3: Unit names KX27503";
    }
    if (step.at("operation") == "open" && step.at("key") ==
                                              "SYSTEM\\CurrentControlSet\\Services\\KX2750\\Linkage") {
      EXPECT_EQ(step.at("result"), "ERROR_FILE_NOT_FOUND");
      EXPECT_EQ(step.at("code"), 2);
      routeRefused = step.at("meaning") ==
                     "the Linkage key does not open: the call returns FALSE with its message";
    }
  }
  // The checks inside the loop pass unnoticed if no such step turns up; the two flags make sure
  // that both steps were there with their meanings.
  EXPECT_TRUE(unitNamed) << trace.dump(1);
  EXPECT_TRUE(routeRefused) << trace.dump(1);
  EXPECT_GE(notes, 2u);
  // A second run without --json: the text report must give the same number of operations, notes
  // again not counted.
  EXPECT_TRUE(Has(RunSim({"--trace", (dir / "cut.reg").string()}).out,
                  "  trace: " + std::to_string(operations) + " registry operations"));
}

TEST(Json, EveryCallWithCalls) {
  Result r = RunSim({"--json", "--calls", "3"});
  ASSERT_EQ(r.exit, 0) << r.err;
  const json doc = Parse(r);
  ASSERT_EQ(doc.at("calls").size(), 3u);
  // The first call has something to change and the third must find nothing left to do; the second
  // is not looked at.
  EXPECT_GT(doc.at("calls")[0].at("changes").at("keys").size(), 0u);
  EXPECT_TRUE(doc.at("calls")[2].at("changes").at("keys").empty());
  EXPECT_EQ(doc.at("inputs")[0].at("name"), "built-in sample");
}

// A warning that names no line has "line": null (not 0, which names no
// line of a file either), and one that names no file "file": null.
TEST(Json, WarningsWithoutLineOrFileHaveNull) {
  TempDir dir;
  simtest::Spit(dir / "user.reg", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\r\n");
  Result r = RunSim({"--json", (dir / "user.reg").string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  // A copy, not a reference: the document Parse returns is a temporary and is gone at the end of
  // this statement.
  json warnings = Parse(r).at("warnings");
  ASSERT_EQ(warnings.size(), 1u) << r.err;
  EXPECT_TRUE(Has(warnings[0].at("what").get<std::string>(), "none of the keys the call reads"));
  EXPECT_EQ(warnings[0].at("file"), (dir / "user.reg").string());
  EXPECT_TRUE(warnings[0].at("line").is_null()) << warnings[0].dump();

  r = RunSim({"--json"}, {}, "REGEDIT4\r\n");  // standard input not named: not read
  ASSERT_EQ(r.exit, 0) << r.err;
  warnings = Parse(r).at("warnings");
  ASSERT_EQ(warnings.size(), 1u) << r.err;
  EXPECT_TRUE(Has(warnings[0].at("what").get<std::string>(), "standard input is not read"));
  EXPECT_TRUE(warnings[0].at("file").is_null()) << warnings[0].dump();
  EXPECT_TRUE(warnings[0].at("line").is_null()) << warnings[0].dump();
}

// Each call's part of the report is made when the call is, and a run's
// parts past a few MiB are kept in a temporary file, not in memory: 300
// traced calls (9 MB of JSON) are all there, in order, and with TMPDIR a
// file, where none can be made, the run says it cannot keep them.
TEST(Json, ManyTracedCallsAreKeptOutOfMemory) {
  Result r = RunSim({"--json", "--calls", "300", "--trace"});
  ASSERT_EQ(r.exit, 0) << r.err;
  const json doc = Parse(r);
  ASSERT_EQ(doc.at("calls").size(), 300u);
  // Numbers start at 1 while the array starts at 0, so a part lost, doubled or out of order shows
  // at its index.
  for (std::size_t i = 0; i < 300; ++i) {
    EXPECT_EQ(doc.at("calls")[i].at("number"), i + 1);
    EXPECT_GT(doc.at("calls")[i].at("trace").size(), 100u);
  }
  EXPECT_EQ(doc.at("exitCode"), 0);
  TempDir dir;
  // A plain file where a directory is expected, so nothing can be created beneath it.
  simtest::Spit(dir / "file", "");
  r = RunSim({"--json", "--calls", "300", "--trace"}, {"TMPDIR=" + (dir / "file").string()});
  EXPECT_EQ(r.exit, 2);
  EXPECT_TRUE(Has(r.err, "cannot keep the report in a temporary file")) << r.err;
  // Standard output stays empty on this failure, so a script never gets half a document.
  EXPECT_EQ(r.out, "");
}

TEST(Quiet, OnlyWarningsErrorsAndTheExitStatus) {
  TempDir dir;
  Result ok = RunSim({"--quiet", "--undo", (dir / "undo.reg").string()});
  EXPECT_EQ(ok.exit, 0);
  EXPECT_EQ(ok.out, "");
  EXPECT_EQ(ok.err, "");
  // Quiet silences the report, not the work: the undo file is still written.
  EXPECT_TRUE(std::filesystem::exists(dir / "undo.reg"));

  Result fails = RunSim({"--quiet", Example("route-fails.reg").string()});
  EXPECT_EQ(fails.exit, 1);
  EXPECT_EQ(fails.out, "");
  // Compared whole, so a second line on standard error would fail the test.
  EXPECT_EQ(fails.err,
            "reg2750-sim: call 1 returned FALSE: Please delete registry key "
            "CurrentControlSet\\Services\\KX2750 and try again!\n");

  simtest::Spit(dir / "hkcu.reg", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n");
  Result warned = RunSim({"--quiet", (dir / "hkcu.reg").string()});
  // A warning alone leaves the exit status at 0.
  EXPECT_EQ(warned.exit, 0);
  EXPECT_EQ(warned.out, "");
  EXPECT_TRUE(Has(warned.err, "reg2750-sim: warning: ")) << warned.err;

  Result usage = RunSim({"--quiet", "--json"});
  EXPECT_EQ(usage.exit, 2);
  EXPECT_TRUE(Has(usage.err, "--quiet shows no report: it cannot go with --json")) << usage.err;
}

TEST(Version, IsTheProjectsVersion) {
  Result r = RunSim({"--version"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, std::string("reg2750-sim ") + REG2750_VERSION + "\n");
}

TEST(Colour, OnATerminalWhoseTermIsNotDumbAndNeverWithNoColor) {
  Result coloured = RunOnTerminal({}, {"TERM=xterm"});
  EXPECT_EQ(coloured.exit, 0);
  // The green code stands directly before the plus sign of a key line, and the line below looks
  // for the reset directly after the result.
  EXPECT_TRUE(Has(coloured.out, "\x1b[32m+ HKEY_LOCAL_MACHINE")) << coloured.out;
  EXPECT_TRUE(Has(coloured.out, "TRUE\x1b[0m"));

  // "TERM" alone: unset.
  for (const std::vector<std::string>& env : std::vector<std::vector<std::string>>{
           {"TERM=xterm", "NO_COLOR=1"}, {"TERM=xterm", "NO_COLOR="}, {"TERM=dumb"}, {"TERM"}}) {
    // An empty NO_COLOR turns colour off just as a set one does. The last entry of each list is
    // the setting that decides, hence env.back() in the messages.
    Result plain = RunOnTerminal({}, env);
    EXPECT_EQ(plain.exit, 0);
    // Shows that a report came out at all; without it, empty output would pass the check for
    // missing escape codes.
    EXPECT_TRUE(Has(plain.out, "Call 1: TRUE")) << env.back();
    EXPECT_FALSE(Has(plain.out, "\x1b[")) << env.back();
  }
  // The same TERM that gave colour above, now into a pipe: the missing terminal alone makes the
  // output plain.
  Result piped = RunSim({}, {"TERM=xterm"});
  EXPECT_TRUE(Has(piped.out, "Call 1: TRUE"));
  EXPECT_FALSE(Has(piped.out, "\x1b["));
}

}  // namespace
