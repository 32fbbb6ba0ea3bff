#!/bin/sh
# reg2750-sim against the real reg2750.dll, on one example machine.
#
#   sim-vs-dll.sh WINE_RUN PREFIX SIM SETUPHOST DLL CHECK EXAMPLE WORKDIR
#
# On the host, SIM (reg2750-sim of the host build) makes the call on
# EXAMPLE and writes the state after it (--after) and its changes
# (--changes), in both formats, into WORKDIR. Under Wine, in PREFIX:
#   1. the owned keys are removed (CHECK clean), EXAMPLE is imported with
#      regedit, SETUPHOST calls DLL; its exit code and message must be the
#      simulator's, and the owned keys must be those of each after-state
#      file (CHECK compare);
#   2. for each format, from a clean state again, EXAMPLE and then the
#      changes file are imported with regedit, without the DLL, and the
#      owned keys must again be those of the after-state file.
# Exit code 77 (skipped) when SIM is not built: run the host workflow first.
set -eu

[ $# -eq 8 ] || { echo "usage: sim-vs-dll.sh WINE_RUN PREFIX SIM SETUPHOST DLL CHECK EXAMPLE WORKDIR" >&2; exit 2; }
wine_run=$1 prefix=$2 sim=$3 setuphost=$4 dll=$5 check=$6 example=$7 work=$8

failed=0
fail() { echo "sim-vs-dll.sh: $*" >&2; failed=1; }
. "$(dirname "$0")/sim-lib.sh"
require_sim sim-vs-dll.sh

rm -rf "$work"
mkdir -p "$work"

# ---- The host simulator ------------------------------------------------------------
sim_status=
for format in 4 5; do
  status=0
  "$sim" --after "$work/after-v$format.reg" --changes "$work/changes-v$format.reg" \
         --format "$format" "$example" >"$work/sim-v$format.txt" 2>&1 || status=$?
  case $status in
    0 | 1) ;;
    *) cat "$work/sim-v$format.txt" >&2; echo "sim-vs-dll.sh: reg2750-sim exited $status" >&2; exit 1 ;;
  esac
  if [ -n "$sim_status" ] && [ "$status" -ne "$sim_status" ]; then
    fail "reg2750-sim exits $sim_status writing format 4 but $status writing format 5"
  fi
  sim_status=$status
done
echo "reg2750-sim on $(basename "$example"): exit $sim_status"
sed -n 's/^  message: //p' "$work/sim-v5.txt"

# ---- The DLL under Wine ----------------------------------------------------------------
under_wine "$check" clean
under_wine regedit /s "$(windows_path "$example")"
call_dll "$sim_status" "$work/sim-v5.txt" "$work/setuphost.txt" "$(basename "$example")"

under_wine "$check" compare "$(windows_path "$work/after-v4.reg")" "$(windows_path "$work/after-v5.reg")" ||
  fail "the DLL's registry is not the simulated state after the call"

# ---- The changes files, imported instead of the call -----------------------------------
for format in 4 5; do
  under_wine "$check" clean
  under_wine regedit /s "$(windows_path "$example")"
  under_wine regedit /s "$(windows_path "$work/changes-v$format.reg")"
  under_wine "$check" compare "$(windows_path "$work/after-v$format.reg")" ||
    fail "$(basename "$example") with changes-v$format.reg imported is not the state after the call"
done

under_wine "$check" clean >/dev/null
exit $failed
