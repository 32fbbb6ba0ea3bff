#!/bin/sh
# Runs makensis and passes only when it fails with the given text in its
# output: for the errors the include raises while compiling.
#
#   expect-makensis-error.sh MAKENSIS TEXT ARGUMENTS...
set -eu

[ $# -ge 3 ] || { echo "usage: expect-makensis-error.sh MAKENSIS TEXT ARGUMENTS..." >&2; exit 2; }
makensis=$1 text=$2
shift 2

if output=$("$makensis" -V2 "$@" 2>&1); then
  printf '%s\n' "$output"
  echo "expect-makensis-error.sh: makensis succeeded; expected an error saying: $text" >&2
  exit 1
fi
case $output in
  *"$text"*) echo "expect-makensis-error.sh: makensis stopped as expected: $text" ;;
  *)
    printf '%s\n' "$output"
    echo "expect-makensis-error.sh: makensis failed without saying: $text" >&2
    exit 1
    ;;
esac
