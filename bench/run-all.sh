#!/usr/bin/env bash
# Every measurement of reg2750, built and run in one go:
#
#   bench/run-all.sh [--quick]
#
#   1. the machine: processors, CPU model, memory, OS
#   2. reg2750-bench: whole calls on the in-memory registry (Google
#      Benchmark, 5 repetitions, medians), and the growth from 10,000 to
#      100,000 logical devices
#   3. reg2750-opcounts: registry operations per call, by operation
#   4. regfile-bench: the .reg reader's and writer's throughput and peak
#      memory (when the build has it); bench/sim_bench.sh: reg2750-sim
#      whole process on generated exports of 50 and 500 MB beside cat;
#      bench/sim_scaling.sh: its cost per value of one area key (1,000 to
#      1,000,000) and per level of keys (up to the registry's 512)
#   5. bench/wine_vs_reg.sh: the real DLL under Wine against the same
#      changes made by reg.exe commands (when Wine and the Windows build are
#      there)
#   6. bench/wine_call_cost.sh: one call of the real DLL under Wine against
#      a replay of its registry operations without the library (likewise)
#
# Installs what is missing first (scripts/install-deps.sh host bench:
# the host build's packages and python3, which makes the tables; nothing
# with REG2750_NO_INSTALL=1). The host programs are built with the "host"
# preset (build/host). The
# Windows build is the "windows" preset's (build/windows): when it is not
# there yet it is configured and its three programs built; when another build
# runs in build/windows this waits for it to end first.
#
# --quick: one repetition of each benchmark, 3 Wine rounds, 11 rounds of the
# call against its replay, the 50 MB exports and up to 100,000 values only,
# for trying the script out; the figures to keep come from a run without it.
#
# Everything printed is also written to build/bench/run-all.txt, the
# benchmark's JSON to build/bench/call_bench.json.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cd "$root"

repetitions=5
rounds=5
cost_rounds=101
sim_sizes=50,500
sim_runs=3
scaling_values=1000,10000,100000,1000000
if [ "${1:-}" = "--quick" ]; then
  repetitions=1
  rounds=3
  cost_rounds=11
  sim_sizes=50
  sim_runs=1
  scaling_values=1000,10000,100000
