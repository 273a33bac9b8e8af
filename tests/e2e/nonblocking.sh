# shellcheck shell=bash
# Pipes that a parent left non-blocking (POSIX): nothing lost, no busy wait.
# Sourced by tests/e2e/run.sh, which sets up the program, its runner and
# the checks (tests/harness.sh).
# shellcheck disable=SC2154  # the setting-up variables are run.sh's

# cpu_is_idle NAME FILE: FILE holds `time`'s user and system seconds; a
# program that waited for a pipe must not have spun on it.
cpu_is_idle() {
  if awk '{ exit !($1 + $2 < 0.5) }' "$2"; then
    pass "$1: idle while waiting"
  else
    fail "$1: idle while waiting" "under 0.5 s of processor time" \
      "$(cat "$2") s (user, system)"
  fi
}

# Pipes that a parent left non-blocking (POSIX): nothing lost, no busy wait.
nonblocking() {
  local helper=$QAV_NONBLOCKING status
  local TIMEFORMAT='%U %S'
  lines $'\n' "${keys[@]}" "" > "$scratch/in"

  # Standard output full before the start, its reader a second late.
  { time qav_with "$helper" --fill 1 -- < "$scratch/in" 2> /dev/null; } \
    2> "$scratch/cpu" | { sleep 1; cat; } > "$scratch/out"
  status=${PIPESTATUS[0]}
  tr -d '#' < "$scratch/out" > "$scratch/transcript"
  check "a full non-blocking output pipe" 0 "$status" "$here/full_marks.txt" "$scratch/transcript"
  cpu_is_idle "a full non-blocking output pipe" "$scratch/cpu"

  # Standard input empty at the start, the answers coming slowly.
  { sleep 0.5; for key in "${keys[@]}" ""; do printf '%s\n' "$key"; sleep 0.1; done; } |
    { time qav_with "$helper" 0 -- > "$scratch/out"; } 2> "$scratch/cpu"
  status=${PIPESTATUS[1]}
  check "slow answers on a non-blocking input pipe" 0 "$status" "$here/full_marks.txt" "$scratch/out"
  cpu_is_idle "slow answers on a non-blocking input pipe" "$scratch/cpu"

  # Standard input empty at the start, one answer, then its writer gone while
  # the program waits: that is the end of input. (The time limit turns a
  # program that spins on the end into a failure, status 124, rather than a
  # hang.)
  { sleep 0.5; printf 'A\n'; sleep 0.5; } |
    { time timeout $((bound + 1)) "${helper_runner[@]}" "$helper" 0 -- "${runner[@]}" "$program" > "$scratch/out"; } 2> "$scratch/cpu"
  status=${PIPESTATUS[1]}
  is "input ending while waited on: the score" "Your score: 3/30" \
    "$(score_line "$scratch/out")"
  check "input ending while waited on" 0 "$status"
  cpu_is_idle "input ending while waited on" "$scratch/cpu"
}
