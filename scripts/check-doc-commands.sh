#!/usr/bin/env bash
# Every command shown in the docs is one a test or script runs: checks the
# commands of the fenced sh blocks of README.md and docs/*.md.
#
#   scripts/check-doc-commands.sh              the self-test, then the docs
#   scripts/check-doc-commands.sh --root DIR   DIR's docs against DIR's scripts
#   scripts/check-doc-commands.sh --list KIND  FILE<TAB>LINE<TAB>COMMAND for
#                                              each command of the KIND (sh,
#                                              bat) blocks, nothing checked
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
#     Only what those files run counts: a quoted text with a blank in it
#     (a message, an awk program, a sh -c string) stands for one word that
#     matches nothing, and echo and printf commands, CMake's message() and
#     the lines of here-documents are left out.
#
# The bat blocks hold commands for Windows; the Windows suite runs them
# under Wine (tests/windows/doc-bat-commands.sh, which lists them with
# --list bat).
#
# Before the docs the check runs on a probe (a doc and scripts made in a
# scratch directory) and must name exactly the probe's commands that are
# shown only in messages, quoted texts and here-documents.
#
# Exit code 0 when every command is run; 1 naming each command that is not,
# with its file and line, or when the self-test fails.
set -uo pipefail
cd "$(dirname "$0")/.."
self=$(pwd)/scripts/check-doc-commands.sh

mode=check
root=$(pwd)
case ${1:-} in
  --root) [ $# -eq 2 ] || exit 2; mode=probe; root=$(cd "$2" && pwd) ;;
  --list) [ $# -eq 2 ] || exit 2; mode=list; kind=$2 ;;
  "") ;;
  *) echo "usage: check-doc-commands.sh [--root DIR | --list sh|bat]" >&2; exit 2 ;;
esac
cd "$root"

docs=(README.md docs/*.md)

# FILE<TAB>LINE<TAB>COMMAND for each command of the docs' blocks of KIND.
commands() {
  awk -v kind="$1" '
    FNR == 1 { inblock = 0; line = "" }
    /^```/ {
      if (inblock) { inblock = 0; next }
      if ($0 ~ "^```" kind "[[:space:]]*$") { inblock = 1; line = ""; start = 0 }
      next
    }
    inblock {
      if (line == "") start = FNR
      s = $0
      sub(/\r$/, "", s)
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

if [ "$mode" = list ]; then
  commands "$kind"
  exit 0
fi

# What a script or CMake file runs, as text: comments, here-documents and
# CMake's message() calls left out, and each quoted text with a blank in it
# (including a $(...) inside double quotes) turned into one word, \034,
# that no command of the docs holds. CMAKE=1 for a CMake file.
runnable_text() {
  awk -v cmake="$1" '
    BEGIN { ph = sprintf("%c", 28); sp = 0; skip = 0; ndelims = 0 }
    # The lines of a here-document, up to its delimiter.
    ndelims > 0 {
      s = $0
      if (strip[1]) sub(/^\t+/, "", s)
      if (s == delims[1]) {
        for (k = 1; k < ndelims; k++) { delims[k] = delims[k + 1]; strip[k] = strip[k + 1] }
        ndelims--
      }
      print ""
      next
    }
    {
      s = $0 "\n"
      n = length(s)
      out = ""
      for (i = 1; i <= n; i++) {
        c = substr(s, i, 1)
        if (sp > 0) {                     # inside quotes
          raw = raw c
          top = st[sp]
          if (top == "S") {
            if (c == "\047") sp--
          } else if (c == "\\") {
            raw = raw substr(s, i + 1, 1); i++
          } else if (top == "D") {
            if (c == "\"") sp--
            else if (c == "$" && substr(s, i + 1, 1) == "(") { st[++sp] = "C"; depth[sp] = 1; raw = raw "("; i++ }
          } else {                        # a $( ) inside double quotes
            if (c == "(") depth[sp]++
            else if (c == ")") { if (--depth[sp] == 0) sp-- }
            else if (c == "\"") st[++sp] = "D"
            else if (c == "\047") st[++sp] = "S"
          }
          if (sp == 0 && !skip) out = out (raw ~ /[[:space:]]/ ? ph : raw)
          continue
        }
        prev = i > 1 ? substr(s, i - 1, 1) : " "
        if (c == "\\") { if (!skip) out = out c substr(s, i + 1, 1); i++; continue }
        if (c == "#" && prev ~ /[[:space:]]/) { i = n - 1; continue }
        if (c == "\"" || c == "\047") { st[++sp] = (c == "\"" ? "D" : "S"); raw = c; continue }
        if (cmake && !skip && prev ~ /[[:space:](]/ && tolower(substr(s, i)) ~ /^message[[:space:]]*\(/) {
          skip = 1; pdepth = 0
        }
        if (skip) {
          if (c == "(") pdepth++
          else if (c == ")" && --pdepth == 0) skip = 0
          if (c == "\n") out = out c
          continue
        }
        if (!cmake && c == "<" && prev != "<" && substr(s, i + 1, 1) == "<" && substr(s, i + 2, 1) != "<") {
          rest = substr(s, i + 2)
          dash = rest ~ /^-/
          if (dash) rest = substr(rest, 2)
          sub(/^[[:space:]]*/, "", rest)
          if (match(rest, /^[\047"]?[A-Za-z_][A-Za-z0-9_]*[\047"]?/)) {
            word = substr(rest, 1, RLENGTH)
            gsub(/[\047"]/, "", word)
            delims[++ndelims] = word
            strip[ndelims] = dash
          }
        }
        out = out c
      }
      printf "%s", out
    }
  '
}

