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
if [ "$(id -u)" = 0 ]; then
  chroot "$root" /program "$@"
else
  unshare -r chroot "$root" /program "$@"
fi
