#!/bin/sh
# reg2750-sim.exe --live against the real reg2750.dll under Wine, on every
# whole-call scenario row.
#
#   sim-live.sh WINE_RUN PREFIX SIM SIM_EXE LIVE_CHECK CHECK UNDO_CHECK NAMES WORKDIR
#
# For each row (LIVE_CHECK rows), in WORKDIR/ROW:
#   1. LIVE_CHECK seeds the row's state and dumps every key and value of
#      HKEY_LOCAL_MACHINE, with the keys' last write times;
#   2. SIM_EXE --live previews the call on that registry, writing --after,
#      --save-state and --undo;
#   3. LIVE_CHECK dumps HKEY_LOCAL_MACHINE again, which must be the first
#      dump byte for byte, then calls the real DLL: its result and message
#      must be the preview's, and the keys of the call's area it leaves
#      those of the --after file (CHECK compare --area --stored: on 64-bit
#      Windows the live preview reads both views, keys as stored);
#   4. SIM (the host build) previews the --save-state file: exit code and
#      report of the call the same as the live preview's, and the machine
#      the same kind as the prefix (the live preview: this machine);
#   5. the --undo file, imported with regedit /s (the 64-bit one in a 64-bit
#      prefix) after the DLL's call, gives the row's seeded state back, type
#      and bytes of every owned value (UNDO_CHECK same).
# Then the same on NAMES (imported with regedit), which holds key and value
# names Windows-1252 lacks in the call's area: the saved state must hold
# them as the registry does, with their data as the 8-bit functions give
# it (Wine maps U+212A to K, U+1F30E to ??), and the services the DLL
# leaves (the device named outside the code page cannot be opened with the
# 8-bit functions, by the DLL or by CHECK) must be the --after file's.
# Exit code 77 (skipped) when SIM is not built: run the host workflow first.
set -eu

