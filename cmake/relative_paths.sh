#!/usr/bin/env bash
# The compiler launcher of the Windows build: runs the compiler with every
# path inside the project written relative to the folder it runs in. CodeView
# keeps each compiler command line in the debug information, so an absolute
# path there would make the program depend on where the project lies. The
# debug information then names the sources from the project's top
# ("src/quiz/quiz.cpp").
# Usage: relative_paths.sh PROJECT-DIR COMPILER ARG...
set -eu
root=$1
shift
relative=$(realpath --relative-to=. "$root")
args=()
for arg in "$@"; do
  args+=("${arg//"$root/"/"$relative/"}")
done
exec "${args[@]}" "-fdebug-prefix-map=$relative/="
