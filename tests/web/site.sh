#!/usr/bin/env bash
# The site folder is what the zip holds, file for file and byte for byte,
# and nothing of the build beside it: what doc/web.md says to publish.
#   tests/web/site.sh BUILD-DIR
set -u
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/harness.sh
source "$source_dir/tests/harness.sh"

listing() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | xargs); }

site=$build/site
if [ ! -d "$site" ]; then
  fail "the site folder: expected $site, got no such folder"
elif (cd "$build" && cpack -G ZIP -B "$scratch/pack" > "$scratch/cpack.log" 2>&1); then
  mkdir "$scratch/unpacked"
  (cd "$scratch/unpacked" && cmake -E tar xf "$(ls "$scratch"/pack/*.zip)")
  top=$(ls -d "$scratch"/unpacked/*/)
  want="LICENSE icon.svg index.html manifest.webmanifest qav.js qav_page.css qav_page.js sw.js xterm-LICENSE.txt xterm.css xterm.js"
  if [ "$(listing "$site")" = "$want" ]; then pass; else
    fail "the site's files: expected '$want', got '$(listing "$site")'"
  fi
  if [ "$(listing "$top")" = "$(listing "$site")" ]; then pass; else
    fail "the zip's files: expected the site's '$(listing "$site")', got '$(listing "$top")'"
  fi
  if diff -r "$site" "$top" > "$scratch/diff"; then pass; else
    fail "the zip's files: expected the site's bytes, got:"
    cat "$scratch/diff"
  fi
else
  fail "cpack -G ZIP: expected a zip, got a failure"
  cat "$scratch/cpack.log"
fi
summary web.site
