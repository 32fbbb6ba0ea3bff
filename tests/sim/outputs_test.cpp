// The outputs of reg2750-sim as a new user meets them: an output that is an
// input or another output under another spelling, a directory, a symbolic
// link, standard output ('-'), a stop by SIGTERM while the files are
// written, and a standard output closed before the report is shown.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_util.h"
#include "tools/sim/files/file_io.h"

namespace {

using simtest::Child;
using simtest::Example;
using simtest::Has;
using simtest::Result;
using simtest::RunSimIn;
using simtest::Slurp;
using simtest::Spit;
using simtest::TempDir;
namespace fs = std::filesystem;

const char kKept[] = "left as it was";

// The files of `dir` whose names hold ".tmp-": temporary files left behind.
std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (Has(entry.path().filename().string(), ".tmp-")) found.push_back(entry.path().string());
  return found;
}

struct Refused {
  const char* name;
  std::vector<std::string> args;  // run in a directory holding m.reg, cc.reg and adir/
  const char* error;
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

const Refused kRefused[] = {
    {"ChangesOverItsInput", {"--changes", "m.reg", "m.reg"}, "cannot write 'm.reg': it is the input 'm.reg'"},
    {"AfterOverItsInputSpelledOtherwise", {"--after", "./adir/../m.reg", "m.reg"}, "it is the input 'm.reg'"},
    {"AfterOverAHardLinkToTheInput", {"--after", "hard.reg", "m.reg"}, "it is the input 'm.reg'"},
    {"AfterOverASymbolicLinkToTheInput", {"--after", "soft.reg", "m.reg"}, "it is the input 'm.reg'"},
    {"TwoOutputsOneFile", {"--changes", "c.reg", "--after", "./c.reg", "m.reg"},
     "cannot write './c.reg': it is the same file as the output 'c.reg'"},
    {"TwoOutputsOneExistingFile", {"--changes", "cc.reg", "--after", "adir/../cc.reg", "m.reg"},
     "it is the same file as the output 'cc.reg'"},
    {"AfterIsADirectory", {"--changes", "cc.reg", "--after", "adir", "m.reg"},
     "cannot write 'adir': it is a directory"},
    {"DirectoryMissing", {"--changes", "cc.reg", "--after", "nowhere/a.reg", "m.reg"},
     "cannot write 'nowhere/a.reg': no directory 'nowhere'"},
    {"TwoOutputsOnStandardOutput", {"--changes", "-", "--after", "-", "m.reg"},
     "only one output may be standard output ('-')"},
    {"SaveStateOverItsInput", {"--save-state", "m.reg", "m.reg"}, "it is the input 'm.reg'"},
    // Without an input the preview is of the built-in sample, which is no
    // reason to replace an export.
    {"SampleOverAnExport", {"--after", "m.reg"},
     "cannot write 'm.reg': it is there, and no input is named: a preview of the built-in sample "
     "replaces no file (name the input, or '-' for standard input)"},
    {"SampleOverALinkToAnExport", {"--changes", "new.reg", "--undo", "soft.reg"},
     "cannot write 'soft.reg': it is there, and no input is named"},
    // The messages cannot go into a file replaced.
    {"OverStandardError", {"--after", "/dev/stderr", "m.reg"},
     "cannot write '/dev/stderr': it is the file standard error goes to"},
};

class RefusedOutputs : public ::testing::TestWithParam<Refused> {};

// Exit 2 before anything is written: the input and cc.reg as they were, no
// temporary file left.
TEST_P(RefusedOutputs, NothingIsReplaced) {
  const Refused& c = GetParam();
  TempDir dir;
  const std::string machine = Slurp(Example("one-adapter.reg"));
  Spit(dir / "m.reg", machine);
  Spit(dir / "cc.reg", kKept);
  fs::create_directory(dir / "adir");
  fs::create_hard_link(dir / "m.reg", dir / "hard.reg");
  fs::create_symlink("m.reg", dir / "soft.reg");
  const std::vector<std::string> before = dir.Files();

  Result r = RunSimIn(dir.path(), c.args);
  EXPECT_EQ(r.exit, 2) << r.err;
  EXPECT_TRUE(Has(r.err, c.error)) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Slurp(dir / "m.reg"), machine);
  EXPECT_EQ(Slurp(dir / "cc.reg"), kKept);
  EXPECT_EQ(dir.Files(), before);
  EXPECT_TRUE(fs::is_empty(dir / "adir"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedOutputs, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard input that is a file is an input like any other.
TEST(Outputs, StandardInputIsProtectedWhenItIsAFile) {
  TempDir dir;
  const std::string machine = Slurp(Example("one-adapter.reg"));
  Spit(dir / "m.reg", machine);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open((dir / "m.reg").c_str(), O_RDONLY);
    ::dup2(in, 0);
    ::execl(simtest::Sim().c_str(), "reg2750-sim", "--after", (dir / "m.reg").c_str(), "-",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
  EXPECT_EQ(Slurp(dir / "m.reg"), machine);
}

// `reg2750-sim --after m.reg < m.reg`: standard input is not read unless
// named '-' (said so), and the export is not replaced by a preview of the
// sample.
TEST(Outputs, StandardInputNotNamedIsNotReadAndReplacesNothing) {
  TempDir dir;
  const std::string machine = Slurp(Example("one-adapter.reg"));
  Spit(dir / "m.reg", machine);
  const std::string unread = "standard input is not read: no input is named, so the preview is of "
                             "the built-in sample (name '-' to read standard input)";
  Result r = RunSimIn(dir.path(), {"--after", "m.reg"}, {}, machine);
  EXPECT_EQ(r.exit, 2);
  EXPECT_TRUE(Has(r.err, "warning: " + unread)) << r.err;
  EXPECT_TRUE(Has(r.err, "cannot write 'm.reg': it is there")) << r.err;
  EXPECT_EQ(Slurp(dir / "m.reg"), machine);
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"m.reg"});

  r = RunSimIn(dir.path(), {}, {}, machine);
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "reg2750-sim: warning: " + unread + "\n");
  EXPECT_TRUE(Has(r.out, "Input: built-in sample")) << r.out;
  // Nothing to read (an empty file, as the suite's runs give): no word of it.
  r = RunSimIn(dir.path(), {});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// `--after /dev/stdout > o.txt`, or `--after o.txt > o.txt`: the file that
// is standard output is standard output, as '-' is: it holds the file, the
// report goes to standard error, and nothing is lost into a file replaced.
TEST(Outputs, TheFileStandardOutputGoesToIsStandardOutput) {
  TempDir dir;
  const std::string example = Example("one-adapter.reg").string();
  ASSERT_EQ(RunSimIn(dir.path(), {"--after", "after.reg", example}).exit, 0);
  Result r = RunSimIn(dir.path(), {"--after", "/dev/stdout", example});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(r.out == Slurp(dir / "after.reg")) << "standard output is not the --after file";
  EXPECT_TRUE(Has(r.err, "Call 1: TRUE")) << r.err;
  EXPECT_TRUE(Has(r.err, "State after the call written to /dev/stdout")) << r.err;
  r = RunSimIn(dir.path(), {"--after", "/dev/stdout", "--changes", "-", example});
  EXPECT_EQ(r.exit, 2);
  EXPECT_TRUE(Has(r.err, "only one output may be standard output")) << r.err;
}

// A pipe named as an output by a name the kernel follows (/dev/fd/N, as a
// shell's >(...) gives) is written to as it is, like a named pipe.
TEST(Outputs, PipeByItsDescriptorIsWrittenToAsItIs) {
  TempDir dir;
  const std::string example = Example("one-adapter.reg").string();
  ASSERT_EQ(RunSimIn(dir.path(), {"--changes", "changes.reg", example}).exit, 0);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (::dup2(fds[1], 5) < 0 || !std::freopen("/dev/null", "w", stdout)) ::_exit(126);
    ::execl(simtest::Sim().c_str(), "reg2750-sim", "--changes", "/dev/fd/5", example.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(got == Slurp(dir / "changes.reg")) << got.size() << " bytes from the pipe";
}

// Each output's temporary file is made beside it, never in the temporary
// directory (from which a rename onto another file system fails): with
// TMPDIR a file, in which nothing can be made, the files are written.
TEST(Outputs, TemporaryFilesAreMadeBesideTheirOutputs) {
  TempDir dir;
  Spit(dir / "not-a-directory", "");
  fs::create_directory(dir / "d");
  Result r = RunSimIn(dir.path(), {"--changes", "c.reg", "--after", "d/a.reg"},
                      {"TMPDIR=" + (dir / "not-a-directory").string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(Has(Slurp(dir / "c.reg"), "\"Route\"=hex(7):"));
  EXPECT_TRUE(Has(Slurp(dir / "d" / "a.reg"), "\"Route\"=hex(7):"));
}

// Out of memory (here a process held to 100 MB and a key of 300,000
// values, which takes more): a message and exit 2, nothing written, no
// temporary file left, never an abort. (Not under AddressSanitizer, whose
// shadow memory alone is more than the limit.)
TEST(Outputs, OutOfMemoryIsExitTwoWithNothingWritten) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a limit on the address space leaves AddressSanitizer no room";
#endif
  TempDir dir;
  std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KX2750]\r\n";
  for (int i = 0; i < 300000; ++i) text += "\"V" + std::to_string(i) + "\"=\"x\"\r\n";
  Spit(dir / "big.reg", text);
  Spit(dir / "small.reg", Slurp(Example("one-adapter.reg")));
  auto limited = [&](const char* input) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const struct rlimit limit = {100u << 20, 100u << 20};
      if (::setrlimit(RLIMIT_AS, &limit) != 0 || ::chdir(dir.path().c_str()) != 0 ||
          !std::freopen("err", "w", stderr) || !std::freopen("/dev/null", "w", stdout))
        ::_exit(126);
      ::execl(simtest::Sim().c_str(), "reg2750-sim", "--after", "after.reg", input,
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  };
  int status = limited("small.reg");  // the limit leaves room for a machine's export
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Slurp(dir / "err");
  fs::remove(dir / "after.reg");
  status = limited("big.reg");
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_TRUE(Has(Slurp(dir / "err"), "reg2750-sim: out of memory: ")) << Slurp(dir / "err");
  EXPECT_TRUE(Has(Slurp(dir / "err"), "nothing is written")) << Slurp(dir / "err");
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"big.reg", "err", "small.reg"}));
}

