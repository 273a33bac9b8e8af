#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 60)
# from the seed corpus: fuzz/run.sh [SECONDS]. New inputs go to a scratch
# copy of the corpus; a failing input is left in build/fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz > /dev/null
cmake --build --preset fuzz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in lines quiz demangle; do
  mkdir -p "$scratch/$target"
  cp fuzz/corpus/$target/* "$scratch/$target/"
  echo "fuzzing $target for $seconds s"
  (cd build/fuzz && ./fuzz/fuzz_$target -max_total_time="$seconds" \
     -print_final_stats=1 "$scratch/$target" 2>&1 | tail -n 12)
done
