#!/usr/bin/env bash
# Installing qav: run.sh GROUP BUILD-DIR [RUNNER...]
#   man      the man page renders cleanly
#   deb      cmake --install and the .deb put the program, its man page and
#            its documentation in place; lintian accepts both packages; the
#            program is stripped, takes the quiz, and its error report names
#            the routines. With CI set (as root), the packages are installed
#            with dpkg and removed again: with qav-dbgsym the report also
#            gives source lines.
#   reproducible PRESET GENERATOR [FILE...]
#            two clones of the last commit, built with PRESET in two
#            folders, give the same packages (cpack -G GENERATOR) and the
#            same FILEs of the build folder
#   zip      the Windows zip holds qav.exe, qav.pdb and the README; the
#            unpacked program needs no DLL beyond the system's, shows its
#            version, and takes the quiz under RUNNER (wine)
#   installer  the Windows installer, run silently under RUNNER (wine),
#            puts the program, a Start-menu shortcut and an uninstall entry
#            in place; the installed program takes the quiz and reports with
#            source lines; the silent uninstaller removes it all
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
  local page=$source_dir/doc/qav.1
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

# The error report of PROGRAM when standard output cannot be written.
report_of() {
  printf 'A\n' | "${runner[@]}" "$1" > /dev/full 2> "$scratch/report"
  cat "$scratch/report"
}
names_routines='^  \$[0-9A-F]{16}  run_quiz\(\)'
gives_lines=',  line [0-9]+ of src/quiz/'
pdb_lines='^  \$[0-9A-F]{16}  run_quiz,  line [0-9]+ of src/quiz/quiz\.cpp'

