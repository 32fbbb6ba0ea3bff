#!/usr/bin/env bash
# The includes of the tools and their libraries run one way: checks the
# quoted includes (#include "...") of regfile/, testkit/, tools/, bench/
# and fuzz/.
#
#   scripts/check-includes.sh
#
# 1. Paths: every quoted include of regfile/, testkit/ and tools/sim/ is a
#    path from the top of the repository ("regfile/regfile.h",
#    "tools/sim/machine/loader.h"), never a bare name.
# 2. Test folder: nothing in regfile/, testkit/, tools/, bench/ or fuzz/
#    includes a file of tests/ (what they share with the tests is
#    testkit's).
# 3. Rooms: the preview's rooms, lowest first, are
#      0 regfile/            the .reg format
#      1 tools/sim/base/     the warnings
#      1 tools/sim/files/    file access
#      2 tools/sim/machine/  the machine a call runs on
#      3 tools/sim/effects/  the call's effects as files
#      4 tools/sim/report/   the report
#      5 tools/sim/          main.cpp and the command line
#    and a file includes headers of its own room and of lower rooms only
#    (base and files, on one level, not each other's).
# 4. Units: no circle of includes between the units of those rooms (a
#    unit: a header and its source of one name; file_io_posix.cpp and
#    file_io_win.cpp, which hold file_io's and file_platform.h's
#    system-specific parts, count as file_io), two units including each
#    other's headers included.
#
# Exit code 0 when all hold; 1 naming each include that breaks one.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=0
fail() {
  echo "check-includes.sh: $*" >&2
  failed=1
}

# FILE<TAB>INCLUDED for each quoted include of the files below the folders.
includes() {
  find "$@" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print | sort |
    while IFS= read -r file; do
      sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
        while IFS= read -r included; do printf '%s\t%s\n' "$file" "$included"; done
    done
}

# The room of a file, and its level (empty for a file in none of them).
room_of() {
  case $1 in
    regfile/*) echo regfile ;;
    tools/sim/*/*) echo "${1%/*}" ;;
    tools/sim/*) echo tools/sim ;;
  esac
}
level_of() {
  case $1 in
    regfile) echo 0 ;;
    tools/sim/base | tools/sim/files) echo 1 ;;
    tools/sim/machine) echo 2 ;;
    tools/sim/effects) echo 3 ;;
    tools/sim/report) echo 4 ;;
    tools/sim) echo 5 ;;
  esac
}
unit_of() {
  local unit=${1%.*}
  case $unit in
    tools/sim/files/file_io_posix | tools/sim/files/file_io_win)
      unit=tools/sim/files/file_io ;;
  esac
  echo "$unit"
}

while IFS=$'\t' read -r file included; do
  [ -e "$included" ] || fail "$file: #include \"$included\" is not a path from the top of the repository"
done < <(includes regfile testkit tools/sim)

while IFS=$'\t' read -r file included; do
  case $included in
    tests/*) fail "$file: #include \"$included\": a file of tests/ (testkit/ holds what is shared)" ;;
  esac
done < <(includes regfile testkit tools bench fuzz)

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
units=0
while IFS=$'\t' read -r file included; do
  room=$(room_of "$file")
  target=$(room_of "$included")
  [ -n "$target" ] || continue  # the library, common/, registry/: below every room
  if [ "$room" != "$target" ] && [ "$(level_of "$target")" -ge "$(level_of "$room")" ]; then
    fail "$file: #include \"$included\": $target/ is not below $room/"
  fi
  from=$(unit_of "$file")
  to=$(unit_of "$included")
  [ "$from" = "$to" ] || printf '%s %s\n' "$from" "$to" >>"$edges"
done < <(includes regfile tools/sim)
units=$(tr ' ' '\n' <"$edges" | sort -u | wc -l)

# Two units including each other's headers, then any longer circle.
while read -r from to; do
  if grep -qx "$to $from" "$edges" && [[ "$from" < "$to" ]]; then
    fail "$from and $to include each other's headers"
  fi
done < <(sort -u "$edges")
if ! loop=$(sort -u "$edges" | tsort 2>&1 >/dev/null); then
  fail "a circle of includes between units: $(echo "$loop" | grep -v 'input contains a loop' |
    sed 's/^tsort: //' | tr '\n' ' ')"
fi

if [ "$failed" -eq 0 ]; then
  echo "check-includes.sh: includes by path, none from tests/; $units units of the preview and" \
       "regfile/ in rooms whose includes run one way, no circle"
fi
exit "$failed"
