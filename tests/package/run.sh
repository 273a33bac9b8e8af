#!/usr/bin/env bash
# Installing qav: run.sh GROUP BUILD-DIR [RUNNER...]
#   man      the man page renders cleanly; no page a learner reads gives the
#            answer key away
#   deb      cmake --install and the .deb put the program, its man page and
#            its documentation in place; lintian accepts both packages; the
#            program is stripped, takes the quiz, and its error report names
#            the routines. With CI set (as root), the packages are installed
#            with dpkg and removed again: with qav-dbgsym the report also
#            gives source lines.
#   archive ARCH  the release archive of a static build: its name, what it
#            holds, owned by root with the last commit's time, no answer
#            key in it; the program
#            from it loads nothing, is stripped but names its routines, and
#            takes the quiz under RUNNER, or natively and alone in an empty
#            root
#   reproducible PRESET GENERATOR [FILE...]
#            two clones of the last commit, built with PRESET, one inside
#            its tree and one outside (both inside with QAV_BOTH_INSIDE
#            set), give the same packages (cpack -G GENERATOR) and the
#            same FILEs of the build folder
#   zip      the Windows zip holds qav.exe, qav.pdb and the player's text; the
#            unpacked program needs no DLL beyond the system's, shows its
#            version, and takes the quiz under RUNNER (wine)
#   web-zip  the web build's zip holds the page, its program and the
#            licences, the same files as the build's site folder, no
#            answer key, and its program takes the quiz under RUNNER (node)
#   release  the files of a release in BUILD-DIR (dist/): each there, the
#            checksums in its SHA256SUMS verified, no answer key in any
#            (each unpacked; the installer installed under RUNNER, wine)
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
# shellcheck source=tests/harness.sh
source "$source_dir/tests/harness.sh"

# made WHAT GENERATOR: the build's packages, made by cpack with GENERATOR
# (empty: the build's own) into the scratch folder's pack/.
made() {
  if (cd "$build" && cpack ${2:+-G "$2"} -B "$scratch/pack") \
    > "$scratch/cpack.log" 2>&1; then
    pass "$1"
  else
    fail "$1" "packages" "a failure:
$(tail -n 20 "$scratch/cpack.log")"
    return 1
  fi
}

# listing DIR: the paths of the files under DIR, relative to it, sorted, on
# one line.
listing() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | xargs); }

# has WHAT PATTERN TEXT: passes when a line of TEXT matches PATTERN (grep -E).
has() {
  if grep -Eq -- "$2" <<< "$3"; then
    pass "$1"
  else
    fail "$1" "a line matching '$2'" "$3"
  fi
}

# exists WHAT PATH: passes when PATH is a file.
exists() {
  if [ -f "$2" ]; then pass "$1"; else fail "$1" "$2" "no such file"; fi
}

# gone WHAT PATH: passes when nothing is at PATH.
gone() {
  if [ ! -e "$2" ]; then pass "$1"; else fail "$1" "$2 gone" "it left behind"; fi
}

# player_text WHAT FILE START REMOVE: FILE is the player's text filled in for
# its own package: lines matching START and REMOVE, no placeholder left.
player_text() {
  local text
  text=$(cat "$2")
  has "$1: how to start qav" "$3" "$text"
  has "$1: how to remove qav" "$4" "$text"
  is "$1: placeholders left" "" "$(grep -Eo '@[A-Z_]+@' <<< "$text")"
}

# takes_the_quiz WHAT PROGRAM: the full-marks transcript, and status 0.
takes_the_quiz() {
  printf '%s\n' "${keys[@]}" "" | "${runner[@]}" "$2" > "$scratch/out"
  local status=$?
  if [ "$status" -ne 0 ]; then
    fail "$1" "exit status 0" "exit status $status"
  else
    same "$1" "$golden" "$scratch/out"
  fi
}

# The answer key in any spelling: the ten letters in order, apart or
# together ("A D C ...", "ADC...", 'A\nD\nC...').
answer_key=$(printf '%s[^A-Z]{0,4}' "${keys[@]}")
answer_key=${answer_key%'[^A-Z]{0,4}'}

