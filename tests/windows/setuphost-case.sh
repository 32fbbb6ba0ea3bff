#!/bin/sh
# One run of kx-setuphost under Wine, on a seeded registry.
#
#   setuphost-case.sh WINE_RUN PREFIX SETUPHOST SEEDS SEED DLL EXIT TEXT...
#
# Imports SEEDS/clean.reg (in every registry view of the prefix) and then
# SEED (a .reg file, or "-" for none, imported as the 32-bit setup would
# write it) into the prefix's registry with regedit, runs SETUPHOST with DLL
# as its argument
# ("-" for no argument), and checks that it exits with EXIT and that each
# TEXT occurs in its output (stdout and stderr).
set -eu

[ $# -ge 7 ] || { echo "usage: setuphost-case.sh WINE_RUN PREFIX SETUPHOST SEEDS SEED DLL EXIT TEXT..." >&2; exit 2; }
wine_run=$1 prefix=$2 setuphost=$3 seeds=$4 seed=$5 dll=$6 expected=$7
shift 7

. "$(dirname "$wine_run")/wine-lib.sh"

import_in_every_view "$seeds/clean.reg"
[ "$seed" = "-" ] || under_wine regedit /s "$(windows_path "$seed")"

output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
if [ "$dll" = "-" ]; then
  under_wine "$setuphost" >"$output" 2>&1 || status=$?
else
  under_wine "$setuphost" "$(windows_path "$dll")" >"$output" 2>&1 || status=$?
fi
tr -d '\r' <"$output" >"$output.lf" && mv "$output.lf" "$output"
cat "$output"

failed=0
if [ "$status" -ne "$expected" ]; then
  echo "setuphost-case.sh: exit code $status, expected $expected" >&2
  failed=1
fi
for text in "$@"; do
  if ! grep -qF -- "$text" "$output"; then
    echo "setuphost-case.sh: no \"$text\" in the output" >&2
    failed=1
  fi
done
exit $failed
