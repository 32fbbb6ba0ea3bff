#!/usr/bin/env bash
# The main job: builds the host simulator and shows what one call of
# AdjustKX2750Entries does to a machine's registry: the built-in sample
# machine, or the .reg export given. Every argument goes to reg2750-sim
# (try --help). Installs the host build tools when they are missing, unless
# REG2750_NO_INSTALL=1.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
[ -f /usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake ] ||
  [ -n "$(find /usr/lib /usr/local/lib -name GTestConfig.cmake -print -quit 2>/dev/null)" ] ||
  need+=(libgtest-dev)
if [ ${#need[@]} -gt 0 ]; then
  if [ "${REG2750_NO_INSTALL:-0}" = 1 ]; then
    echo "sample.sh: missing ${need[*]} and REG2750_NO_INSTALL=1" >&2
    exit 2
  fi
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "sample.sh: installing ${need[*]}" >&2
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >&2
fi

cmake --preset host >/dev/null
cmake --build --preset host --target reg2750-sim >/dev/null
exec build/host/bin/reg2750-sim "$@"
