#!/bin/sh
# Runs one Windows program under Wine in a given prefix.
#
#   wine-run.sh --prefix DIR [--64] PROGRAM.exe [ARGUMENTS...]
#
# The build's test programs run through this (CMAKE_CROSSCOMPILING_EMULATOR).
# A relative DIR is taken from the current directory. Without --prefix the
# prefix comes from WINEPREFIX; with neither the wrapper stops rather than
# fall back to ~/.wine. The program runs in the kind of Windows the prefix
# is (cmake/wine-prefix.sh sets it when it makes the prefix): a 32-bit
# program of a 64-bit prefix runs under WoW64. A prefix that does not exist
# yet is created by Wine on first use, of Wine's own default kind; the
# tests' prefix fixture makes it afresh of the kind asked. With --64 the
# program runs in the 64-bit loader (a 64-bit prefix's own programs:
# "--64 regedit" is the 64-bit regedit, whose exports show both registry
# views). The program's exit code is passed through.
set -eu

prefix=${WINEPREFIX:-}
if [ "${1:-}" = "--prefix" ]; then
  [ $# -ge 2 ] || { echo "wine-run.sh: --prefix needs a directory" >&2; exit 2; }
  prefix=$2
  shift 2
fi
loader=wine
if [ "${1:-}" = "--64" ]; then
  shift
  # Debian's wine wrapper starts the 32-bit loader; the 64-bit one is
  # wine64, on the path or in Debian's place for it.
  loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
  [ -x "$loader" ] || { echo "wine-run.sh: SKIPPED: no 64-bit Wine loader (wine64)" >&2; exit 77; }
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
WINEDEBUG=${REG2750_WINEDEBUG:--all}
# No Mono or Gecko installers: the programs here need neither.
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
# The prefix's own kind, whatever the caller's environment says.
unset WINEARCH
exec "$loader" "$@"
