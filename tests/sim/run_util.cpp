/*
 * Runs the simulator as a child process and gathers its output and exit code. Three routes end in
 * ExecSim: RunSimIn redirects the standard streams to files and waits, Start leaves the child
 * running on pipes, and RunOnTerminal gives it a pseudo-terminal. A child from Start has to be
 * handed to Finish, which closes the pipes, reaps the process and removes its error file.
 */
#include "run_util.h"

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace simtest {

namespace fs = std::filesystem;

namespace {

// The link names the running test binary, so the simulator is found whatever the current directory
// is.
fs::path BinDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// In the child: NO_COLOR cleared, then `env` ("NAME=value", or "NAME" to
// unset it) set; runs the simulator with `args`.
[[noreturn]] void ExecSim(const std::vector<std::string>& args,
                          const std::vector<std::string>& env) {
  ::unsetenv("NO_COLOR");
  for (const std::string& e : env) {
    // Splits at the first '=' only: "A=b=c" sets A to "b=c", and "A=" sets A to an empty value.
    std::size_t eq = e.find('=');
    if (eq == std::string::npos)
      ::unsetenv(e.c_str());
    else
      ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
  // argv points into `program` and `copies`, so both must stay alive and unresized until execv.
  // That call returns only on failure; _exit then ends the child without flushing stdio buffers
  // copied from the test process.
  std::string program = Sim();
  std::vector<char*> argv{&program[0]};
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

int WaitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  // -1 stands for a run ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string Sim() { return (BinDir() / "reg2750-sim").string(); }
fs::path Example(const char* name) { return fs::path(REG2750_EXAMPLES_DIR) / name; }

// A file that cannot be opened gives "", the same as an empty one.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The temporary stream closes at the end of the statement, so the bytes are written out before a
// child is started on the file.
void Spit(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, hence the writable string.
  std::string name = (fs::temp_directory_path() / "reg2750-sim-test-XXXXXX").string();
  dir_ = ::mkdtemp(&name[0]);
}

TempDir::~TempDir() { fs::remove_all(dir_); }

std::vector<std::string> TempDir::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

Result RunSim(const std::vector<std::string>& args, const std::vector<std::string>& env,
              const std::string& input) {
  return RunSimIn(fs::current_path(), args, env, input);
}

Result RunSimIn(const fs::path& cwd, const std::vector<std::string>& args,
                const std::vector<std::string>& env, const std::string& input) {
  // Removed with its files on return, so both outputs are copied into the Result first.
  TempDir io;
  const fs::path in = io / "in", out = io / "out", err = io / "err";
  Spit(in, input);
  pid_t pid = ::fork();
  if (pid == 0) {
    // The files are opened before chdir, so `cwd` has no bearing on their paths. Exit code 126
    // means this setup failed, 127 that execv did.
    if (!std::freopen(in.c_str(), "r", stdin) || !std::freopen(out.c_str(), "w", stdout) ||
        !std::freopen(err.c_str(), "w", stderr) || ::chdir(cwd.c_str()) != 0)
      ::_exit(126);
    ExecSim(args, env);
  }
  Result r;
  r.exit = WaitFor(pid);
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

Child Start(const std::vector<std::string>& args, const fs::path& cwd,
            const std::vector<std::string>& env) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return Child();
  Child child;
  child.err = fs::temp_directory_path() / ("reg2750-sim-err-" + std::to_string(::getpid()) + "-" +
                                           std::to_string(in[0]));
  const pid_t pid = ::fork();
  // The child drops its spare pipe ends: with in[1] still open in it, its standard input would
  // never reach end of file.
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    if (!std::freopen(child.err.c_str(), "w", stderr) || ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ExecSim(args, env);
  }
  ::close(in[0]);
  ::close(out[1]);
  child.pid = pid;
  child.input = in[1];
  child.output = out[0];
  return child;
}

int Finish(Child& child, std::string* err, int seconds) {
  // Closing the input first lets a child that reads to end of file finish; output not read by now
  // is lost.
  if (child.input >= 0) ::close(child.input);
  if (child.output >= 0) ::close(child.output);
  child.input = child.output = -1;
  int status = 0;
  if (seconds > 0) {
    // waitpid gives 0 while the child runs. At 10 ms a round, `seconds` = 2 allows 200 rounds
    // before the kill.
    for (int waited = 0; ::waitpid(child.pid, &status, WNOHANG) == 0; ++waited) {
      if (waited == seconds * 100) {
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, &status, 0);
        break;
      }
      ::usleep(10000);
    }
  } else {
    ::waitpid(child.pid, &status, 0);
  }
  *err = Slurp(child.err);
  fs::remove(child.err);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The terminal is the child's standard output and standard error alike, so both arrive in `out`
// and `err` stays empty.
Result RunOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) ExecSim(args, env);
  Result r;
  char buf[4096];
  // Reads to the end before waiting, since a child facing a full terminal buffer would block and
  // never exit.
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    r.out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(master);
  r.exit = WaitFor(pid);
  return r;
}

}  // namespace simtest