// A spool gives back every byte in order, those in memory and those past
// it in its temporary file; that file is made in the temporary directory.
TEST(Spool, GivesBackEveryByteInOrder) {
  std::string error, given, back;
  {
    sim::Spool spool(16);
    for (int i = 0; i < 100; ++i) {
      const std::string piece = "piece " + std::to_string(i) + ";";
      given += piece;
      ASSERT_TRUE(spool.Append(piece, &error)) << error;
    }
    ASSERT_TRUE(spool.CopyTo([&back](std::string_view bytes) { back.append(bytes); }, &error));
  }
  EXPECT_EQ(back, given);

  TempDir dir;
  Spit(dir / "file", "");
  const char* was = std::getenv("TMPDIR");
  const std::string before = was ? was : "";
  ::setenv("TMPDIR", (dir / "file").c_str(), 1);
  sim::Spool spool(16);
  EXPECT_TRUE(spool.Append("in memory", &error));
  EXPECT_FALSE(spool.Append("past the memory's 16 bytes", &error));
  EXPECT_TRUE(Has(error, "cannot keep the report in a temporary file")) << error;
  if (was) {
    ::setenv("TMPDIR", before.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

// A commit is all or nothing: when a file cannot be replaced (here one that
// became a directory after its checks), the files replaced before it get
// their old content back, a file made before it goes, and no temporary file
// is left.
TEST(Outputs, FailedCommitPutsBackTheFilesReplaced) {
  TempDir dir;
  Spit(dir / "a.reg", "old a");
  Spit(dir / "b.reg", "old b");
  std::string error;
  {
    sim::OutputFiles outputs;
    for (const char* name : {"a.reg", "new.reg", "b.reg"}) {
      const int index = outputs.Add((dir / name).string(), &error);
      ASSERT_GE(index, 0) << error;
      ASSERT_TRUE(outputs.Write(index, std::string("new ") + name, &error)) << error;
    }
    fs::remove(dir / "b.reg");
    fs::create_directory(dir / "b.reg");
    Spit(dir / "b.reg" / "inside", "x");
    EXPECT_FALSE(outputs.Commit(&error));
  }
  EXPECT_TRUE(Has(error, "cannot replace '" + (dir / "b.reg").string() + "'")) << error;
  EXPECT_FALSE(Has(error, "replaced all the same")) << error;
  EXPECT_EQ(Slurp(dir / "a.reg"), "old a");
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"a.reg", "b.reg"}));
  EXPECT_TRUE(Temporaries(dir.path()).empty());
}

