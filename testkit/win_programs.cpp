/*
 * Runs a command line to its end under a time limit and returns its exit code, with helpers for
 * finding the running program's folder and reading a whole file.
 */
#include "testkit/win_programs.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace winprog {

std::string ProgramDir() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
  std::string self(path, length);
  return self.substr(0, self.find_last_of("\\/"));
}

std::string ReadText(const std::string& path) {
  std::string text;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return text;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return text;
}

DWORD Run(std::string command, const std::string& environment, DWORD timeoutMs) {
  // CreateProcessA takes a non-const environment pointer, hence the copy. An empty block is passed
  // as NULL, which lets the child inherit this program's environment.
  std::string block = environment;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(NULL, &command[0], NULL, NULL, FALSE, 0,
                      block.empty() ? NULL : &block[0], NULL, &startup, &process)) {
    ADD_FAILURE() << "cannot start " << command << " (error " << GetLastError() << ")";
    return static_cast<DWORD>(-1);
  }
  DWORD exitCode = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
    ADD_FAILURE() << command << " did not end within " << timeoutMs / 1000 << " s";
    TerminateProcess(process.hProcess, exitCode);
    // TerminateProcess returns before the process is gone, so this waits for the real end; the
    // exit code returned stays -1.
    WaitForSingleObject(process.hProcess, INFINITE);
  } else {
    GetExitCodeProcess(process.hProcess, &exitCode);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exitCode;
}

}  // namespace winprog
