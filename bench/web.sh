#!/usr/bin/env bash
# The quiz in a web page: what the page weighs, and the time from navigation
# to the first question on screen in headless Chromium beside a floor page
# (xterm.js alone writing the same text; medians of fresh loads in turn,
# from the file and over http), each beside its goal.
# Usage: bench/web.sh [LOADS]; it builds the web preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
loads=${1:-15}
cmake --preset web > /dev/null
cmake --build --preset web > /dev/null
site=build/web/site

kib() { awk -v b="$1" 'BEGIN { printf "%.1f KiB", b / 1024 }'; }
size() { wc -c < "$1"; }
gzipped() { gzip -9 -n -c "$1" | wc -c; }

# qav.js is the program: emscripten's JavaScript with the WebAssembly inside,
# in base64.
base64_wasm=$(grep -o 'data:application/octet-stream;base64,[A-Za-z0-9+/=]*' "$site/qav.js" |
  sed 's/^[^,]*,//' | tr -d '\n' | wc -c)
wasm=$(grep -o 'data:application/octet-stream;base64,[A-Za-z0-9+/=]*' "$site/qav.js" |
  sed 's/^[^,]*,//' | base64 -d | wc -c)
program=$(size "$site/qav.js")
glue=$((program - base64_wasm))
page=0
for file in index.html qav_page.js qav_page.css manifest.webmanifest icon.svg sw.js; do
  page=$((page + $(size "$site/$file")))
done
xterm=$(( $(size "$site/xterm.js") + $(size "$site/xterm.css") ))
all=$((program + page + xterm))
all_gzipped=0
for file in qav.js index.html qav_page.js qav_page.css manifest.webmanifest icon.svg sw.js xterm.js xterm.css; do
  all_gzipped=$((all_gzipped + $(gzipped "$site/$file")))
done

echo "1. weight: WebAssembly $(kib "$wasm") ($(kib "$base64_wasm") as base64), emscripten's JavaScript $(kib "$glue")"
echo "   the program's own WASM + JS: $(kib $((wasm + glue))) (target < 150 KiB); qav.js as shipped: $(kib "$program"), $(kib "$(gzipped "$site/qav.js")") gzipped"
echo "   the page's HTML, JS, CSS, manifest, icon and service worker $(kib "$page"); xterm.js and its CSS $(kib "$xterm")"
echo "   the page's own files with qav.js, without xterm: $(kib $((program + page))) (target <= 160 KiB)"
echo "   all of it: $(kib "$all"), $(kib "$all_gzipped") gzipped"
echo "2. navigation to question 1 on screen, headless Chromium, 1280x632, the page beside the floor:"
node bench/web_load.js build/web tests/e2e/full_marks.txt "$loads" | sed 's/^/   /'
