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
# In a 64-bit prefix the exports above are the 32-bit regedit's, which hold
# the 32-bit view alone (and say so: SOFTWARE\Classes\Wow6432Node without
# SOFTWARE\Wow6432Node), and SIM warns that they do; then
#   4. the fresh machine exported by the 64-bit regedit, and previewed as
#      64-bit Windows: no warning, no change, --after byte for byte;
#   5. VIEWS_64 imported by the 64-bit regedit (an adapter and a device in the
#      64-bit view naming KX27504, which holds its settings), VIEWS_32 by the
#      32-bit one (a device in the 32-bit view naming KX27502):
#      HKEY_LOCAL_MACHINE exported by each regedit, and the three branches
#      (the services, SOFTWARE\HALBERK, SOFTWARE\Wow6432Node\HALBERK) by
#      the 64-bit one. The DLL's exit code and message are SIM's on the
#      64-bit regedit's export and on the branches together, and its
#      services those of both --after files: KX27504 kept with its settings.
#      SIM on the 32-bit regedit's export, which lacks the 64-bit view,
#      would delete KX27504: that is what its warning says.
# Exit code 77 (skipped) when SIM is not built.
set -eu

[ $# -eq 10 ] || { echo "usage: wine-exports.sh WINE_RUN PREFIX SIM SETUPHOST DLL CHECK ADAPTER_KEYS VIEWS_64 VIEWS_32 WORKDIR" >&2; exit 2; }
wine_run=$1 prefix=$2 sim=$3 setuphost=$4 dll=$5 check=$6 adapter_keys=$7 views64=$8 views32=$9
work=${10}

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
export_keys64() { under_wine64 regedit /e "$(windows_path "$work/$1")" ${2:+"$2"}; }

# Standard error of SIM on a 32-bit regedit's export of HKEY_LOCAL_MACHINE
# is empty, but in a 64-bit prefix the one warning that the export holds
# the 32-bit view alone.
expect_view_warning() {
  if [ "$kind" = 64 ]; then
    grep -q 'warning: .*exported by a 32-bit program on 64-bit Windows' "$1" ||
      fail "no warning that $(basename "$1" .err) holds the 32-bit view alone: $(cat "$1")"
    [ "$(wc -l <"$1")" -eq 1 ] || fail "warnings on $(basename "$1" .err): $(cat "$1")"
  else
    [ ! -s "$1" ] || fail "warnings on $(basename "$1" .err): $(cat "$1")"
  fi
}

# ---- 1. A machine without the adapter ---------------------------------------------
clean_machine
export_keys fresh.reg HKEY_LOCAL_MACHINE
preview "$work/fresh.reg"
grep -q '^  changes: none$' "$work/fresh.reg.txt" || fail "the call changes the fresh machine: $(cat "$work/fresh.reg.txt")"
expect_view_warning "$work/fresh.reg.err"
cmp -s "$work/fresh.reg" "$work/fresh.reg.after.reg" || fail "--after of the fresh machine is not its export byte for byte"
echo "fresh HKEY_LOCAL_MACHINE, $(wc -c <"$work/fresh.reg") bytes: $(sed -n 's/^Input: [^(]*//p' "$work/fresh.reg.txt"), --after the same"

# ---- 2. With the adapter ------------------------------------------------------------
under_wine regedit /s "$(windows_path "$adapter_keys")"
export_keys hklm.reg HKEY_LOCAL_MACHINE
export_keys hkcu.reg HKEY_CURRENT_USER
export_keys all.reg
for name in hklm all; do
  preview "$work/$name.reg"
  expect_view_warning "$work/$name.reg.err"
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

call_dll "$status_hklm" "$work/hklm.reg.txt" "$work/setuphost.txt" hklm.reg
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

[ "$kind" = 64 ] || exit $failed

# ---- 4. 64-bit Windows, exported by the 64-bit regedit --------------------------------
clean_machine
export_keys64 fresh64.reg HKEY_LOCAL_MACHINE
preview "$work/fresh64.reg"
grep -q '^Machine: 64-bit Windows (the inputs hold HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node)' "$work/fresh64.reg.txt" ||
  fail "the 64-bit regedit's export is not previewed as 64-bit Windows: $(cat "$work/fresh64.reg.txt")"
grep -q '^  changes: none$' "$work/fresh64.reg.txt" || fail "the call changes the fresh machine: $(cat "$work/fresh64.reg.txt")"
[ ! -s "$work/fresh64.reg.err" ] || fail "warnings on fresh64.reg: $(cat "$work/fresh64.reg.err")"
cmp -s "$work/fresh64.reg" "$work/fresh64.reg.after.reg" || fail "--after of fresh64.reg is not its export byte for byte"
echo "fresh64.reg (the 64-bit regedit's), $(wc -c <"$work/fresh64.reg") bytes: $(sed -n 's/^Input: [^(]*//p' "$work/fresh64.reg.txt"), --after the same"

# ---- 5. Logical devices in both views ------------------------------------------------
under_wine64 regedit /s "$(windows_path "$views64")"
under_wine regedit /s "$(windows_path "$views32")"
export_keys64 hklm64.reg HKEY_LOCAL_MACHINE
export_keys hklm32.reg HKEY_LOCAL_MACHINE
export_keys64 services.reg 'HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services'
export_keys64 software64.reg 'HKEY_LOCAL_MACHINE\SOFTWARE\HALBERK'
export_keys64 software32.reg 'HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\HALBERK'
preview "$work/hklm64.reg"
status_hklm64=$status
[ ! -s "$work/hklm64.reg.err" ] || fail "warnings on hklm64.reg: $(cat "$work/hklm64.reg.err")"
grep -q '^  64-bit view: HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices, 1 device$' "$work/hklm64.reg.txt" ||
  fail "hklm64.reg: the 64-bit view's device is not seen: $(cat "$work/hklm64.reg.txt")"
branches_status=0
"$sim" --after "$work/branches.after.reg" "$work/services.reg" "$work/software64.reg" \
  "$work/software32.reg" >"$work/branches.txt" 2>"$work/branches.err" || branches_status=$?
[ "$branches_status" -eq "$status_hklm64" ] ||
  fail "reg2750-sim exits $branches_status on the branches, $status_hklm64 on hklm64.reg"
# The call the same, paths aside in letter case ("System" in the whole
# export, the branch's as it was named).
call_of() { sed -n '/^Call 1/,$p' "$1" | grep -v 'written to' | tr A-Z a-z; }
[ "$(call_of "$work/branches.txt")" = "$(call_of "$work/hklm64.reg.txt")" ] ||
  fail "the call on the branches is not the call on hklm64.reg: $(cat "$work/branches.txt")"
preview "$work/hklm32.reg"
expect_view_warning "$work/hklm32.reg.err"

call_dll "$status_hklm64" "$work/hklm64.reg.txt" "$work/setuphost64.txt" hklm64.reg
under_wine "$check" compare --services "$(windows_path "$work/hklm64.reg.after.reg")" \
  "$(windows_path "$work/branches.after.reg")" ||
  fail "the DLL's services are not those of reg2750-sim's --after of the 64-bit regedit's exports"
grep -q 'Services\\KX27504  (key deleted)' "$work/hklm64.reg.txt" &&
  fail "KX27504, which the 64-bit view's device names, is deleted: $(cat "$work/hklm64.reg.txt")"
grep -q 'Services\\KX27504  (key deleted)' "$work/hklm32.reg.txt" ||
  fail "the 32-bit regedit's export, without the 64-bit view, should lose KX27504: $(cat "$work/hklm32.reg.txt")"
for name in hklm64 hklm32; do
  echo "$name.reg, $(wc -c <"$work/$name.reg") bytes: $(sed -n 's/^Machine: //p' "$work/$name.reg.txt")"
  sed -n 's/^  changes: /  changes: /p' "$work/$name.reg.txt"
done

exit $failed
