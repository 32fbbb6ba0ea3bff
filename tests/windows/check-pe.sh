#!/bin/sh
# Checks of a PE file on its bytes and on objdump's reading of it.
#
#   check-pe.sh [--expect-fault] OBJDUMP FILE CHECK [ARGUMENTS...]
#
#   machine             a PE image for i386 (machine 0x14c)
#   dll                 the image is a DLL (IMAGE_FILE_DLL)
#   exports NAME...     the export name table is exactly these names
#   imports DLL...      every imported DLL is one of these (letter case aside)
#   functions DLL PREFIX NAME...
#                       every function imported from DLL whose name starts
#                       with PREFIX is one of the NAMEs
#   functions-exactly DLL NAME...
#                       the functions imported from DLL are exactly the NAMEs
#   stripped            no COFF symbol table and no .debug sections
#   no-timestamp        the COFF header's time stamp is 0
#   read-only NAME...   every section but the named ones is read-only
#   no-paths TEXT...    none of the texts (build directories) occurs in the file
#
# Exit 0 when the check holds, 1 (with the reason) when it does not, 2 on a
# usage error or when objdump fails. With --expect-fault the answer is turned
# round: 0 when the check finds its fault (for the rows that show a check
# can fail), 1 when it holds; a 2 stays 2.
set -eu

if [ "${1:-}" = "--expect-fault" ]; then
  shift
  status=0
  "$0" "$@" || status=$?
  case $status in
    0) echo "check-pe.sh: the fault was not seen" >&2; exit 1 ;;
    1) echo "check-pe.sh: the fault was seen, as it should be"; exit 0 ;;
    *) exit "$status" ;;
  esac
fi

[ $# -ge 3 ] || { echo "usage: check-pe.sh OBJDUMP FILE CHECK [ARGUMENTS...]" >&2; exit 2; }
objdump=$1
file=$2
check=$3
shift 3

fail() { echo "check-pe.sh: $file: $*" >&2; exit 1; }

# A file that is not there is an error, not a fault of the file.
[ -f "$file" ] || { echo "check-pe.sh: $file: no such file" >&2; exit 2; }

# Little-endian unsigned integer of $2 bytes at offset $1.
le() { od -An -tu"$2" -j"$1" -N"$2" "$file" | tr -d ' \n'; }

pe_header() {
  [ "$(od -An -c -N2 "$file" | tr -d ' \n')" = "MZ" ] || fail "no MZ header"
  pe=$(le 60 4)
  [ "$(od -An -tx1 -j"$pe" -N4 "$file" | tr -d ' \n')" = "50450000" ] || fail "no PE signature"
}

# objdump's reading of the file with FLAG (-p, -h), into $dumped. An objdump
# that fails is an error (exit 2), never taken for a fault of the file.
read_objdump() {
  if ! dumped=$("$objdump" "$1" "$file"); then
    echo "check-pe.sh: $objdump $1 failed on $file" >&2
    exit 2
  fi
}

export_names() {
  printf '%s\n' "$dumped" |
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p'
}

case $check in
  machine)
    pe_header
    machine=$(le $((pe + 4)) 2)
    [ "$machine" -eq 332 ] || fail "machine is $(printf 0x%x "$machine"), not 0x14c (i386)"
    ;;
  dll)
    pe_header
    characteristics=$(le $((pe + 22)) 2)
    [ $((characteristics & 0x2000)) -ne 0 ] ||
      fail "characteristics $(printf 0x%04x "$characteristics") lack IMAGE_FILE_DLL"
    ;;
  exports)
    read_objdump -p
    found=$(export_names | sort)
    wanted=$(printf '%s\n' "$@" | sort)
    [ "$found" = "$wanted" ] || fail "exports [$(echo $found)], expected [$(echo $wanted)]"
    ;;
  imports)
    read_objdump -p
    dlls=$(printf '%s\n' "$dumped" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [ -n "$dlls" ] || fail "no import table read"
    for dll in $dlls; do
      allowed=no
      for ok in "$@"; do
        if [ "$(echo "$dll" | tr A-Z a-z)" = "$(echo "$ok" | tr A-Z a-z)" ]; then allowed=yes; fi
      done
      [ $allowed = yes ] || fail "imports $dll (allowed: $*)"
    done
    ;;
  functions | functions-exactly)
    if [ "$check" = functions ]; then
      [ $# -ge 2 ] || { echo "check-pe.sh: functions needs DLL PREFIX [NAME...]" >&2; exit 2; }
    else
      [ $# -ge 1 ] || { echo "check-pe.sh: functions-exactly needs DLL [NAME...]" >&2; exit 2; }
    fi
    from=$(echo "$1" | tr A-Z a-z)
    shift
    read_objdump -p
    imported=$(printf '%s\n' "$dumped" | awk -v from="$from" '
      /DLL Name:/ { dll = tolower($3); next }
      dll == from && NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print $3 }')
    [ -n "$imported" ] || fail "imports no function from $from"
    if [ "$check" = functions-exactly ]; then
      found=$(printf '%s\n' "$imported" | sort)
      wanted=$(printf '%s\n' "$@" | sort)
      [ "$found" = "$wanted" ] || fail "imports [$(echo $found)] from $from, expected [$(echo $wanted)]"
      echo "check-pe.sh: $file: $check holds"
      exit 0
    fi
    prefix=$1
    shift
    for function in $imported; do
      case $function in "$prefix"*) ;; *) continue ;; esac
      allowed=no
      for ok in "$@"; do [ "$function" = "$ok" ] && allowed=yes; done
      [ $allowed = yes ] || fail "imports $function from $from (allowed: $*)"
    done
    ;;
  stripped)
    pe_header
    symbols=$(le $((pe + 12)) 4)
    count=$(le $((pe + 16)) 4)
    [ "$symbols" -eq 0 ] && [ "$count" -eq 0 ] ||
      fail "COFF symbol table of $count symbols at $symbols"
    read_objdump -h
    if printf '%s\n' "$dumped" | grep -q '[[:space:]]\.debug'; then
      fail "has .debug sections"
    fi
    ;;
  no-timestamp)
    pe_header
    stamp=$(le $((pe + 8)) 4)
    [ "$stamp" -eq 0 ] || fail "time stamp $stamp"
    ;;
  read-only)
    read_objdump -h
    writable=$(printf '%s\n' "$dumped" | awk '
      /^ *[0-9]+ / { name = $2; next }
      name != "" { if ($0 !~ /READONLY/) print name; name = "" }')
    for section in $writable; do
      exempt=no
      for ok in "$@"; do [ "$section" = "$ok" ] && exempt=yes; done
      [ $exempt = yes ] || fail "section $section is writable"
    done
    ;;
  no-paths)
    for text in "$@"; do
      if grep -qF -- "$text" "$file"; then fail "contains the path $text"; fi
    done
    ;;
  *)
    echo "check-pe.sh: unknown check $check" >&2
    exit 2
    ;;
esac
echo "check-pe.sh: $file: $check holds"
