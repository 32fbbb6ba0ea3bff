#!/bin/sh
# The throwaway Wine prefix of one test run.
#
#   wine-prefix.sh setup DIR     new 32-bit prefix in DIR, server kept alive
#   wine-prefix.sh cleanup DIR   stops the prefix's server
#
# "setup" removes whatever DIR held (a prefix of an earlier run, or the one
# Wine made while listing the tests), boots a fresh prefix and starts a
# persistent wineserver so that the tests that follow share one registry and
# do not pay for a server start each. Exit code 77 means Wine is missing.
set -eu

usage() { echo "usage: wine-prefix.sh setup|cleanup DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
action=$1
prefix=$2
case $prefix in
  /*) ;;
  *) prefix=$(pwd)/$prefix ;;
esac

if ! command -v wine >/dev/null 2>&1 || ! command -v wineserver >/dev/null 2>&1; then
  echo "wine-prefix.sh: SKIPPED: wine is not installed; the Windows tests cannot run" >&2
  exit 77
fi

WINEPREFIX=$prefix
WINEARCH=win32
WINEDEBUG=-all
WINEDLLOVERRIDES=mscoree,mshtml=
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES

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
      */wineprefix) rm -rf "$prefix" ;;
      *) echo "wine-prefix.sh: refusing to remove $prefix (not named wineprefix)" >&2; exit 2 ;;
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
    if ! { wineserver -p && wineboot -i && wineserver -k && wineserver -w && wineserver -p &&
           wine cmd.exe /c exit 0; } </dev/null >"$log" 2>&1; then
      cat "$log" >&2
      echo "wine-prefix.sh: could not create the prefix $prefix" >&2
      exit 1
    fi
    echo "wine-prefix.sh: 32-bit prefix ready in $prefix ($(wine --version))"
    ;;
  cleanup)
    stop_server
    echo "wine-prefix.sh: server of $prefix stopped"
    ;;
  *) usage ;;
esac
