# What the benchmarks under Wine share (bench/wine_vs_reg.sh,
# bench/wine_call_cost.sh), sourced by bash after they set $name (the
# script's name, for its messages), $root (the checkout) and $rounds (the
# default number of rounds):
#
#   wine_bench_options "$@"        --bin DIR and --rounds N into $bin, $rounds
#   wine_bench_require TOOLS -- FILES
#                                  exit 77 (skipped), saying why, unless each
#                                  tool is installed and each file is built
#   wine_bench_prefix              a fresh 32-bit prefix, build/bench/wineprefix,
#                                  on one persistent wineserver, stopped when
#                                  the script ends; exported as WINEPREFIX
#
# and the functions of cmake/wine-lib.sh (windows_path, under_wine).

bin=$root/build/windows/bin
prefix=$root/build/bench/wineprefix
wine_run=$root/cmake/wine-run.sh
. "$root/cmake/wine-lib.sh"

wine_bench_options() {
  while [ $# -gt 0 ]; do
    case $1 in
      --bin) bin=$2; shift 2 ;;
      --rounds) rounds=$2; shift 2 ;;
      *) echo "usage: $name [--bin DIR] [--rounds N]" >&2; exit 2 ;;
    esac
  done
}

wine_bench_require() {
  local tool file
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    tool=$1
    shift
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$name: SKIPPED: $tool is not installed" >&2
      exit 77
    fi
  done
  [ $# -eq 0 ] || shift
  for file in "$@"; do
    if [ ! -f "$file" ]; then
      echo "$name: SKIPPED: no $file (cmake --workflow --preset windows builds it)" >&2
      exit 77
    fi
  done
}

wine_bench_prefix() {
  mkdir -p "$(dirname "$prefix")"
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  sh "$root/cmake/wine-prefix.sh" setup "$prefix" >/dev/null
  trap 'sh "$root/cmake/wine-prefix.sh" cleanup "$prefix" >/dev/null 2>&1 || true' EXIT
}
