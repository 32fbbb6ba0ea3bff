#!/usr/bin/env bash
# Every command shown in the docs is one a test or script runs: checks the
# commands of the fenced sh blocks of README.md and docs/*.md.
#
#   scripts/check-doc-commands.sh
#
# A command is one line of such a block (a line ending in '\' joined with
# the next), without its comment (from a '#' at the start or after a blank)
# and the blanks around it; blank lines are none. It is run when:
#
#  1. this check runs it: a command whose first word is
#     build/host/bin/reg2750-sim (the host build's simulator, which
#     scripts/test-all.sh builds before it calls this) is run as it stands
#     by sh -c, in the order the docs show them, in a scratch directory
#     where build/ and examples/ are the repository's; it must exit 0 or 1
#     (the call returned TRUE or FALSE);
#  2. or a script CI runs has it: each of its simple commands (the parts
#     between ;, &&, ||, | and &) is, word for word and redirections
#     aside, the end of a simple command in a line of .ci/run,
#     scripts/*.sh, or a shell script or CMake file below tests/ or cmake/
#     (their lines cut the same way, also at ( and ), comments left out).
#
# Exit code 0 when every command is run; 1 naming each command that is not,
# with its file and line.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

docs=(README.md docs/*.md)

# FILE<TAB>LINE<TAB>COMMAND for each command of the docs.
commands() {
  awk '
    FNR == 1 { inblock = 0; line = "" }
    /^```/ {
      if (inblock) { inblock = 0; next }
      if ($0 ~ /^```sh[[:space:]]*$/) { inblock = 1; line = ""; start = 0 }
      next
    }
    inblock {
      if (line == "") start = FNR
      s = $0
      if (s ~ /\\$/) { line = line substr(s, 1, length(s) - 1) " "; next }
      line = line s
      sub(/^#.*$/, "", line)
      sub(/[[:space:]]#.*$/, "", line)
      gsub(/^[[:space:]]+|[[:space:]]+$/, "", line)
      gsub(/[[:space:]]+/, " ", line)
      if (line != "") print FILENAME "\t" start "\t" line
      line = ""
    }
  ' "${docs[@]}"
}

# Cuts lines (continuations joined, comments left out) into simple
# commands, one a line, words single-spaced, redirections left out.
# CUT is the characters and pairs a command ends at.
simple_commands() {
  awk -v cut_parens="$1" '
    function flush(text,    n, words, i, out, w) {
      n = split(text, words, /[[:space:]]+/)
      out = ""
      for (i = 1; i <= n; i++) {
        w = words[i]
        if (w == "") continue
        # Redirections: >file, 2>&1, <file, >>file; a bare one takes the next word.
        if (w ~ /^[0-9]*(>>?|<)(&[0-9-])?$/) { i++; continue }
        if (w ~ /^[0-9]*(>>?|<)/) continue
        out = out (out == "" ? "" : " ") w
      }
      if (out != "") print out
    }
    {
      s = $0
      if (s ~ /\\$/) { pending = pending substr(s, 1, length(s) - 1) " "; next }
      s = pending s
      pending = ""
      sub(/^[[:space:]]*#.*$/, "", s)
      sub(/[[:space:]]#.*$/, "", s)
      gsub(/&&|\|\||[;|]/, "\n", s)
      gsub(/&[^0-9>]|&$/, "\n", s)
      if (cut_parens) gsub(/[()`{}]|\$\(/, "\n", s)
      n = split(s, parts, "\n")
      for (p = 1; p <= n; p++) flush(parts[p])
    }
  '
}

scripts=(.ci/run scripts/*.sh)
while IFS= read -r file; do scripts+=("$file"); done < <(
  find tests cmake \( -name '*.sh' -o -name '*.cmake' -o -name CMakeLists.txt \) -type f | sort)
ran=$(for file in "${scripts[@]}"; do
        [ "$file" = scripts/check-doc-commands.sh ] || simple_commands 1 <"$file"
      done | sort -u)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$root/build" "$scratch/build"
ln -s "$root/examples" "$scratch/examples"

failed=0
total=0
checked=0
sim=build/host/bin/reg2750-sim
while IFS=$'\t' read -r file line command; do
  total=$((total + 1))
  where="$file:$line: $command"
  if [ "${command%% *}" = "$sim" ]; then
    if [ ! -x "$root/$sim" ]; then
      echo "check-doc-commands.sh: $where: $sim is not built (cmake --workflow --preset host)" >&2
      failed=1
      continue
    fi
    status=0
    (cd "$scratch" && sh -c "$command") >"$scratch/out.txt" 2>&1 </dev/null || status=$?
    if [ "$status" -gt 1 ]; then
      echo "check-doc-commands.sh: $where: exits $status:" >&2
      sed 's/^/    /' "$scratch/out.txt" >&2
      failed=1
    else
      checked=$((checked + 1))
    fi
    continue
  fi
  missing=""
  while IFS= read -r part; do
    PART=$part awk 'BEGIN { p = ENVIRON["PART"] }
      $0 == p || substr($0, length($0) - length(p)) == " " p { found = 1; exit }
      END { exit !found }' <<<"$ran" || missing="$missing [$part]"
  done < <(simple_commands 0 <<<"$command")
  if [ -n "$missing" ]; then
    echo "check-doc-commands.sh: $where: not run by any script or test:$missing" >&2
    failed=1
  else
    checked=$((checked + 1))
  fi
done < <(commands)

echo "check-doc-commands.sh: $checked of $total commands in the docs' sh blocks are run" \
     "(by this check or by a script CI runs)"
exit $failed
