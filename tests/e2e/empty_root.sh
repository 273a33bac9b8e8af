#!/usr/bin/env bash
# Runs a program with ROOT as its root folder, where nothing but what ROOT
# holds can be loaded: empty_root.sh ROOT PROGRAM [ARG...], PROGRAM a path
# inside ROOT. Root can chroot at once; anyone else first becomes root of a
# user namespace of their own.
if [ "$(id -u)" = 0 ]; then
  exec chroot "$@"
fi
exec unshare -r chroot "$@"
