; A test installer that leaves reg2750.dll loaded when it ends, as a macro
; without the unload would: Reg2750Adjust, then the DLL loaded once more and
; never freed. Its $PLUGINSDIR then cannot be removed (a loaded DLL's file
; cannot be deleted), and the installer tests run it to show that their
; check of the TEMP folder sees a plug-ins folder left behind.

Unicode true
RequestExecutionLevel admin
SilentInstall silent
OutFile "reg2750-keeps-dll-loaded.exe"

!include "reg2750.nsh"

Section
  !insertmacro Reg2750Adjust $0 $1
  System::Call 'kernel32::LoadLibrary(t "$PLUGINSDIR\reg2750.dll") p .r2'
SectionEnd
