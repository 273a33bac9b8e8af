#!/usr/bin/env bash
# End-to-end tests of the real program: run.sh GROUP PROGRAM [RUNNER...]
# GROUP is transcript, scoring, faults or nonblocking; RUNNER (wine, or
# qemu-user for another processor) starts PROGRAM when it is not a native
# executable. A PROGRAM ending in .exe is the Windows program; one ending in
# .js is the program built for the web page, run by node through
# tests/web/run_node.js.
#
# Settings from the environment (each build's ctest sets them; run by hand,
# the script names any that a group needs and is missing):
#   QAV_OBJCOPY          faults, native: the build's objcopy, for a copy
#                        stripped of its debug information
#   QAV_LAUNCHER         faults, Windows: launch_invalid_stdin.exe, which
#                        starts the program with an input handle not valid
#   QAV_MEMORY_CAP       faults, web: the memory cap the page's program was
#                        built with, in bytes
#   QAV_NONBLOCKING      nonblocking: the helper that hands the program
#                        non-blocking pipes (e2e/nonblocking.cpp; for the
#                        web program, built for this machine)
#   QAV_NO_MEMORY_LIMIT  faults, optional: set where the program cannot run
#                        under ulimit -v (sanitizers, an emulator); the
#                        memory cases are then skipped
#   QAV_NO_STACK_LIMIT   faults, optional: set where the program's frames are
#                        not the ones it ships with (sanitizers); the stack
#                        cases are then skipped
#   QAV_COUNTS           any group, coverage builds: the folder of the
#                        program's coverage counts, for the runs that keep
#                        theirs apart (tests/coverage/counts.sh)
#
# Every check is reported by name (tests/harness.sh). The groups are in
# files of their own, each sourced here: transcripts.sh (transcript,
# scoring), faults.sh (the faults table: which case runs on which system),
# limits.sh (the memory and stack sweeps, part of faults) and nonblocking.sh.
set -u

group=$1
program=$2
shift 2
runner=("$@")
here=$(cd "$(dirname "$0")" && pwd)
# The program's system: windows (under wine), web (the page's program,
# under node) or linux (natively, under qemu-user, or in an empty root).
case $program in
  *.exe) system=windows ;;
  *.js) system=web ;;
  *) system=linux ;;
esac

# on SYSTEM...: the program's system is one of these.
on() { [[ " $* " == *" $system "* ]]; }

# needs NAME: stops the run, saying so, when the setting NAME is not set.
needs() {
  if [ -z "${!1:-}" ]; then
    echo "Bail out! run.sh $group: $1 is not set (see the settings at the top of $0)"
    exit 2
  fi
}
case $group in
  faults)
    on windows && needs QAV_LAUNCHER
    on web && needs QAV_MEMORY_CAP
    on linux && needs QAV_OBJCOPY ;;
  nonblocking) needs QAV_NONBLOCKING ;;
esac
# shellcheck source=tests/harness.sh
source "$here/../harness.sh"
# shellcheck source=tests/e2e/small_stack.sh
source "$here/small_stack.sh"
# shellcheck source=tests/e2e/transcripts.sh
source "$here/transcripts.sh"
# shellcheck source=tests/e2e/faults.sh
source "$here/faults.sh"
# shellcheck source=tests/e2e/limits.sh
source "$here/limits.sh"
# shellcheck source=tests/e2e/nonblocking.sh
source "$here/nonblocking.sh"

# How long one run of the program may take, in seconds: a program that
# hangs fails its check with status 124 rather than hold the group until
# ctest's own time-out. The longest run, 200 MB through a pipe, takes 8 s
# on a 2-core machine under a load of 18; the bound is far beyond what any
# run needs on a busy machine, so only a hang meets it. (Longer under wine.)
run_bound=120
[ "$system" = windows ] && run_bound=300
# timed COMMAND...: COMMAND, ended after $run_bound seconds.
timed() { timeout -k 1 "$run_bound" "$@"; }

# shellcheck disable=SC2120  # the tests pass no arguments; the program ignores them
qav() { timed "${runner[@]}" "$program" "$@"; }
# Another processor's program under qemu-user, whose -s sets its stack.
emulated=false
[[ ${runner[0]:-} == qemu-* ]] && emulated=true
# qemu-user gives a stack of 128 KiB at least: a smaller one is shown by an
# environment larger by the difference.
emulated_stack=$((128 << 10))

# qav_with HELPER ARG...: the helper (built like the program; for the web
# page's program, natively) starts it.
helper_runner=("${runner[@]}")
on web && helper_runner=()
qav_with() { timed "${helper_runner[@]}" "$@" "${runner[@]}" "$program"; }

# Lines joined with the given line end.
lines() {
  local end=$1
  shift
  local line
  for line in "$@"; do printf '%s%s' "$line" "$end"; done
}

# check NAME EXPECTED-STATUS ACTUAL-STATUS [EXPECTED-FILE ACTUAL-FILE]: the
# exit status, then the output.
check() {
  local name=$1 want=$2 got=$3
  if [ "$got" = 124 ]; then
    fail "$name" "exit status $want" "no end within $run_bound s: killed (124)"
  elif [ "$got" != "$want" ]; then
    fail "$name" "exit status $want" "exit status $got"
  elif [ $# -gt 3 ]; then
    same "$name" "$4" "$5"
  else
    pass "$name"
  fi
}

# How long a check waits for the program to write a few lines or to end, in
# seconds: each wait polls, so a program that is on time costs no more, and
# the bound is one only a hang meets, busy machine or not. (More under wine,
# whose first start makes its prefix.)
bound=60
on windows && bound=180

# wait_until NAME FILE COMMAND...: polls COMMAND until it succeeds, for
# $bound seconds at most; then fails NAME, showing what FILE holds.
wait_until() {
  local name=$1 file=$2 tries=0
  shift 2
  until "$@"; do
    if [ $tries -ge $((bound * 10)) ]; then
      fail "$name" "within $bound s: $*" "after $bound s, in $file:
$(head -c 2000 "$file")"
      return 1
    fi
    sleep 0.1
    tries=$((tries + 1))
  done
}

# wait_end NAME PID: waits for the process PID to end, for $bound seconds at
# most (then kills it and fails NAME); its exit status.
wait_end() {
  local tries=0
  while kill -0 "$2" 2> /dev/null && [ $tries -lt $((bound * 10)) ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  if kill -0 "$2" 2> /dev/null; then
    kill -9 "$2"
    fail "$1: ends" "an end within $bound s" "still running; killed"
  fi
  wait "$2"
}

# is_empty NAME FILE: FILE holds nothing.
is_empty() {
  if [ -s "$2" ]; then fail "$1" nothing "$(head -n 5 "$2")"; else pass "$1"; fi
}

output_has_lines() { [ "$(wc -l < "$scratch/out")" -ge "$1" ]; }

# The score line a run wrote, without its CR LF.
score_line() { grep -a 'Your score' "$1" | tr -d '\r\n'; }


"$group"
summary "$group"
