#!/usr/bin/env bash
# What a learner's stack limit does to qav, and the margin. Usage:
# bench/stack.sh [PRESET [RUNS]] (default: "default", 40).
#  1. At each limit from 4 to 24 KiB, RUNS runs of the full-marks keys with
#     stack addresses random, as on any machine, in an environment of 2,000
#     bytes: how many play the quiz, refuse in words (status 202), are
#     stopped by SIGSEGV before they can write (status 139), or else.
#  2. The margin: the smallest stack under which qav plays the whole quiz,
#     with stack addresses fixed (setarch -R) and an empty environment, to
#     16 bytes (a limit counts whole pages: the environment's size, which
#     moves where the stack starts, finds the bytes within the page).
# The ARM presets run under qemu-aarch64, whose stack is at least 128 KiB:
# there a smaller one is shown by an environment larger by the difference,
# and qemu places the stack the same way on every run.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
runs=${2:-40}
cmake --preset "$preset" > /dev/null
cmake --build --preset "$preset" --target qav > /dev/null
program=build/$preset/qav
runner=()
case $preset in
  arm64) runner=(qemu-aarch64 -L /usr/aarch64-linux-gnu) ;;
  static-arm64) runner=(qemu-aarch64) ;;
esac
emulated=false
[ ${#runner[@]} -eq 0 ] || emulated=true
emulated_stack=$((128 << 10))
keys=$'A\nD\nC\nB\nB\nD\nC\nA\nB\nC\n\n'
page=$(getconf PAGESIZE)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
timed() { "$@"; }
# The same stack-limited run as the tests' stack sweep.
# shellcheck source=tests/e2e/small_stack.sh
source tests/e2e/small_stack.sh

# outcomes KIB: RUNS runs under a limit of KIB KiB, counted by how they end.
outcomes() {
  local limit=$(($1 << 10)) randomised=yes padding plays=0 words=0 stopped=0
  local others="" status i
  # "PAD=...": 2,000 bytes with the other variable, as env lists them.
  local other="GCOV_PREFIX=$scratch/counts"
  padding=$(printf "%$((2000 - ${#other} - 1 - 5))s" "")
  for ((i = 0; i < runs; i++)); do
    status=0
    (printf '%s' "$keys" | small_stack > /dev/null 2> "$scratch/err") 2> /dev/null ||
      status=$?
    if [ $status = 0 ]; then
      plays=$((plays + 1))
    elif [ $status = 202 ] && grep -q '^The stack is too small: ' "$scratch/err"; then
      words=$((words + 1))
    elif [ $status = 139 ]; then
      stopped=$((stopped + 1))
    else
      others+=" $status"
    fi
  done
  echo "| $1 KiB | $plays | $words | $stopped | ${others:-none} |"
}

echo "$preset: $runs runs at each limit, stack addresses random, 2,000-byte environment"
echo "| limit | plays | refuses in words (202) | stopped by SIGSEGV (139) | other statuses |"
echo "|---|---|---|---|---|"
for ((kib = 4; kib <= 24; kib++)); do outcomes $kib; done

# plays LIMIT SIZE: the quiz runs to its end under a stack of LIMIT bytes
# with an environment of SIZE bytes more than the program's own.
plays() {
  local limit=$1 padding
  padding=$(printf "%${2}s" "")
  # (A crash's word from the shell, in a subshell: it says nothing here.)
  (printf '%s' "$keys" | small_stack > /dev/null) 2> /dev/null
}

# The smallest limit, in pages, with no more environment than the program's
# own; then the most environment that still fits under it, to 16 bytes: the
# stack the quiz needs is that limit less that much.
limit=$page
until plays "$limit" 0; do
  limit=$((limit + page))
  [ "$limit" -le $((64 * page)) ] || { echo "no stack up to 64 pages plays the quiz" >&2; exit 1; }
done
fits=0 misses=$page
while [ $((misses - fits)) -gt 16 ]; do
  middle=$(((fits + misses) / 2 / 16 * 16))
  if plays "$limit" "$middle"; then fits=$middle; else misses=$middle; fi
done
echo "$preset: the smallest stack that plays the quiz: $((limit - fits)) bytes (within 16), $((limit >> 10)) KiB limit with $fits bytes of environment to spare"
