#!/usr/bin/env bash
# The quiz in a web page, each figure beside its goal:
# 1. weight: every file of the site, gzipped as a static host serves it,
#    together <= 40 KiB;
# 2. time from navigation to question 1 on screen in headless Chromium,
#    beside a floor (a static HTML page holding the same title and
#    question 1 as text), from the file and over http, in one run:
#    <= 1.1x the floor's (bench/web_load.js);
# 3. Lighthouse on the site served over 127.0.0.1 with gzip, for a phone and
#    a desktop: performance >= 95, accessibility, best practices and SEO 100,
#    the median of AUDITS runs each (bench/web_lighthouse.js);
# 4. at a phone's CPU (4x slowdown) in Chromium: no task over 50 ms before
#    the field is ready, the field within 1.5x question 1's time
#    (bench/web_ready.js);
# 5. a pasted line's way to the program in Chromium, Firefox and WebKit:
#    1 MiB <= 0.5 s, 30 MiB (past the memory cap: error 203) <= 5 s, twice
#    the bytes <= 2.2 times the time (bench/web_paste.js).
# A benchmark, not a test: it prints, and says "missed" where a goal is.
# Usage: bench/web.sh [LOADS [PASTES [AUDITS]]]; it builds the web preset
# first.
set -euo pipefail
cd "$(dirname "$0")/.."
loads=${1:-15}
pastes=${2:-3}
audits=${3:-5}
# The browsers, as the tests find them.
cmake --preset web > /dev/null
cmake --build --preset web > /dev/null
site=build/web/site
cache=build/web/CMakeCache.txt
for program in CHROMIUM FIREFOX WEBKIT_DRIVER XVFB MINIBROWSER; do
  export "QAV_$program=$(sed -n "s/^QAV_$program:FILEPATH=//p" "$cache")"
done

kib() { awk -v b="$1" 'BEGIN { printf "%.1f KiB", b / 1024 }'; }
size() { wc -c < "$1"; }
gzipped() { gzip -9 -n -c "$1" | wc -c; }

# qav.js is the program: emscripten's JavaScript with the WebAssembly
# inside, in base64, handed to the factory (web/single_file.js).
base64_wasm=$(grep -o "(qav_program, '[A-Za-z0-9+/=]*')" "$site/qav.js" | tr -d "()',\n " |
  sed 's/^qav_program//' | wc -c)
wasm=$(size build/web/qav.wasm)
glue=$(($(size "$site/qav.js") - base64_wasm))
echo "1. weight: the program's WebAssembly $(kib "$wasm") ($(kib "$base64_wasm") as base64), emscripten's JavaScript $(kib "$glue")"
all=0
all_gzipped=0
for file in "$site"/*; do
  bytes=$(size "$file")
  packed=$(gzipped "$file")
  all=$((all + bytes))
  all_gzipped=$((all_gzipped + packed))
  printf '   %-22s %10s %10s gzipped\n' "${file##*/}" "$(kib "$bytes")" "$(kib "$packed")"
done
goal=$((40 * 1024))
verdict=met
((all_gzipped <= goal)) || verdict=missed
echo "   every file of the site: $(kib "$all"), $(kib "$all_gzipped") gzipped (goal <= 40 KiB gzipped: $verdict)"

echo "2. navigation to question 1 on screen, headless Chromium, the page beside the floor:"
node bench/web_load.js build/web tests/e2e/full_marks.txt "$loads" | sed 's/^/   /'

echo "3. Lighthouse, the site over 127.0.0.1 with gzip:"
node bench/web_lighthouse.js build/web "$audits" | sed 's/^/   /'

echo "4. a load at a phone's CPU in Chromium, median of $loads:"
node bench/web_ready.js build/web "$loads" | sed 's/^/   /'

echo "5. a pasted line, from the paste to the frame after the program read it, median of $pastes:"
node bench/web_paste.js build/web "$pastes" chromium firefox webkit | sed 's/^/   /'
