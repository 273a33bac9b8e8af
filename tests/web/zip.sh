#!/usr/bin/env bash
# The site as shipped: zip.sh BUILD-DIR NODE. `cpack` in the web build makes
# qav-1.0-web.zip, a folder holding the page and nothing else, with the
# licences; the program in it takes the quiz.
set -u
build=$1
node=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/harness.sh
source "$here/../harness.sh"

(cd "$build" && cpack -B "$scratch" > "$scratch/cpack.log") || { fail "cpack"; cat "$scratch/cpack.log"; }
zip=$scratch/qav-1.0-web.zip
if [ ! -f "$zip" ]; then
  fail "no qav-1.0-web.zip"
  summary zip
  exit
fi
want="LICENSE index.html qav.js qav_page.css qav_page.js xterm-LICENSE.txt xterm.css xterm.js"
got=$(unzip -Z1 "$zip" | sed -n 's|^qav-1.0-web/||p' | LC_ALL=C sort | xargs)
if [ "$got" = "$want" ]; then pass; else fail "the zip holds: $got"; fi

unzip -q "$zip" -d "$scratch/unpacked"
if printf 'A\nD\nC\nB\nB\nD\nC\nA\nB\nC\n\n' |
  "$node" "$here/run_node.js" "$scratch/unpacked/qav-1.0-web/qav.js" > "$scratch/out" &&
  cmp -s "$here/../e2e/full_marks.txt" "$scratch/out"; then
  pass
else
  fail "the unpacked program does not give the full-marks transcript"
fi
summary zip