// A symbolic link is written through: the link stays, its target gets the
// state after the call; a link to a file not there yet makes that file.
TEST(Outputs, SymbolicLinkIsWrittenThrough) {
  TempDir dir;
  fs::create_directory(dir / "d");
  Spit(dir / "target.reg", kKept);
  fs::create_symlink("../target.reg", dir / "d" / "link");
  fs::create_symlink("new.reg", dir / "d" / "dangling");
  Spit(dir / "m.reg", RunSimIn(dir.path(), {"--print-sample"}).out);
  Result r = RunSimIn(dir.path(), {"--after", "d/link", "--changes", "d/dangling", "m.reg"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "d" / "link"));
  EXPECT_TRUE(fs::is_symlink(dir / "d" / "dangling"));
  EXPECT_EQ(Slurp(dir / "target.reg").rfind("REGEDIT4\r\n", 0), 0u);
  EXPECT_TRUE(Has(Slurp(dir / "target.reg"), "\"Route\"=hex(7):"));
  EXPECT_TRUE(Has(Slurp(dir / "d" / "new.reg"), "\"Route\"=hex(7):"));
  EXPECT_TRUE(Temporaries(dir.path()).empty());
}

// A device named as an output is written to, never replaced (the run may
// be root's, who could rename a file onto /dev/null).
TEST(Outputs, DeviceIsWrittenToInPlace) {
  TempDir dir;
  Result r = RunSimIn(dir.path(), {"--after", "/dev/null", "--changes", "c.reg"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(Has(r.out, "State after the call written to /dev/null")) << r.out;
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"c.reg"});
}

