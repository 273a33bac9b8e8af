# shellcheck shell=bash
# The transcripts: the whole quiz byte for byte, its line ends, its waits, and its scores.
# Sourced by tests/e2e/run.sh, which sets up the program, its runner and
# the checks (tests/harness.sh).
# shellcheck disable=SC2154  # the setting-up variables are run.sh's

transcript() {
  local golden=$here/full_marks.txt
  local name status
  local -A ends=([LF]=$'\n' [CRLF]=$'\r\n' [CR]=$'\r')
  for name in LF CRLF CR; do
    lines "${ends[$name]}" "${keys[@]}" "" > "$scratch/in"
    qav < "$scratch/in" > "$scratch/out" 2> "$scratch/err"
    check "full marks, lines ended by $name, from a file" 0 $? "$golden" "$scratch/out"
    is_empty "full marks, lines ended by $name: nothing on stderr" "$scratch/err"
    # shellcheck disable=SC2002  # a pipe, not a file, on purpose
    cat "$scratch/in" | qav > "$scratch/out" 2>/dev/null
    check "full marks, lines ended by $name, piped" 0 $? "$golden" "$scratch/out"
  done

  # Byte 26 ends the first answer and every line after it: no more answers,
  # and no final wait.
  lines $'\x1a' "${keys[@]}" > "$scratch/in"
  qav < "$scratch/in" > "$scratch/out"
  status=$?
  is "byte 26 after the first key: the score" "Your score: 3/30" \
    "$(score_line "$scratch/out")"
  check "byte 26 after the first key" 0 $status

  # The whole question is on the output before the program waits for the
  # answer: feed it through a fifo only once question 1 has been written.
  mkfifo "$scratch/fifo"
  qav < "$scratch/fifo" > "$scratch/out" &
  local pid=$!
  exec 3> "$scratch/fifo"
  wait_until "question 1 on the output" "$scratch/out" output_has_lines 9
  head -n 9 "$golden" > "$scratch/want"
  same "question 1 alone, written before the first read" "$scratch/want" \
    "$scratch/out"
  # With the score on the output, the program still waits for one more line.
  # (A program that ended already must fail this check, not kill the shell.)
  trap '' PIPE
  lines $'\n' "${keys[@]}" >&3
  wait_until "the score on the output" "$scratch/out" \
    grep -q 'Your score' "$scratch/out"
  sleep 0.3
  is "question 1 alone: after the score, a wait for Enter" waiting \
    "$(kill -0 $pid 2> /dev/null && echo waiting || echo ended)"
  printf '\n' >&3
  exec 3>&-
  wait_end "lines reach the output as they end" $pid
  check "lines reach the output as they end" 0 $? "$golden" "$scratch/out"
}

# run_scored NAME INPUT SCORE [LINES]: the score line, and the line count.
run_scored() {
  local name=$1 input=$2 score=$3 count=${4:-}
  printf '%s' "$input" | qav > "$scratch/out"
  local status=$?
  local got
  got=$(score_line "$scratch/out")
  if [ "$got" != "Your score: $score/30" ]; then
    fail "$name" "Your score: $score/30" "$got"
  elif [ -n "$count" ] && [ "$(wc -l < "$scratch/out")" != "$count" ]; then
    fail "$name" "$count lines" "$(wc -l < "$scratch/out") lines"
  else
    check "$name" 0 $status
  fi
}

scoring() {
  local key each_second="" each_third="" all_wrong=""
  for key in "${keys[@]}"; do
    each_second+="x"$'\n'"$key"$'\n'
    each_third+="${key,,}"$'\n'" $key"$'\n'"$key"$'\n'
    all_wrong+=$'\n'"$key "$'\n'"Z"$'\n'
  done
  # Title 4 lines, questions of 5 lines shown 1 to 3 times, 9 blank lines
  # after questions, the score line.
  run_scored "every key first" "$(lines $'\n' "${keys[@]}")"$'\n' 30 64
  run_scored "every key second" "$each_second"$'\n' 20 $((4 + 100 + 9 + 1))
  run_scored "every key third" "$each_third"$'\n' 10 $((4 + 150 + 9 + 1))
  run_scored "never a key" "$all_wrong"$'\n' 0 $((4 + 150 + 9 + 1))
  run_scored "first key first, second key second, then input ends" \
    "A"$'\n'"B"$'\n'"D"$'\n' 5 $((4 + 5 + 10 + 8 * 15 + 9 + 1))
  run_scored "no input at all" "" 0 $((4 + 150 + 9 + 1))
  run_scored "lower case and spaces are wrong" $'a\nA \nb\n' 0

  # A wrong answer of 9 MiB, long enough to be grown several times over.
  { head -c $((9 * 1024 * 1024)) /dev/zero | tr '\0' A; printf '\r\n'
    lines $'\n' "${keys[@]}" ""; } > "$scratch/long"
  qav < "$scratch/long" > "$scratch/out"
  local status=$?
  is "a 9 MiB answer line: the score" "Your score: 29/30" \
    "$(score_line "$scratch/out")"
  check "a 9 MiB answer line" 0 $status
}
