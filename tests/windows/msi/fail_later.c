/* A deferred custom action that fails: the test package schedules it after
   reg2750-msi.dll's, so that the install rolls back once the call has run.
   (An MSIHANDLE is an unsigned long; nothing of msi.dll is called.) */
#include <windows.h>

UINT __stdcall FailInstall(unsigned long install) {
  (void)install;
  return ERROR_INSTALL_FAILURE;
}
