#!/usr/bin/env bash
# The real reg2750.dll under Wine against the way a setup script without the
# DLL would make the same registry changes: one reg.exe command each, in a
# batch file run by cmd.
#
#   bench/wine_vs_reg.sh [--bin DIR] [--rounds N]
#
#   --bin DIR    where reg2750.dll and kx-setuphost.exe are
#                (default: build/windows/bin of this checkout)
#   --rounds N   rounds of timing (default 5)
#
# The machine: a fresh 32-bit prefix (build/bench/wineprefix) seeded with
# the adapter instance services NDIS27501 and NDIS27502 and the NDIS service
# Ndis2750. On it the DLL writes the driver service KX2750 (six values), its
# Linkage with Route, its Parameters, the event-log source (two values),
# Ndis2750's DependOnService and the instance services KX27501 and KX27502
# with Parameters (twelve values each); it also creates and removes KX27503
# and KX27504, which two adapters do not need. The batch makes the net
# changes: 35 "reg add" commands, no deletes.
#
# Both run in one prefix on one persistent wineserver (wineserver -p). Every
# round reseeds the prefix (regedit /s, not timed), then times the setup
# host stand-in calling the DLL and, after another reseed, cmd running the
# batch; the order alternates between rounds. Each round also times the two
# programs doing no work, kx-setuphost without a DLL (it stops at its usage
# line) and "cmd /c exit": what starting each costs. Prints each round, the
# medians and the ratio batch / DLL.
#
# Before timing, one run of each is saved and compared: the two must leave
# the same keys and values, except where reg.exe cannot follow. It
# cannot write a REG_SZ of zero bytes: "/d """ stores the empty string with
# its terminating NUL. The DLL writes the four empty Parameters strings of
# each instance (DefaultGateway, EthAddr, IpAddr, SubnetMask) and
# NDISLinkage with zero bytes; those ten values differ and are listed. And
# Wine's reg.exe, asked to add a key with no value (the driver's empty
# Parameters key), also sets the key's default value to an empty string.
#
# Exit code 77: Wine, or the Windows build, is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
name=wine_vs_reg.sh
rounds=5
. "$here/wine-lib.sh"
wine_bench_options "$@"
dll=$bin/reg2750.dll
host=$bin/kx-setuphost.exe
wine_bench_require wine wineserver python3 -- "$dll" "$host"

work=$root/build/bench/wine
mkdir -p "$work"
wine_bench_prefix

services='HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services'
svc='HKLM\SYSTEM\CurrentControlSet\Services'

# ---- The seed: two adapters and the NDIS service, nothing of the driver ------

{
  printf 'REGEDIT4\r\n\r\n'
  for key in KX2750 KX27501 KX27502 KX27503 KX27504 NDIS27501 NDIS27502 Ndis2750 \
             'EventLog\System\KX2750'; do
    printf '[-%s\\%s]\r\n' "$services" "$key"
  done
  printf '[-HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK]\r\n\r\n'
  printf '[%s\\NDIS27501]\r\n\r\n[%s\\NDIS27502]\r\n\r\n' "$services" "$services"
  printf '[%s\\Ndis2750]\r\n"Start"=dword:00000003\r\n\r\n' "$services"
} >"$work/seed.reg"

# ---- The batch: the same writes, one reg.exe command each --------------------

{
  printf '@echo off\r\n'
  add() {  # key value type data
    printf 'reg add "%s\\%s" /v %s /t %s /d "%s" /f >nul\r\n' "$svc" "$1" "$2" "$3" "$4"
  }
  add Ndis2750 DependOnService REG_MULTI_SZ 'KX2750'
  add KX2750 DisplayName REG_SZ 'ORVANTE KX2750 PCI Adapter'
  add KX2750 ErrorControl REG_DWORD 1
  add KX2750 Group REG_SZ 'Streams Drivers'
  add KX2750 ImagePath REG_SZ '\SystemRoot\system32\drivers\kx2750.sys'
  add KX2750 Start REG_DWORD 2
  add KX2750 Type REG_DWORD 1
  add 'KX2750\Linkage' Route REG_MULTI_SZ '\"KX27501\"\0\"KX27502\"'
  printf 'reg add "%s\\KX2750\\Parameters" /f >nul\r\n' "$svc"
  # %% keeps cmd from expanding the variable the value names.
  add 'EventLog\System\KX2750' EventMessageFile REG_EXPAND_SZ \
      '%%SystemRoot%%\system32\drivers\kx2750.sys'
  add 'EventLog\System\KX2750' TypesSupported REG_DWORD 7
  for n in 1 2; do
    p="KX2750$n\\Parameters"
    for name in DefaultGateway EthAddr IpAddr SubnetMask; do add "$p" "$name" REG_SZ ''; done
    add "$p" LoadFW REG_SZ NO
    add "$p" AdjustClock REG_SZ NO
    add "$p" KeepAliveOn REG_SZ YES
    add "$p" NDISLinkage REG_SZ ''
    add "$p" TRACEFlags REG_DWORD 0x0003007f
    add "$p" TRACELen REG_DWORD 0x00010000
    add "$p" GetPHY REG_DWORD 0
    add "$p" SetPHY REG_DWORD 0
  done
} >"$work/changes.bat"
commands=$(grep -c '^reg ' "$work/changes.bat")