# Cuts lines (continuations joined, comments left out) into simple
# commands, one a line, words single-spaced, redirections left out; with
# SCRIPT=1 also at ( and ) and without the echo and printf commands.
simple_commands() {
  awk -v script="$1" '
    function flush(text,    n, words, i, out, w) {
      n = split(text, words, /[[:space:]]+/)
      out = ""
      for (i = 1; i <= n; i++) {
        w = words[i]
        if (w == "") continue
        if (out == "" && script && (w == "echo" || w == "printf")) return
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
      if (script) gsub(/[()`{}]|\$\(/, "\n", s)
      n = split(s, parts, "\n")
      for (p = 1; p <= n; p++) flush(parts[p])
    }
  '
}

# The probe: a doc whose commands are run by its scripts only as messages,
# quoted texts and here-documents, and two that are run; the check on it
# must name just those it should.
self_test() {
  local probe=$1
  mkdir -p "$probe/docs" "$probe/scripts" "$probe/cmake" "$probe/tests/windows" "$probe/.ci"
  : >"$probe/.ci/run"
  printf '# Probe\n' >"$probe/README.md"
  cat >"$probe/docs/probe.md" <<'EOF'
```sh
scripts/probe.sh --all          # run by scripts/probe.sh
cmake --workflow --preset host  # run by the add_test of cmake/probe.cmake
scripts/install-deps.sh windows
cmake --workflow --preset host builds it
tool --in-quotes
tool --in-a-heredoc
tool --in-single-quotes
tool --in-cmake-message
tool --in-an-echo
```

```bat
tool --in-a-bat-block
```
EOF
  cat >"$probe/scripts/probe.sh" <<'EOF'
#!/bin/sh
echo "probe.sh: SKIPPED: not built (cmake --workflow --preset host builds it)" >&2
fail "cannot find the tool (tool --in-quotes)"
awk 'BEGIN { print "tool --in-single-quotes" }'
echo tool --in-an-echo
tool --in-a-bat-block
cat <<'END'
tool --in-a-heredoc
END
scripts/probe.sh --all >/dev/null
EOF
  cat >"$probe/cmake/probe.cmake" <<'EOF'
message(FATAL_ERROR "probe.cmake: no zip (scripts/install-deps.sh windows)")
message(STATUS
  tool --in-cmake-message)
add_test(NAME probe COMMAND cmake --workflow --preset host)
EOF
  local out status=0
  out=$("$self" --root "$probe" 2>&1) || status=$?
  local named
  named=$(printf '%s\n' "$out" | sed -n 's/^check-doc-commands.sh: \(docs\/probe.md:[0-9]*\): .*not run by any script or test:.*/\1/p' |
          tr '\n' ' ')
  local expected="docs/probe.md:4 docs/probe.md:5 docs/probe.md:6 docs/probe.md:7 docs/probe.md:8"
  expected="$expected docs/probe.md:9 docs/probe.md:10 "
  # The bat block is not taken for sh: 9 commands, 2 of them run.
  if [ "$status" -ne 1 ] || [ "$named" != "$expected" ] ||
     ! printf '%s\n' "$out" | grep -q ': 2 of 9 commands in the docs'; then
    printf '%s\n' "$out" | sed 's/^/    /' >&2
    echo "check-doc-commands.sh: SELF-TEST FAILED: on the probe it exits $status and names" \
         "[$named], not 1, 2 of 9 run and [$expected]" >&2
    return 1
  fi
  echo "check-doc-commands.sh: self-test: on the probe the 7 commands shown only in messages," \
       "quoted texts, echo and here-documents are not taken for run, the 2 run are"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if [ "$mode" = check ]; then
  self_test "$scratch/probe" || exit 1
fi

scripts=(.ci/run scripts/*.sh)
while IFS= read -r file; do scripts+=("$file"); done < <(
  find tests cmake \( -name '*.sh' -o -name '*.cmake' -o -name CMakeLists.txt \) -type f | sort)
ran=$(for file in "${scripts[@]}"; do
        [ "$file" = scripts/check-doc-commands.sh ] && continue
        case $file in *.cmake | */CMakeLists.txt) cmake=1 ;; *) cmake=0 ;; esac
        runnable_text "$cmake" <"$file" | simple_commands 1
      done | sort -u)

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
done < <(commands sh)

echo "check-doc-commands.sh: $checked of $total commands in the docs' sh blocks are run" \
     "(by this check or by a script CI runs)"
exit $failed
