#!/usr/bin/env bash
# What one call of the real reg2750.dll costs under Wine against its floor:
# the same registry operations made without the library, in the same
# process (bench/wine_call_cost.cpp says how).
#
#   bench/wine_call_cost.sh [--bin DIR] [--rounds N]
#
#   --bin DIR    where reg2750.dll and wine-call-cost.exe are
#                (default: build/windows/bin of this checkout)
#   --rounds N   rounds of timing (default 101)
#
# Runs in a fresh 32-bit prefix (build/bench/wineprefix) on one persistent
# wineserver. Exit code 77: Wine, or the Windows build, is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
bin=$root/build/windows/bin
rounds=101
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "usage: wine_call_cost.sh [--bin DIR] [--rounds N]" >&2; exit 2 ;;
  esac
done

for tool in wine wineserver; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "wine_call_cost.sh: SKIPPED: $tool is not installed" >&2
    exit 77
  fi
done
for file in "$bin/reg2750.dll" "$bin/wine-call-cost.exe"; do
  if [ ! -f "$file" ]; then
    echo "wine_call_cost.sh: SKIPPED: no $file (cmake --workflow --preset windows builds it)" >&2
    exit 77
  fi
done

prefix=$root/build/bench/wineprefix
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
sh "$root/cmake/wine-prefix.sh" setup "$prefix" >/dev/null
trap 'sh "$root/cmake/wine-prefix.sh" cleanup "$prefix" >/dev/null 2>&1 || true' EXIT

echo "wine_call_cost: $(wine --version), prefix $(realpath --relative-to="$root" "$prefix"), $rounds rounds"
wine "$bin/wine-call-cost.exe" --rounds "$rounds" | tr -d '\r'
