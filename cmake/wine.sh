#!/usr/bin/env bash
# Runs a command in the wine environment of a Windows build folder, the one
# the Windows tests and the release's check use too:
#   cmake/wine.sh BUILD-DIR COMMAND [ARG...]
# Wine's prefix (some 700 MB; the first run makes it) is BUILD-DIR/wine/prefix,
# never the user's ~/.wine, and the folder of its server's socket, which wine
# makes in TMPDIR and keeps, lies beside it. Wine's own warnings are off: they
# would mix with the quiz's output. Its menu builder is off: an installer's
# Start-menu entry belongs in the prefix, not in the desktop's menus under
# ~/.local/share.
set -eu
wine=$(cd "$1" && pwd)/wine
shift
mkdir -p "$wine/tmp"
export WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d \
  WINEPREFIX=$wine/prefix TMPDIR=$wine/tmp
exec "$@"
