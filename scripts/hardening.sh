#!/bin/bash
# The hardening run: the whole host suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (the host-asan preset), then each fuzz target
# built with clang and run for a bounded time. Fails on any test failure,
# sanitizer report, crash, timeout or memory limit.
#
#   scripts/hardening.sh
#
# REG2750_FUZZ_SECONDS   seconds per fuzz target (default 60; 0 runs each
#                        target once over its checked-in corpus only)
# REG2750_NO_INSTALL=1   install nothing that is missing (see install-deps.sh)
#
# Build folders: build/host-asan, build/fuzz. The corpus a run grows is kept
# in build/fuzz/corpus-<target>; inputs that fail are written to
# build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${REG2750_FUZZ_SECONDS:-60}
case $seconds in
  '' | *[!0-9]*) echo "hardening.sh: REG2750_FUZZ_SECONDS must be a number of seconds" >&2; exit 2 ;;
esac
jobs=$(nproc 2>/dev/null || echo 2)

if [ -x scripts/install-deps.sh ]; then
  scripts/install-deps.sh host
fi

# clang with libFuzzer and the sanitizer run-times.
fuzzer_works() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local probe
  probe=$(mktemp -d)
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' > "$probe/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
  local rc=$?
  rm -rf "$probe"
  return $rc
}
if ! fuzzer_works; then
  if [ "${REG2750_NO_INSTALL:-}" = "1" ]; then
    echo "hardening.sh: clang with libFuzzer is missing and REG2750_NO_INSTALL=1" >&2
    exit 1
  fi
  as_root=""
  [ "$(id -u)" -eq 0 ] || as_root="sudo"
  echo "hardening.sh: installing clang and its sanitizer run-times"
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    clang libclang-rt-dev
  fuzzer_works || { echo "hardening.sh: clang cannot build a fuzz target" >&2; exit 1; }
fi

echo "== hardening: host suite under ASan+UBSan (preset host-asan)"
cmake --workflow --preset host-asan

echo "== hardening: fuzz targets (clang, build/fuzz)"
cmake -S . -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzz-states fuzz-regfile fuzz-after

mkdir -p build/fuzz/artifacts
failed=0
summary=""
for target in fuzz-states fuzz-regfile fuzz-after; do
  seeds=fuzz/corpus/${target#fuzz-}
  corpus=build/fuzz/corpus-$target
  log=build/fuzz/$target.log
  mkdir -p "$corpus"
  if [ "$seconds" -eq 0 ]; then
    args=(-runs=0 "$seeds")
  else
    args=(-max_total_time="$seconds" "$corpus" "$seeds")
  fi
  echo "-- $target: ${seconds}s"
  rc=0
  build/fuzz/bin/$target -rss_limit_mb=512 -timeout=5 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/artifacts/$target- "${args[@]}" >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$rc" -ne 0 ] ||
     grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|^SUMMARY: ' "$log"; then
    echo "hardening.sh: $target failed (exit $rc); the end of $log:" >&2
    tail -n 40 "$log" >&2
    failed=1
    summary="$summary$target: FAILED after ${execs:-?} executions"$'\n'
  else
    summary="$summary$target: ${execs:-?} executions in ${seconds}s, no report"$'\n'
  fi
done

echo "== hardening: fuzz summary"
printf '%s' "$summary"
exit $failed
