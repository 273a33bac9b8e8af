#!/usr/bin/env bash
# The coverage report: report.sh SOURCE BUILD...
# gcovr's line report of SOURCE/src/ from the counts of every BUILD folder
# at once (a line that any build's tests run is run), with its summary of
# lines, functions and branches and its HTML pages in the first BUILD's
# coverage/ folder; then the files of src/ that no BUILD compiles, each with
# the build that has it; last, the figures in bench/README.md's form, beside
# the ones bench/README.md holds.
set -euo pipefail
source=$1
shift
out=$1/coverage
mkdir -p "$out"
cd "$source"

gcovr --root "$source" --filter "$source/src/" --exclude-throw-branches \
  --exclude-unreachable-branches --txt --html-details "$out/index.html" \
  --print-summary "$@" | tee "$out/summary.txt"

# Where each file that no coverage build compiles is built: no Linux build
# runs most of them; the late binding of the dynamic program is left out of
# a coverage build, as CMakeLists.txt says. A file of src/ left out for any
# other reason is a build missing from the coverage workflow.
declare -A elsewhere=(
  [src/console/bound_late_linux.cpp]="the dynamic program as shipped, not a coverage build"
  [src/console/platform_win32.cpp]="the Windows program"
  [src/console/memory_win32.cpp]="the Windows program"
  [src/console/symbols_dbghelp.cpp]="the Windows program"
  [src/console/platform_web.cpp]="the web page's program"
  [src/console/symbols_web.cpp]="the web page's program"
  [src/console/symbols_none.cpp]="a build without libbacktrace"
)
# A source file is compiled where its object has a .gcno file
# (CMakeFiles/TARGET.dir/src/PATH.cpp.gcno).
declare -A compiled=()
while IFS= read -r -d '' notes; do
  notes=${notes#*.dir/}
  compiled[${notes%.gcno}]=1
done < <(find "$@" -name '*.gcno' -print0)
echo "Left out, as no coverage build compiles them:"
missing=0
while IFS= read -r file; do
  [ -z "${compiled[$file]:-}" ] || continue
  if [ -n "${elsewhere[$file]:-}" ]; then
    echo "  $file (${elsewhere[$file]})"
  else
    echo "  $file (no coverage build has it: add one that does)"
    missing=1
  fi
done < <(find src -name '*.cpp' | sort)

# The figures as bench/README.md gives them: each a percentage (rounded
# down, so that only the whole is 100) and its counts.
figure() {
  awk -v what="$1" '$1 == what ":" {
    gsub(/[()]/, ""); done = $3; all = $6
    if (all == 0) { print what " none"; exit }
    share = int(1000 * done / all) / 10
    printf "%s %s %% (%d of %d)\n", what, share, done, all
  }' "$out/summary.txt"
}
commit=$(git describe --always --abbrev=7 --dirty=+changes 2> /dev/null || echo unknown)
echo "In bench/README.md's form (its coverage line is what .ci/run prints here):"
echo "  now:             commit $commit: $(figure lines), $(figure functions), $(figure branches)"
echo "  bench/README.md: $(grep -m 1 -E '^    commit [^ ]+: lines ' bench/README.md | sed 's/^ *//' || echo none)"
exit $missing
