#!/bin/sh
# The commands of the docs' bat blocks, run under Wine as a reader runs them
# on Windows: each in a folder of its own holding just the program it names
# (copied from BIN, as out of the package; for msiexec the package that /i
# names, which is uninstalled again afterwards), by cmd /c, on a registry
# without the adapter (SEEDS/clean.reg imported in every
# registry view), where each must exit 0.
# The registry is left without the adapter again. Exit code 77 (skipped)
# when a program is not built and nothing failed.
#
#   doc-bat-commands.sh WINE_RUN PREFIX BIN SEEDS WORKDIR
#
# scripts/check-doc-commands.sh --list bat lists the commands; one shown in
# several places runs once.
set -eu

[ $# -eq 5 ] || { echo "usage: doc-bat-commands.sh WINE_RUN PREFIX BIN SEEDS WORKDIR" >&2; exit 2; }
wine_run=$1 prefix=$2 bin=$3 seeds=$4 work=$5
. "$(dirname "$wine_run")/wine-lib.sh"

rm -rf "$work"
mkdir -p "$work"
"$(dirname "$0")/../../scripts/check-doc-commands.sh" --list bat >"$work/listed.txt"
# The commands, each once, in the order first shown.
cut -f3 "$work/listed.txt" | awk '!seen[$0]++' >"$work/commands.txt"
[ -s "$work/commands.txt" ] || { echo "doc-bat-commands.sh: the docs show no bat command" >&2; exit 1; }

failed=0
skipped=0
n=0
while IFS= read -r command; do
  n=$((n + 1))
  where=$(awk -F '\t' -v c="$command" '$3 == c { printf "%s%s:%s", sep, $1, $2; sep = ", " }' "$work/listed.txt")
  program=${command%% *}
  package=""
  if [ "$program" = msiexec ]; then
    package=$(printf '%s\n' "$command" | sed -n 's/.* \/i \([^ ]*\).*/\1/p')
    program=$package
  fi
  dir=$work/$n
  mkdir -p "$dir"
  if [ -z "$program" ] || [ ! -f "$bin/$program" ]; then
    echo "doc-bat-commands.sh: SKIPPED: $where: $program is not in $bin (the examples need makensis and wixl)" >&2
    skipped=1
    continue
  fi
  cp "$bin/$program" "$dir/"
  import_in_every_view "$seeds/clean.reg"
  status=0
  (cd "$dir" && under_wine cmd /c "$command") >"$dir/output.txt" 2>&1 </dev/null || status=$?
  if [ "$status" -eq 0 ]; then
    echo "doc-bat-commands.sh: $where: $command: exit 0; in its folder: $(cd "$dir" && ls | grep -v '^output.txt$' | tr '\n' ' ')"
  else
    tr -d '\r' <"$dir/output.txt" >&2
    echo "doc-bat-commands.sh: $where: $command: exit $status" >&2
    failed=1
  fi
  if [ -n "$package" ]; then
    (cd "$dir" && under_wine msiexec /x "$package" /qn) >>"$dir/output.txt" 2>&1 </dev/null || true
  fi
done <"$work/commands.txt"
import_in_every_view "$seeds/clean.reg"
[ $failed -ne 0 ] || [ $skipped -eq 0 ] || exit 77
exit $failed
