# Shell functions for running Windows programs under Wine, sourced from
# beside cmake/wine-run.sh by the Windows tests' scripts (tests/windows)
# and the Wine benchmarks (bench/wine-lib.sh), once they have set
# $wine_run (cmake/wine-run.sh) and $prefix (the Wine prefix).

# A Unix path as Wine's drive Z: sees it.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# PROGRAM [ARGUMENTS...] run under Wine in $prefix; its exit code is passed
# through. under_wine64 runs it in the 64-bit loader (a 64-bit prefix's own
# programs, its 64-bit regedit).
under_wine() { "$wine_run" --prefix "$prefix" "$@"; }
under_wine64() { "$wine_run" --prefix "$prefix" --64 "$@"; }

# The kind of Windows the prefix DIR is, as Wine keeps it in the prefix
# (cmake/wine-prefix.sh set it): 32 or 64; nothing for a prefix not made.
prefix_kind() {
  sed -n 's/^#arch=win\(32\|64\)$/\1/p' "$1/system.reg" 2>/dev/null | head -1
}

# FILE (a Unix path) imported with regedit /s in every registry view of
# $prefix: by the 32-bit regedit, whose SOFTWARE is the 32-bit programs'
# view, and in a 64-bit prefix by the 64-bit regedit too, whose SOFTWARE is
# the other one. For files that remove keys (tests/windows/seeds/clean.reg).
import_in_every_view() {
  under_wine regedit /s "$(windows_path "$1")"
  if [ "$(prefix_kind "$prefix")" = 64 ]; then under_wine64 regedit /s "$(windows_path "$1")"; fi
}
