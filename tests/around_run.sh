#!/usr/bin/env bash
# What ctest runs around the tests of a build folder (cmake/test_run.cmake):
#   around_run.sh before BUILD: where packages the tests need are missing,
#     names them all and stops the run; clears the last run's TAP files.
#   around_run.sh after BUILD: what the run checked, printed after ctest's
#     own summary: the named checks the shell tests made (their TAP files,
#     BUILD/tap/TEST.tap) counted, and every skip listed with its reason,
#     so that a skipped promise shows without opening a log.
set -euo pipefail
build=$2
case $1 in
  before)
    if [ -f "$build/missing_packages.txt" ]; then
      cat "$build/missing_packages.txt"
      exit 1
    fi
    rm -rf "$build/tap" ;;
  after)
    shopt -s nullglob
    taps=("$build"/tap/*.tap)
    [ ${#taps[@]} -ne 0 ] || exit 0
    LC_ALL=C awk '
      FNR == 1 { test = FILENAME; sub(/.*\//, "", test); sub(/\.tap$/, "", test) }
      /^(not )?ok [0-9]+ - / {
        checks++
        if ($1 == "not") { failed++; next }
        if (!index($0, " # SKIP ")) { passed++; next }
        skipped++
        line = $0
        sub(/^ok [0-9]+ - /, "", line)
        split(line, part, / # SKIP /)
        skips[skipped] = "  " test ": " part[1] " (" part[2] ")"
      }
      END {
        print ""
        printf "Named checks in the shell tests (%d tests): %d; skipped: %d%s\n",
               ARGC - 1, checks, skipped, skipped ? ", with their reasons:" : ""
        for (i = 1; i <= skipped; i++) print skips[i]
        print "checks: " passed + 0 " passed, " failed + 0 " failed, " skipped + 0 " skipped"
      }' "${taps[@]}" ;;
esac
