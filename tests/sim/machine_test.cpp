// reg2750-sim on exports of 64-bit Windows: the kind of machine decided from
// the export (HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node, in any letter case)
// or by --machine, the logical devices of both views read as the DLL reads
// them there, the report naming the machine and its views, the exports
// whose keys were made for another view than the one the preview takes
// them for reported, and every key kept where the export had it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "regfile/regtree.h"
#include "run_util.h"

namespace {

using simtest::Has;
using simtest::Result;
using simtest::RunSim;
using simtest::Slurp;
using simtest::Spit;
using simtest::TempDir;

const std::string kMachine = "HKEY_LOCAL_MACHINE\\";
const std::string kServices = kMachine + "SYSTEM\\CurrentControlSet\\Services\\";
const std::string kDevices64 = kMachine + "SOFTWARE\\HALBERK\\BRELK\\LogDevices";
const std::string kDevices32 = kMachine + "SOFTWARE\\Wow6432Node\\HALBERK\\BRELK\\LogDevices";

// An adapter; KX27504 with its address; a 64-bit program's device naming
// KX27504 below SOFTWARE, the setup's naming KX27502 below `node` (the
// 32-bit view, as the 64-bit regedit exports it).
std::string Export64(const std::string& node = "Wow6432Node") {
  return "REGEDIT4\r\n\r\n"
         "[" + kServices + "NDIS27501]\r\n\r\n"
         "[" + kServices + "KX27504]\r\n\r\n"
         "[" + kServices + "KX27504\\Parameters]\r\n\"IpAddr\"=\"10.0.0.4\"\r\n\r\n"
         "[" + kDevices64 + "\\Printer]\r\n\"Unit\"=\"KX27504\"\r\n\r\n"
         "[" + kMachine + "SOFTWARE\\" + node + "]\r\n\r\n"
         "[" + kMachine + "SOFTWARE\\" + node + "\\HALBERK\\BRELK\\LogDevices\\Dev0]\r\n"
         "\"Unit\"=\"KX27502\"\r\n\r\n";
}

std::string RouteOf(const std::string& after) {
  regfile::Tree tree;
  regfile::Read(after, "after.reg", tree);
  for (const regfile::KeyData& key : tree.List())
    if (regfile::SameName(key.path, kServices + "KX2750\\Linkage"))
      for (const regfile::ValueData& value : key.values)
        if (value.name == "Route") return value.data;
  return "(none)";
}

const std::string kRoute24("\"KX27502\"\0\"KX27504\"\0\0", 21);

TEST(Machine64, ExportWithWow6432NodeIsPreviewedWithBothViews) {
  TempDir dir;
  Spit(dir / "m.reg", Export64());
  Result r = RunSim({"--after", (dir / "after.reg").string(), (dir / "m.reg").string()});
  ASSERT_EQ(r.exit, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(Has(r.out, "Machine: 64-bit Windows (the inputs hold HKEY_LOCAL_MACHINE\\SOFTWARE\\"
                         "Wow6432Node); the call reads the logical devices of both registry views:\n"
                         "  32-bit view: " + kDevices32 + ", 1 device\n"
                         "  64-bit view: " + kDevices64 + ", 1 device\n"))
      << r.out;
  // Both units named: KX27504 keeps its settings, KX27502 is made.
  EXPECT_TRUE(Has(r.out, "+ " + kServices + "KX27502  (key created)")) << r.out;
  EXPECT_FALSE(Has(r.out, "KX27504  (key deleted)")) << r.out;
  EXPECT_EQ(RouteOf(Slurp(dir / "after.reg")), kRoute24);
}

TEST(Machine64, Wow6432NodeInAnyLetterCase) {
  TempDir dir;
  Spit(dir / "m.reg", Export64("WOW6432NODE"));
  Result r = RunSim({"--after", (dir / "after.reg").string(), (dir / "m.reg").string()});
  ASSERT_EQ(r.exit, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "Machine: 64-bit Windows")) << r.out;
  EXPECT_EQ(RouteOf(Slurp(dir / "after.reg")), kRoute24);
}

// Every key stays where the export had it: the devices are only read, so
// --after gives the export back with the services the call wrote, and the
// changes and the undo file name only keys below the services root.
TEST(Machine64, KeysStayWhereTheExportHadThem) {
  TempDir dir;
  Spit(dir / "m.reg", Export64());
  Result r = RunSim({"--after", (dir / "after.reg").string(), "--changes",
                     (dir / "changes.reg").string(), "--undo", (dir / "undo.reg").string(),
                     (dir / "m.reg").string()});
  ASSERT_EQ(r.exit, 0) << r.out << r.err;
  const std::string after = Slurp(dir / "after.reg");
  const std::string input = Export64();
  const std::string devices = input.substr(input.find("[" + kDevices64));
  EXPECT_TRUE(Has(after, devices)) << "the devices of both views as they stood:\n" << after;
  for (const char* file : {"changes.reg", "undo.reg"}) {
    const std::string text = Slurp(dir / file);
    EXPECT_FALSE(Has(text, "SOFTWARE")) << file << ":\n" << text;
    EXPECT_TRUE(Has(text, kServices + "KX27502")) << file << ":\n" << text;
  }
}

TEST(Machine64, Machine32OnA64BitExportSaysWhatIsLeftOut) {
  TempDir dir;
  Spit(dir / "m.reg", Export64());
  Result r = RunSim({"--machine", "32", "--after", (dir / "after.reg").string(),
                     (dir / "m.reg").string()});
  ASSERT_EQ(r.exit, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.err, "warning: " + (dir / "m.reg").string() + ": the inputs hold " + kMachine +
                             "SOFTWARE\\Wow6432Node, as 64-bit Windows stores a 32-bit program's "
                             "SOFTWARE, but --machine 32 previews 32-bit Windows"))
      << r.err;
  EXPECT_TRUE(Has(r.out, "Machine: 32-bit Windows (--machine 32)")) << r.out;
  // On 32-bit Windows SOFTWARE is the one view: KX27504 alone is named.
  EXPECT_EQ(RouteOf(Slurp(dir / "after.reg")), std::string("\"KX27504\"\0\0", 11));
  EXPECT_EQ(RunSim({"--strict", "--machine", "32", (dir / "m.reg").string()}).exit, 2);
}

