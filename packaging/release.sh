#!/usr/bin/env bash
# Every file of a release, into dist/ with their SHA256SUMS, and checked:
#   packaging/release.sh [--unchecked]
# Each system's files come from its own build folder, build/PRESET: one that
# a workflow made is built up to date and reused; a missing one is
# configured here (without its tests) and built. The same commit gives the
# same files from any clone, whoever builds them, wherever and however
# (doc/packaging.md; packaging/reprotest.sh tries it). --unchecked makes the files
# and their sums only.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
dist=$source_dir/dist
checked=yes
[ "${1:-}" != --unchecked ] || checked=
# The flags a first configure would take from the environment are not the
# release's.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS RCFLAGS
# cpack gives the members of a .deb, and the entries of a zip, the modes of
# the files it writes, which the umask would decide.
umask 022

# preset, then the cpack generators of its files
releases=(
  "default DEB"
  "arm64 DEB"
  "static TGZ"
  "static-arm64 TGZ"
  "windows NSIS64 ZIP"
  "web ZIP"
)

# build PRESET: build/PRESET, up to date.
build() {
  if [ ! -f "build/$1/CMakeCache.txt" ]; then
    cmake --preset "$1" -DQAV_TESTS=OFF > /dev/null
  fi
  cmake --build "build/$1" -j "$(nproc)" > /dev/null
}

# pack PRESET GENERATOR: cpack's files of that kind, into dist/.
pack() {
  local packs=$source_dir/build/$1/release
  rm -rf "$packs"
  (cd "build/$1" && cpack -G "$2" -B "$packs" > "$packs.log" 2>&1) ||
    { echo "release: cpack -G $2 in build/$1 failed:" >&2; tail -n 20 "$packs.log" >&2; exit 1; }
  find "$packs" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.tar.gz' \
    -o -name '*.zip' -o -name '*.exe' \) -exec cp {} "$dist" \;
}

rm -rf "$dist"
mkdir -p "$dist"
for row in "${releases[@]}"; do
  read -r preset generators <<< "$row"
  echo "release: $preset"
  build "$preset"
  for generator in $generators; do pack "$preset" "$generator"; done
done
# (The names sorted byte by byte, in any locale.)
(cd "$dist" && LC_ALL=C && sha256sum -- * > SHA256SUMS)

echo "release: $(wc -l < "$dist/SHA256SUMS") files in $dist, with SHA256SUMS"
[ -n "$checked" ] || exit 0

# The files a release must hold, each verified and free of the answer key;
# the installer is tried under wine, in the windows build's prefix.
cmake/wine.sh build/windows bash tests/package/run.sh release "$dist" wine
