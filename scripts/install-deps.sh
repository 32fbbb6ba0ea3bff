#!/bin/sh
# Installs what the builds and tests need, on Debian and Ubuntu, when it is
# missing; says what it installs. Nothing is done when all is there.
#
#   scripts/install-deps.sh [host] [windows] [bench]
#                                     (host and windows when none is named)
#
#   host     cmake, make, g++, GoogleTest, Google Benchmark, CLI11, nlohmann/json
#   windows  the MinGW-w64 i686 cross compiler, Wine with its 32-bit part,
#            the GoogleTest sources (built with the cross compiler), zip,
#            NSIS (makensis, for the example installer), wixl and msitools
#            (the example Windows Installer package, built from WiX source)
#   bench    python3 (the benchmarks' tables and figures, bench/run-all.sh)
#
# Runs apt-get through sudo when not root. Exit code 0 when everything is
# there afterwards, 1 when something is still missing. REG2750_NO_INSTALL=1
# installs nothing: it lists what is missing and exits 0, leaving it to the
# caller to skip (and say so) what cannot run.
set -eu

host_packages="cmake make g++ googletest libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev"
windows_packages="cmake make googletest g++-mingw-w64-i686 wine wine32:i386 wine64 zip nsis wixl msitools"
bench_packages="python3"

parts=${*:-host windows}
wanted=""
for part in $parts; do
  case $part in
    host) wanted="$wanted $host_packages" ;;
    windows) wanted="$wanted $windows_packages" ;;
    bench) wanted="$wanted $bench_packages" ;;
    *) echo "usage: install-deps.sh [host] [windows] [bench]" >&2; exit 2 ;;
  esac
done

installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = "installed" ]
}

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps.sh: not a Debian or Ubuntu system; install by hand:$wanted" >&2
  exit 1
fi

missing=""
for package in $wanted; do
  case " $missing " in *" $package "*) continue ;; esac
  installed "$package" || missing="$missing $package"
done
if [ -z "$missing" ]; then
  echo "install-deps.sh: all there ($parts)"
  exit 0
fi

if [ "${REG2750_NO_INSTALL:-}" = "1" ]; then
  echo "install-deps.sh: REG2750_NO_INSTALL=1, not installing the missing packages:$missing" >&2
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "install-deps.sh: missing$missing, and neither root nor sudo to install them" >&2
  exit 1
fi

case " $missing " in
  *":i386 "*)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      echo "install-deps.sh: adding the i386 architecture (for wine32:i386)"
      $as_root dpkg --add-architecture i386
    fi
    ;;
esac

echo "install-deps.sh: installing$missing"
$as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing

still=""
for package in $missing; do
  installed "$package" || still="$still $package"
done
if [ -n "$still" ]; then
  echo "install-deps.sh: still missing after installing:$still" >&2
  exit 1
fi
echo "install-deps.sh: installed$missing"
