; reg2750.nsh: calls reg2750.dll from an NSIS installer.
;
; reg2750.dll keeps the registry entries of the ORVANTE KX2750 PCI Adapter
; in agreement with what is installed. Call it once the adapter's files are
; in place:
;
;   !include "reg2750.nsh"
;   ...
;   Section
;     ...
;     !insertmacro Reg2750Adjust $R0 $R1
;     ${If} $R0 == 0
;       MessageBox MB_OK|MB_ICONSTOP "$R1" /SD IDOK
;     ${EndIf}
;   SectionEnd
;
; The macro
;   1. extracts reg2750.dll into $PLUGINSDIR;
;   2. loads it and calls AdjustKX2750Entries(0, 0, &message): stdcall,
;      three 32-bit arguments, the third the address of a char* that the DLL
;      sets to NULL, and on FALSE to its own failure text;
;   3. copies that text while the DLL is still loaded (the pointer points into
;      the DLL's own memory and is worthless once it is unloaded);
;   4. unloads the DLL, so that the installer can remove $PLUGINSDIR when it
;      ends.
;
; RESULT, the first argument, receives:
;   1      TRUE: the entries are in place; MESSAGE is ""
;   0      FALSE: the driver's Route list could not be written; MESSAGE holds
;          the DLL's text for the user, "Please delete registry key
;          CurrentControlSet\Services\KX2750 and try again!"
;   error  the DLL was not called: it could not be loaded, or it has no
;          export AdjustKX2750Entries; MESSAGE says which
; RESULT and MESSAGE may be any variables, $0 and $1 included. Every other
; variable ($0-$9, $R0-$R9, your own), $OUTDIR and the stack are left as they
; were. The error flag is not kept: the macro never sets it, except through
; File when reg2750.dll cannot be written into $PLUGINSDIR and is skipped
; (the user's Ignore, or SetOverwrite try), but it may clear it (under Wine
; the first call of an installer does): test it before the macro.
;
; Settings, defined before the !include or on makensis' command line:
;   REG2750_DLL   reg2750.dll on the build machine. Default: reg2750.dll in
;                 the folder above this file, where the package puts it.
;
; Needs: an x86 installer (reg2750.dll is a 32-bit DLL; Unicode or ANSI both
; work) and write access to HKEY_LOCAL_MACHINE (RequestExecutionLevel admin).
; Use it in an installer section.
;
; Why not the shorter System::Call "$PLUGINSDIR\reg2750.dll::AdjustKX2750Entries(...) ?u":
; the System plug-in takes the DLL's path only up to the first "(", so a
; $PLUGINSDIR below a TEMP such as "C:\Users\Ann (IT)\AppData\Local\Temp" is
; never loaded, and the call gives back neither a result nor "error". A path
; given as a quoted string argument of LoadLibrary has no such limit.
; And "reg2750::AdjustKX2750Entries" alone, without the path, is not found:
; NSIS loads DLLs named without a path from the system folder only.

!ifndef REG2750_NSH_INCLUDED
!define REG2750_NSH_INCLUDED

!include "LogicLib.nsh"

!if ${NSIS_PTR_SIZE} > 4
  !error "reg2750.nsh: reg2750.dll is a 32-bit DLL; build the installer for x86 \
(Target x86-unicode or x86-ansi)"
!endif

!ifndef REG2750_DLL
  !define REG2750_DLL "${__FILEDIR__}\..\reg2750.dll"
!endif

; !insertmacro Reg2750Adjust RESULT MESSAGE
!macro Reg2750Adjust RESULT MESSAGE
  ; $0 result, $1 message text, $2 the DLL's module handle, $3 the export's
  ; address, $4 the message pointer: the caller's values go on the stack and
  ; come back at the end.
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $0 "error"
  StrCpy $1 ""

  InitPluginsDir
  File "/oname=$PLUGINSDIR\reg2750.dll" "${REG2750_DLL}"

  ; 't' passes the path as the installer's own strings (LoadLibraryW in a
  ; Unicode installer); 'p .r2' puts the handle returned into $2.
  System::Call 'kernel32::LoadLibrary(t "$PLUGINSDIR\reg2750.dll") p .r2'
  ${If} $2 = 0
    StrCpy $1 "reg2750.dll could not be loaded from $PLUGINSDIR"
  ${Else}
    ; GetProcAddress takes an 8-bit name: 'm' passes one in either build.
    System::Call 'kernel32::GetProcAddress(p r2, m "AdjustKX2750Entries") p .r3'
    ${If} $3 = 0
      StrCpy $1 "reg2750.dll has no export AdjustKX2750Entries"
    ${Else}
      ; The call by address; stdcall is the System plug-in's default. '*p .r4'
      ; passes the address of a pointer-sized slot that holds 0, and after
      ; the call puts what the DLL left in the slot (its char*) into $4.
      System::Call '::$3(i 0, i 0, *p .r4) i .r0'
      ${If} $0 == 0
      ${AndIf} $4 <> 0
        ; The DLL's text, copied now: lstrcpynA stops at the NUL and copies
        ; at most NSIS_MAX_STRLEN bytes into the buffer 'm .r1' provides.
        System::Call 'kernel32::lstrcpynA(m .r1, p r4, i ${NSIS_MAX_STRLEN})'
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::FreeLibrary(p r2)'
  ${EndIf}

  ; The caller's $4, $3 and $2 back; then $1 and $0 traded for the message
  ; and the result, which are popped last, so that RESULT and MESSAGE may be
  ; $0 and $1 themselves.
  Pop $4
  Pop $3
  Pop $2
  Exch $1
  Exch
  Exch $0
  Pop ${RESULT}
  Pop ${MESSAGE}
!macroend

!endif ; REG2750_NSH_INCLUDED
