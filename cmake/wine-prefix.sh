#!/bin/sh
# The throwaway Wine prefix of one test run.
#
#   wine-prefix.sh setup DIR [KIND]  new prefix in DIR, server kept alive
#   wine-prefix.sh cleanup DIR       stops the prefix's server
#
# KIND is the kind of Windows the prefix is: 32 (32-bit Windows, the
# default) or 64 (64-bit Windows, where 32-bit programs such as reg2750.dll
# and its setup program run under WoW64 and see HKLM\SOFTWARE redirected to
# SOFTWARE\Wow6432Node). This is the one place the kind is set: Wine keeps
# it in the prefix, and every later program there runs in that kind
# (cmake/wine-run.sh sets none; cmake/wine-lib.sh's prefix_kind reads it).
#
# "setup" removes whatever DIR held (a prefix of an earlier run, or the one
# Wine made while listing the tests), boots a fresh prefix and starts a
# persistent wineserver so that the tests that follow share one registry and
# do not pay for a server start each. Exit code 77 means Wine is missing.
set -eu

usage() { echo "usage: wine-prefix.sh setup DIR [32|64] | wine-prefix.sh cleanup DIR" >&2; exit 2; }
[ $# -eq 2 ] || { [ $# -eq 3 ] && [ "$1" = setup ]; } || usage
action=$1
prefix=$2
kind=${3:-32}
case $kind in
  32 | 64) ;;
  *) usage ;;
esac
case $prefix in
  /*) ;;
  *) prefix=$(pwd)/$prefix ;;
esac

if ! command -v wine >/dev/null 2>&1 || ! command -v wineserver >/dev/null 2>&1; then
  echo "wine-prefix.sh: SKIPPED: wine is not installed; the Windows tests cannot run" >&2
  exit 77
fi

WINEPREFIX=$prefix
WINEDEBUG=-all
WINEDLLOVERRIDES=mscoree,mshtml=
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

stop_server() {
  if [ -d "$prefix" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
}

case $action in
  setup)
    stop_server
    case $prefix in
      */wineprefix | */wineprefix64) rm -rf "$prefix" ;;
      *) echo "wine-prefix.sh: refusing to remove $prefix (not named wineprefix or wineprefix64)" >&2; exit 2 ;;
    esac
    mkdir -p "$prefix"
    log=$prefix.log
    # The persistent server first: wineboot then runs on it (a second
    # "wineserver -p" would find the boot's server still there and fail).
    # The server and the services wineboot starts outlive this script; they
    # must not hold the caller's output open (ctest waits for its end).
    # After the boot the server is started afresh: the boot leaves two
    # services.exe running, and with them the RpcSs service fails to start
    # once the boot's explorer.exe has gone, so that the first window of a
    # GUI program (an installer's) waited 3 to 10 s for it. The first
    # program on the new server (cmd here, not a test, so that the services
    # do not hold a test's output open) starts one of each.
    # The kind is Wine's to keep from the boot on (the server of a new
    # prefix is of its kind too): WINEARCH only here.
    if ! { export WINEARCH=win$kind &&
           wineserver -p && wineboot -i && wineserver -k && wineserver -w && wineserver -p &&
           wine cmd.exe /c exit 0; } </dev/null >"$log" 2>&1; then
      cat "$log" >&2
      echo "wine-prefix.sh: could not create the prefix $prefix" >&2
      exit 1
    fi
    echo "wine-prefix.sh: $kind-bit prefix ready in $prefix ($(wine --version))"
    ;;
  cleanup)
    stop_server
    echo "wine-prefix.sh: server of $prefix stopped"
    ;;
  *) usage ;;
esac