[ $# -eq 9 ] || { echo "usage: sim-live.sh WINE_RUN PREFIX SIM SIM_EXE LIVE_CHECK CHECK UNDO_CHECK NAMES WORKDIR" >&2; exit 2; }
wine_run=$1 prefix=$2 sim=$3 sim_exe=$4 live_check=$5 check=$6 undo_check=$7 names=$8 work=$9

failed=0
fail() { echo "sim-live.sh: $*" >&2; failed=1; }
. "$(dirname "$0")/sim-lib.sh"
require_sim sim-live.sh

# The calls of a report: from "Call 1" on, without the lines naming the
# files written, which differ between the two runs.
calls_of() {
  awk '{ sub(/\r$/, "") } /^Call 1/ { on = 1 } on && $0 != "" && $0 !~ / written to / { print }' "$1"
}

# One machine, seeded by SEED_COMMAND...: the live preview, the DLL, the
# host build on the saved state. CHECK compares with COMPARE_FLAGS. ROW,
# when not empty, is the whole-call row seeded, whose state the undo file
# must give back.
preview() {
  name=$1 compare_flags=$2 row=$3
  shift 3
  dir=$work/$name
  mkdir -p "$dir"
  win=$(windows_path "$dir")

  "$@"
  under_wine "$live_check" dump "$win\\before.txt"
  live_status=0
  under_wine "$sim_exe" --live --after "$win\\after.reg" --save-state "$win\\state.reg" \
    --undo "$win\\undo.reg" >"$dir/live-report.txt" 2>"$dir/live-errors.txt" || live_status=$?
  tr -d '\r' <"$dir/live-report.txt" >"$dir/live.txt"
  under_wine "$live_check" dump "$win\\after-preview.txt" call "$win\\dll.txt"

  if ! cmp -s "$dir/before.txt" "$dir/after-preview.txt"; then
    fail "$name: reg2750-sim.exe --live changed the registry:"
    diff "$dir/before.txt" "$dir/after-preview.txt" | head -20 >&2 || true
  fi
  case $live_status in
    0 | 1) ;;
    *) cat "$dir/live-errors.txt" >&2; fail "$name: reg2750-sim.exe --live exited $live_status"; return ;;
  esac

  dll_result=$(tr -d '\r' <"$dir/dll.txt" | sed -n 's/^result: //p')
  expected_status=1
  [ "$dll_result" = "TRUE" ] && expected_status=0
  [ "$live_status" -eq "$expected_status" ] ||
    fail "$name: the DLL returns $dll_result, reg2750-sim.exe --live exits $live_status"
  same_message "$dir/live.txt" "$dir/dll.txt"
  # shellcheck disable=SC2086
  under_wine "$check" compare $compare_flags "$win\\after.reg" >"$dir/compare.txt" 2>&1 ||
    { cat "$dir/compare.txt" >&2; fail "$name: the DLL's registry is not the live preview's --after"; }
  if [ -n "$row" ]; then
    import_stored "$win\\undo.reg"
    same=0
    under_wine "$undo_check" same "$row" >"$dir/undo-same.txt" 2>&1 || same=$?
    [ "$same" -eq 0 ] ||
      { tr -d '\r' <"$dir/undo-same.txt" >&2; fail "$name: the live --undo file, imported after the DLL's call, does not give the seeded state back"; }
  fi

  host_status=0
  "$sim" "$dir/state.reg" >"$dir/host.txt" 2>&1 || host_status=$?
  [ "$host_status" -eq "$live_status" ] ||
    fail "$name: the host build exits $host_status on the saved state, the live preview $live_status"
  # The machine named: this one, and the saved state's the same kind.
  grep -q "^Machine: $kind-bit Windows (this machine)" "$dir/live.txt" ||
    fail "$name: the live preview does not name this machine $kind-bit Windows: $(grep '^Machine' "$dir/live.txt")"
  grep -q "^Machine: $kind-bit Windows (the inputs hold" "$dir/host.txt" ||
    fail "$name: the host build does not preview the saved state as $kind-bit Windows: $(grep '^Machine' "$dir/host.txt")"
  calls_of "$dir/live.txt" >"$dir/live-calls.txt"
  calls_of "$dir/host.txt" >"$dir/host-calls.txt"
  [ -s "$dir/live-calls.txt" ] || fail "$name: the live preview reports no call"
  if ! cmp -s "$dir/live-calls.txt" "$dir/host-calls.txt"; then
    fail "$name: the host build's report on the saved state is not the live preview's:"
    diff "$dir/live-calls.txt" "$dir/host-calls.txt" | head -20 >&2 || true
  fi
  echo "$name: exit $live_status, $(sed -n 's/^  changes: //p' "$dir/live.txt"), registry unchanged by the preview"
}

rm -rf "$work"
mkdir -p "$work"
list_rows "$live_check" sim-live.sh
count=0
for row in $rows; do
  count=$((count + 1))
  preview "$row" "--area --stored" "$row" under_wine "$live_check" seed "$row"
done
echo "sim-live.sh: $count rows"

# ---- Names outside the code page ---------------------------------------------------
seed_names() {
  clean_machine
  under_wine regedit /s "$(windows_path "$names")"
}
preview names "--services --area --stored" "" seed_names
state=$work/names/state.txt
iconv -f UTF-16LE -t UTF-8 "$work/names/state.reg" >"$state.utf8" ||
  fail "names: the saved state is not UTF-16LE"
tr -d '\r' <"$state.utf8" >"$state"
# live-names.reg went where the 32-bit regedit puts SOFTWARE: on 64-bit
# Windows below Wow6432Node, where the saved state names it.
software='HKEY_LOCAL_MACHINE\SOFTWARE'
[ "$kind" = 64 ] && software='HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node'
for line in "[$software\HALBERK\BRELK\LogDevices\🌎]" '"Ωmega"="K"' '"e🌎"="??!"'; do
  grep -qixF -- "$line" "$state" || fail "names: the saved state lacks the line $line"
done

clean_machine
exit $failed
