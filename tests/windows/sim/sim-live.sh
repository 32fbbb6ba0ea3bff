#!/bin/sh
# reg2750-sim.exe --live against the real reg2750.dll under Wine, on every
# whole-call scenario row.
#
#   sim-live.sh WINE_RUN PREFIX SIM SIM_EXE LIVE_CHECK CHECK WORKDIR
#
# For each row (LIVE_CHECK rows), in WORKDIR/ROW:
#   1. LIVE_CHECK seeds the row's state and dumps every key and value of
#      HKEY_LOCAL_MACHINE, with the keys' last write times;
#   2. SIM_EXE --live previews the call on that registry, writing --after
#      and --save-state;
#   3. LIVE_CHECK dumps HKEY_LOCAL_MACHINE again, which must be the first
#      dump byte for byte, then calls the real DLL: its result and message
#      must be the preview's, and the keys of the call's area it leaves
#      those of the --after file (CHECK compare --area);
#   4. SIM (the host build) previews the --save-state file: exit code and
#      report of the call the same as the live preview's.
# Exit code 77 (skipped) when SIM is not built: run the host workflow first.
set -eu

[ $# -eq 7 ] || { echo "usage: sim-live.sh WINE_RUN PREFIX SIM SIM_EXE LIVE_CHECK CHECK WORKDIR" >&2; exit 2; }
wine_run=$1 prefix=$2 sim=$3 sim_exe=$4 live_check=$5 check=$6 work=$7

failed=0
fail() { echo "sim-live.sh: $*" >&2; failed=1; }
. "$(dirname "$0")/sim-lib.sh"
require_sim sim-live.sh

# The calls of a report: from "Call 1" on, without the lines naming the
# files written, which differ between the two runs.
calls_of() {
  tr -d '\r' <"$1" | sed -n '/^Call 1/,$p' | grep -v -e ' written to ' -e '^$' || true
}

rm -rf "$work"
mkdir -p "$work"
rows=$(under_wine "$live_check" rows | tr -d '\r')
[ -n "$rows" ] || { echo "sim-live.sh: no whole-call rows listed" >&2; exit 1; }
count=0
for row in $rows; do
  count=$((count + 1))
  dir=$work/$row
  mkdir -p "$dir"
  win=$(windows_path "$dir")

  under_wine "$live_check" seed "$row" dump "$win\\before.txt"
  live_status=0
  under_wine "$sim_exe" --live --after "$win\\after.reg" --save-state "$win\\state.reg" \
    >"$dir/live-report.txt" 2>"$dir/live-errors.txt" || live_status=$?
  tr -d '\r' <"$dir/live-report.txt" >"$dir/live.txt"
  under_wine "$live_check" dump "$win\\after-preview.txt" call "$win\\dll.txt"

  if ! cmp -s "$dir/before.txt" "$dir/after-preview.txt"; then
    fail "$row: reg2750-sim.exe --live changed the registry:"
    diff "$dir/before.txt" "$dir/after-preview.txt" | head -20 >&2 || true
  fi
  case $live_status in
    0 | 1) ;;
    *) cat "$dir/live-errors.txt" >&2; fail "$row: reg2750-sim.exe --live exited $live_status"; continue ;;
  esac

  dll_result=$(tr -d '\r' <"$dir/dll.txt" | sed -n 's/^result: //p')
  expected_status=1
  [ "$dll_result" = "TRUE" ] && expected_status=0
  [ "$live_status" -eq "$expected_status" ] ||
    fail "$row: the DLL returns $dll_result, reg2750-sim.exe --live exits $live_status"
  same_message "$dir/live.txt" "$dir/dll.txt"
  under_wine "$check" compare --area "$win\\after.reg" >"$dir/compare.txt" 2>&1 ||
    { cat "$dir/compare.txt" >&2; fail "$row: the DLL's registry is not the live preview's --after"; }

  host_status=0
  "$sim" "$dir/state.reg" >"$dir/host.txt" 2>&1 || host_status=$?
  [ "$host_status" -eq "$live_status" ] ||
    fail "$row: the host build exits $host_status on the saved state, the live preview $live_status"
  calls_of "$dir/live.txt" >"$dir/live-calls.txt"
  calls_of "$dir/host.txt" >"$dir/host-calls.txt"
  [ -s "$dir/live-calls.txt" ] || fail "$row: the live preview reports no call"
  if ! cmp -s "$dir/live-calls.txt" "$dir/host-calls.txt"; then
    fail "$row: the host build's report on the saved state is not the live preview's:"
    diff "$dir/live-calls.txt" "$dir/host-calls.txt" | head -20 >&2 || true
  fi
  echo "$row: exit $live_status, $(sed -n 's/^  changes: //p' "$dir/live.txt"), registry unchanged by the preview"
done
echo "sim-live.sh: $count rows"

under_wine "$check" clean >/dev/null
exit $failed
