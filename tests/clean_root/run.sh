#!/usr/bin/env bash
# The README's commands on a stock system, as a learner meets them:
# clean_root/run.sh BUILD-FOLDER [all]
# A clean Debian root (mmdebstrap, from this machine's apt sources, with
# recommended packages as a learner's apt installs them) gets the packages
# the README's first install line names, and nothing else; in it a fresh
# copy of this source builds and plays the quiz with the README's first
# command, to full marks. Then the root gets the packages the README's
# test line names, and the test command configures there with nothing
# missing; with `all`, the whole test command runs there too. Needs root
# (chroot) and mmdebstrap. The downloaded packages are kept in
# BUILD-FOLDER/clean-root-cache for the next run.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=$1
whole=${2:-}
# shellcheck source=tests/harness.sh
source "$source_dir/tests/harness.sh"

readme=$source_dir/README.md
# The README's install lines, in order: the player's, then the tests'.
mapfile -t installs < <(grep -o 'sudo apt install [a-z0-9][a-z0-9+.-]*\( [a-z0-9][a-z0-9+.-]*\)*' "$readme")
play_packages=${installs[0]#sudo apt install }
test_packages=${installs[1]#sudo apt install }
# The README's commands: the first that builds and plays, and the tests'.
play_command=$(grep -m 1 -o 'cmake --preset default && .*build/default/qav$' "$readme")
test_command=$(grep -m 1 -o '^    cmake --workflow --preset default$' "$readme")
test_command=${test_command#    }
is "the README names the player's packages" "cmake g++ xz-utils" "$play_packages"
if [ -z "$test_packages" ] || [ -z "$play_command" ] || [ -z "$test_command" ]; then
  fail "the README's commands" "an install line for the tests, the build-and-play command and the test command" \
    "'$test_packages', '$play_command', '$test_command'"
fi

# The source as a fresh clone has it: the committed files, nothing built.
git -C "$source_dir" archive --prefix=qav/ HEAD > "$scratch/source.tar"
cache=$build/clean-root-cache
mkdir -p "$cache"

# What runs inside the root, as its customize hooks: the play, then the
# tests' packages and their configure (or the whole test command).
cat > "$scratch/inside.sh" <<INSIDE
set -u
cd /root && tar xf /source.tar && cd qav
keys='$(printf '%s\n' "${keys[@]}" "")'
echo "== $play_command"
( $play_command ) < <(printf '%s\n' "\$keys") > /play.out 2> /play.err
echo \$? > /play.status
echo "== apt-get install $test_packages"
apt-get install -y -q $test_packages > /install.log 2>&1
echo \$? > /install.status
rm -rf build
if [ "$whole" = all ]; then
  echo "== $test_command"
  $test_command > /test.log 2>&1
else
  echo "== cmake --preset default (the test command's configure)"
  cmake --preset default > /test.log 2>&1
fi
echo \$? > /test.status
cp build/default/missing_packages.txt /missing.txt 2> /dev/null || : > /missing.txt
exit 0
INSIDE

# (The hooks' $1, the root, is mmdebstrap's to fill in.)
# shellcheck disable=SC2016
mmdebstrap --variant=apt --quiet \
  --aptopt='APT::Install-Recommends "true"' \
  --aptopt='Acquire::Check-Valid-Until "false"' \
  --include="${play_packages// /,}" \
  --setup-hook='mkdir -p "$1"/var/cache/apt/archives/' \
  --setup-hook="sync-in '$cache' /var/cache/apt/archives/" \
  --customize-hook="copy-in '$scratch/source.tar' /" \
  --customize-hook="copy-in '$scratch/inside.sh' /" \
  --customize-hook='chroot "$1" bash /inside.sh' \
  --customize-hook="sync-out /var/cache/apt/archives '$cache'" \
  --customize-hook="copy-out /play.out /play.err /play.status /install.log /install.status /test.log /test.status /missing.txt '$scratch'" \
  bookworm /dev/null /etc/apt/sources.list.d/debian.sources \
  > "$scratch/mmdebstrap.log" 2>&1
status=$?
if ! is "a clean root with $play_packages: made" 0 "$status"; then
  comment "log: " "$(tail -n 20 "$scratch/mmdebstrap.log")"
fi
[ -f "$scratch/play.status" ] || { summary clean_root; exit; }

is "the README's first command builds and plays: its status" 0 "$(cat "$scratch/play.status")"
if ! is "the README's first command: full marks" "Your score: 30/30" \
  "$(grep -a 'Your score' "$scratch/play.out" | tr -d '\r\n')"; then
  comment "stderr: " "$(tail -n 20 "$scratch/play.err")"
fi
is "the test line's packages install" 0 "$(cat "$scratch/install.status")"
what="the test command's configure"
[ "$whole" = all ] && what="the whole test command"
if ! is "$what, with those packages: its status" 0 "$(cat "$scratch/test.status")"; then
  comment "log: " "$(tail -n 20 "$scratch/test.log")"
fi
is "$what: nothing missing" "" "$(cat "$scratch/missing.txt" 2> /dev/null)"
summary clean_root
