# shellcheck shell=bash
# Shared by the shell test scripts: a scratch folder removed on exit, and
# counts of passed and failed checks. Source it, then end with `summary NAME`.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0
failed=0

pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }

# The closing line, and the status: 0 when nothing failed.
summary() {
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
