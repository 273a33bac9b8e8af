# shellcheck shell=bash
# The memory and stack sweeps: every limit ends in an orderly way.
# Sourced by tests/e2e/run.sh, which sets up the program, its runner and
# the checks (tests/harness.sh).
# shellcheck disable=SC2154  # the setting-up variables are run.sh's
# shellcheck disable=SC2034  # padding and calls are read by small_stack

# memory_limited NAME: the program can run under ulimit -v here; if not,
# the case NAME is counted as skipped.
memory_limited() {
  [ -z "${QAV_NO_MEMORY_LIMIT:-}" ] && return
  skip "$1" "QAV_NO_MEMORY_LIMIT: the program cannot run under such limits here (sanitizers, an emulator)"
  false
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
  # with, each page more may give the report one thing more (its own stack,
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
    # (The first miss says enough.)
    check "$name: exits 101" 101 $status || return
    check_report "$name: reports error 101" 101 "$scratch/err" '' || return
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
  local page size padding="" limit refusals=0 parents_seen=""
  page=$(getconf PAGESIZE)
  limit=$(smallest 4096 "$page" 'small_stack < "$scratch/in" > /dev/null')
  found "$name: the smallest limit" "$limit" || return
  fault "output to a full device, stack $limit" 101 'small_stack < "$scratch/in" > /dev/full'
  fault "input is a directory, stack $limit" 21 'small_stack < / > /dev/null'
  $emulated && skip "the stack is too small: the limit and the one that would do" \
    "qemu-user shows the program the host's limit, not its own -s"
  # The failed read, the deepest of the three, at each place in the page,
  # in steps of 256 bytes; between them the refusal, in steps of 16 (not
  # under an emulator, which is slow to start). The first miss says enough.
  local fine=16 at
  $emulated && fine=256
  for ((size = 0; size < page; size += 256)); do
    padding=$(printf "%${size}s" "")
    # (Later in its page, the stack needs no smaller limit.)
    limit=$(smallest "$limit" "$page" 'small_stack < "$scratch/in" > /dev/null')
    found "$name: the smallest limit, environment $size" "$limit" || return
    fault "input closed, stack $limit, environment $size" 6 'small_stack <&- > /dev/null' ||
      break
    for ((at = size; at < size + 256; at += fine)); do
      padding=$(printf "%${at}s" "")
      limit=$(smallest "$limit" "$page" 'small_stack < "$scratch/in" > /dev/null')
      found "$name: the smallest limit, environment $at" "$limit" || return
      [ "$limit" -le "$page" ] ||
        refused $((limit - page)) "$limit" "stack $((limit - page)), environment $at" ||
        break 2
    done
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

# A stack may be unable to grow under no limit at all: qemu-user's is as
# large as its -s says, whatever limit the host gives the program. With no
# limit to name, the refusal says how much more would do, and a stack that
# much larger plays the quiz. (The program for this machine's own processor
# under its qemu-user; a static program, as a dynamic one's loader may run
# out of stack before the program starts.)
# shellcheck disable=SC2016  # set-ups, expanded where they run
no_stack_limit() {
  local name="the stack is too small under no limit" qemu
  if [ -n "${QAV_NO_STACK_LIMIT:-}" ] || [ ${#runner[@]} -ne 0 ]; then
    return  # short_of_stack says why
  elif ! qemu=$(command -v "qemu-$(uname -m)"); then
    skip "$name" "qemu-$(uname -m) (qemu-user) is not installed"
    return
  elif readelf -l "$program" | grep -q INTERP; then
    skip "$name" "a dynamic program's loader may run out of stack before the program starts"
    return
  elif ! (ulimit -s unlimited && setarch -R true) 2> /dev/null; then
    skip "$name" "the stack limit cannot be lifted here, or setarch -R is refused"
    return
  fi
  # (small_stack reads these.)
  local runner=("$qemu") emulated=true calls="" padding="" limit status size page
  page=$(getconf PAGESIZE)
  local run='ulimit -s unlimited && small_stack < "$scratch/in"'
  lines $'\n' "${keys[@]}" "" > "$scratch/in"
  # The smallest stacks, a page apart, at each place in the page, until one
  # is refused.
  for ((size = 0; size < page; size += 256)); do
    padding=$(printf "%${size}s" "")
    for ((limit = page; limit <= 16 * page; limit += page)); do
      (eval "$run" > "$scratch/out" 2> "$scratch/err")
      status=$?
      [ $status != 0 ] || break
      [ $status != 202 ] || break 2
    done
  done
  if [ $status != 202 ]; then
    fail "$name" "a refusal, status 202, at some place in the page" \
      "exit status $status, stderr: '$(cat "$scratch/err")'"
    return
  fi
  name+=", stack $limit, environment $size"
  is_empty "$name: exits 202, before the first question" "$scratch/out" || return
  local line more
  line=$(cat "$scratch/err")
  if ! [[ $line =~ ^"The stack is too small: "([0-9]+)" KiB more would do"$'\r'$ ]]; then
    fail "$name: says how much more would do" \
      "'The stack is too small: N KiB more would do' and CR LF" "'$line'"
    return
  fi
  more=${BASH_REMATCH[1]}
  pass "$name: says how much more would do ($more KiB)"
  limit=$((limit + (more << 10)))
  (eval "$run" > /dev/null)
  check "$name: $more KiB more plays the quiz" 0 $?
}

# refused LIMIT ENOUGH NAME: under a stack limit of LIMIT bytes, one page
# short of ENOUGH, the smallest that plays the quiz, the program plays it
# anyway (a larger limit was found by an earlier step), or refuses at its
# start: status 202, nothing on the output, and one line on stderr that
# names LIMIT and ENOUGH; or it ran out before its handler was set. Where it
# refuses, it refuses the same way under a parent that blocked SIGSEGV (a
# blocked fault is death with nothing said, unless the program lets it
# through) and under one that ignores it.
refused() {
  local limit=$1 enough=$2 name=$3
  refused_once "$@" || return
  # (The parents' rows once, at the first refusal: each takes a run.)
  [ "$status" = 202 ] && [ -z "${parents_seen:-}" ] || return 0
  parents_seen=yes
  local how parent
  for how in block ignore; do
    parent=(env "--$how-signal=SEGV")
    refused_once "$limit" "$enough" "$name, SIGSEGV ${how%e}ed by the parent" ||
      return
    [ "$status" = 202 ] ||
      fail "$name, SIGSEGV ${how%e}ed by the parent: refuses" \
        "status 202, as without it" "status $status" ||
      return
  done
}

# refused_once LIMIT ENOUGH NAME: refused's checks for one run; its exit
# status is left in status.
refused_once() {
  local limit=$1 enough=$2 name=$3 calls=""
  small_stack < "$scratch/in" > "$scratch/out" 2> "$scratch/err"
  status=$?
  # A run that neither played nor refused, again with its calls listed (the
  # stack's addresses are fixed: it ends the same way).
  if [ $status != 0 ] && [ $status != 202 ] &&
    (strace -o /dev/null true || $emulated) 2> /dev/null; then
    calls=yes
    small_stack < "$scratch/in" > "$scratch/out" 2> "$scratch/err"
    status=$?
  fi
  if [ $status = 0 ]; then
    pass "$name: plays the quiz"
    return
  elif [ $status != 202 ]; then
    # Killed by SIGSEGV before the program's handler was set, which no code
    # can catch, or not started at all.
    name="$name: exits 202, or runs out before its handler is set"
    if [ -z "$calls" ]; then
      skip "$name" "strace must be installed and allowed, to see where it ended"
    elif [ $status = 139 ] && ! grep -q 'rt_sigaction(SIGSEGV' "$scratch/calls" &&
      { $emulated || grep -q 'execve(.*= 0' "$scratch/calls"; }; then
      # (qemu's list of calls starts after the program's own start.)
      if grep -q 'sigaltstack' "$scratch/calls"; then
        pass "$name: runs out before it (in the calls that set it)"
      else
        pass "$name: runs out before it (in the C library's start)"
      fi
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
  is_empty "$name: exits 202, before the first question" "$scratch/out" || return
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