elif [ $# -gt 0 ]; then
  echo "usage: bench/run-all.sh [--quick]" >&2
  exit 2
fi

scripts/install-deps.sh host bench
if ! command -v python3 >/dev/null 2>&1; then
  echo "run-all.sh: python3 is not installed (scripts/install-deps.sh bench installs it)" >&2
  exit 1
fi

out=build/bench
mkdir -p "$out"
exec > >(tee "$out/run-all.txt") 2>&1

section() { printf '\n## %s\n\n' "$1"; }

# ---- 1. The machine -----------------------------------------------------------

section "Machine"
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
memory=$(awk '/^MemTotal:/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
os=$( (. /etc/os-release && echo "$PRETTY_NAME") 2>/dev/null || uname -s)
echo "- processors (nproc): $(nproc)"
echo "- CPU: ${cpu:-unknown}"
echo "- memory: $memory"
echo "- OS: $os, kernel $(uname -r)"
echo "- compiler: $(c++ --version | head -1)"
echo "- commit: $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . 2>/dev/null || echo ' (with changes in the tree)')"

# ---- Build --------------------------------------------------------------------

section "Build (host preset)"
[ -f build/host/CMakeCache.txt ] || cmake --preset host >/dev/null
targets=(reg2750-bench reg2750-opcounts)
known=$(cmake --build --preset host --target help 2>/dev/null || true)
if grep -q 'regfile-bench' <<<"$known"; then
  targets+=(regfile-bench)
fi
cmake --build --preset host --target "${targets[@]}" >"$out/build-host.log" 2>&1 ||
  { cat "$out/build-host.log"; exit 1; }
echo "built: ${targets[*]} (build/host/bin)"
bin=build/host/bin

# ---- 2. Whole calls on the in-memory registry ----------------------------------

section "Whole calls on the in-memory registry (reg2750-bench)"
"$bin/reg2750-bench" --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only="$([ "$repetitions" -gt 1 ] && echo true || echo false)" \
  --benchmark_out="$out/call_bench.json" --benchmark_out_format=json 2>&1 |
  grep -vE '_(mean|stddev) '

echo
python3 - "$out/call_bench.json" <<'EOF'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]

def pick(name):
    # The median of the repetitions, or the one run.
    rows = [r for r in runs if r["run_name"] == name]
    medians = [r for r in rows if r.get("aggregate_name") == "median"]
    return (medians or rows)[0]

print("| benchmark | 10,000 devices | 100,000 devices | ratio | operations ratio |")
print("|---|--:|--:|--:|--:|")
for kind in ("Call", "FirstCall", "RegistryScan"):
    small = pick(f"{kind}/log_devices:10000")
    large = pick(f"{kind}/log_devices:100000")
    ratio = large["real_time"] / small["real_time"]
    ops = large["ops"] / small["ops"]
    print(f"| {kind} | {small['real_time'] / 1000:.2f} ms | {large['real_time'] / 1000:.2f} ms "
          f"| {ratio:.2f} | {ops:.2f} |")
call = pick("Call/log_devices:100000")["real_time"] / pick("Call/log_devices:10000")["real_time"]
print(f"\nCall, 100,000 / 10,000 devices: {call:.2f} "
      f"({'under' if call < 12 else 'NOT under'} 12; linear would be 10)")
EOF

# ---- 3. Operations per call -----------------------------------------------------

section "Registry operations per call (reg2750-opcounts)"
"$bin/reg2750-opcounts" || echo "(reg2750-opcounts found operations a call has no use for)"

# ---- 4. The .reg reader and writer ---------------------------------------------

section "The .reg reader and writer (regfile-bench)"
if [ -x "$bin/regfile-bench" ]; then
  "$bin/regfile-bench"
else
  echo "(regfile-bench is not part of this build)"
fi

section "The simulator on exports, whole process (bench/sim_bench.sh)"
"$here/sim_bench.sh" --sizes "$sim_sizes" --runs "$sim_runs"

section "The simulator as the call's area grows: per value, per level (bench/sim_scaling.sh)"
"$here/sim_scaling.sh" --runs "$sim_runs" --values "$scaling_values"

# ---- 5. Under Wine ----------------------------------------------------------------

section "Under Wine: reg2750.dll against reg.exe commands (bench/wine_vs_reg.sh)"

windows_busy() { pgrep -f '(cmake|make|ninja|ctest).*build/windows' >/dev/null 2>&1; }
if command -v wine >/dev/null 2>&1 && command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1; then
  waited=0
  while windows_busy && [ $waited -lt 2400 ]; do
    [ $waited -eq 0 ] && echo "(another build runs in build/windows; waiting for it)"
    sleep 30
    waited=$((waited + 30))
  done
  [ -f build/windows/CMakeCache.txt ] || cmake --preset windows >"$out/build-windows.log" 2>&1
  cmake --build --preset windows --target reg2750 kx-setuphost wine-call-cost \
    >>"$out/build-windows.log" 2>&1 ||
    { cat "$out/build-windows.log"; exit 1; }
fi
# Runs one Wine benchmark; its exit code 77 (no Wine or no Windows build:
# it says which) is reported, any other failure ends the run.
wine_bench() {
  local status=0
  "$@" || status=$?
  if [ $status -eq 77 ]; then
    echo "(skipped: see why above)"
  elif [ $status -ne 0 ]; then
    exit $status
  fi
}
wine_bench "$here/wine_vs_reg.sh" --rounds "$rounds"

# ---- 6. A call under Wine against its floor -----------------------------------

section "Under Wine: one call against its registry operations alone (bench/wine_call_cost.sh)"
wine_bench "$here/wine_call_cost.sh" --rounds "$cost_rounds"

echo
echo "run-all: done; the output is in $out/run-all.txt"
