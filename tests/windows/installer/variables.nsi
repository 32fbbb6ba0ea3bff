; A test installer for the promise of Reg2750Adjust: it sets the two
; variables it is given and leaves every other variable, $OUTDIR and the
; stack as they were, whichever variables the caller passes, the macro's own
; scratch registers included, and does not set the error flag. ANSI on
; purpose: the example is Unicode, so the include runs in both string builds.
;
; Four calls, each after every variable is set to a value of its own and a
; sentinel is pushed and the error flag cleared. Log ($INSTDIR\variables.log),
; per call:
;   call N: the error flag was set
;   call N: result=R message=M
;   call N: VARIABLE is "VALUE", not "EXPECTED"     (one per variable changed)
;   call N: the stack ...                           (the sentinel lost, or more left)
; and last "mismatches: K". The exit code is K.

Unicode false
RequestExecutionLevel admin
SilentInstall silent
OutFile "reg2750-variables.exe"
InstallDir "$TEMP\reg2750-variables"

!include "LogicLib.nsh"
!include "reg2750.nsh"

Var Log
Var Mismatches
Var Own

!macro SetAll
  StrCpy $0 "v0"
  StrCpy $1 "v1"
  StrCpy $2 "v2"
  StrCpy $3 "v3"
  StrCpy $4 "v4"
  StrCpy $5 "v5"
  StrCpy $6 "v6"
  StrCpy $7 "v7"
  StrCpy $8 "v8"
  StrCpy $9 "v9"
  StrCpy $R0 "vR0"
  StrCpy $R1 "vR1"
  StrCpy $R2 "vR2"
  StrCpy $R3 "vR3"
  StrCpy $R4 "vR4"
  StrCpy $R5 "vR5"
  StrCpy $R6 "vR6"
  StrCpy $R7 "vR7"
  StrCpy $R8 "vR8"
  StrCpy $R9 "vR9"
  StrCpy $Own "vOwn"
  SetOutPath "$INSTDIR\out"
!macroend

; VARIABLE must still hold EXPECTED, unless it is RESULT or MESSAGE.
!macro CheckOne CALL VARIABLE NAME EXPECTED RESULT MESSAGE
  !if "${VARIABLE}" != "${RESULT}"
    !if "${VARIABLE}" != "${MESSAGE}"
      ${If} ${VARIABLE} S!= "${EXPECTED}"
        FileWrite $Log 'call ${CALL}: ${NAME} is "${VARIABLE}", not "${EXPECTED}"$\r$\n'
        IntOp $Mismatches $Mismatches + 1
      ${EndIf}
    !endif
  !endif
!macroend

!macro CheckAll CALL RESULT MESSAGE
  !insertmacro CheckOne ${CALL} $0 $$0 v0 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $1 $$1 v1 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $2 $$2 v2 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $3 $$3 v3 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $4 $$4 v4 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $5 $$5 v5 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $6 $$6 v6 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $7 $$7 v7 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $8 $$8 v8 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $9 $$9 v9 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $R0 $$R0 vR0 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $R1 $$R1 vR1 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $R2 $$R2 vR2 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $R3 $$R3 vR3 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $R4 $$R4 vR4 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $R5 $$R5 vR5 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $R6 $$R6 vR6 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $R7 $$R7 vR7 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $R8 $$R8 vR8 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $R9 $$R9 vR9 ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $Own $$Own vOwn ${RESULT} ${MESSAGE}
  !insertmacro CheckOne ${CALL} $OUTDIR $$OUTDIR "$INSTDIR\out" ${RESULT} ${MESSAGE}
!macroend

!macro OneCall CALL RESULT MESSAGE
  !insertmacro SetAll
  Push "sentinel ${CALL}"
  ClearErrors
  !insertmacro Reg2750Adjust ${RESULT} ${MESSAGE}
  ${If} ${Errors}
    FileWrite $Log "call ${CALL}: the error flag was set$\r$\n"
    IntOp $Mismatches $Mismatches + 1
  ${EndIf}
  FileWrite $Log "call ${CALL}: result=${RESULT} message=${MESSAGE}$\r$\n"
  !insertmacro CheckAll ${CALL} ${RESULT} ${MESSAGE}
  ; The sentinel must be on top, and nothing below it.
  ClearErrors
  Pop $9
  ${If} ${Errors}
  ${OrIf} $9 S!= "sentinel ${CALL}"
    FileWrite $Log "call ${CALL}: the stack lost the sentinel$\r$\n"
    IntOp $Mismatches $Mismatches + 1
  ${EndIf}
  ClearErrors
  Pop $9
  ${IfNot} ${Errors}
    FileWrite $Log "call ${CALL}: the stack holds more than the caller pushed$\r$\n"
    IntOp $Mismatches $Mismatches + 1
  ${EndIf}
!macroend

Section
  CreateDirectory "$INSTDIR"
  FileOpen $Log "$INSTDIR\variables.log" w
  StrCpy $Mismatches 0
  !insertmacro OneCall 1 $0 $1
  !insertmacro OneCall 2 $R8 $R9
  !insertmacro OneCall 3 $4 $2
  !insertmacro OneCall 4 $Own $3
  FileWrite $Log "mismatches: $Mismatches$\r$\n"
  FileClose $Log
  SetErrorLevel $Mismatches
SectionEnd
