#!/usr/bin/env bash
# Measures qav against the floor (floor.c: the same transcript from the same
# system calls and nothing else) and prints each figure beside its target.
# Needs valgrind, strace and GNU time. Usage: bench/run.sh [PRESET]; it
# builds the preset first (default: "default"; "portable" measures the plain
# POSIX memory that macOS and the BSDs use; "static" the static-pie program,
# against the floor built dynamic and built static-pie as qav is).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
cmake --preset "$preset" > /dev/null
cmake --build --preset "$preset" --target qav > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
qav=build/$preset/qav
floor=$work/floor
cc -O2 -o "$floor" bench/floor.c

printf 'A\nD\nC\nB\nB\nD\nC\nA\nB\nC\n\n' > "$work/keys"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" \
    < "$work/keys" 2>&1 > /dev/null | awk '/Collected/ { print $NF }'
}
iq=$(instructions "$qav")
if_=$(instructions "$floor")
if [ "$preset" = static ]; then
  # The floor linked as the static qav is (static-pie, full RELRO, packed
  # relocations where qav has them), and without the packing.
  options=(-static-pie "-Wl,-z,relro,-z,now")
  cc -O2 "${options[@]}" -o "$work/floor-static" bench/floor.c
  if readelf -d "$qav" | grep -q '(RELR)'; then
    options+=("-Wl,-z,pack-relative-relocs")
  fi
  cc -O2 "${options[@]}" -o "$work/floor-as-qav" bench/floor.c
  is=$(instructions "$work/floor-as-qav")
  iu=$(instructions "$work/floor-static")
  echo "1. scripted run, instructions: qav (static-pie) $iq; floor $if_, ratio $(ratio "$iq" "$if_") (target <= 0.5)"
  echo "   floor linked as qav (${options[*]}) $is, ratio $(ratio "$iq" "$is") (target <= 1.15); without packed relocations $iu, ratio $(ratio "$iq" "$iu")"
else
  echo "1. scripted run, instructions: qav $iq, floor $if_, ratio $(ratio "$iq" "$if_") (target <= 1.3)"
fi
# The C library's start-up grows with the environment, the floor's as qav's.
echo "   in an environment of $(env | wc -c) bytes"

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
