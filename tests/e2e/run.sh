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
#
# Every check is reported by name (tests/harness.sh); the faults group says
# on which systems each case runs.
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

# How long one run of the program may take, in seconds, far more than any
# needs: a program that hangs fails its check with status 124 rather than
# hold the group until ctest's own time-out. (Longer under wine.)
run_bound=10
[ "$system" = windows ] && run_bound=60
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

# The program alone under a stack limit of $limit bytes, its environment
# $padding long; the system calls it makes are listed in $scratch/calls when
# $calls is set (by strace, or by qemu-user).
# (A coverage build's counts from these runs go to the scratch folder: a run
# that the limit cuts short must not spoil the others.)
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
  timed env -i GCOV_PREFIX="$scratch/counts" PAD="$pad" setarch -R "${start[@]}" "$program"
}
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

# How long a check waits for the program, in seconds: a few, more under
# wine, whose first start makes its prefix.
bound=5
on windows && bound=30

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

# The trace names run_quiz, with its line and project path.
with_lines='^  \$[0-9A-F]{16}  run_quiz(\(\))?,  line [0-9]+ of src/quiz/'

# check_report NAME CODE FILE [NAMED]: FILE holds one well-formed error
# report, and a trace line matches the pattern NAMED (default: with_lines;
# empty: names may be missing).
check_report() {
  local name=$1 code=$2 file=$3 named=${4-$with_lines}
  local hex='\$[0-9A-F]{16}'
  local -a report
  mapfile -t report < "$file"
  local count=${#report[@]}
  if [ "$count" -lt 3 ]; then
    fail "$name" "a report of 3 lines or more" "$count lines"
    return
  fi
  local bad="" i
  [[ ${report[0]} =~ ^"Runtime error $code at "$hex$'\r'$ ]] || bad="first line '${report[0]}'"
  for ((i = 1; i < count - 1; i++)); do
    [[ ${report[i]} =~ ^"  "$hex("  "[^$'\r']+)?$'\r'$ ]] || bad="trace line '${report[i]}'"
  done
  # The C library's entry has a name but no source file: its line is the
  # name alone.
  ! grep -Eq "^  $hex  _start[^"$'\r'"]" "$file" || bad="a file for _start"
  [ "${report[count - 1]}" = $'\r' ] || bad="no empty last line"
  [ "$count" -le 12 ] || bad="$((count - 2)) trace lines"
  # The trace starts at the failure location, above the stop's own frames.
  local location=${report[0]##* at }
  [ "${report[1]:2:17}" = "${location%$'\r'}" ] || bad="trace starts at ${report[1]:2:17}, not at the location"
  ! grep -Eq '^  \$[0-9A-F]{16}  (io_check|stop|write_report|write_trace|platform::|_Unwind)' "$file" ||
    bad="the trace names the stop's own machinery"
  # The WebAssembly module's name section gives names alone.
  on web && [ "$named" = "$with_lines" ] && named='^  \$[0-9A-F]{16}  run_quiz\(\)'$'\r''$'
  [ -z "$named" ] || grep -Eq "$named" "$file" || bad="no line for run_quiz in the trace"
  if [ -n "$bad" ]; then
    fail "$name" "a well-formed report of error $code" "$bad, in:
$(cat "$file")"
  else
    pass "$name"
  fi
}

# fault NAME STATUS SETUP [NAMED]: runs the program with the redirections
# SETUP; it must end with STATUS and report it on stderr (see check_report).
fault() {
  local name=$1 want=$2 setup=$3
  lines $'\n' "${keys[@]}" "" > "$scratch/in"
  ( eval "$setup" ) 2> "$scratch/err"
  local status=$?
  check "$name: exits $want" "$want" $status
  check_report "$name: reports error $want" "$want" "$scratch/err" "${@:4}"
}

# line_of FILE TEXT: the number of the first line of the source FILE that
# holds TEXT.
line_of() { grep -nF -- "$2" "$here/../../$1" | head -n 1 | cut -d: -f1; }

# check_line ROUTINE CALL: the line just after CALL in the quiz routine
# whose definition starts with ROUTINE, where the check of that call belongs.
check_line() {
  awk -v routine="$1" -v call="$2" '
    index($0, routine) == 1 { inside = 1 }
    inside && index($0, call) { print NR + 1; exit }' "$here/../../src/quiz/quiz.cpp"
}

# check_trace NAME PLACE...: the trace in $scratch/err starts with these
# places (ROUTINE:FILE:LINE): the failure's own line, then each caller once,
# each on the line of its call.
check_trace() {
  local name=$1 place routine source line i=1 path=""
  shift
  for place in "$@"; do path+=" ${place%%:*}"; done
  name="$name: the trace through$path"
  local -a report
  mapfile -t report < "$scratch/err"
  for place in "$@"; do
    IFS=: read -r routine source line <<< "$place"
    local want="^  \\\$[0-9A-F]{16}  $routine(\\(.*\\))?,  line $line of $source"$'\r'
    if ! [[ ${report[i]:-} =~ $want$ ]]; then
      fail "$name" "trace line $i: $routine at line $line of $source" \
        "'${report[i]:-}', in:
$(cat "$scratch/err")"
      return
    fi
    i=$((i + 1))
  done
  pass "$name"
}

# The set-ups are code for fault() to run: expanded there, not here.
# shellcheck disable=SC2016
faults() {
  local quiz=src/quiz/quiz.cpp in_main
  in_main=main:src/main.cpp:$(line_of src/main.cpp 'run_quiz();')
  fault "output to a full device" 101 'qav < "$scratch/in" > /dev/full'
  # (The page's program names routines without lines: check_report.)
  on linux windows && check_trace "output to a full device" \
    "write_line:$quiz:$(check_line 'void write_line(' 'end_line(')" \
    "run_quiz:$quiz:$(line_of $quiz 'write_line("QAV')" "$in_main"
  # (node opens /dev/null in place of a closed standard handle.)
  on linux windows && fault "output closed" 101 'qav < "$scratch/in" >&-'

  # With nowhere to report, the status is still the failure's.
  local errors
  for errors in '2>&-' '2>/dev/full'; do
    ( eval 'qav < "$scratch/in" > /dev/full' "$errors" )
    check "output and errors both failing ($errors): exits 101" 101 $?
  done

  # A pipe with no reader left: its read end is closed before the start, so
  # every write fails at once.
  mkfifo "$scratch/pipe"
  exec 4<> "$scratch/pipe"
  exec 5> "$scratch/pipe"
  exec 4<&-
  fault "output to a pipe nobody reads" 101 'qav < "$scratch/in" >&5'
  exec 5>&-

  # Input that cannot be read, in each system's own way. Windows never sees
  # a closed descriptor: a launcher hands the program a standard input
  # handle that is not valid. A handle open for writing only cannot be read
  # either.
  on linux && fault "input closed" 6 'qav <&- > "$scratch/out"'
  on windows && fault "input not a valid handle" 6 \
    '"${runner[@]}" "$QAV_LAUNCHER" "$program" > "$scratch/out"'
  on web && fault "input open for writing only" 6 \
    'qav 0> "$scratch/in.wo" > "$scratch/out"'
  head -n 9 "$here/full_marks.txt" > "$scratch/want"
  same "input that cannot be read: question 1 written, no more" \
    "$scratch/want" "$scratch/out"

  # The write that reaches a file-size limit fails: no death by SIGXFSZ.
  on linux web && fault "output past the file-size limit" 101 \
    'ulimit -f 1 && qav < "$scratch/in" > "$scratch/out"'
  head -c 1024 "$here/full_marks.txt" > "$scratch/want"
  on linux web && same "output past the file-size limit: its first 1024 bytes" \
    "$scratch/want" "$scratch/out"
  on linux web && fault "input is a directory" 21 'qav < / > /dev/null'
  # (After a short answer, whose memory is given back first.) The page's
  # program has a memory cap, set when it is built.
  on web && fault "an answer longer than memory allows" 203 \
    '{ echo A; head -c $((QAV_MEMORY_CAP + 1048576)) /dev/zero | tr "\0" x; } |
     qav > /dev/null'
  on linux && memory_limited "an answer longer than memory allows" &&
    fault "an answer longer than memory allows" 203 \
      '{ echo A; head -c 200000000 /dev/zero | tr "\0" x; } |
       (ulimit -v 100000 && qav > /dev/null)'
  on linux && memory_limited "answers under memory limits" && short_of_memory
  on linux && short_of_stack
  # The page's program is a module that node runs, the Windows program's
  # debug information a file of its own: these are for a Linux executable.
  on linux && stripped
  on linux && replaced
  on linux && each_check_in_its_place
}

# memory_limited NAME: the program can run under ulimit -v here; if not,
# the case NAME is counted as skipped.
memory_limited() {
  [ -z "${QAV_NO_MEMORY_LIMIT:-}" ] && return
  skip "$1" "QAV_NO_MEMORY_LIMIT: the program cannot run under such limits here (sanitizers, an emulator)"
  false
}

# The program stripped of its debug information but not of its symbol table
# (as a package ships it): the trace still names the routines.
# shellcheck disable=SC2016  # set-ups, expanded where they run
stripped() {
  local copy=$scratch/stripped
  if ! "$QAV_OBJCOPY" --strip-debug "$program" "$copy" 2> "$scratch/err"; then
    fail "a copy stripped of its debug information" "objcopy to make it" \
      "$(cat "$scratch/err")"
    return
  fi
  fault "output to a full device, no debug information" 101 \
    'timed "${runner[@]}" "$copy" < "$scratch/in" > /dev/full' \
    '^  \$[0-9A-F]{16}  run_quiz(\(\))?'$'\r''$'
}

# A program whose file is replaced while it runs, as by an upgrade, still
# reads its own debug information: the report names lines. Where there is no
# /proc (the empty root), the file found by its path is another build's:
# the report must then give addresses alone, as the debug information there
# would name wrong routines. That other build is the program with another
# build ID, so that only the build ID tells them apart. (It waits for its
# first answer while the file is replaced; then its output has no reader.)
replaced() {
  local name="program file replaced while it runs" other=$scratch/other
  local named=$with_lines
  if [[ ${runner[*]} == *empty_root.sh* ]]; then
    name+=", no /proc"
    named=''
    another_build "$other" || return
  elif [ ${#runner[@]} -ne 0 ]; then
    # (qemu-user opens the program by its path for /proc/self/exe.)
    skip "$name" "a runner may read the program by its path"
    return
  else
    echo "not the program" > "$other"
  fi
  local copy=$scratch/replaced
  cp "$program" "$copy"
  mkfifo "$scratch/answers" "$scratch/screen"
  "${runner[@]}" "$copy" < "$scratch/answers" > "$scratch/screen" 2> "$scratch/err" &
  local pid=$!
  exec 6> "$scratch/answers" 7< "$scratch/screen"
  timeout $bound head -n 9 <&7 > "$scratch/out"
  # The program's own file: the copy, or its link in the empty root.
  local file
  for file in "$copy" "$scratch"/empty-root.*/program; do
    [ -e "$file" ] && cp "$other" "$file.new" && mv "$file.new" "$file"
  done
  exec 7<&-
  # (A program that ended already must fail the checks below, not kill the
  # shell.)
  ( trap '' PIPE && echo A >&6 ) 2> /dev/null
  exec 6>&-
  wait_end "$name" $pid
  check "$name: exits 101" 101 $?
  check_report "$name: reports error 101" 101 "$scratch/err" "$named"
  if [ -z "$named" ] && grep -Eq '^  \$[0-9A-F]{16}  ' "$scratch/err"; then
    fail "$name: addresses alone" "no routine named" "$(cat "$scratch/err")"
  elif [ -z "$named" ]; then
    pass "$name: addresses alone"
  fi
}

# another_build FILE: makes FILE the program with the last byte of its build
# ID changed.
another_build() {
  local id=$scratch/build-id last
  if ! "$QAV_OBJCOPY" -O binary --only-section=.note.gnu.build-id "$program" "$id" ||
    [ ! -s "$id" ]; then
    fail "another build of the program" "objcopy to take its build ID" "none"
    return 1
  fi
  last=$(tail -c 1 "$id" | od -An -tu1 | tr -d ' ')
  # shellcheck disable=SC2059  # the format is the byte
  printf "\\$(printf %03o $(((last + 1) % 256)))" |
    dd of="$id" bs=1 seek=$(($(wc -c < "$id") - 1)) conv=notrunc 2> /dev/null
  "$QAV_OBJCOPY" --update-section .note.gnu.build-id="$id" "$program" "$1"
}

# A failure at each place the quiz checks, made by strace: the report's
# location is that check's own line, in the routine that made the call.
each_check_in_its_place() {
  local name="a failure made by strace at each place the quiz checks"
  if [ ${#runner[@]} -ne 0 ]; then
    skip "$name" "strace traces the program alone, not under a runner"
    return
  fi
  if ! strace -o /dev/null true 2> /dev/null; then
    skip "$name" "strace cannot trace here (ptrace refused)"
    return
  fi
  local quiz=src/quiz/quiz.cpp in_main in_run_quiz
  in_main=main:src/main.cpp:$(line_of src/main.cpp 'run_quiz();')
  in_run_quiz=run_quiz:$quiz:$(line_of $quiz 'ask_question(question);')
  lines $'\n' "${keys[@]}" > "$scratch/keys"  # no line for the final wait
  in_place "the first blank line" 101 out write 2 \
    "blank_line:$quiz:$(check_line 'void blank_line(' 'end_line(')" \
    "run_quiz:$quiz:$(line_of $quiz 'blank_line();')" "$in_main"
  in_place "the score line" 101 out write 64 \
    "run_quiz:$quiz:$(check_line 'void run_quiz(' 'end_line(')" "$in_main"
  in_place "the first answer" 5 keys read 1 \
    "read_answer:$quiz:$(check_line 'void read_answer(' 'read_line_text(')" \
    "ask_question:$quiz:$(line_of $quiz 'read_answer();')" "$in_run_quiz" \
    "$in_main"
  in_place "the final wait" 5 keys read 2 \
    "run_quiz:$quiz:$(check_line 'void run_quiz(' 'skip_line(')" "$in_main"
}

# in_place NAME STATUS FILE CALL NTH PLACE...: the NTH system call CALL on
# the scratch FILE fails (a read with EIO, a write with ENOSPC); the program
# ends with STATUS, and its trace starts with the PLACEs (see check_trace).
in_place() {
  local name="a failed $4: $1" status=$2 file=$scratch/$3 call=$4 nth=$5
  shift 5
  local error=ENOSPC
  [ "$call" = read ] && error=EIO
  timed strace -o /dev/null -P "$file" -e inject="$call:error=$error:when=$nth" \
    "$program" < "$scratch/keys" > "$scratch/out" 2> "$scratch/err"
  check "$name: exits $status" "$status" $?
  check_report "$name: reports error $status" "$status" "$scratch/err"
  check_trace "$name" "$@"
}

# Memory for answers across the size where a long answer gets a mapping of
# its own, under address-space limits: a line that fits is read, one that
# does not ends with 203, and each answer's memory is given back.
# shellcheck disable=SC2016  # set-ups, expanded where they run
short_of_memory() {
  # bytes in each long answer, how many (wrong) answers, limit (KiB), status
  local rows=(
    "600000 1 10240 0"
    "1048575 1 10240 0"
    "1048577 1 10240 0"
    "3145728 1 12288 0"
    "16777216 1 24576 0"
    "16777216 1 12288 203"
    "400000 30 10240 0"
    "600000 30 10240 0"
    "1572864 30 12288 0"
  )
  local row size count limit want
  for row in "${rows[@]}"; do
    read -r size count limit want <<< "$row"
    head -c "$size" /dev/zero | tr '\0' x > "$scratch/line"
    echo >> "$scratch/line"
    { for ((i = 0; i < count; i++)); do cat "$scratch/line"; done
      lines $'\n' "${keys[@]}" ""; } > "$scratch/long"
    ( ulimit -v "$limit" && qav < "$scratch/long" > /dev/null 2> "$scratch/err" )
    check "$count answer(s) of $size bytes in $limit KiB: exits $want" "$want" $?
  done

  # With memory short, the report still ends with the code, the trace at
  # least giving its addresses. From the smallest limit a normal run gets by
  # with, each page more may give the report one thing more (its thread,
  # the symbol reader's state, the debug information): at every limit, up
  # to the first whose trace names a routine, a failing run reports. (The
  # program alone, not timed: timeout itself needs more address space than
  # the smallest of these limits.)
  local normal='ulimit -v "$limit" && "${runner[@]}" "$program" < "$scratch/in" > /dev/null'
  limit=$(smallest 1024 256 "$normal")
  found "memory short: the smallest limit" "$limit" || return
  limit=$(smallest $((limit - 252)) 4 "$normal")
  local top=$((limit + 1024)) status name
  for ((; limit < top; limit += 4)); do
    ( ulimit -v "$limit" && "${runner[@]}" "$program" < "$scratch/in" > /dev/full ) 2> "$scratch/err"
    status=$?
    # (A limit that a normal run does not get by with either proves nothing.)
    if [ $status != 101 ] && ! (eval "$normal") 2> /dev/null; then continue; fi
    name="output to a full device, memory short ($limit KiB)"
    local misses=$failed
    check "$name: exits 101" 101 $status
    check_report "$name: reports error 101" 101 "$scratch/err" ''
    [ $failed -eq $misses ] || return  # the first miss says enough
    if grep -Eq '^  \$[0-9A-F]{16}  .' "$scratch/err"; then
      pass "memory short: a routine named by $limit KiB"
      return
    fi
  done
  fail "memory short: a routine named" "a trace that names a routine by $top KiB" \
    "no routine named"
}

# smallest FROM STEP SETUP: the smallest limit, counting up from FROM by STEP
# at most 128 times, under which SETUP (which reads $limit) ends with 0;
# "none" when there is none.
smallest() {
  local limit=$1 steps=0
  lines $'\n' "${keys[@]}" "" > "$scratch/in"
  until (export GCOV_PREFIX=$scratch/counts && eval "$3") 2> /dev/null; do
    limit=$((limit + $2)) steps=$((steps + 1))
    [ $steps -lt 128 ] || { echo none; return; }
  done
  echo "$limit"
}

# found NAME LIMIT: passes on when smallest found a LIMIT; if not, fails NAME.
found() {
  [ "$2" != none ] && return
  fail "$1" "a limit under which a normal run plays the quiz" \
    "none in 128 steps"
  false
}

# Every stack limit ends in an orderly way: the quiz runs and a failing run
# writes its whole report, or the program refuses at its start. At the
# smallest stack limit a normal run gets by with, each failing run still
# ends with its code and a report; one page below it, the program says the
# stack is too small and what would do, before the first question (or the
# stack ran out before its SIGSEGV handler was set: in the C library's own
# start, or in the calls that set the handler). The limit counts whole
# pages, and where in its page the stack starts moves with the environment's
# size: a sweep of that size across a page, the smallest limit found for
# each, finds a report that needs more room than the quiz by as little as
# the step. (Stack addresses fixed, and no other environment, so that the
# room left is the same from run to run.)
# shellcheck disable=SC2016  # set-ups, expanded where they run
short_of_stack() {
  local name="the stack limits"
  if [ -n "${QAV_NO_STACK_LIMIT:-}" ]; then
    skip "$name" "QAV_NO_STACK_LIMIT: the program's frames are not the ones it ships with (sanitizers)"
    return
  elif [ ${#runner[@]} -ne 0 ] && ! $emulated; then
    skip "$name" "they measure the program alone, not under a runner"
    return
  elif ! setarch -R true 2> /dev/null; then
    skip "$name" "setarch -R is refused here"
    return
  fi
  local page size padding="" limit misses=$failed refusals=0
  page=$(getconf PAGESIZE)
  limit=$(smallest 4096 "$page" 'small_stack < "$scratch/in" > /dev/null')
  found "$name: the smallest limit" "$limit" || return
  fault "output to a full device, stack $limit" 101 'small_stack < "$scratch/in" > /dev/full'
  fault "input is a directory, stack $limit" 21 'small_stack < / > /dev/null'
  $emulated && skip "the stack is too small: the limit and the one that would do" \
    "qemu-user shows the program the host's limit, not its own -s"
  # The failed read, the deepest of the three, at each place in the page;
  # the first miss says enough.
  for ((size = 0; size < page && failed == misses; size += 256)); do
    padding=$(printf "%${size}s" "")
    # (Later in its page, the stack needs no smaller limit.)
    limit=$(smallest "$limit" "$page" 'small_stack < "$scratch/in" > /dev/null')
    found "$name: the smallest limit, environment $size" "$limit" || return
    fault "input closed, stack $limit, environment $size" 6 'small_stack <&- > /dev/null'
    [ "$limit" -le "$page" ] ||
      refused $((limit - page)) "$limit" "stack $((limit - page)), environment $size"
  done
  # Without a loader, the program's start comes soon enough that some place
  # in the page shows the refusal; a dynamic program's loader may need more
  # stack than the program's start and its room together.
  name="the stack is too small: said at some place in the page"
  if [ $refusals -gt 0 ]; then
    pass "$name"
  elif readelf -l "$program" | grep -q INTERP; then
    skip "$name" "at every place the dynamic loader ran out of stack first"
  else
    fail "$name" "a refusal, status 202" "none (the program has no loader)"
  fi
}

# refused LIMIT ENOUGH NAME: under a stack limit of LIMIT bytes, one page
# short of ENOUGH, the smallest that plays the quiz, the program plays it
# anyway (a larger limit was found by an earlier step), or refuses at its
# start: status 202, nothing on the output, and one line on stderr that
# names LIMIT and ENOUGH; or it ran out before its handler was set.
refused() {
  local limit=$1 enough=$2 name=$3 status calls=""
  (strace -o /dev/null true || $emulated) 2> /dev/null && calls=yes
  small_stack < "$scratch/in" > "$scratch/out" 2> "$scratch/err"
  status=$?
  if [ $status = 0 ]; then
    pass "$name: plays the quiz"
    return
  elif [ $status != 202 ]; then
    # Killed by SIGSEGV before the program's handler was set, which no code
    # can catch, or not started at all.
    name="$name: exits 202, or runs out before its handler is set"
    if [ -z "$calls" ]; then
      skip "$name" "strace must be installed and allowed, to see where it ended"
    elif [ $status = 139 ] && grep -q 'execve(.*= 0' "$scratch/calls" &&
      ! grep -q 'rt_sigaction(SIGSEGV' "$scratch/calls"; then
      pass "$name: runs out before it (in the C library's start, or setting it)"
    elif [ $status = 126 ] && grep -q 'Argument list too long' "$scratch/err"; then
      pass "$name: not started (its environment fills the stack)"
    else
      fail "$name" "exit status 202, or SIGSEGV before the program's handler is set" \
        "exit status $status, stderr: '$(cat "$scratch/err")', the last calls:
$(tail -n 5 "$scratch/calls")"
    fi
    return
  fi
  refusals=$((refusals + 1))
  is_empty "$name: exits 202, before the first question" "$scratch/out"
  name="$name: says the stack is too small, and what would do"
  local line want figures='[0-9]+ KiB'
  line=$(cat "$scratch/err")
  want="The stack is too small: its limit is $((limit >> 10)) KiB, and $((enough >> 10)) KiB would do"$'\r'
  if ! $emulated; then
    is "$name" "$want" "$line"
  elif [[ $line =~ ^"The stack is too small: "(its limit is $figures, and $figures would do|$figures more would do)$'\r'$ ]]; then
    pass "$name"
  else
    fail "$name" "'The stack is too small: its limit is N KiB, and M KiB would do' and CR LF" "'$line'"
  fi
}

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

"$group"
summary "$group"
