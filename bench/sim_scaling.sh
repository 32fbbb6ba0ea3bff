#!/usr/bin/env bash
# The preview's cost as the call's area grows: per value of one key, and per
# level of keys, each against a yardstick measured in the same run:
#
#   bench/sim_scaling.sh [--runs 3] [--values 1000,10000,100000,1000000]
#                        [--levels 8,64,128,256,508]
#
# Files made in the run, in build/bench/scaling (never committed):
#   values-N.reg   an adapter and the driver service KX2750 with N values,
#                  which the call changes: the key is compared value by value
#                  and written anew in --after
#   outside-N.reg  the same lines in a key outside the area
#   levels-L.reg   100 logical devices, each the top of a chain of L levels
#                  of keys, every key on its own line as regedit exports them
#                  (508 below LogDevices is the registry's 512 levels from
#                  the root)
#   deepest-L.reg  the same chains, each named by its deepest key alone,
#                  whose line makes every key above it
#   outside-*.reg  each of these with its keys outside the call's area
#                  (below HKEY_LOCAL_MACHINE\SOFTWARE\Other), which the
#                  preview passes through unread: the yardstick
# For each: `reg2750-sim --after OUT FILE`, the median wall time of --runs
# runs and the largest peak resident size (reg2750-runstat), and `cp FILE
# OUT`; per value or per level, the microseconds and the bytes above the
# floor (the preview of the built-in sample).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cd "$root"

runs=3
values=1000,10000,100000,1000000
levels=8,64,128,256,508
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --values) values=$2; shift 2 ;;
    --levels) levels=$2; shift 2 ;;
    *) echo "usage: bench/sim_scaling.sh [--runs 3] [--values N,...] [--levels L,...]" >&2; exit 2 ;;
  esac
done

if ! command -v python3 >/dev/null 2>&1; then
  echo "sim_scaling.sh: python3 is not installed (scripts/install-deps.sh bench installs it)" >&2
  exit 1
fi

cmake --preset host >/dev/null
cmake --build --preset host --target reg2750-sim reg2750-runstat >/dev/null
bin=build/host/bin
dir=build/bench/scaling
mkdir -p "$dir"

PYTHONPATH="$here" python3 - "$bin/reg2750-sim" "$bin/reg2750-runstat" "$dir" "$runs" "$values" "$levels" <<'PY'
import os, sys

import sim_runs

sim, runstat, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
values = [int(v) for v in sys.argv[5].split(",")]
levels = [int(v) for v in sys.argv[6].split(",")]
out = os.path.join(work, "after.out.reg")
copy = os.path.join(work, "copy.out.reg")
services = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services"
devices = "HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices"
chains = 100

def write(name, lines):
    """A REGEDIT4 file, written under a temporary name and renamed when whole."""
    path = os.path.join(work, name)
    if os.path.exists(path):
        return path
    with open(path + ".part", "w", newline="") as f:
        f.write("REGEDIT4\r\n\r\n")
        for line in lines:
            f.write(line + "\r\n")
    os.rename(path + ".part", path)
    return path

def keyed(key, n):
    yield "[%s\\NDIS27501]" % services
    yield ""
    yield "[%s]" % key
    for i in range(n):
        yield '"Value%07d"="the text of value %d"' % (i, i)
    yield ""

def chain(top, level_lines, depth):
    yield "[%s\\NDIS27501]" % services
    yield ""
    for c in range(chains):
        path = "%s\\Dev%03d" % (top, c)
        yield "[%s]" % path
        yield '"Unit"="LPT1"'
        yield ""
        deepest = path + "\\d" * (depth - 1)
        if level_lines:
            for level in range(1, depth):
                yield "[%s]" % (path + "\\d" * level)
                yield ""
        elif depth > 1:
            yield "[%s]" % deepest
            yield ""

def median(argv):
    return sim_runs.median(runstat, argv, runs)

warm = sim_runs.warm

floor = median([sim])[1]

print("Per value: the driver service KX2750 with N values (the call changes it), "
      "against the same lines outside the area")
print()
print("| values | file MB | --after s | µs per value | peak MB | bytes per value "
      "| outside the area s | × outside | cp s | × cp |")
print("|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|")
for n in values:
    inside = write("values-%d.reg" % n, keyed(services + "\\KX2750", n))
    outside = write("outside-%d.reg" % n, keyed("HKEY_LOCAL_MACHINE\\SOFTWARE\\Other", n))
    warm(inside)
    warm(outside)
    mb = os.path.getsize(inside) / 1e6
    t, peak = median([sim, "--after", out, inside])
    yard, _ = median([sim, "--after", out, outside])
    cp, _ = median(["cp", inside, copy])
    print(f"| {n:,} | {mb:.1f} | {t:.3f} | {t / n * 1e6:.2f} | {peak:.1f} "
          f"| {(peak - floor) * 1048576 / n:,.0f} | {yard:.3f} | {t / yard:.1f} | {cp:.3f} "
          f"| {t / cp:.1f} |")

print()
print(f"Per level: {chains} logical devices, each with a chain of L levels below it")
print()
print("| levels | listed | keys | file MB | --after s | µs per level | peak MB "
      "| bytes per level | outside the area s | × outside | cp s | × cp |")
print("|--:|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|")
for depth in levels:
    for listed in (True, False):
        name = ("levels-%d.reg" if listed else "deepest-%d.reg") % depth
        path = write(name, chain(devices, listed, depth))
        outside = write("outside-" + name, chain("HKEY_LOCAL_MACHINE\\SOFTWARE\\Other", listed, depth))
        warm(path)
        warm(outside)
        mb = os.path.getsize(path) / 1e6
        keys = chains * depth
        t, peak = median([sim, "--after", out, path])
        yard, _ = median([sim, "--after", out, outside])
        cp, _ = median(["cp", path, copy])
        how = "each key" if listed else "the deepest"
        print(f"| {depth} | {how} | {keys:,} | {mb:.2f} | {t:.3f} | {t / keys * 1e6:.2f} "
              f"| {peak:.1f} | {(peak - floor) * 1048576 / keys:,.0f} | {yard:.3f} "
              f"| {t / yard:.1f} | {cp:.3f} | {t / cp:.1f} |")

for p in (out, copy):
    if os.path.exists(p):
        os.remove(p)
print(f"\nPeak resident size of reg2750-sim on the built-in sample (the floor): {floor:.1f} MB")
PY
