#!/usr/bin/env bash
# The main job: builds the host simulator and shows what one call of
# AdjustKX2750Entries does to a machine's registry: the built-in sample
# machine, or the .reg export given. Every argument goes to reg2750-sim
# (try --help). Installs the host build tools when they are missing, unless
# REG2750_NO_INSTALL=1.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh host >&2
cmake --preset host >/dev/null
cmake --build --preset host --target reg2750-sim >/dev/null
exec build/host/bin/reg2750-sim "$@"
