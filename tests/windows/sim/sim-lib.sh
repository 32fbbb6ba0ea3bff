# Shared by the shell checks of reg2750-sim against the real DLL under Wine
# (sim-vs-dll.sh, wine-exports.sh, undo-vs-dll.sh, sim-live.sh,
# sim-exe-outputs.sh), sourced after they set $wine_run, $prefix, $sim,
# (for clean_machine) $check and (for call_dll) $setuphost and $dll, and
# defined fail().

# Exit code 77 (skipped) when the host build's simulator is not there.
require_sim() {
  if [ ! -x "$sim" ]; then
    echo "$1: SKIPPED: $sim is not built (cmake --workflow --preset host builds it)" >&2
    exit 77
  fi
}

. "$(dirname "$wine_run")/wine-lib.sh"

# The kind of Windows the prefix is: 32 or 64 (cmake/wine-lib.sh).
kind=$(prefix_kind "$prefix")

# PROGRAM [ARGUMENTS...] in every registry view of the prefix: the 32-bit
# program, and in a 64-bit prefix the 64-bit one too (regedit, reg).
in_every_view() {
  under_wine "$@"
  if [ "$kind" = 64 ]; then under_wine64 "$@"; fi
}

# FILE (a Windows path) imported with regedit /s where its keys are named
# as the machine stores them (a 64-bit regedit's export, the files
# reg2750-sim writes from keys loaded so): by the 64-bit regedit in a
# 64-bit prefix, where the 32-bit one would take its SOFTWARE for the
# 32-bit view.
import_stored() {
  if [ "$kind" = 64 ]; then under_wine64 regedit /s "$1"; else under_wine regedit /s "$1"; fi
}

# The owned keys removed (CHECK clean, sim-check), and before them the whole
# of HKEY_LOCAL_MACHINE\SOFTWARE\HALBERK with regedit, in every view: a
# logical device named outside the code page is beyond the 8-bit functions
# of CHECK. regedit exits 0 whatever it did, so the key is looked up
# afterwards.
clean_machine() {
  in_every_view regedit /d 'HKEY_LOCAL_MACHINE\SOFTWARE\HALBERK' >/dev/null 2>&1
  if under_wine reg query 'HKEY_LOCAL_MACHINE\SOFTWARE\HALBERK' >/dev/null 2>&1 ||
     { [ "$kind" = 64 ] && under_wine64 reg query 'HKEY_LOCAL_MACHINE\SOFTWARE\HALBERK' >/dev/null 2>&1; }; then
    fail "regedit /d left HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK in place"
  fi
  under_wine "$check" clean >/dev/null
}

# SETUPHOST calls DLL on the registry as it stands, its output into OUT
# and shown: its exit code must be SIM_STATUS and its message that of the
# simulator's report SIM_REPORT (same_message). WHAT names the preview.
call_dll() {
  sim_status=$1 sim_report=$2 out=$3 what=$4
  dll_status=0
  under_wine "$setuphost" "$(windows_path "$dll")" >"$out" 2>&1 || dll_status=$?
  tr -d '\r' <"$out"
  [ "$dll_status" -eq "$sim_status" ] ||
    fail "kx-setuphost exits $dll_status (reg2750.dll under Wine), reg2750-sim $sim_status on $what"
  same_message "$sim_report" "$out"
}

# The names of the whole-call rows CHECKER lists ("CHECKER rows", one a
# line), into $rows; a failing listing, or an empty one, ends the script.
# $work must exist.
list_rows() {
  under_wine "$1" rows >"$work/rows.txt" ||
    { cat "$work/rows.txt"; echo "$2: $1 rows failed" >&2; exit 1; }
  rows=$(tr -d '\r' <"$work/rows.txt")
  [ -n "$rows" ] || { echo "$2: $1 lists no rows" >&2; exit 1; }
}

# The DLL's message (kx-setuphost's output SETUPHOST_OUT: "message: TEXT" or
# "message: (no message)") against the simulator's (its report SIM_REPORT:
# '  message: "TEXT"' or "  message: none").
same_message() {
  dll_message=$(tr -d '\r' <"$2" | sed -n 's/^message: //p')
  sim_message=$(sed -n 's/^  message: //p' "$1")
  if [ "$dll_message" = "(no message)" ]; then
    [ "$sim_message" = "none" ] || fail "the DLL gives no message, reg2750-sim gives $sim_message"
  else
    [ "$sim_message" = "\"$dll_message\"" ] ||
      fail "the DLL's message is \"$dll_message\", reg2750-sim's $sim_message"
  fi
}
