#!/usr/bin/env bash
# The margin: the smallest stack under which qav plays the whole quiz, with
# an empty environment, to 16 bytes (a limit counts whole pages: the
# environment's size, which moves where the stack starts, finds the bytes
# within the page). Usage:
# bench/stack.sh [PRESET] (default: "default"); the ARM presets run under
# qemu-aarch64, whose stack is at least 128 KiB: there a smaller one is shown
# by an environment larger by the difference.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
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
