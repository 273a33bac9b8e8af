# shellcheck shell=bash
# Shared by the shell test scripts: a scratch folder removed on exit, the
# answers, and every check reported by name in TAP's form:
#   ok 3 - output to a full device: exits 101
#   not ok 4 - NAME, then what was wanted and what came as "#" lines
#   ok 5 - NAME # SKIP why
# Source it, then end with `summary GROUP`: the plan (1..N) and the counts.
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
# shown.
fail() {
  checks=$((checks + 1)) failed=$((failed + 1))
  echo "not ok $checks - $1"
  comment "wanted: " "$2"
  comment "came:   " "$3"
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
# bytes; if not, the first differences (od -c) are shown.
same() {
  if cmp -s -- "$2" "$3"; then
    pass "$1"
  elif [ ! -e "$3" ]; then
    fail "$1" "the bytes of $2" "no file $3"
  else
    fail "$1" "the bytes of $2" "other bytes (<: wanted, >: came):
$(diff <(od -c "$2") <(od -c "$3") | head -n 10)"
  fi
}

# The plan, the closing line, and the status: 0 when nothing failed.
summary() {
  echo "1..$checks"
  echo "$1: $passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
}
