; example.nsi: a minimal installer for the ORVANTE KX2750 PCI Adapter that
; calls reg2750.dll through reg2750.nsh.
;
; Build it from the unpacked package (reg2750.dll in the folder above this
; file):
;
;   makensis installer\example.nsi
;
; or name the files: makensis /DREG2750_DLL=PATH\reg2750.dll
; /DKX2750_DRIVER_FILE=PATH\kx2750.sys installer\example.nsi
;
; What it does:
;   1. installs the driver file as $SYSDIR\drivers\kx2750.sys:
;      KX2750_DRIVER_FILE, or without it a placeholder text. On 32-bit
;      Windows that is the file the driver service's ImagePath names
;      (\SystemRoot\system32\drivers\kx2750.sys). On 64-bit Windows this
;      x86 installer's writes to $SYSDIR go to SysWOW64 instead (file system
;      redirection), where ImagePath does not look: an installer for 64-bit
;      Windows has to turn the redirection off around the File (x64.nsh,
;      ${DisableX64FSRedirection}) and ship a driver built for it;
;   2. calls AdjustKX2750Entries through Reg2750Adjust;
;   3. on FALSE shows the DLL's message in a message box; run silently (/S)
;      it only logs it;
;   4. writes each step to the installer's details (DetailPrint) and to
;      $INSTDIR\kx2750-setup.log. The log file is there because the install
;      log of NSIS itself (LogSet) needs a special build of NSIS, and a
;      silent run shows no details.
;
; Run silently:  kx2750-example-setup.exe /S [/D=C:\install\folder]
; (/D= comes last and takes no quotes, even with spaces.)
;
; Exit codes:
;   0  AdjustKX2750Entries returned TRUE
;   1  cancelled by the user (NSIS's own code)
;   2  aborted (NSIS's own code)
;   3  AdjustKX2750Entries returned FALSE; its message was shown and logged
;   4  reg2750.dll could not be called (not loaded, or no export); logged

Unicode true
RequestExecutionLevel admin

!include "LogicLib.nsh"
!include "reg2750.nsh"

!define KX2750_EXIT_TRUE 0
!define KX2750_EXIT_FALSE 3
!define KX2750_EXIT_NOT_CALLED 4

!ifndef KX2750_DRIVER_FILE
  ; A placeholder, made while compiling and deleted at the end of this file.
  !tempfile KX2750_DRIVER_FILE
  !appendfile "${KX2750_DRIVER_FILE}" "kx2750.sys placeholder: the example installer ships$\r$\n"
  !appendfile "${KX2750_DRIVER_FILE}" "this text in place of the adapter's driver.$\r$\n"
  !define KX2750_DRIVER_PLACEHOLDER
!endif

Name "ORVANTE KX2750 PCI Adapter"
OutFile "kx2750-example-setup.exe"
InstallDir "$PROGRAMFILES\ORVANTE\KX2750"

Page directory
Page instfiles

Var KxLog

; One line to the details and to the log file.
!macro KxLog TEXT
  DetailPrint "${TEXT}"
  FileWrite $KxLog "${TEXT}$\r$\n"
!macroend

Section "KX2750 driver and registry entries"
  CreateDirectory "$INSTDIR"
  FileOpen $KxLog "$INSTDIR\kx2750-setup.log" w

  ; On 32-bit Windows, where ImagePath names it (see the top of this file).
  !insertmacro KxLog "Installing $SYSDIR\drivers\kx2750.sys"
  SetOutPath "$SYSDIR\drivers"
  File "/oname=kx2750.sys" "${KX2750_DRIVER_FILE}"

  !insertmacro KxLog "Calling AdjustKX2750Entries"
  !insertmacro Reg2750Adjust $0 $1
  ${If} $0 == 1
    !insertmacro KxLog "AdjustKX2750Entries returned TRUE"
    SetErrorLevel ${KX2750_EXIT_TRUE}
    !insertmacro KxLog "Exit code ${KX2750_EXIT_TRUE}"
  ${ElseIf} $0 == 0
    !insertmacro KxLog "AdjustKX2750Entries returned FALSE: $1"
    MessageBox MB_OK|MB_ICONSTOP "$1" /SD IDOK
    SetErrorLevel ${KX2750_EXIT_FALSE}
    !insertmacro KxLog "Exit code ${KX2750_EXIT_FALSE}"
  ${Else}
    !insertmacro KxLog "reg2750.dll was not called: $1"
    MessageBox MB_OK|MB_ICONSTOP "The adapter's registry entries were not set up: $1" /SD IDOK
    SetErrorLevel ${KX2750_EXIT_NOT_CALLED}
    !insertmacro KxLog "Exit code ${KX2750_EXIT_NOT_CALLED}"
  ${EndIf}

  FileClose $KxLog
SectionEnd

!ifdef KX2750_DRIVER_PLACEHOLDER
  !delfile "${KX2750_DRIVER_FILE}"
!endif
