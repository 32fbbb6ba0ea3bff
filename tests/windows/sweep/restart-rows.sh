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
WINEARCH=win32
WINEDEBUG=-all
export WINEPREFIX WINEARCH WINEDEBUG

. "$(dirname "$wine_run")/wine-lib.sh"
now_ms() { echo $(($(date +%s%N) / 1000000)); }

rm -rf "$work"
mkdir -p "$work"
dir=$(windows_path "$work")
rows=$(under_wine "$check" count | tr -d '\r')
failed=0
restart_ms=0
start=$(now_ms)
n=0
while :; do
  under_wine "$check" step "$n" "$dir" | tr -d '\r' || failed=1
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
echo "restart-rows.sh: $rows rows, $rows restarts of the registry server:" \
     "$(($(now_ms) - start)) ms in all, $restart_ms ms of them stopping the server" \
     "and starting it and its services again"
exit $failed
