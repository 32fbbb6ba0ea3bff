#!/bin/sh
# Builds the package target twice and checks the ZIP: exactly reg2750.dll,
# README.md and SHA256SUMS; the DLL is the one built; SHA256SUMS verifies the
# unpacked files; the .sha256 file next to the ZIP verifies the ZIP; and the
# second packing gives the same bytes.
#
#   check-package.sh BUILD_DIR ZIP DLL
set -eu

[ $# -eq 3 ] || { echo "usage: check-package.sh BUILD_DIR ZIP DLL" >&2; exit 2; }
build_dir=$1 zip=$2 dll=$3

fail() { echo "check-package.sh: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build_dir" --target package >"$work/first.log" 2>&1 || { cat "$work/first.log"; fail "package failed"; }
cp "$zip" "$work/first.zip"
cmake --build "$build_dir" --target package >"$work/second.log" 2>&1 || { cat "$work/second.log"; fail "package failed"; }
cmp "$work/first.zip" "$zip" || fail "packing twice gave different bytes"

entries=$(cmake -E chdir "$work" cmake -E tar tf "$zip" | sort | tr '\n' ' ')
[ "$entries" = "README.md SHA256SUMS reg2750.dll " ] || fail "entries are [$entries]"

mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
cmp "$dll" "$work/unpacked/reg2750.dll" || fail "the packed DLL is not the built one"
(cd "$work/unpacked" && sha256sum -c SHA256SUMS) || fail "SHA256SUMS does not verify"
(cd "$(dirname "$zip")" && sha256sum -c "$(basename "$zip").sha256") || fail "the ZIP's checksum does not verify"
echo "check-package.sh: $zip holds $entries($(wc -c <"$zip") bytes)"
