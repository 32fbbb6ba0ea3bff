// reg2750-msi.dll's entry points: the custom actions a Windows Installer
// package schedules (installer/example.wxs), each UINT __stdcall
// Name(MSIHANDLE), exported without decoration (reg2750-msi.def):
//
//   Reg2750Adjust    deferred, Impersonate="no": saves the call's area and
//                    calls AdjustKX2750Entries once; ERROR_INSTALL_FAILURE
//                    when it returns FALSE (or cannot be made)
//   Reg2750Rollback  rollback, scheduled before Reg2750Adjust: puts the
//                    call's area back as it was
//   Reg2750Commit    commit: removes the saved area
//
// Each reads the ProductCode property (the saved area's key is named after
// it) and writes its lines to the install log through MsiProcessMessage:
// INSTALLMESSAGE_INFO, and INSTALLMESSAGE_ERROR for errors (a message box
// in a full UI, a log line in a silent install). The work itself is
// live_machine.h's.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <exception>
#include <string>

#include "common/utf8.h"
#include "tools/msiaction/live_machine.h"

namespace {

// UTF-8 to UTF-16, with the characters that formatted text gives a meaning
// to ([ ] { }) escaped as [\[], so that the line is logged as it is.
std::wstring LogText(const std::string& utf8) {
  std::wstring text;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned long c = Utf8Next(utf8.data(), utf8.size(), &i);
    const bool special = c == '[' || c == ']' || c == '{' || c == '}';
    if (special) text += L"[\\";
    unsigned short units[2];
    const std::size_t n = Utf16Encode(c, units);
    for (std::size_t k = 0; k < n; ++k) text += static_cast<wchar_t>(units[k]);
    if (special) text += L']';
  }
  return text;
}

void LogLine(MSIHANDLE install, bool error, const std::string& line) {
  const MSIHANDLE record = MsiCreateRecord(0);
  if (record == 0) return;
  MsiRecordSetStringW(record, 0, LogText(line).c_str());
  MsiProcessMessage(install,
                    error ? INSTALLMESSAGE(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR)
                          : INSTALLMESSAGE_INFO,
                    record);
  MsiCloseHandle(record);
}

std::string ProductCode(MSIHANDLE install) {
  wchar_t value[64] = L"";
  DWORD length = sizeof value / sizeof value[0];
  if (MsiGetPropertyW(install, L"ProductCode", value, &length) != ERROR_SUCCESS) return "";
  std::string ascii;
  for (DWORD i = 0; i < length; ++i)
    ascii += value[i] < 0x80 ? static_cast<char>(value[i]) : '?';
  return ascii;
}

UINT Run(MSIHANDLE install, msiaction::Step step) {
  bool ok = false;
  try {
    ok = msiaction::RunOnThisMachine(
        step, ProductCode(install),
        [install](bool error, const std::string& line) { LogLine(install, error, line); });
  } catch (const std::exception& e) {
    LogLine(install, true, std::string("reg2750: stopped: ") + e.what());
  } catch (...) {
    LogLine(install, true, "reg2750: stopped by an unexpected fault");
  }
  // A rollback or commit action's return value does not stop anything;
  // the deferred one's stops the install.
  if (step != msiaction::Step::Deferred) return ERROR_SUCCESS;
  return ok ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

}  // namespace

extern "C" UINT __stdcall Reg2750Adjust(MSIHANDLE install) {
  return Run(install, msiaction::Step::Deferred);
}

extern "C" UINT __stdcall Reg2750Rollback(MSIHANDLE install) {
  return Run(install, msiaction::Step::Rollback);
}

extern "C" UINT __stdcall Reg2750Commit(MSIHANDLE install) {
  return Run(install, msiaction::Step::Commit);
}
