#!/usr/bin/env bash
# Runs a program alone in a folder that becomes its root, where nothing but
# the program itself can be loaded: no loader, no C library, no /proc.
# Usage: empty_root.sh PROGRAM [ARG...]. The folder is made beside PROGRAM
# (a hard link needs the same file system, and a link, unlike a copy, needs
# no room under a file-size limit) and removed after the run. Root can
# chroot at once; anyone else first becomes root of a user namespace of
# their own.
program=$1
shift
root=$(mktemp -d "$(dirname "$program")/empty-root.XXXXXX") || exit 125
trap 'rm -rf "$root"' EXIT
ln "$program" "$root/program" 2> /dev/null || cp "$program" "$root/program"
# A coverage build's counts are written in the root, as /counts (copies of
# the build's), and kept when the run ended in order
# (tests/coverage/counts.sh); libgcov's word on a count it cannot write goes
# there too, not into the output under test.
# shellcheck source=tests/coverage/counts.sh
source "$(dirname "$0")/../coverage/counts.sh"
counted=false
if [ -n "${QAV_COUNTS:-}" ]; then
  counts_copy "$root/counts" && counted=true
  export GCOV_PREFIX=/counts GCOV_ERROR_FILE=/counts/errors.log
fi
if [ "$(id -u)" = 0 ]; then
  chroot "$root" /program "$@"
else
  unshare -r chroot "$root" /program "$@"
fi
status=$?
if $counted; then counts_keep "$root/counts" $status; fi
exit $status