# no_key_in WHAT PATH...: passes when no file under the PATHs (gzip ones
# unpacked) gives the answer key away.
no_key_in() {
  local what=$1 file found=""
  shift
  while read -r file; do
    if zcat -f -- "$file" | tr '\n' ' ' | grep -Eaq "$answer_key"; then
      found="$found $file"
    fi
  done < <(find "$@" -type f)
  is "$what: files with the answer key" "" "$found"
}

man_page() {
  local page=$build/doc/qav.1 found
  found=$(groff -man -ww -z "$page" 2>&1)
  is "groff's warnings on the man page" "" "$found"
  has "lexgrog on the man page" "qav - " "$(lexgrog "$page")"
  has "man -l on the man page" "EXIT STATUS" \
    "$(MANWIDTH=80 man -l "$page" 2> /dev/null)"
  found=$(mandoc -Tlint -W warning "$page" 2>&1)
  is "mandoc -Tlint on the man page" "" "$found"
  no_key_in "the pages a learner reads" "$page" "$source_dir/README.md" \
    "$source_dir/doc/player.txt.in"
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
  # As one component: a plain install would write over the list of files
  # (install_manifest.txt) that the user's own install left for removing it.
  cmake --install "$build" --prefix "$scratch/prefix" --component qav > /dev/null
  is "cmake --install: bin/qav can be run" yes \
    "$([ -x "$scratch/prefix/bin/qav" ] && echo yes || echo no)"
  exists "cmake --install: the man page" \
    "$scratch/prefix/share/man/man1/qav.1.gz"
  exists "cmake --install: the copyright file" \
    "$scratch/prefix/share/doc/qav/copyright"

  made "cpack -G DEB: the packages" DEB || return
  local package debug info
  package=$(ls "$scratch"/pack/qav_*.deb)
  debug=$(ls "$scratch"/pack/qav-dbgsym_*.deb)
  # Read whole, once: a reader that closed early would leave dpkg-deb's
  # temporary folders behind.
  info=$(dpkg-deb -I "$package")
  has "the .deb's dependency on the C library" \
    '^ Depends: libc6 \(>= [0-9.]+\)$' "$info"
  has "the .deb's section" '^ Section: education$' "$info"
  has "the -dbgsym package's dependency on this very qav" \
    '^ Depends: qav \(= 1\.0\)$' "$(dpkg-deb -I "$debug")"
  # lintian leaves its ELF caches in TMPDIR: the scratch folder takes them.
  TMPDIR=$scratch lintian --pedantic --display-info "$package" "$debug" \
    > "$scratch/lintian" 2>&1
  is "lintian's errors and warnings" "" "$(grep -E "^[EW]:" "$scratch/lintian")"

  dpkg-deb -x "$package" "$scratch/root"
  dpkg-deb -x "$debug" "$scratch/debug-root"
  local program=$scratch/root/usr/bin/qav
  exists "the .deb's man page" "$scratch/root/usr/share/man/man1/qav.1.gz"
  same "the .deb's README" "$build/doc/player.txt" \
    "$scratch/root/usr/share/doc/qav/README"
  player_text "the .deb's README" "$scratch/root/usr/share/doc/qav/README" \
    '^Start qav in a terminal: type qav and press Enter' 'sudo apt remove qav'
  no_key_in "the .deb files" "$scratch/root" "$scratch/debug-root"
  has "the packaged program's file type" ", stripped" "$(file "$program")"
  has "the packaged program's sections (MiniDebugInfo)" '\.gnu_debugdata' \
    "$(readelf -S "$program")"
  takes_the_quiz "the program from the .deb" "$program"
  has "the stripped program's report" "$names_routines" \
    "$(report_of "$program")"

  if [ -n "${CI:-}" ] && [ ${#runner[@]} -eq 0 ]; then
    installed "$package" "$debug"
  else
    skip "the packages installed with dpkg -i" "only in CI, natively"
  fi
}

# Installs the packages on this machine, as a user would, and removes them.
installed() {
  if [ "$(id -u)" != 0 ] || dpkg -s qav > /dev/null 2>&1; then
    skip "the packages installed with dpkg -i" \
      "not root, or qav is installed already"
    return
  fi
  dpkg -i "$1" > /dev/null
  takes_the_quiz "installed: the quiz" /usr/bin/qav
  is "installed: the page man finds" /usr/share/man/man1/qav.1.gz \
    "$(man -w qav)"
  has "installed: the report" "$names_routines" "$(report_of /usr/bin/qav)"
  dpkg -i "$2" > /dev/null
  has "installed with qav-dbgsym: the report" "$names_routines$gives_lines" \
    "$(report_of /usr/bin/qav)"
  dpkg -r qav-dbgsym qav > /dev/null
  gone "dpkg -r" /usr/bin/qav
}

# Two clean builds of the last commit, the second in a folder outside its
# tree: the same packages and the same named files.
reproducible() {
  local preset=$1 generator=$2
  shift 2
  if ! git -C "$source_dir" rev-parse HEAD > /dev/null 2>&1; then
    skip "two clean builds" "not a git checkout"
    summary "$group"
    exit 77
  fi
  local -A builds=([one]=$scratch/one/qav/build/$preset
                   [two]=$scratch/two/build)
  [ -z "${QAV_BOTH_INSIDE:-}" ] || builds[two]=$scratch/two/qav/build/$preset
  local tree
  for tree in one two; do
    git clone -q "$source_dir" "$scratch/$tree/qav"
    (cd "$scratch/$tree/qav" &&
      cmake --preset "$preset" -B "${builds[$tree]}" -DQAV_TESTS=OFF &&
      cmake --build "${builds[$tree]}" &&
      cd "${builds[$tree]}" && cpack -G "$generator" -B "$scratch/$tree/pack") \
      > "$scratch/$tree.log" 2>&1 ||
      { fail "the build in $tree" "a build" "a failure:
$(tail -n 20 "$scratch/$tree.log")"; return; }
    pass "the build in $tree"
  done
  local package file
  for package in "$scratch"/one/pack/*.*; do
    package=${package##*/}
    same "$package from two builds" "$scratch/one/pack/$package" \
      "$scratch/two/pack/$package"
  done
  for file in "$@"; do
    same "$file from two builds" "${builds[one]}/$file" "${builds[two]}/$file"
  done
}

# The release archive of a static build, for processor ARCH; RUNNER... after
# it.
archive() {
  local arch=$1
  shift
  runner=("$@")
  made "cpack: the release archive" "" || return
  local name=qav-1.0-linux-$arch
  local tarball=$scratch/pack/$name.tar.gz
  if [ ! -f "$tarball" ]; then
    fail "the archive's name" "$name.tar.gz" "$(ls "$scratch/pack")"
    return
  fi
  pass "the archive's name"
  # Owner, modes, order and times the same whoever builds it, wherever.
  local epoch when
  epoch=$(git -C "$source_dir" log -1 --format=%ct 2> /dev/null) ||
    epoch=$(stat -c %Y "$source_dir/packaging/debian/changelog")
  when=$(TZ=UTC0 date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
  is "the archive's listing" "drwxr-xr-x 0/0 $when $name/
-rw-r--r-- 0/0 $when $name/LICENSE
-rw-r--r-- 0/0 $when $name/player.txt
-rwxr-xr-x 0/0 $when $name/qav
-rw-r--r-- 0/0 $when $name/qav.1" \
    "$(TZ=UTC0 tar -tvzf "$tarball" --numeric-owner --full-time |
       awk '{ print $1, $2, $4, $5, $6 }')"

  tar -xzf "$tarball" -C "$scratch"
  local top=$scratch/$name file
  for file in "$source_dir/LICENSE" "$build/doc/player.txt" \
              "$build/doc/qav.1"; do
    same "the archive's ${file##*/}" "$file" "$top/${file##*/}"
  done
  player_text "the archive's player.txt" "$top/player.txt" \
    'type \./qav, then Enter' '^- Delete the folder you unpacked'
  no_key_in "the archive" "$top"
  local program=$top/qav
  # Nothing to load: no interpreter, no libraries.
  is "the archive's program's interpreter and libraries" "" \
    "$(readelf -lW "$program" | grep INTERP; readelf -dW "$program" | grep NEEDED)"
  has "the archive's program's file type" "static-pie linked, .*stripped" \
    "$(file "$program")"
  has "the archive's program's sections (MiniDebugInfo)" '\.gnu_debugdata' \
    "$(readelf -S "$program")"
  takes_the_quiz "the archive's program" "$program"
  has "the archive's program's report" "$names_routines" \
    "$(report_of "$program")"
  [ ${#runner[@]} -eq 0 ] || return 0

  # Alone in a root folder: no loader, no C library, no /proc.
  runner=(bash "$source_dir/tests/e2e/empty_root.sh")
  takes_the_quiz "the program alone in an empty root" "$program"
  has "the report in an empty root" "$names_routines" \
    "$(report_of "$program")"
}

# unpacked_zip: makes the build's zip with cpack and unpacks it; `top` is
# then the folder it holds. Fails when cpack does.
unpacked_zip() {
  made "cpack -G ZIP" ZIP || return
  local archive
  archive=$(ls "$scratch"/pack/*.zip)
  mkdir "$scratch/unpacked"
  (cd "$scratch/unpacked" && cmake -E tar xf "$archive")
  top=$(ls -d "$scratch"/unpacked/*/)
}

zip() {
  local top file
  unpacked_zip || return
  for file in README.txt LICENSE qav.exe qav.pdb; do
    exists "the zip's $file" "$top/$file"
  done
  # The player's text, with Windows line ends; not the developer README.
  same "the zip's README.txt" "$build/doc/player.txt" "$top/README.txt"
  player_text "the zip's README.txt" "$top/README.txt" 'type qav\.exe' \
    'Settings > Apps > qav > Uninstall'
  is "the zip's README.txt: lines not ended by CR LF" 0 \
    "$(grep -cv $'\r$' "$top/README.txt")"
  is "the zip's README.md" "" "$(ls "$top/README.md" 2> /dev/null)"
  no_key_in "the zip" "$top"
  takes_the_quiz "the program from the zip" "$top/qav.exe"
  # Properties -> Details: the version resource.
  local resources
  resources=$(x86_64-w64-mingw32-windres -i "$top/qav.exe" -O rc 2>&1)
  has "qav.exe's file version" "FILEVERSION 1, 0, 0, 0" "$resources"
  has "qav.exe's product name" 'VALUE "ProductName", "qav"' "$resources"
  has "qav.exe's product version" 'VALUE "ProductVersion", "1\.0"' "$resources"
  # Only DLLs that every Windows system has: the runtimes are linked in.
  local others
  others=$(x86_64-w64-mingw32-objdump -p "$top/qav.exe" |
    awk '/DLL Name:/ { print $3 }' |
    grep -vixE "kernel32.dll|msvcrt.dll|dbghelp.dll")
  is "qav.exe's DLLs beyond kernel32, msvcrt and dbghelp" "" "$others"
}

# The site as shipped: a folder holding the page, its program and the
# licence, nothing else; the program in it takes the quiz under RUNNER
# (node, with the tests' launcher).
web_zip() {
  local top
  unpacked_zip || return
  local files
  files=$(listing "$top")
  is "the web zip's files" \
    "LICENSE icon.svg index.html manifest.webmanifest qav.js qav_page.js sw.js" \
    "$files"
  # The build's site folder, what doc/web.md says to publish, is the zip's
  # files byte for byte, and nothing of the build beside them.
  local site=$build/site
  is "the site folder's files" "$files" "$(listing "$site")"
  is "the site folder's bytes against the zip's" "" "$(diff -r "$site" "$top" 2>&1)"
  no_key_in "the web zip" "$top"
  takes_the_quiz "the program from the web zip" "$top/qav.js"
}

# windows_install SETUP NAME: the Windows installer SETUP, run silently under
# RUNNER (wine), installs into C:\NAME; `drive` is then where C: lies on this
# machine and `installed` the folder. Its status is the installer's.
windows_install() {
  drive=$("${runner[@]}" winepath -u "C:\\" 2> /dev/null)
  installed=$drive/$2
  "${runner[@]}" "$1" /S "/D=C:\\$2"
}

# windows_uninstall: the uninstaller in `installed`, run silently.
windows_uninstall() {
  "${runner[@]}" "$installed/Uninstall.exe" /S &&
    wineserver -w  # it finishes in a copy of itself
}

# The installer, silently into a fresh folder and out again, as a user
# (or an administrator's script) would.
installer() {
  made "cpack -G NSIS64" NSIS64 || return
  local key menu drive installed file
  key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\qav'
  windows_install "$scratch"/pack/*.exe qav-test-$$
  is "the installer, run silently: its status" 0 $?
  menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/qav/qav.lnk"
  for file in qav.exe qav.pdb README.txt LICENSE Uninstall.exe; do
    exists "installed: $file" "$installed/$file"
  done
  exists "installed: the Start-menu shortcut" "$menu"
  has "installed: the Add/Remove Programs entry's version" '1\.0' \
    "$("${runner[@]}" reg query "$key" /v DisplayVersion 2> /dev/null)"
  takes_the_quiz "installed: the quiz" "$installed/qav.exe"
  # The PDB beside the installed program gives the report its lines, from
  # whatever folder the program is started.
  has "installed: the report" "$pdb_lines" \
    "$(cd "$scratch" && report_of "$installed/qav.exe")"

  windows_uninstall
  gone "uninstalled: the program's folder" "$installed"
  gone "uninstalled: the Start-menu shortcut" "$menu"
  is "uninstalled: the Add/Remove Programs entry" gone \
    "$("${runner[@]}" reg query "$key" > /dev/null 2>&1 && echo left || echo gone)"
}

# What a release holds, besides its SHA256SUMS.
release_files=(
  qav_1.0_amd64.deb qav-dbgsym_1.0_amd64.deb
  qav_1.0_arm64.deb qav-dbgsym_1.0_arm64.deb
  qav-1.0-linux-x86_64.tar.gz qav-1.0-linux-aarch64.tar.gz
  qav-1.0-win64.exe qav-1.0-win64.zip
  qav-1.0-web.zip
)

release() {
  is "the release's files" \
    "$(printf '%s\n' "${release_files[@]}" SHA256SUMS | LC_ALL=C sort | xargs)" \
    "$(listing "$build")"
  is "sha256sum -c SHA256SUMS: the files that fail" "" \
    "$(cd "$build" && sha256sum -c --quiet SHA256SUMS 2>&1)"
  local file into
  for file in "${release_files[@]}"; do
    into=$scratch/unpacked/$file
    mkdir -p "$into"
    case $file in
      *.deb) dpkg-deb -x "$build/$file" "$into" ;;
      *.tar.gz) tar -xzf "$build/$file" -C "$into" ;;
      *.zip) (cd "$into" && cmake -E tar xf "$build/$file") ;;
      *.exe) installed_copy "$build/$file" "$into" ;;
    esac
    is "$file: unpacked (its exit status)" 0 $?
  done
  no_key_in "the release" "$scratch/unpacked"
}

# installed_copy SETUP INTO: what the Windows installer SETUP installs, copied
# into INTO; the installation is then removed.
installed_copy() {
  local drive installed
  windows_install "$1" qav-release-$$ && cp -R "$installed/." "$2" &&
    windows_uninstall
}

case $group in
  man) man_page ;;
  deb) deb ;;
  reproducible) reproducible "${runner[@]}" ;;  # PRESET GENERATOR FILE...
  archive) archive "${runner[@]}" ;;  # ARCH RUNNER...
  zip) zip ;;
  web-zip) web_zip ;;
  installer) installer ;;
  release) release ;;
esac
summary "$group"
