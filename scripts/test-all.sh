#!/usr/bin/env bash
# Builds and runs every test: the host suite on the in-memory registry, then
# reg2750.dll for 32-bit Windows with its file and package checks and the
# Wine suite, in a 32-bit and a 64-bit Wine prefix (the DLL under WoW64).
#
#   scripts/test-all.sh
#
# Installs what is missing first (scripts/install-deps.sh: apt-get, through
# sudo when not root). REG2750_NO_INSTALL=1 installs nothing; the Windows
# suite is then SKIPPED when its tools are missing, and says so. With CI=true
# a Windows suite that could not run, or had tests skipped, is a failure.
# Exit code 0 only when everything ran and passed.
set -uo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
log_dir=$root/build/windows
mkdir -p "$log_dir"

failures=()
note() { printf '\n==== %s\n' "$*"; }
banner() {
  printf '\n'
  printf '!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n'
  printf '!!  %s\n' "$@"
  printf '!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n'
}
timed() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  local status=$?
  printf '==== %s: %ds, exit %d\n' "$name" $((SECONDS - start)) "$status"
  return "$status"
}

# ---- Tools ---------------------------------------------------------------------
note "Dependencies"
timed "dependencies" scripts/install-deps.sh host windows ||
  echo "test-all.sh: some dependencies are missing; going on with what is there"

windows_missing=()
for tool in cmake i686-w64-mingw32-g++-posix i686-w64-mingw32-objdump wine wineserver; do
  command -v "$tool" >/dev/null 2>&1 || windows_missing+=("$tool")
done
[ -f /usr/src/googletest/googletest/src/gtest-all.cc ] || windows_missing+=("googletest sources")

# ---- Host ----------------------------------------------------------------------
note "Host suite: cmake --workflow --preset host"
if ! timed "host suite" cmake --workflow --preset host; then
  failures+=("host suite")
fi

# Every command of the docs' sh blocks is run: the simulator's by the check
# itself (on the host build just made), the others by a script CI runs.
note "Commands in the docs: scripts/check-doc-commands.sh"
if ! timed "docs' commands" scripts/check-doc-commands.sh; then
  failures+=("commands in the docs")
fi

# ---- Windows -------------------------------------------------------------------
windows_ran=0
windows_log=$log_dir/test-all.log
if [ ${#windows_missing[@]} -ne 0 ]; then
  banner "WINDOWS SUITE SKIPPED: missing ${windows_missing[*]}" \
         "reg2750.dll was neither built nor run under Wine." \
         "scripts/install-deps.sh windows installs what is missing."
  failures+=("Windows suite could not run")
else
  note "Windows suite: cmake --workflow --preset windows"
  if ! timed "Windows suite" cmake --workflow --preset windows 2>&1 | tee "$windows_log"; then
    failures+=("Windows suite")
  fi
  # ctest's summary: "100% tests passed, 0 tests failed out of 59".
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$windows_log" | tail -1)
  # ctest's list of the tests that did not run: "  1 - name (Skipped)".
  # Skipped tests count in ctest's total, disabled ones do not.
  skipped=$(grep -c ' (Skipped)$' "$windows_log" || true)
  disabled=$(grep -c ' (Disabled)$' "$windows_log" || true)
  windows_ran=$(( ${total:-0} - skipped ))
  echo "test-all.sh: Windows tests that ran: $windows_ran" \
       "(of ${total:-0}; skipped: $skipped; disabled on purpose: $disabled)"
  # Of them, each kind of prefix's: "  12/783 Test #5: windows.wine64.x ... Passed".
  for kind in wine wine64; do
    echo "test-all.sh: windows.$kind.* tests passed:" \
         "$(grep -cE "Test +#[0-9]+: windows\.$kind\.[^ ]* .* Passed" "$windows_log" || true)"
  done
  if [ "$skipped" -ne 0 ]; then
    banner "WINDOWS TESTS SKIPPED: $skipped of ${total:-0} did not run (see above)"
    failures+=("Windows tests skipped")
  fi
  [ "$windows_ran" -gt 0 ] || failures+=("no Windows test ran")

  # The package itself is built and checked by the test windows.file.package;
  # here it and the setup host stand-in run as docs/windows.md shows them:
  # the stand-in on the registry without the adapter, whatever the suite
  # left, where the call returns TRUE.
  note "The Windows build as docs/windows.md uses it"
  cmake --build --preset windows --target package >"$log_dir/package.log" 2>&1 ||
    { cat "$log_dir/package.log"; failures+=("the package target"); }
  (cd build/windows && sha256sum -c reg2750-*-win32.zip.sha256) || failures+=("the package's checksum")
  cmake/wine-run.sh --prefix build/windows/wineprefix regedit /s tests/windows/seeds/clean.reg ||
    failures+=("regedit /s clean.reg")
  cmake/wine-run.sh --prefix build/windows/wineprefix build/windows/bin/kx-setuphost.exe build/windows/bin/reg2750.dll ||
    failures+=("kx-setuphost on reg2750.dll")
  # The same on 64-bit Windows: the adapter removed from both registry
  # views (the 64-bit regedit reaches the 64-bit programs' SOFTWARE).
  cmake/wine-run.sh --prefix build/windows/wineprefix64 regedit /s tests/windows/seeds/clean.reg ||
    failures+=("regedit /s clean.reg in the 64-bit prefix")
  cmake/wine-run.sh --prefix build/windows/wineprefix64 --64 regedit /s tests/windows/seeds/clean.reg ||
    failures+=("the 64-bit regedit /s clean.reg")
  cmake/wine-run.sh --prefix build/windows/wineprefix64 build/windows/bin/kx-setuphost.exe build/windows/bin/reg2750.dll ||
    failures+=("kx-setuphost on reg2750.dll in the 64-bit prefix")
  dll=build/windows/bin/reg2750.dll
  if [ -f "$dll" ]; then
    echo "test-all.sh: reg2750.dll is $(wc -c <"$dll") bytes; imports:" \
         "$(i686-w64-mingw32-objdump -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')"
  fi
fi

# ---- Verdict -------------------------------------------------------------------
note "Summary"
echo "Windows tests that ran: $windows_ran"
if [ ${#failures[@]} -eq 0 ]; then
  echo "test-all.sh: everything passed"
  exit 0
fi
# Outside CI a Windows suite that could not run is reported, not failed.
if [ "${CI:-}" != "true" ]; then
  remaining=()
  for failure in "${failures[@]}"; do
    case $failure in
      "Windows suite could not run" | "Windows tests skipped" | "no Windows test ran") ;;
      *) remaining+=("$failure") ;;
    esac
  done
  if [ ${#remaining[@]} -eq 0 ]; then
    echo "test-all.sh: passed, but the Windows suite did NOT run in full (CI=true would fail)"
    exit 0
  fi
  failures=("${remaining[@]}")
fi
echo "test-all.sh: FAILED: ${failures[*]}"
exit 1
