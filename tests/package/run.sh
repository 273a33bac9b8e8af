#!/usr/bin/env bash
# Installing qav: run.sh GROUP BUILD-DIR [RUNNER...]
#   man      the man page renders cleanly
#   deb      cmake --install and the .deb put the program and its man page in
#            place, and the installed program takes the quiz
#   zip      the Windows zip holds qav.exe and the README; the unpacked
#            program needs no DLL beyond the system's and takes the quiz
#            under RUNNER (wine)
set -u

group=$1
build=$2
shift 2
runner=("$@")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
golden=$source_dir/tests/e2e/full_marks.txt
source "$source_dir/tests/harness.sh"
expect() { if eval "$2"; then pass; else fail "$1"; fi; }

# The full-marks transcript from an installed program.
takes_the_quiz() {
  printf 'A\nD\nC\nB\nB\nD\nC\nA\nB\nC\n\n' | "${runner[@]}" "$1" > "$scratch/out"
  [ $? -eq 0 ] && cmp -s "$golden" "$scratch/out"
}

man_page() {
  local page=$source_dir/doc/qav.6
  expect "groff warns about the man page" \
    '[ -z "$(groff -man -ww -z "$page" 2>&1)" ]'
  expect "lexgrog finds no NAME section" \
    'lexgrog "$page" | grep -q "qav - "'
  expect "man -l renders nothing" \
    'MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "EXIT STATUS"'
  if command -v mandoc > /dev/null; then
    expect "mandoc -Tlint finds faults" \
      '[ -z "$(mandoc -Tlint -W warning "$page" 2>&1)" ]'
  else
    echo "skipped: mandoc -Tlint (mandoc is not installed)"
  fi
}

deb() {
  cmake --install "$build" --prefix "$scratch/prefix" > /dev/null
  expect "cmake --install: no bin/qav" '[ -x "$scratch/prefix/bin/qav" ]'
  expect "cmake --install: no man page" \
    '[ -f "$scratch/prefix/share/man/man6/qav.6" ]'

  (cd "$build" && cpack -G DEB -B "$scratch/pack" > "$scratch/cpack.log" 2>&1) ||
    { fail "cpack -G DEB"; cat "$scratch/cpack.log"; return; }
  local package
  package=$(ls "$scratch"/pack/*.deb)
  expect "the .deb does not depend on libc6" \
    'dpkg-deb -I "$package" | grep -Eq "^ Depends: libc6 \(>= [0-9.]+\)$"'
  expect "the .deb is not in section games" \
    'dpkg-deb -I "$package" | grep -q "^ Section: games$"'
  dpkg-deb -x "$package" "$scratch/root"
  expect "the .deb has no man page" \
    '[ -f "$scratch/root/usr/share/man/man6/qav.6" ]'
  expect "the program from the .deb" 'takes_the_quiz "$scratch/root/usr/bin/qav"'
}

zip() {
  (cd "$build" && cpack -G ZIP -B "$scratch/pack" > "$scratch/cpack.log" 2>&1) ||
    { fail "cpack -G ZIP"; cat "$scratch/cpack.log"; return; }
  local archive
  archive=$(ls "$scratch"/pack/*.zip)
  mkdir "$scratch/unpacked"
  (cd "$scratch/unpacked" && cmake -E tar xf "$archive")
  local top
  top=$(ls -d "$scratch"/unpacked/*/)
  expect "the zip holds no README" '[ -f "$top/README.md" ]'
  expect "the zip holds no qav.exe" '[ -f "$top/qav.exe" ]'
  expect "the program from the zip" 'takes_the_quiz "$top/qav.exe"'
  # Only DLLs that every Windows system has: the runtimes are linked in.
  expect "qav.exe needs a DLL that Windows may lack" \
    '! x86_64-w64-mingw32-objdump -p "$top/qav.exe" |
       awk "/DLL Name:/ { print \$3 }" | grep -qvixE "kernel32.dll|msvcrt.dll"'
}

case $group in
  man) man_page ;;
  deb) deb ;;
  zip) zip ;;
esac
summary "$group"
