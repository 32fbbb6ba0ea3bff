#!/bin/sh
# Builds reg2750.dll twice more from two copies of the source tree, in
# directories of different names and lengths, and checks that both files
# are byte for byte the DLL of the build at hand: no time stamps, no build
# paths, nothing that depends on where or when it was built. The second
# copy's path has blanks in it; there, given MAKENSIS, the example installer
# is built too (makensis takes an unquoted path in its -X commands apart at
# the blanks).
#
#   check-reproducible.sh SOURCE_DIR BUILD_DIR WORK_DIR REFERENCE_DLL [MAKENSIS]
#
# BUILD_DIR (the build at hand) is left out of the copies, wherever it is.
set -eu

usage() { echo "usage: check-reproducible.sh SOURCE_DIR BUILD_DIR WORK_DIR REFERENCE_DLL [MAKENSIS]" >&2; exit 2; }
[ $# -eq 4 ] || [ $# -eq 5 ] || usage
source_dir=$(cd "$1" && pwd -P) build_dir=$(cd "$2" && pwd -P) work=$3 reference=$4 makensis=${5:-}

# The build directory as tar names it inside the source tree, if it is there.
case $build_dir/ in
  "$source_dir"/*) exclude_build=./${build_dir#"$source_dir"/} ;;
  *) exclude_build=./build ;;
esac

rm -rf "$work"
status=0
for copy in a "build of another length"; do
  tree=$work/$copy/src
  mkdir -p "$tree"
  # The sources without any build output or repository data.
  (cd "$source_dir" && tar --exclude=./build --exclude="$exclude_build" --exclude=./.git \
     -cf "$work/$copy/src.tar" .)
  tar -xf "$work/$copy/src.tar" -C "$tree"
  cmake -S "$tree" -B "$work/$copy/out" \
        -DCMAKE_TOOLCHAIN_FILE="$tree/cmake/mingw-w64-i686.cmake" \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DREG2750_WINDOWS_TESTS=OFF \
        ${makensis:+"-DREG2750_MAKENSIS=$makensis"} >"$work/$copy/configure.log" 2>&1 ||
    { cat "$work/$copy/configure.log"; exit 1; }
  cmake --build "$work/$copy/out" --target reg2750 >"$work/$copy/build.log" 2>&1 ||
    { cat "$work/$copy/build.log"; exit 1; }
  built=$work/$copy/out/bin/reg2750.dll
  if cmp "$reference" "$built"; then
    echo "check-reproducible.sh: $built is identical ($(wc -c <"$built") bytes)"
  else
    echo "check-reproducible.sh: $built differs from $reference" >&2
    status=1
  fi
  case $copy in
    *" "*)
      [ -n "$makensis" ] || continue
      installer=$work/$copy/out/bin/kx2750-example-setup.exe
      if cmake --build "$work/$copy/out" --target example-installer >"$work/$copy/installer.log" 2>&1 &&
         [ -s "$installer" ]; then
        echo "check-reproducible.sh: the example installer builds in $work/$copy"
      else
        cat "$work/$copy/installer.log"
        echo "check-reproducible.sh: the example installer does not build in $work/$copy" >&2
        status=1
      fi
      ;;
  esac
done
[ $status -ne 0 ] || rm -rf "$work"
exit $status
