#!/bin/sh
# Builds reg2750.dll twice more from two copies of the source tree, in
# directories of different names and lengths, and checks that both files
# are byte for byte the DLL of the build at hand: no time stamps, no build
# paths, nothing that depends on where or when it was built.
#
#   check-reproducible.sh SOURCE_DIR BUILD_DIR WORK_DIR REFERENCE_DLL
#
# BUILD_DIR (the build at hand) is left out of the copies, wherever it is.
set -eu

[ $# -eq 4 ] || { echo "usage: check-reproducible.sh SOURCE_DIR BUILD_DIR WORK_DIR REFERENCE_DLL" >&2; exit 2; }
source_dir=$(cd "$1" && pwd -P) build_dir=$(cd "$2" && pwd -P) work=$3 reference=$4

# The build directory as tar names it inside the source tree, if it is there.
case $build_dir/ in
  "$source_dir"/*) exclude_build=./${build_dir#"$source_dir"/} ;;
  *) exclude_build=./build ;;
esac

rm -rf "$work"
status=0
for copy in a build-of-another-length; do
  tree=$work/$copy/src
  mkdir -p "$tree"
  # The sources without any build output or repository data.
  (cd "$source_dir" && tar --exclude=./build --exclude="$exclude_build" --exclude=./.git -cf - .) |
    (cd "$tree" && tar -xf -)
  cmake -S "$tree" -B "$work/$copy/out" \
        -DCMAKE_TOOLCHAIN_FILE="$tree/cmake/mingw-w64-i686.cmake" \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DREG2750_WINDOWS_TESTS=OFF >"$work/$copy/configure.log" 2>&1 ||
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
done
[ $status -ne 0 ] || rm -rf "$work"
exit $status
