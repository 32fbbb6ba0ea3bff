// The Windows test programs' way of running the programs they test (an
// installer, msiexec) and reading what those leave: this program's folder,
// a file's bytes, a command run to its end. Failures are the test's
// (ADD_FAILURE).
#ifndef REG2750_TESTKIT_WIN_PROGRAMS_H
#define REG2750_TESTKIT_WIN_PROGRAMS_H

#include <windows.h>

#include <string>

namespace winprog {

// The folder of this program (build/windows/bin for the test programs).
std::string ProgramDir();

// A file's bytes; empty when it cannot be read.
std::string ReadText(const std::string& path);

// Runs `command` (a whole command line) to its end, at most `timeoutMs`,
// with `environment` (a CreateProcess block) when not empty, and answers
// its exit code; -1 when it did not start or end (a test failure).
DWORD Run(std::string command, const std::string& environment = "",
          DWORD timeoutMs = 120000);

}  // namespace winprog

#endif  // REG2750_TESTKIT_WIN_PROGRAMS_H
