#!/usr/bin/env bash
# under_load.sh LOOPS COMMAND...: runs COMMAND with LOOPS busy loops beside
# it, as on a learner's busy laptop, and ends them after; its status is
# COMMAND's. The tests' waits must hold there too.
set -u
loops=$1
shift
pids=()
trap 'kill "${pids[@]}" 2> /dev/null' EXIT
for ((i = 0; i < loops; i++)); do
  bash -c 'while :; do :; done' &
  pids+=($!)
done
echo "under_load: $loops busy loops beside: $*"
"$@"
