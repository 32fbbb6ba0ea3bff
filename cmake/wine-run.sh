#!/bin/sh
# Runs one Windows program under Wine in a given 32-bit prefix.
#
#   wine-run.sh --prefix DIR PROGRAM.exe [ARGUMENTS...]
#
# The build's test programs run through this (CMAKE_CROSSCOMPILING_EMULATOR).
# A relative DIR is taken from the current directory. Without --prefix the prefix comes from WINEPREFIX; with neither the wrapper
# stops rather than fall back to ~/.wine. A prefix that does not exist yet is
# created by Wine on first use. The program's exit code is passed through.
set -eu

prefix=${WINEPREFIX:-}
if [ "${1:-}" = "--prefix" ]; then
  [ $# -ge 2 ] || { echo "wine-run.sh: --prefix needs a directory" >&2; exit 2; }
  prefix=$2
  shift 2
fi
if [ -z "$prefix" ]; then
  echo "wine-run.sh: no Wine prefix given (--prefix DIR or WINEPREFIX)" >&2
  exit 2
fi
if [ $# -eq 0 ]; then
  echo "usage: wine-run.sh --prefix DIR PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi
if ! command -v wine >/dev/null 2>&1; then
  echo "wine-run.sh: SKIPPED: wine is not installed, $1 cannot run" >&2
  exit 77
fi

# Wine takes only an absolute prefix; a relative one is below this directory.
case $prefix in
  /*) ;;
  *) prefix=$(pwd)/$prefix ;;
esac
WINEPREFIX=$prefix
WINEARCH=win32
WINEDEBUG=${REG2750_WINEDEBUG:--all}
# No Mono or Gecko installers: the programs here need neither.
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
exec wine "$@"
