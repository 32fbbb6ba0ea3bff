#!/bin/sh
# Builds the package target twice and checks the ZIP: exactly reg2750.dll,
# reg2750-msi.dll, reg2750-sim.exe, README.md, installer/reg2750.nsh,
# installer/example.nsi, installer/example.wxs,
# installer/kx2750-placeholder.sys and SHA256SUMS; the DLLs and the
# simulator are the ones built and the installer files are the sources';
# SHA256SUMS verifies the unpacked files; the .sha256 file next to the ZIP
# verifies the ZIP; the second packing gives the same bytes; and, given
# makensis, the NSIS example builds in the unpacked ZIP as it lies there,
# and given wixl, so does the example package (in its installer folder, with
# the msibuild step that gives its rollback and commit actions their types).
#
#   check-package.sh BUILD_DIR ZIP DLL MSI_DLL SIM [MAKENSIS [WIXL]]
#
# ("-" for MAKENSIS or WIXL: not given.)
set -eu

usage() { echo "usage: check-package.sh BUILD_DIR ZIP DLL MSI_DLL SIM [MAKENSIS [WIXL]]" >&2; exit 2; }
[ $# -ge 5 ] && [ $# -le 7 ] || usage
build_dir=$1 zip=$2 dll=$3 msi_dll=$4 sim=$5 makensis=${6:--} wixl=${7:--}
[ "$makensis" != "-" ] || makensis=""
[ "$wixl" != "-" ] || wixl=""
installer_sources=$(cd "$(dirname "$0")/../../installer" && pwd)

fail() { echo "check-package.sh: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build_dir" --target package >"$work/first.log" 2>&1 || { cat "$work/first.log"; fail "package failed"; }
cp "$zip" "$work/first.zip"
cmake --build "$build_dir" --target package >"$work/second.log" 2>&1 || { cat "$work/second.log"; fail "package failed"; }
cmp "$work/first.zip" "$zip" || fail "packing twice gave different bytes"

cmake -E chdir "$work" cmake -E tar tf "$zip" >"$work/entries.txt" || fail "cannot list $zip"
entries=$(LC_ALL=C sort "$work/entries.txt" | tr '\n' ' ')
[ "$entries" = "README.md SHA256SUMS installer/example.nsi installer/example.wxs installer/kx2750-placeholder.sys installer/reg2750.nsh reg2750-msi.dll reg2750-sim.exe reg2750.dll " ] ||
  fail "entries are [$entries]"

mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
cmp "$dll" "$work/unpacked/reg2750.dll" || fail "the packed DLL is not the built one"
cmp "$msi_dll" "$work/unpacked/reg2750-msi.dll" || fail "the packed reg2750-msi.dll is not the built one"
cmp "$sim" "$work/unpacked/reg2750-sim.exe" || fail "the packed reg2750-sim.exe is not the built one"
for file in reg2750.nsh example.nsi example.wxs kx2750-placeholder.sys; do
  cmp "$installer_sources/$file" "$work/unpacked/installer/$file" ||
    fail "the packed installer/$file is not the source"
done
(cd "$work/unpacked" && sha256sum -c SHA256SUMS) || fail "SHA256SUMS does not verify"
(cd "$(dirname "$zip")" && sha256sum -c "$(basename "$zip").sha256") || fail "the ZIP's checksum does not verify"
if [ -n "$makensis" ]; then
  "$makensis" -V2 -WX "$work/unpacked/installer/example.nsi" >"$work/makensis.log" 2>&1 ||
    { cat "$work/makensis.log"; fail "the example does not build in the unpacked ZIP"; }
  [ -s "$work/unpacked/installer/kx2750-example-setup.exe" ] || fail "makensis wrote no installer"
  echo "check-package.sh: the example builds in the unpacked ZIP"
else
  echo "check-package.sh: makensis not given: the example was not built from the ZIP"
fi
if [ -n "$wixl" ]; then
  (cd "$work/unpacked/installer" && "$wixl" -o kx2750-example.msi example.wxs) >"$work/wixl.log" 2>&1 ||
    { cat "$work/wixl.log"; fail "the example package does not build in the unpacked ZIP"; }
  [ -s "$work/unpacked/installer/kx2750-example.msi" ] || fail "wixl wrote no package"
  # The step docs/windows.md gives after wixl, which writes the rollback and
  # commit actions as immediate ones: msibuild (msitools, beside wixl) sets
  # their types, and msiinfo reads them back.
  tools=$(dirname "$wixl")
  (cd "$work/unpacked/installer" &&
   "$tools/msibuild" kx2750-example.msi \
     -q "UPDATE CustomAction SET Type=3329 WHERE Action='Reg2750Rollback'" \
     -q "UPDATE CustomAction SET Type=3585 WHERE Action='Reg2750Commit'") >"$work/msibuild.log" 2>&1 ||
    { cat "$work/msibuild.log"; fail "msibuild failed on the example package of the unpacked ZIP"; }
  "$tools/msiinfo" export "$work/unpacked/installer/kx2750-example.msi" CustomAction >"$work/actions.txt" ||
    fail "msiinfo cannot read the example package's custom actions"
  for action in Reg2750Rollback:3329 Reg2750Adjust:3073 Reg2750Commit:3585; do
    awk -F '\t' -v name="${action%:*}" -v type="${action#*:}" \
        '$1 == name && $2 == type { found = 1 } END { exit !found }' "$work/actions.txt" ||
      { cat "$work/actions.txt"; fail "custom action ${action%:*} is not of type ${action#*:}"; }
  done
  echo "check-package.sh: the example package builds in the unpacked ZIP, its actions of the types they need"
else
  echo "check-package.sh: wixl not given: the example package was not built from the ZIP"
fi
echo "check-package.sh: $zip holds $entries($(wc -c <"$zip") bytes)"
