# shellcheck shell=bash
# small_stack: the program under a small stack, shared by the stack sweep
# (tests/e2e/limits.sh) and the stack margin's benchmark (bench/stack.sh).
# It reads: program, runner, emulated, emulated_stack, scratch, limit,
# padding, calls (optional), parent (optional: a command that starts the
# program's start, as a parent that blocks or ignores a signal), randomised
# (optional: stack addresses random, as on any machine, not fixed), and
# timed.
# shellcheck disable=SC2154  # the setting-up variables are its caller's

# shellcheck source=tests/coverage/counts.sh
source "$(dirname "${BASH_SOURCE[0]}")/../coverage/counts.sh"

# The program alone under a stack limit of $limit bytes, its environment
# $padding long; the system calls it makes are listed in $scratch/calls when
# $calls is set (by strace, or by qemu-user).
# (A coverage build's counts from these runs go to copies of its own, kept
# after a run that the limit did not cut short: tests/coverage/counts.sh.)
small_stack() {
  local start=(prlimit --stack="$limit") pad=$padding
  # (strace finds no program by name in an empty environment.)
  [ -n "${calls:-}" ] &&
    start=(strace -f -qq -o "$scratch/calls" "$(command -v prlimit)" --stack="$limit")
  if $emulated; then
    local size=$emulated_stack
    [ "$limit" -le "$size" ] || size=$limit
    start=("${runner[@]}" -s "$size")
    [ -n "${calls:-}" ] && start+=(-d strace -D "$scratch/calls")
    pad+=$(printf "%$((size - limit))s" "")
  fi
  local fixed=(setarch -R)
  [ -z "${randomised:-}" ] || fixed=()
  local counts=$scratch/counts status
  rm -rf "$counts"
  counts_copy "$counts"
  timed env -i GCOV_PREFIX="$counts" PAD="$pad" \
    ${parent[@]+"${parent[@]}"} "${fixed[@]}" "${start[@]}" "$program"
  status=$?
  counts_keep "$counts" $status
  return $status
}
