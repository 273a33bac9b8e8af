# shellcheck shell=bash
# Shared by the shell test scripts: a scratch folder removed on exit, the
# answers, and every check reported by name in TAP's form:
#   ok 3 - output to a full device: exits 101
#   not ok 4 - NAME, then what was wanted and what came as "#" lines
#   ok 5 - NAME # SKIP why
# Source it, then end with `summary GROUP`: the plan (1..N) and the counts.
# Every check returns its verdict: `check ... || return` stops a sweep at
# its first miss. Where QAV_TAP names a file, the whole TAP stream is kept
# there too, for the run's closing summary (tests/around_run.sh).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
checks=0
passed=0
failed=0
skipped=0

# The answers that score full marks, in order: the quiz's key, held here
# once for every shell test (and kept out of every page a learner reads).
# shellcheck disable=SC2034  # read by the scripts that source this one
keys=(A D C B B D C A B C)

pass() {
  checks=$((checks + 1)) passed=$((passed + 1))
  echo "ok $checks - $1"
}

# fail NAME WANTED CAME: what came may take several lines; the first 20 are
# shown. Returns 1.
fail() {
  checks=$((checks + 1)) failed=$((failed + 1))
  echo "not ok $checks - $1"
  comment "wanted: " "$2"
  comment "came:   " "$3"
  return 1
}

# skip NAME REASON: a check that cannot be made here, counted with its reason.
skip() {
  checks=$((checks + 1)) skipped=$((skipped + 1))
  echo "ok $checks - $1 # SKIP $2"
}

# comment LABEL TEXT: TEXT as TAP comment lines, the first one labelled.
comment() {
  printf '%s\n' "$2" | head -n 20 | while IFS= read -r line; do
    printf '#   %s%s\n' "$1" "$line"
    set -- "${1//?/ }" "$2"
  done
}

# is NAME WANT GOT: passes when GOT is WANT.
is() {
  if [ "$3" = "$2" ]; then pass "$1"; else fail "$1" "'$2'" "'$3'"; fi
}

# same NAME WANT-FILE GOT-FILE: passes when the two files hold the same
# bytes; if not, both sides are shown around the first difference.
same() {
  if cmp -s -- "$2" "$3"; then
    pass "$1"
  elif [ ! -e "$3" ]; then
    fail "$1" "the bytes of $2" "no file $3"
  else
    local at
    at=$(first_difference "$2" "$3")
    fail "$1" "the bytes of $2, which differ at $at:
$(around "$2" "$at")" "in $3:
$(around "$3" "$at")"
  fi
}

# first_difference A B: where files A and B first differ, as "byte N, line L"
# (a file that ends early differs where it ends).
first_difference() {
  local said
  said=$(LC_ALL=C cmp -- "$1" "$2" 2>&1)
  if [[ $said =~ EOF\ on\ .*\ after\ (byte|char)\ ([0-9]+),\ line\ ([0-9]+) ]]; then
    echo "byte $((BASH_REMATCH[2] + 1)), line $((BASH_REMATCH[3] + 1))"
  elif [[ $said =~ EOF\ on\ .*\ empty ]]; then
    echo "byte 1, line 1"
  elif [[ $said =~ (byte|char)\ ([0-9]+),\ line\ ([0-9]+) ]]; then
    echo "byte ${BASH_REMATCH[2]}, line ${BASH_REMATCH[3]}"
  else
    echo "$said"
  fi
}

# around FILE "byte N, line L": lines L-2 to L+2 of FILE, numbered, with
# their control bytes shown (^M a CR, $ the end of the line).
around() {
  local line=${2##*line }
  [[ $line =~ ^[0-9]+$ ]] || line=1
  local from=$((line > 2 ? line - 2 : 1))
  sed -n "${from},$((line + 2))p" -- "$1" | cat -A | cut -c 1-200 |
    awk -v n="$from" '{ printf "%4d| %s\n", n++, $0 } END { if (NR == 0) print "    (nothing there: the file ends before)" }'
}

# The plan, the closing line, and the status: 0 when nothing failed.
summary() {
  echo "1..$checks"
  echo "$1: $passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
}

# Where the TAP stream is also kept (see above).
if [ -n "${QAV_TAP:-}" ]; then
  mkdir -p "$(dirname "$QAV_TAP")"
  exec > >(tee "$QAV_TAP")
fi
