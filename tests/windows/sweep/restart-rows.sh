#!/bin/sh
# Every whole-call row's changes outlast a restart of Wine's registry server.
#
#   restart-rows.sh WINE_RUN PREFIX CHECK WORKDIR
#
# For each row, CHECK (restart-check.exe) seeds it, calls the real DLL and
# keeps the owned keys it left; then the server is stopped (it saves the
# registry to the prefix's files as it exits; "wineserver -w" waits for
# that) and started again, persistent as the prefix fixture started it, and
# CHECK reads the keys back from the restarted server: they must be the
# kept ones byte for byte. One restart per row, since every row writes the
# same paths. The server is left running for the tests after this one; it
# runs alone (RUN_SERIAL), as stopping the server ends every Wine program of
# the prefix.
set -eu

[ $# -eq 4 ] || { echo "usage: restart-rows.sh WINE_RUN PREFIX CHECK WORKDIR" >&2; exit 2; }
wine_run=$1 prefix=$2 check=$3 work=$4

if ! command -v wineserver >/dev/null 2>&1; then
  echo "restart-rows.sh: SKIPPED: wineserver is not installed" >&2
  exit 77
fi
WINEPREFIX=$prefix
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG

. "$(dirname "$wine_run")/wine-lib.sh"
now_ms() { echo $(($(date +%s%N) / 1000000)); }

rm -rf "$work"
mkdir -p "$work"
dir=$(windows_path "$work")
# Each program's output is kept in a file first, so that its exit code is
# the one checked.
under_wine "$check" count >"$work/count.txt" ||
  { cat "$work/count.txt"; echo "restart-rows.sh: $check count failed" >&2; exit 1; }
rows=$(tr -d '\r' <"$work/count.txt")
case $rows in
  "" | *[!0-9]*) echo "restart-rows.sh: $check count printed [$rows], not a number of rows" >&2; exit 1 ;;
esac
[ "$rows" -gt 0 ] || { echo "restart-rows.sh: $check count gives no rows" >&2; exit 1; }
failed=0
restart_ms=0
start=$(now_ms)
n=0
while :; do
  status=0
  under_wine "$check" step "$n" "$dir" >"$work/step-$n.txt" 2>&1 || status=$?
  tr -d '\r' <"$work/step-$n.txt"
  if [ "$status" -ne 0 ]; then
    echo "restart-rows.sh: step $n exited $status" >&2
    failed=1
  fi
  [ "$n" -lt "$rows" ] || break
  before=$(now_ms)
  wineserver -k
  wineserver -w
  # The new server, and the services the first program after it starts,
  # outlive this script: they must not hold its output open (ctest waits
  # for the output's end), so a first program with no output starts them.
  wineserver -p </dev/null >/dev/null 2>&1
  under_wine "$check" count </dev/null >/dev/null 2>&1
  restart_ms=$((restart_ms + $(now_ms) - before))
  n=$((n + 1))
done
# Every row read back after its restart, each step saying so.
kept=$(grep -h 'every key and value outlasted the restart' "$work"/step-*.txt | wc -l)
if [ "$kept" -ne "$rows" ]; then
  echo "restart-rows.sh: $kept of $rows rows read back whole after their restart" >&2
  failed=1
fi
echo "restart-rows.sh: $rows rows, $rows restarts of the registry server:" \
     "$(($(now_ms) - start)) ms in all, $restart_ms ms of them stopping the server" \
     "and starting it and its services again"
exit $failed
