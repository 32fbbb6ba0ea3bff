// The unhandled-exception filter of the Wine sweep.
#include "tests/windows/sweep/crash_note.h"

#include <windows.h>

#include <cstdio>

namespace {

std::string& Point() {
  static std::string point;
  return point;
}

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
  std::fprintf(stderr, "\nCRASH (exception 0x%08lx) at fault point: %s\n",
               static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
               Point().c_str());
  std::fflush(stderr);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void NoteFaultPoint(const std::string& name) {
  static bool installed = false;
  if (!installed) {
    SetUnhandledExceptionFilter(&ReportCrash);
    installed = true;
  }
  Point() = name;
}