// A branch export of 64-bit Windows looks alike from either regedit: with
// --machine 64 its SOFTWARE is the 64-bit view, and the preview says so.
TEST(Machine64, Machine64OnABranchExportSaysWhatItTakesItFor) {
  TempDir dir;
  Spit(dir / "branch.reg", "REGEDIT4\r\n\r\n[" + kDevices64 + "\\Printer]\r\n\"Unit\"=\"KX27504\"\r\n\r\n");
  Result plain = RunSim({(dir / "branch.reg").string()});
  EXPECT_TRUE(Has(plain.out, "Machine: 32-bit Windows (the inputs hold no HKEY_LOCAL_MACHINE\\"
                             "SOFTWARE\\Wow6432Node); the call reads the logical devices of its "
                             "one registry view:\n  " + kDevices64 + ", 1 device\n"))
      << plain.out;
  Result r = RunSim({"--machine", "64", (dir / "branch.reg").string()});
  EXPECT_TRUE(Has(r.err, "--machine 64, but the inputs hold no " + kMachine +
                             "SOFTWARE\\Wow6432Node: their SOFTWARE is taken for the 64-bit view"))
      << r.err;
  EXPECT_TRUE(Has(r.out, "  32-bit view: " + kDevices32 + ", not there\n"
                         "  64-bit view: " + kDevices64 + ", 1 device\n"))
      << r.out;
}

// The 32-bit regedit's export of 64-bit Windows holds the 32-bit view alone:
// it lists SOFTWARE\Classes\Wow6432Node (both views have it, 32-bit Windows
// has none) but no SOFTWARE\Wow6432Node.
TEST(Machine64, ExportOfA32BitProgramOn64BitWindowsIsReported) {
  TempDir dir;
  Spit(dir / "m32.reg", "REGEDIT4\r\n\r\n[" + kMachine + "SOFTWARE\\Classes\\Wow6432Node]\r\n\r\n[" +
                            kDevices64 + "\\Dev0]\r\n\"Unit\"=\"KX27502\"\r\n\r\n");
  Result r = RunSim({(dir / "m32.reg").string()});
  EXPECT_TRUE(Has(r.err, "the inputs were exported by a 32-bit program on 64-bit Windows")) << r.err;
  EXPECT_TRUE(Has(r.out, "Machine: 32-bit Windows")) << r.out;
  Result forced = RunSim({"--machine", "64", (dir / "m32.reg").string()});
  EXPECT_TRUE(Has(forced.err, "are a 32-bit program's export, whose SOFTWARE is the 32-bit view"))
      << forced.err;
}

TEST(Machine64, TheTraceAndTheJsonNameTheViews) {
  TempDir dir;
  Spit(dir / "m.reg", Export64());
  Result traced = RunSim({"--trace", (dir / "m.reg").string()});
  EXPECT_TRUE(Has(traced.out, "open SOFTWARE\\HALBERK\\BRELK\\LogDevices (64-bit view) = "
                              "ERROR_SUCCESS -- the list of logical devices (64-bit view)"))
      << traced.out;
  EXPECT_TRUE(Has(traced.out, "device Printer (64-bit view): Unit names KX27504")) << traced.out;
  EXPECT_TRUE(Has(traced.out, "2 units named (KX27502 by Dev0, KX27504 by Printer (64-bit view))"))
      << traced.out;

  Result r = RunSim({"--json", "--trace", (dir / "m.reg").string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  const nlohmann::json& machine = doc.at("machine");
  EXPECT_EQ(machine.at("windows"), 64);
  EXPECT_EQ(machine.at("decidedBy"), "inputs");
  ASSERT_EQ(machine.at("views").size(), 2u);
  EXPECT_EQ(machine.at("views")[0].at("view"), "32-bit view");
  EXPECT_EQ(machine.at("views")[0].at("logDevices"), kDevices32);
  EXPECT_EQ(machine.at("views")[1].at("devices"), 1);
  std::size_t in64 = 0;
  for (const nlohmann::json& step : doc.at("calls")[0].at("trace"))
    if (step.contains("view")) {
      EXPECT_EQ(step.at("view"), "64-bit");
      ++in64;
    }
  EXPECT_EQ(in64, 7u) << "open, enum #0, open Printer, query, close Printer, enum #1, close";
}

TEST(Machine64, MachineTakes32Or64) {
  Result r = RunSim({"--machine", "16"});
  EXPECT_EQ(r.exit, 2);
  EXPECT_TRUE(Has(r.err, "--machine is 32 (32-bit Windows) or 64 (64-bit Windows), not '16'"))
      << r.err;
}

}  // namespace
