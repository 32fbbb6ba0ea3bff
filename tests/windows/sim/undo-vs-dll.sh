#!/bin/sh
# reg2750-sim's undo files against the real reg2750.dll, on every whole-call
# scenario row, and on a machine whose strings lack their NUL.
#
#   undo-vs-dll.sh WINE_RUN PREFIX SIM SETUPHOST DLL CHECK FIXTURE WORKDIR
#
# For each row, in PREFIX: CHECK (undo-check) seeds the row's state and
# writes it out as the call finds it (before.reg); on the host, SIM
# (reg2750-sim of the host build) makes the undo file of the call on it in
# each format. Then for each format, from the seeded state: SETUPHOST calls
# DLL (its exit code must be the simulator's), the undo file is imported
# with regedit /s (the 64-bit one in a 64-bit prefix: before.reg names the
# keys as stored, and so do the files made from it), and the owned keys
# must be the seeded ones, type and bytes of every value (CHECK same).
#
# FIXTURE (tests/sim/strings-without-nul.txt) holds string values without
# their NUL in keys the call changes and deletes. Wine's regedit adds a NUL
# to hex(1), hex(2) and hex(7) data that does not end in one, so there the
# undo file gives each of them back one NUL longer: exactly those
# differences, and no other, must remain. The host build reads the same
# files exactly: the state after the call (--after) and then the undo file,
# previewed again, give an undo file byte for byte the same, so the call
# finds, in every key and value it touches, what it found before.
#
# Exit code 77 (skipped) when SIM is not built: run the host workflow first.
set -eu

[ $# -eq 8 ] || { echo "usage: undo-vs-dll.sh WINE_RUN PREFIX SIM SETUPHOST DLL CHECK FIXTURE WORKDIR" >&2; exit 2; }
wine_run=$1 prefix=$2 sim=$3 setuphost=$4 dll=$5 check=$6 fixture=$7 work=$8

failed=0
fail() { echo "undo-vs-dll.sh: $*" >&2; failed=1; }
. "$(dirname "$0")/sim-lib.sh"
require_sim undo-vs-dll.sh

rm -rf "$work"
mkdir -p "$work"

# One machine: NAME is a row's name or the fixture; its files go to DIR.
# What the owned keys differ by after each import: $dir/same-v4.txt, -v5.txt.
check_machine() {
  name=$1 dir=$2
  mkdir -p "$dir"
  under_wine "$check" seed "$name"
  under_wine "$check" state "$(windows_path "$dir/before.reg")"
  sim_status=
  for format in 4 5; do
    status=0
    "$sim" --undo "$dir/undo-v$format.reg" --after "$dir/after-v$format.reg" --format "$format" \
           "$dir/before.reg" >"$dir/sim-v$format.txt" 2>&1 || status=$?
    case $status in
      0 | 1) ;;
      *) cat "$dir/sim-v$format.txt" >&2; fail "$name: reg2750-sim exited $status"; return ;;
    esac
    sim_status=$status
  done
  for format in 4 5; do
    [ "$format" = 4 ] || under_wine "$check" seed "$name"
    dll_status=0
    under_wine "$setuphost" "$(windows_path "$dll")" >"$dir/setuphost-v$format.txt" 2>&1 || dll_status=$?
    [ "$dll_status" -eq "$sim_status" ] ||
      fail "$name: kx-setuphost exits $dll_status (reg2750.dll under Wine), reg2750-sim $sim_status"
    import_stored "$(windows_path "$dir/undo-v$format.reg")"
    same=0
    under_wine "$check" same "$name" >"$dir/same-raw.txt" || same=$?
    tr -d '\r' <"$dir/same-raw.txt" >"$dir/same-v$format.txt"
    [ "$same" -le 1 ] || fail "$name: undo-check same exited $same"
  done
}

# ---- Every whole-call row: the seeded state back, value by value ------------------------
list_rows "$check" undo-vs-dll.sh
count=0
for row in $rows; do
  count=$((count + 1))
  check_machine "$row" "$work/$row"
  for format in 4 5; do
    if [ -s "$work/$row/same-v$format.txt" ]; then
      fail "$row: with undo-v$format.reg imported after the DLL's call, the owned keys differ from the seeded ones:"
      cat "$work/$row/same-v$format.txt" >&2
    fi
  done
done
echo "undo-vs-dll.sh: $count whole-call rows: the DLL's call undone by regedit /s in both formats"

# ---- Strings without their NUL -------------------------------------------------------------
dir=$work/strings-without-nul
check_machine "$(windows_path "$fixture")" "$dir"
services='[SYSTEM\CurrentControlSet\Services'
cat >"$dir/expected.txt" <<EOF
- $services\\EventLog\\System\\KX2750]  "EventMessageFile" type 2, 2 bytes: 25 78
- $services\\KX2750]  "DisplayName" type 1, 2 bytes: 4d 79
- $services\\KX27503\\Parameters]  "IpAddr" type 1, 2 bytes: 31 30
- $services\\Ndis2750]  "DependOnService" type 7, 3 bytes: 54 63 70
+ $services\\EventLog\\System\\KX2750]  "EventMessageFile" type 2, 3 bytes: 25 78 00
+ $services\\KX2750]  "DisplayName" type 1, 3 bytes: 4d 79 00
+ $services\\KX27503\\Parameters]  "IpAddr" type 1, 3 bytes: 31 30 00
+ $services\\Ndis2750]  "DependOnService" type 7, 4 bytes: 54 63 70 00
EOF
for format in 4 5; do
  if ! cmp -s "$dir/expected.txt" "$dir/same-v$format.txt"; then
    fail "strings without NUL, undo-v$format.reg: Wine's regedit should differ from the seeded state by a NUL added to each string, and by nothing else; it differs by:"
    cat "$dir/same-v$format.txt" >&2
  fi
done
echo "undo-vs-dll.sh: strings without NUL: regedit /s gives each back with a NUL added (as expected):"
cat "$dir/same-v5.txt"

# The host build's import of the same files: the state after, then the undo.
for format in 4 5; do
  status=0
  "$sim" --undo "$dir/again-v$format.reg" --format "$format" \
         "$dir/after-v$format.reg" "$dir/undo-v$format.reg" >"$dir/again-v$format.txt" 2>&1 || status=$?
  [ "$status" -le 1 ] || { cat "$dir/again-v$format.txt" >&2; fail "reg2750-sim exited $status"; }
  cmp -s "$dir/undo-v$format.reg" "$dir/again-v$format.reg" ||
    fail "strings without NUL: reg2750-sim on after-v$format.reg and undo-v$format.reg does not find the state before"
done
[ $failed -ne 0 ] ||
  echo "undo-vs-dll.sh: strings without NUL: the host build's import of the same files gives them back byte for byte"

under_wine "$check" clean
exit $failed
