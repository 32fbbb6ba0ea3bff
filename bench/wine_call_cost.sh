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
name=wine_call_cost.sh
rounds=101
. "$here/wine-lib.sh"
wine_bench_options "$@"
wine_bench_require wine wineserver -- "$bin/reg2750.dll" "$bin/wine-call-cost.exe"
wine_bench_prefix

echo "wine_call_cost: $(wine --version), prefix $(realpath --relative-to="$root" "$prefix"), $rounds rounds"
wine "$bin/wine-call-cost.exe" --rounds "$rounds" | tr -d '\r'