deb() {
  cmake --install "$build" --prefix "$scratch/prefix" > /dev/null
  expect "cmake --install: no bin/qav" '[ -x "$scratch/prefix/bin/qav" ]'
  expect "cmake --install: no man page" \
    '[ -f "$scratch/prefix/share/man/man1/qav.1.gz" ]'
  expect "cmake --install: no copyright file" \
    '[ -f "$scratch/prefix/share/doc/qav/copyright" ]'

  (cd "$build" && cpack -G DEB -B "$scratch/pack" > "$scratch/cpack.log" 2>&1) ||
    { fail "cpack -G DEB"; cat "$scratch/cpack.log"; return; }
  local package debug
  package=$(ls "$scratch"/pack/qav_*.deb)
  debug=$(ls "$scratch"/pack/qav-dbgsym_*.deb)
  expect "the .deb does not depend on libc6" \
    'dpkg-deb -I "$package" | grep -Eq "^ Depends: libc6 \(>= [0-9.]+\)$"'
  expect "the .deb is not in section education" \
    'dpkg-deb -I "$package" | grep -q "^ Section: education$"'
  expect "the -dbgsym package does not depend on this very qav" \
    'dpkg-deb -I "$debug" | grep -q "^ Depends: qav (= 1.0)$"'
  if command -v lintian > /dev/null; then
    lintian --pedantic --display-info "$package" "$debug" > "$scratch/lintian" 2>&1
    expect "lintian has errors or warnings" '! grep -E "^[EW]:" "$scratch/lintian"'
  else
    echo "skipped: lintian (it is not installed)"
  fi

  dpkg-deb -x "$package" "$scratch/root"
  local program=$scratch/root/usr/bin/qav
  expect "the .deb has no man page" \
    '[ -f "$scratch/root/usr/share/man/man1/qav.1.gz" ]'
  expect "the packaged program is not stripped" \
    'file "$program" | grep -q ", stripped"'
  expect "the packaged program has no MiniDebugInfo" \
    'readelf -S "$program" | grep -q "\.gnu_debugdata"'
  expect "the program from the .deb" 'takes_the_quiz "$program"'
  expect "the stripped program's report does not name run_quiz" \
    'report_of "$program" | grep -Eq "$names_routines"'

  if [ -n "${CI:-}" ] && [ ${#runner[@]} -eq 0 ]; then
    installed "$package" "$debug"
  else
    echo "skipped: dpkg -i of the packages (only in CI, natively)"
  fi
}

# Installs the packages on this machine, as a user would, and removes them.
installed() {
  if [ "$(id -u)" != 0 ] || dpkg -s qav > /dev/null 2>&1; then
    echo "skipped: dpkg -i (not root, or qav is installed already)"
    return
  fi
  dpkg -i "$1" > /dev/null
  expect "installed: the quiz" 'takes_the_quiz /usr/bin/qav'
  expect "installed: man does not find the page" \
    '[ "$(man -w qav)" = /usr/share/man/man1/qav.1.gz ]'
  expect "installed: the report does not name run_quiz" \
    'report_of /usr/bin/qav | grep -Eq "$names_routines"'
  dpkg -i "$2" > /dev/null
  expect "installed with qav-dbgsym: the report has no source lines" \
    'report_of /usr/bin/qav | grep -Eq "$names_routines$gives_lines"'
  dpkg -r qav-dbgsym qav > /dev/null
  expect "dpkg -r left the program behind" '[ ! -e /usr/bin/qav ]'
}

# Two clean builds of the last commit in two folders: the same packages and
# the same named files.
reproducible() {
  local preset=$1 generator=$2
  shift 2
  if ! git -C "$source_dir" rev-parse HEAD > /dev/null 2>&1; then
    echo "skipped: not a git checkout"
    exit 77
  fi
  local tree
  for tree in one two; do
    git clone -q "$source_dir" "$scratch/$tree/qav"
    (cd "$scratch/$tree/qav" &&
      cmake --preset "$preset" -DQAV_TESTS=OFF &&
      cmake --build --preset "$preset" &&
      cd "build/$preset" && cpack -G "$generator" -B "$scratch/$tree/pack") \
      > "$scratch/$tree.log" 2>&1 ||
      { fail "build in $tree"; tail -n 20 "$scratch/$tree.log"; return; }
  done
  local file
  for file in "$scratch"/one/pack/*.* "$@"; do
    file=${file#"$scratch/one/"}
    [[ $file == pack/* ]] || file=qav/build/$preset/$file
    expect "$file differs between the two builds" \
      'cmp "$scratch/one/$file" "$scratch/two/$file"'
  done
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
  expect "the zip holds no qav.pdb" '[ -f "$top/qav.pdb" ]'
  expect "the program from the zip" 'takes_the_quiz "$top/qav.exe"'
  # Properties -> Details: the version resource.
  x86_64-w64-mingw32-windres -i "$top/qav.exe" -O rc > "$scratch/resources" 2>&1
  expect "qav.exe has no version 1.0" \
    'grep -q "FILEVERSION 1, 0, 0, 0" "$scratch/resources" &&
     grep -q "VALUE \"ProductName\", \"qav\"" "$scratch/resources" &&
     grep -q "VALUE \"ProductVersion\", \"1.0\"" "$scratch/resources"'
  # Only DLLs that every Windows system has: the runtimes are linked in.
  expect "qav.exe needs a DLL that Windows may lack" \
    '! x86_64-w64-mingw32-objdump -p "$top/qav.exe" |
       awk "/DLL Name:/ { print \$3 }" | grep -qvixE "kernel32.dll|msvcrt.dll|dbghelp.dll"'
}

# The installer, silently into a fresh folder and out again, as a user
# (or an administrator's script) would.
installer() {
  (cd "$build" && cpack -G NSIS64 -B "$scratch/pack" > "$scratch/cpack.log" 2>&1) ||
    { fail "cpack -G NSIS64"; cat "$scratch/cpack.log"; return; }
  local setup folder drive key menu
  setup=$(ls "$scratch"/pack/*.exe)
  drive=$("${runner[@]}" winepath -u 'C:\' 2> /dev/null)
  folder="C:\\qav-test-$$"
  key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\qav'
  menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/qav/qav.lnk"
  local installed=$drive/qav-test-$$
  "${runner[@]}" "$setup" /S "/D=$folder" || fail "the installer failed"
  expect "installed: not every file" \
    'for f in qav.exe qav.pdb README.md Uninstall.exe; do [ -f "$installed/$f" ] || exit 1; done'
  expect "installed: no Start-menu shortcut" '[ -f "$menu" ]'
  expect "installed: no Add/Remove Programs entry" \
    '"${runner[@]}" reg query "$key" /v DisplayVersion 2>/dev/null | grep -q "1\.0"'
  expect "installed: the quiz" 'takes_the_quiz "$installed/qav.exe"'
  # The PDB beside the installed program gives the report its lines, from
  # whatever folder the program is started.
  expect "installed: the report has no source lines" \
    '(cd "$scratch" && report_of "$installed/qav.exe") | grep -Eq "$pdb_lines"'

  "${runner[@]}" "$installed/Uninstall.exe" /S
  wineserver -w  # the uninstaller finishes in a copy of itself
  expect "uninstalled: files left behind" '[ ! -e "$installed" ]'
  expect "uninstalled: the shortcut is left" '[ ! -e "$menu" ]'
  expect "uninstalled: the Add/Remove Programs entry is left" \
    '! "${runner[@]}" reg query "$key" > /dev/null 2>&1'
}

case $group in
  man) man_page ;;
  deb) deb ;;
  reproducible) reproducible "${runner[@]}" ;;  # PRESET GENERATOR FILE...
  zip) zip ;;
  installer) installer ;;
esac
summary "$group"
