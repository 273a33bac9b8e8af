# shellcheck shell=bash
# The faults table: a failure at each place, its exit status and its error report.
# Sourced by tests/e2e/run.sh, which sets up the program, its runner and
# the checks (tests/harness.sh).
# shellcheck disable=SC2154  # the setting-up variables are run.sh's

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
# Returns 1 when either check fails.
fault() {
  local name=$1 want=$2 setup=$3 verdict=0
  lines $'\n' "${keys[@]}" "" > "$scratch/in"
  ( eval "$setup" ) 2> "$scratch/err"
  local status=$?
  check "$name: exits $want" "$want" $status || verdict=1
  check_report "$name: reports error $want" "$want" "$scratch/err" "${@:4}" || verdict=1
  return $verdict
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
  # (A coverage build's counts, which the limit would cut off half-written,
  # go to the scratch folder.)
  on linux web && fault "output past the file-size limit" 101 \
    'ulimit -f 1 && GCOV_PREFIX=$scratch/counts qav < "$scratch/in" > "$scratch/out"'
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
  on linux && no_stack_limit
  # The page's program is a module that node runs, the Windows program's
  # debug information a file of its own: these are for a Linux executable.
  on linux && stripped
  on linux && replaced
  on linux && each_check_in_its_place
  on linux && handler_refused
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
# /proc (the empty root), the file found by its path is not the running one:
# the report must then give addresses alone, as the debug information there
# would name wrong routines, or be cut short. Replaced by another build (the
# program with another build ID, so that only the build ID tells them
# apart; with /proc, a file that is no program), and by the program itself
# cut short (its first 64 KiB: a copy or a download still under way, a full
# disk), whose notes are whole and the rest missing.
replaced() {
  local name="program file replaced while it runs" other=$scratch/other
  local cut=$scratch/cut named=$with_lines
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
  head -c 65536 "$program" > "$cut"
  replaced_by "$name" "$other" "$named"
  replaced_by "$name by a copy cut short" "$cut" "$named"
  [[ ${runner[*]} == *empty_root.sh* ]] || return 0
  # Without /proc, no file but the program's own, whole, is taken for it
  # either: a build without a build ID, a file that is no program, the
  # program with a section that its headers put past its end (a damaged
  # file).
  if "$QAV_OBJCOPY" --remove-section=.note.gnu.build-id "$program" "$other" \
    2> "$scratch/err"; then
    replaced_by "$name by a build without a build ID" "$other" ''
  else
    fail "a build without a build ID" "objcopy to make it" "$(cat "$scratch/err")"
  fi
  echo "not the program" > "$other"
  replaced_by "$name by a file that is no program" "$other" ''
  cp "$program" "$other"
  past_end "$other" &&
    replaced_by "$name by the program with a section past its end" "$other" ''
}

# past_end FILE: FILE's second section header (the first is the empty one)
# made to say its section runs far past the end of the file. (64-bit ELF:
# the size is 8 bytes, 32 into each header of 64.)
past_end() {
  local table
  table=$(readelf -h "$1" | awk '/Start of section headers/ { print $5 }')
  if [ -z "$table" ]; then
    fail "a program with a section past its end" "readelf to find its section headers" "none"
    return 1
  fi
  printf '\377\377\377\377\377\377\377\177' |
    dd of="$1" bs=1 seek=$((table + 64 + 32)) conv=notrunc 2> /dev/null
}

# replaced_by NAME FILE NAMED: the program waits for its first answer while
# its file is replaced by FILE; then its output has no reader, and its
# report names routines as NAMED says (check_report), or gives addresses
# alone when NAMED is empty.
replaced_by() {
  local name=$1 other=$2 named=$3 copy=$scratch/replaced
  # (Anew: a copy over the last case's file would keep its mode.)
  rm -f "$copy"
  cp "$program" "$copy"
  rm -f "$scratch/answers" "$scratch/screen"
  mkfifo "$scratch/answers" "$scratch/screen"
  "${runner[@]}" "$copy" < "$scratch/answers" > "$scratch/screen" 2> "$scratch/err" &
  local pid=$!
  exec 6> "$scratch/answers" 7< "$scratch/screen"
  timeout "$bound" head -n 9 <&7 > "$scratch/out"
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

# traceable NAME: strace can trace the program alone here; if not, the case
# NAME is counted as skipped, with why.
traceable() {
  if [ ${#runner[@]} -ne 0 ]; then
    skip "$1" "strace traces the program alone, not under a runner"
  elif ! strace -o /dev/null true 2> /dev/null; then
    skip "$1" "strace cannot trace here (ptrace refused)"
  else
    return 0
  fi
  return 1
}

# A start where the system will not set the SIGSEGV handler that speaks
# for a stack too small (strace fails the program's first sigaction): the
# quiz is played all the same, and the signal stack set for the handler is
# given back.
handler_refused() {
  local name="the stack's handler refused"
  if [ -n "${QAV_NO_STACK_LIMIT:-}" ]; then
    skip "$name" "QAV_NO_STACK_LIMIT: the sanitizers set a SIGSEGV handler and a signal stack of their own first"
    return
  fi
  traceable "$name" || return
  lines $'\n' "${keys[@]}" "" > "$scratch/in"
  timed strace -f -o "$scratch/calls" -e trace=rt_sigaction,sigaltstack \
    -e inject=rt_sigaction:error=EPERM:when=1 "$program" \
    < "$scratch/in" > "$scratch/out" 2> "$scratch/err"
  check "$name: plays the quiz" 0 $? "$here/full_marks.txt" "$scratch/out"
  if ! grep -q 'rt_sigaction(SIGSEGV.*(INJECTED)' "$scratch/calls"; then
    fail "$name: the handler's call failed" "SIGSEGV's sigaction failed by strace" \
      "$(cat "$scratch/calls")"
  elif grep 'sigaltstack(' "$scratch/calls" | tail -n 1 | grep -q 'sigaltstack({[^}]*SS_DISABLE'; then
    pass "$name: its signal stack given back"
  else
    fail "$name: its signal stack given back" "a last sigaltstack that disables it" \
      "$(cat "$scratch/calls")"
  fi
}

# A failure at each place the quiz checks, made by strace: the report's
# location is that check's own line, in the routine that made the call.
each_check_in_its_place() {
  local name="a failure made by strace at each place the quiz checks"
  traceable "$name" || return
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
