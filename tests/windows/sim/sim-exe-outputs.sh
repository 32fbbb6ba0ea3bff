#!/bin/sh
# The outputs of reg2750-sim.exe under Wine: the files it writes are the
# host build's byte for byte, and the checks before anything is replaced
# hold on Windows too (an input, another output, spelled otherwise or in
# other letter case, a directory; one standard output; an existing file
# under a preview of the built-in sample); Ctrl+C removes the temporary
# files.
#
#   sim-exe-outputs.sh WINE_RUN PREFIX SIM SIM_EXE EXAMPLE WORKDIR
#
# Each case runs in WORKDIR, which holds a copy of EXAMPLE as m.reg, cc.reg
# and the directory adir; after each, m.reg and cc.reg must be as they were
# and no temporary file may be left. Exit code 77 (skipped) when SIM (the
# host build) is not built.
set -eu

[ $# -eq 6 ] || { echo "usage: sim-exe-outputs.sh WINE_RUN PREFIX SIM SIM_EXE EXAMPLE WORKDIR" >&2; exit 2; }
wine_run=$1 prefix=$2 sim=$3 sim_exe=$4 example=$5 work=$6

failed=0
fail() { echo "sim-exe-outputs.sh: $*" >&2; failed=1; }
. "$(dirname "$0")/sim-lib.sh"
require_sim sim-exe-outputs.sh

rm -rf "$work"
mkdir -p "$work/host" "$work/run"
"$sim" --changes "$work/host/c.reg" --after "$work/host/a.reg" --save-state "$work/host/s.reg" \
  "$example" >/dev/null

fresh() {
  rm -rf "$work/run"
  mkdir -p "$work/run/adir"
  cp "$example" "$work/run/m.reg"
  printf 'left as it was' >"$work/run/cc.reg"
}
# The run's files as they were, and no temporary file.
untouched() {
  cmp -s "$example" "$work/run/m.reg" || fail "$1: m.reg was replaced"
  [ "$(cat "$work/run/cc.reg")" = "left as it was" ] || fail "$1: cc.reg was replaced"
  leftover=$(find "$work/run" -name '*.tmp-*')
  [ -z "$leftover" ] || fail "$1: temporary files left: $leftover"
}
run() {
  status=0
  (cd "$work/run" && under_wine "$sim_exe" "$@") >"$work/out" 2>"$work/err" || status=$?
  tr -d '\r' <"$work/err" >"$work/err.txt"
}

# ---- Written as the host build writes them ---------------------------------------
fresh
run --changes c.reg --after a.reg --save-state s.reg m.reg
[ "$status" -eq 0 ] || { cat "$work/err.txt" >&2; fail "written: exit $status"; }
for file in c a s; do
  cmp -s "$work/host/$file.reg" "$work/run/$file.reg" ||
    fail "written: $file.reg is not the host build's"
done
untouched written

run --after - m.reg
[ "$status" -eq 0 ] || fail "standard output: exit $status"
cmp -s "$work/host/a.reg" "$work/out" || fail "standard output: --after - is not the host build's --after"
grep -q '^Call 1: TRUE$' "$work/err.txt" || fail "standard output: no report on standard error"
[ ! -e "$work/run/-" ] || fail "standard output: a file named '-' was made"
untouched "standard output"

# ---- Refused, nothing replaced ----------------------------------------------------
# case | expected text on standard error | arguments
cases=0
while IFS='|' read -r name expected arguments; do
  [ -n "$name" ] || continue
  cases=$((cases + 1))
  fresh
  # shellcheck disable=SC2086
  run $arguments
  [ "$status" -eq 2 ] || fail "$name: exit $status, not 2"
  grep -qF "$expected" "$work/err.txt" || { cat "$work/err.txt" >&2; fail "$name: no '$expected'"; }
  [ ! -s "$work/out" ] || fail "$name: a report on standard output"
  untouched "$name"
done <<'CASES'
input|cannot write 'm.reg': it is the input 'm.reg'|--changes m.reg m.reg
input spelled otherwise|it is the input 'm.reg'|--after adir\..\m.reg m.reg
two outputs one file|cannot write '.\c.reg': it is the same file as the output 'c.reg'|--changes c.reg --after .\c.reg m.reg
letter case|cannot write 'c.reg': it is the same file as the output 'C.REG'|--changes C.REG --after c.reg m.reg
directory|cannot write 'adir': it is a directory|--changes cc.reg --after adir m.reg
two standard outputs|only one output may be standard output|--changes - --after - m.reg
sample over an export|cannot write 'm.reg': it is there, and no input is named|--after m.reg
CASES

# ---- Interrupted ------------------------------------------------------------------
# Ctrl+C while it reads standard input, its temporary file made: Wine hands
# SIGINT to the program as the console's Ctrl+C, and the program removes
# the file before it ends. (A process killed outright, by TerminateProcess
# or Wine's SIGTERM, cannot.)
fresh
mkfifo "$work/run/in.fifo"
sleep 60 >"$work/run/in.fifo" &
holder=$!
(cd "$work/run" && exec "$wine_run" --prefix "$prefix" "$sim_exe" --after x.reg - \
   <in.fifo >/dev/null 2>"$work/err") &
pid=$!
made=no
for _ in $(seq 100); do
  if [ -n "$(find "$work/run" -name 'x.reg.tmp-*')" ]; then made=yes; break; fi
  sleep 0.1
done
[ $made = yes ] || fail "interrupted: no temporary file was made"
kill -INT "$pid"
# Its exit status says nothing here: Wine's process ends with 0 after the
# console's Ctrl+C (seen on this Wine). What counts is what it left.
wait "$pid" || true
kill "$holder" 2>/dev/null || true
rm -f "$work/run/in.fifo"
[ ! -e "$work/run/x.reg" ] || fail "interrupted: x.reg was written"
untouched interrupted

echo "sim-exe-outputs.sh: $cases refusals, 2 runs that write and one interrupted checked"
exit $failed