// '-' is standard output: the file's bytes exactly, the report on standard
// error, no file named '-'.
TEST(Outputs, DashIsStandardOutput) {
  TempDir dir;
  const std::string example = Example("one-adapter.reg").string();
  Result file = RunSimIn(dir.path(), {"--after", "after.reg", example});
  ASSERT_EQ(file.exit, 0) << file.err;
  for (const char* option : {"--after", "--changes", "--save-state"}) {
    TempDir cwd;
    Result r = RunSimIn(cwd.path(), {option, "-", example}, {"TMPDIR=" + cwd.path().string()});
    ASSERT_EQ(r.exit, 0) << option << ": " << r.err;
    EXPECT_EQ(r.out.rfind("\xFF\xFEW\0i\0n\0", 0), 0u) << option;  // the file, UTF-16LE
    EXPECT_TRUE(Has(r.err, "Call 1: TRUE")) << r.err;
    EXPECT_TRUE(Has(r.err, "written to standard output (version 5.00)")) << r.err;
    EXPECT_TRUE(cwd.Files().empty()) << option;  // neither '-' nor a temporary file
    if (std::string(option) == "--after") {
      EXPECT_EQ(r.out, Slurp(dir / "after.reg"));
    }
  }
}

// With an output named '-' the JSON document goes to standard error, as the
// report does, and names that output "standard output".
TEST(Outputs, DashWithJsonPutsTheDocumentOnStandardError) {
  TempDir cwd;
  Result r = RunSimIn(cwd.path(), {"--json", "--changes", "-", "--after", "a.reg"},
                      {"TMPDIR=" + cwd.path().string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out.rfind("REGEDIT4\r\n", 0), 0u) << r.out;  // the file alone
  const nlohmann::json doc = nlohmann::json::parse(r.err);
  ASSERT_EQ(doc.at("files").size(), 2u);
  EXPECT_EQ(doc.at("files")[0].at("path"), "standard output");
  EXPECT_EQ(doc.at("files")[1].at("path"), "a.reg");
}

// A file of `keys` keys outside the call's area: --after passes them
// through, so that what it writes fills more than a pipe holds.
std::string LargeMachine(int keys) {
  std::string text = "REGEDIT4\r\n";
  for (int i = 0; i < keys; ++i)
    text += "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\\Key" + std::to_string(i) +
            "]\r\n\"Value\"=\"some text to pass through unread\"\r\n";
  return text + "\r\n";
}

// SIGTERM while the outputs are being made: stopped by it, and no temporary
// file left, whether it comes while the input is read (a named pipe the
// test writes half of, kept for --after in the temporary directory) or
// while '-' is copied to a standard output nobody reads.
TEST(Outputs, SigtermWhileWritingLeavesNoTemporary) {
  {
    TempDir dir;
    const fs::path fifo = dir / "machine.reg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir / "tmp");
    Child child = simtest::Start({"--changes", "c.reg", "--after", "a.reg", "machine.reg"},
                                 dir.path(), {"TMPDIR=" + (dir / "tmp").string()});
    const std::string machine = Slurp(Example("one-adapter.reg"));
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const std::size_t half = machine.size() / 2;
    ASSERT_EQ(::write(writer, machine.data(), half), static_cast<ssize_t>(half));
    // The outputs' temporary files are made before the input is read,
    // beside them, not in the temporary directory.
    for (int i = 0; i < 10000 && Temporaries(dir.path()).size() < 2; ++i) ::usleep(1000);
    EXPECT_EQ(Temporaries(dir.path()).size(), 2u);  // c.reg's and a.reg's
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    ::kill(child.pid, SIGTERM);
    std::string err;
    EXPECT_EQ(simtest::Finish(child, &err, 20), 128 + SIGTERM) << err;
    ::close(writer);
    EXPECT_TRUE(Temporaries(dir.path()).empty());
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"machine.reg", "tmp"}));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  }
  {
    TempDir dir;
    Spit(dir / "large.reg", LargeMachine(20000));
    fs::create_directory(dir / "tmp");
    Child child = simtest::Start({"--after", "-", "large.reg"}, dir.path(),
                                 {"TMPDIR=" + (dir / "tmp").string()});
    char first[16];
    ASSERT_EQ(::read(child.output, first, sizeof first), static_cast<ssize_t>(sizeof first));
    EXPECT_EQ(Temporaries(dir / "tmp").size(), 1u);  // being copied, the pipe full
    ::kill(child.pid, SIGTERM);
    std::string err;
    EXPECT_EQ(simtest::Finish(child, &err), 128 + SIGTERM) << err;
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"large.reg", "tmp"}));
  }
}

