#!/usr/bin/env bash
# The simulator on generated exports of a machine's size, whole process:
#
#   bench/sim_bench.sh [--sizes 50,500] [--runs 3]
#
# For each size (MB) and format (REGEDIT4, version 5), reg2750-exportgen
# writes an export into build/bench/sim (once; kept for later runs, never
# committed; it appears under its name only once written whole, so a file
# there is never a cut-off one): many small keys, long hex values, users'
# keys, and the services and logical devices the call reads, with two
# adapters so that the call registers the driver and --after has keys to
# write. Then, in the same
# run and on the file as the page cache holds it:
#   cat FILE > /dev/null                 the yardstick: reading the file once
#   cp FILE OUT                          reading it and writing a copy
#   reg2750-sim FILE > /dev/null         the preview
#   reg2750-sim --after OUT FILE         the preview and the state after it
# each the median of --runs runs, with MB/s, the ratio to cat, and the
# process's peak resident size. The floor of memory is the preview of the
# built-in sample.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cd "$root"

sizes=50,500
runs=3
while [ $# -gt 0 ]; do
  case $1 in
    --sizes) sizes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: bench/sim_bench.sh [--sizes 50,500] [--runs 3]" >&2; exit 2 ;;
  esac
done

if ! command -v python3 >/dev/null 2>&1; then
  echo "sim_bench.sh: python3 is not installed (scripts/install-deps.sh bench installs it)" >&2
  exit 1
fi

cmake --preset host >/dev/null
cmake --build --preset host --target reg2750-sim reg2750-exportgen reg2750-runstat >/dev/null
bin=build/host/bin
dir=build/bench/sim
mkdir -p "$dir"

files=()
for size in ${sizes//,/ }; do
  for format in 4 5; do
    file=$dir/export-v$format-${size}mb.reg
    [ -s "$file" ] || "$bin/reg2750-exportgen" "$format" "$size" "$file"
    files+=("$file")
  done
done

PYTHONPATH="$here" python3 - "$bin/reg2750-sim" "$bin/reg2750-runstat" "$dir" "$runs" "${files[@]}" <<'PY'
import os, subprocess, sys

import sim_runs

sim, runstat, work, runs, files = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5:]
out = os.path.join(work, "after.out.reg")
copy = os.path.join(work, "copy.out.reg")

def median(argv):
    return sim_runs.median(runstat, argv, runs)

floor = median([sim])[1]
print("| format | file MB | keys | cat s | cp s | reg2750-sim s | MB/s | × cat | peak MB "
      "| --after s | MB/s | × cat | peak MB |")
print("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|")
for f in files:
    mb = os.path.getsize(f) / 1e6
    sim_runs.warm(f)
    head = subprocess.run([sim, f], capture_output=True, text=True).stdout.splitlines()[0]
    keys = head.split("; ")[1].split(" keys")[0]
    fmt = "REGEDIT4" if "(REGEDIT4" in head else "5 (UTF-16LE)"
    cat, _ = median(["cat", f])
    cp, _ = median(["cp", f, copy])
    read, read_peak = median([sim, f])
    after, after_peak = median([sim, "--after", out, f])
    print(f"| {fmt} | {mb:.0f} | {keys} | {cat:.3f} | {cp:.3f} | {read:.3f} | {mb / read:.0f} "
          f"| {read / cat:.1f} | {read_peak:.1f} | {after:.3f} | {mb / after:.0f} | {after / cat:.1f} "
          f"| {after_peak:.1f} |")
for p in (out, copy):
    if os.path.exists(p):
        os.remove(p)
print(f"\nPeak resident size of reg2750-sim on the built-in sample (the floor): {floor:.1f} MB")
PY
