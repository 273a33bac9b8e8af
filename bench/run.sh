#!/usr/bin/env bash
# Measures qav against the floor (floor.c: the same transcript from the same
# system calls and nothing else) and prints each figure beside its target.
# Needs valgrind, strace and GNU time. Usage: bench/run.sh [PRESET]; it
# builds the preset first (default: "default"; "portable" measures the plain
# POSIX memory that macOS and the BSDs use; "static" the static-pie
# program). The instruction counts are printed for the dynamic program (the
# preset's, or default's for "static") and the static one (the static
# preset's) alike, each against the floor linked the same way.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
dynamic=$preset
[ "$preset" != static ] || dynamic=default
build() {
  cmake --preset "$1" > /dev/null
  cmake --build --preset "$1" --target qav > /dev/null
}
build "$dynamic"
build static
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
qav=build/$preset/qav
floor=$work/floor
cc -O2 -o "$floor" bench/floor.c

printf 'A\nD\nC\nB\nB\nD\nC\nA\nB\nC\n\n' > "$work/keys"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# The instructions of the full-marks run, in an environment of 2,000 bytes
# and no more (the C library's start reads it all: its size moves the
# count, the floor's as qav's). Addresses random, as on any machine.
environment=(PAD="$(printf '%1995s' '')")  # "PAD=...\n": 2,000 bytes
valgrind=$(command -v valgrind)
instructions() {
  env -i "${environment[@]}" "$valgrind" --tool=callgrind \
    --callgrind-out-file=/dev/null "$1" < "$work/keys" 2>&1 > /dev/null |
    awk '/Collected/ { print $NF }'
}
# floor_as PROGRAM OUTPUT OPTION...: the floor linked with OPTIONs, and with
# packed relative relocations where PROGRAM has them.
floor_as() {
  local program=$1 output=$2
  shift 2
  local options=("$@")
  if readelf -d "$program" | grep -q '(RELR)'; then
    options+=("-Wl,-z,pack-relative-relocs")
  fi
  cc -O2 "${options[@]}" -o "$output" bench/floor.c
  echo "${options[*]}"
}
echo "1. scripted run, instructions (callgrind), in an environment of 2,000 bytes:"
# The dynamic program: PIE (the compiler's default), full RELRO.
linked=$(floor_as "build/$dynamic/qav" "$work/floor-dynamic" -Wl,-z,relro,-z,now)
iq=$(instructions "build/$dynamic/qav")
id=$(instructions "$work/floor-dynamic")
echo "   dynamic ($dynamic): qav $iq; floor linked as qav ($linked) $id, ratio $(ratio "$iq" "$id") (target <= 1.15)"
# The static program: static-pie, full RELRO, packed relocations where qav
# has them.
linked=$(floor_as build/static/qav "$work/floor-static" -static-pie -Wl,-z,relro,-z,now)
is=$(instructions build/static/qav)
if_=$(instructions "$work/floor-static")
echo "   static: qav $is; floor linked as qav ($linked) $if_, ratio $(ratio "$is" "$if_") (target <= 1.10)"
iu=$(instructions "$floor")
echo "   static qav against the floor linked dynamic (cc -O2): $iu, ratio $(ratio "$is" "$iu") (target <= 0.5)"

strace -f -o "$work/trace" -e trace=read,write "$qav" < "$work/keys" > /dev/null
writes=$(grep -c '^[0-9]* *write(1,' "$work/trace")
reads=$(grep -c '^[0-9]* *read(0,' "$work/trace")
bytes=$(wc -c < "$work/keys")
echo "2. scripted run, system calls: $writes writes for 64 lines (target 64), $reads reads for $bytes bytes (target <= $(( (bytes + 255) / 256 + 1 )))"

# One long answer line, then the keys.
long_input() {
  { head -c "$1" /dev/zero | tr '\0' x; cat "$work/keys"; } > "$2"
}
mib=$((1024 * 1024))
long_input $((128 * mib)) "$work/128"
long_input $((256 * mib)) "$work/256"

seconds() {
  local start end
  start=$(date +%s%N)
  "$1" < "$2" > /dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fastest() { sort -g | head -n 1; }

runs=9
for _ in $(seq $runs); do
  for size in 128 256; do
    seconds "$qav" "$work/$size" >> "$work/qav$size"; echo >> "$work/qav$size"
    seconds "$floor" "$work/$size" >> "$work/floor$size"; echo >> "$work/floor$size"
  done
done
tq=$(median < "$work/qav256")
tf=$(median < "$work/floor256")
tq128=$(median < "$work/qav128")
tf128=$(median < "$work/floor128")
echo "3. 256 MiB answer line, wall time: qav ${tq}s, floor ${tf}s, ratio $(ratio "$tq" "$tf") (target <= 1.3; median of $runs paired runs)"
kib=$(/usr/bin/time -f %M "$qav" < "$work/256" 2>&1 > /dev/null | tail -n 1)
echo "   peak RSS ${kib} KiB for a $((256 * 1024)) KiB line, ratio $(ratio "$kib" $((256 * 1024))) (target <= 1.5)"
mq=$(fastest < "$work/qav256")
mf=$(fastest < "$work/floor256")
echo "   fastest runs: qav ${mq}s, floor ${mf}s, ratio $(ratio "$mq" "$mf")"
echo "4. linearity: t(256 MiB) / t(128 MiB): qav ${tq}s / ${tq128}s = $(ratio "$tq" "$tq128") (target <= 2.1); the floor's own: $(ratio "$tf" "$tf128")"