// `reg2750-sim --calls 5000 --after pp.reg | head`: the file is written
// before the report, and a standard output closed on it (a pipe whose
// reader has gone, or no standard output at all) ends the run with exit 3
// and a message, not a SIGPIPE.
TEST(Outputs, ClosedStandardOutputExitsThreeWithTheFilesWritten) {
  TempDir reference;
  ASSERT_EQ(RunSimIn(reference.path(), {"--after", "pp.reg"}).exit, 0);
  const std::string expected = Slurp(reference / "pp.reg");
  for (const char* how : {"pipe", "closed"}) {
    TempDir dir;
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (std::string(how) == "pipe") {
        int fds[2];
        if (::pipe(fds) != 0) ::_exit(126);
        ::close(fds[0]);  // head has read its lines and gone
        ::dup2(fds[1], 1);
      } else {
        ::close(1);
      }
      const std::string err = (dir / "err").string();
      if (!std::freopen(err.c_str(), "w", stderr) || ::chdir(dir.path().c_str()) != 0)
        ::_exit(126);
      ::execl(simtest::Sim().c_str(), "reg2750-sim", "--calls", "5000", "--after", "pp.reg",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << how << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 3) << how;
    EXPECT_EQ(Slurp(dir / "pp.reg"), expected) << how;
    EXPECT_TRUE(Has(Slurp(dir / "err"), "cannot write the report to standard output")) << how;
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"err", "pp.reg"})) << how;
  }
}

// A device that cannot be written (a full one) is exit 3 as a full standard
// output is: the files are in place, and a line says what was cut short.
TEST(Outputs, FullDeviceExitsThreeWithTheFilesWritten) {
  TempDir dir;
  Result r = RunSimIn(dir.path(), {"--changes", "/dev/full", "--after", "a.reg"});
  EXPECT_EQ(r.exit, 3) << r.err;
  EXPECT_TRUE(Has(r.err, "cannot write to '/dev/full'")) << r.err;
  EXPECT_TRUE(Has(r.err, "the files are written")) << r.err;
  EXPECT_TRUE(Has(Slurp(dir / "a.reg"), "\"Route\"=hex(7):"));
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"a.reg"});
}

}  // namespace
