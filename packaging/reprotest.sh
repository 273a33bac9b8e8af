#!/usr/bin/env bash
# The release in dist/ (packaging/release.sh) made again by Debian's
# reprotest from a clone of the last commit, with what a build could pick up
# from where it runs varied, and compared byte for byte:
#   packaging/reprotest.sh
# Varied: the environment (one variable added; CI set or not, the opposite of
# this run's), the build path, HOME (a folder that does not exist), umask,
# locale (Estonian, which sorts ASCII its own way; it must be generated:
# localedef -i et_EE -f UTF-8 et_EE.UTF-8), time zone, the clock (faketime,
# months ahead), number of CPUs, the kernel's name for the processor,
# address-space randomisation, PATH, host and domain names (a namespace of
# their own) and the order in which folders list their files (disorderfs,
# over FUSE), and a terminal to build in. Not varied: the user, as reprotest's sudo -h localhost is
# refused by Debian 12's sudo. doc/packaging.md has the list too.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f dist/SHA256SUMS ] ||
  { echo "reprotest.sh: no release in dist/: run packaging/release.sh first" >&2; exit 1; }
locale -a | grep -qix 'et_EE.utf-\?8' ||
  { echo "reprotest.sh: no Estonian locale: localedef -i et_EE -f UTF-8 et_EE.UTF-8" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git clone -q . "$scratch/qav"
# The release already made is the control build: reprotest keeps a build's
# files under source-root/, as they lie in its source folder.
mkdir -p "$scratch/control/source-root"
cp -a dist "$scratch/control/source-root/"
if [ -n "${CI:-}" ]; then ci=CI=; else ci=CI=true; fi
# The second build also runs in a terminal (script's), 123 columns wide: a
# compiler may colour its messages there and fit them to the width, and
# record that it did.
build="script -qefc 'COLUMNS=123 packaging/release.sh --unchecked' /dev/null"
reprotest --verbosity 1 --no-diffoscope --control-build "$scratch/control" \
  --variations=+all,-user_group \
  --vary="environment.variables+=$ci" \
  -c "$build" "$scratch/qav" 'dist/*' -- null
