# Shell functions for running Windows programs under Wine, sourced from
# beside cmake/wine-run.sh by the Windows tests' scripts (tests/windows)
# and the Wine benchmarks (bench/wine-lib.sh), once they have set
# $wine_run (cmake/wine-run.sh) and $prefix (the Wine prefix).

# A Unix path as Wine's drive Z: sees it.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# PROGRAM [ARGUMENTS...] run under Wine in $prefix; its exit code is passed
# through.
under_wine() { "$wine_run" --prefix "$prefix" "$@"; }
