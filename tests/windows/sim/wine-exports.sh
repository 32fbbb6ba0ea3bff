#!/bin/sh
# reg2750-sim on Wine's own exports, against the real reg2750.dll on the
# same machine.
#
#   wine-exports.sh WINE_RUN PREFIX SIM SETUPHOST DLL CHECK ADAPTER_KEYS WORKDIR
#
# In PREFIX, with the owned keys removed:
#   1. HKEY_LOCAL_MACHINE is exported with regedit /e; on it the call changes
#      nothing, and SIM's --after must be the export byte for byte.
#   2. ADAPTER_KEYS is imported (an adapter, the NDIS service, a logical
#      device naming KX27502 and one, named with U+1F30E, naming KX27503:
#      the 8-bit calls enumerate that name as "??" and cannot open it, so
#      the call has not seen the whole machine; no instance service was
#      there before, and of those it makes it keeps KX27502 alone), then
#      HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and the whole registry are
#      exported. SIM reads each without an error (the users' keys hold none
#      of the call's area: one warning, and --after is the export with the
#      keys the call makes after it); SETUPHOST calls DLL, whose exit code
#      and message must be SIM's on the machine's exports, and the keys below
#      the services root must be those of SIM's --after files.
#   3. SIM on its own --after file: the second call changes nothing, and
#      --after comes back byte for byte.
# Exit code 77 (skipped) when SIM is not built.
set -eu

[ $# -eq 8 ] || { echo "usage: wine-exports.sh WINE_RUN PREFIX SIM SETUPHOST DLL CHECK ADAPTER_KEYS WORKDIR" >&2; exit 2; }
wine_run=$1 prefix=$2 sim=$3 setuphost=$4 dll=$5 check=$6 adapter_keys=$7 work=$8

failed=0
fail() { echo "wine-exports.sh: $*" >&2; failed=1; }
. "$(dirname "$0")/sim-lib.sh"
require_sim wine-exports.sh

rm -rf "$work"
mkdir -p "$work"
trap clean_machine EXIT

# The simulator on FILE: --after FILE.after.reg; the report in FILE.txt,
# standard error in FILE.err; its exit status in $status.
preview() {
  status=0
  "$sim" --after "$1.after.reg" "$1" >"$1.txt" 2>"$1.err" || status=$?
  case $status in
    0 | 1) ;;
    *) cat "$1.err" >&2; fail "reg2750-sim exits $status on $(basename "$1")" ;;
  esac
}
export_keys() { under_wine regedit /e "$(windows_path "$work/$1")" ${2:+"$2"}; }

# ---- 1. A machine without the adapter ---------------------------------------------
clean_machine
export_keys fresh.reg HKEY_LOCAL_MACHINE
preview "$work/fresh.reg"
grep -q '^  changes: none$' "$work/fresh.reg.txt" || fail "the call changes the fresh machine: $(cat "$work/fresh.reg.txt")"
[ ! -s "$work/fresh.reg.err" ] || fail "warnings on the fresh machine's export: $(cat "$work/fresh.reg.err")"
cmp -s "$work/fresh.reg" "$work/fresh.reg.after.reg" || fail "--after of the fresh machine is not its export byte for byte"
echo "fresh HKEY_LOCAL_MACHINE, $(wc -c <"$work/fresh.reg") bytes: $(sed -n 's/^Input: [^(]*//p' "$work/fresh.reg.txt"), --after the same"

# ---- 2. With the adapter ------------------------------------------------------------
under_wine regedit /s "$(windows_path "$adapter_keys")"
export_keys hklm.reg HKEY_LOCAL_MACHINE
export_keys hkcu.reg HKEY_CURRENT_USER
export_keys all.reg
for name in hklm all; do
  preview "$work/$name.reg"
  [ ! -s "$work/$name.reg.err" ] || fail "warnings on $name.reg: $(cat "$work/$name.reg.err")"
  eval "status_$name=$status"
done
[ "$status_hklm" = "$status_all" ] || fail "reg2750-sim exits $status_hklm on hklm.reg, $status_all on all.reg"
cmp -s "$work/hklm.reg.txt" "$work/all.reg.txt" 2>/dev/null ||
  [ "$(sed 1d "$work/hklm.reg.txt" | grep -v '^State after')" = "$(sed 1d "$work/all.reg.txt" | grep -v '^State after')" ] ||
  fail "the reports on hklm.reg and all.reg differ"

preview "$work/hkcu.reg"
[ "$status" -eq 0 ] || fail "reg2750-sim exits $status on hkcu.reg"
grep -q 'warning: .*none of the keys the call reads or writes' "$work/hkcu.reg.err" ||
  fail "no warning about the call's area on hkcu.reg: $(cat "$work/hkcu.reg.err")"
size=$(wc -c <"$work/hkcu.reg")
cmp -s -n "$size" "$work/hkcu.reg" "$work/hkcu.reg.after.reg" ||
  fail "--after of hkcu.reg does not start with the export byte for byte"

dll_status=0
under_wine "$setuphost" "$(windows_path "$dll")" >"$work/setuphost.txt" 2>&1 || dll_status=$?
tr -d '\r' <"$work/setuphost.txt"
[ "$dll_status" -eq "$status_hklm" ] ||
  fail "kx-setuphost exits $dll_status (reg2750.dll under Wine), reg2750-sim $status_hklm"
same_message "$work/hklm.reg.txt" "$work/setuphost.txt"
under_wine "$check" compare --services "$(windows_path "$work/hklm.reg.after.reg")" \
  "$(windows_path "$work/all.reg.after.reg")" ||
  fail "the DLL's services are not those of reg2750-sim's --after files"
# The device named with U+1F30E cannot be read, so the call has not seen
# the whole machine: of the instance services it makes (none was there
# before) it keeps what one adapter needs, KX27502, which Dev0 names.
grep -q 'Services\\KX27502  (key created)' "$work/hklm.reg.txt" ||
  fail "KX27502 is not kept: $(cat "$work/hklm.reg.txt")"
for instance in KX27501 KX27503 KX27504; do
  ! grep -q "Services\\\\$instance  (key created)" "$work/hklm.reg.txt" ||
    fail "$instance is kept: $(cat "$work/hklm.reg.txt")"
done
for name in hklm hkcu all; do
  echo "$name.reg, $(wc -c <"$work/$name.reg") bytes: $(sed -n 's/^Input: [^(]*//p' "$work/$name.reg.txt")"
done
sed -n 's/^Call 1: /the call: /p; s/^  changes: /changes: /p' "$work/hklm.reg.txt"

# ---- 3. The state after the call, given again ----------------------------------------
cp "$work/hklm.reg.after.reg" "$work/again.reg"
preview "$work/again.reg"
grep -q '^  changes: none$' "$work/again.reg.txt" || fail "a second call changes the machine: $(cat "$work/again.reg.txt")"
cmp -s "$work/again.reg" "$work/again.reg.after.reg" || fail "--after of the state after the call is not that file byte for byte"

exit $failed