seed() { wine regedit /s "$(windows_path "$work/seed.reg")"; }
run_dll() { wine "$host" "$(windows_path "$dll")" >"$work/setuphost.out"; }
run_batch() { wine cmd /c "$(windows_path "$work/changes.bat")"; }
run_bare_cmd() { wine cmd /c exit; }
run_bare_host() { wine "$host" >/dev/null 2>&1 || [ $? -eq 2 ]; }  # no DLL: exit 2

# Seconds, to the microsecond, that the command given takes.
timed() {
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  echo $(((end - start) / 1000)) | awk '{ printf "%.3f", $1 / 1e6 }'
}

# The keys both leave, as the wineserver saves them in the prefix's
# system.reg: that file keeps a zero-byte REG_SZ (hex(1):) apart from an
# empty string ("") where regedit's export shows both as "". Stopping the
# server saves the registry; a new persistent server takes over.
saved_owned() {
  local out=$1
  wineserver -k
  wineserver -w
  python3 - "$prefix/system.reg" "$out" <<'EOF'
import sys
text = open(sys.argv[1], encoding="utf-8", errors="surrogateescape").read()
text = text.replace("\\\n  ", "")  # join continued hex lines
base = "system\\\\currentcontrolset\\\\services\\\\"
owned = [base + name.lower().replace("\\", "\\\\") for name in (
    "KX2750", "KX27501", "KX27502", "KX27503", "KX27504",
    "Ndis2750", "NDIS27501", "NDIS27502", "EventLog\\System\\KX2750")]
key, out = None, []
for line in text.split("\n"):
    if line.startswith("["):
        path = line[1:line.index("]")]
        folded = path.lower()
        key = None
        if any(folded == o or folded.startswith(o + "\\\\") for o in owned):
            key = path[len(base):].replace("\\\\", "\\")
            out.append(key)
    elif key and (line.startswith('"') or line.startswith("@")):
        out.append(key + "  " + line)
open(sys.argv[2], "w").write("\n".join(out) + "\n")
EOF
  wineserver -p
}

echo "wine_vs_reg: $(wine --version), prefix $(realpath --relative-to="$root" "$prefix"), $rounds rounds"
echo "wine_vs_reg: DLL through kx-setuphost.exe vs cmd /c changes.bat ($commands reg.exe commands)"

# ---- The same changes? -------------------------------------------------------

seed
run_bare_cmd  # the first cmd of a prefix pays for more than a process start
run_dll || { echo "wine_vs_reg.sh: kx-setuphost failed:" >&2; cat "$work/setuphost.out" >&2; exit 1; }
saved_owned "$work/after-dll.txt"
seed
run_batch
saved_owned "$work/after-batch.txt"
if diff "$work/after-dll.txt" "$work/after-batch.txt" >"$work/after.diff"; then
  echo "wine_vs_reg: both leave the same keys and values"
else
  echo "wine_vs_reg: what differs (< DLL, > batch; keys below Services):"
  grep '^[<>]' "$work/after.diff" | sed 's/^/    /'
fi

# ---- Timing ------------------------------------------------------------------

: >"$work/times"
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then
    seed; t_dll=$(timed run_dll)
    seed; t_batch=$(timed run_batch)
  else
    seed; t_batch=$(timed run_batch)
    seed; t_dll=$(timed run_dll)
  fi
  t_host=$(timed run_bare_host)
  t_cmd=$(timed run_bare_cmd)
  echo "$t_dll $t_batch $t_host $t_cmd" >>"$work/times"
  printf 'round %d: dll %s s, batch %s s; without work: kx-setuphost %s s, cmd %s s\n' \
    "$round" "$t_dll" "$t_batch" "$t_host" "$t_cmd"
done

python3 - "$work/times" "$commands" <<'EOF'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1])]
dll, batch, host, cmd = (statistics.median(col) for col in zip(*rows))
print(f"median: dll {dll:.3f} s, batch {batch:.3f} s")
print(f"median without work: kx-setuphost (no DLL) {host:.3f} s, cmd /c exit {cmd:.3f} s")
print(f"ratio batch / dll: {batch / dll:.1f}")
print(f"loading the DLL and the call (dll - kx-setuphost without DLL): {(dll - host) * 1000:.0f} ms; "
      f"per reg.exe command ((batch - cmd) / {sys.argv[2]}): "
      f"{(batch - cmd) / int(sys.argv[2]) * 1000:.0f} ms")
EOF
