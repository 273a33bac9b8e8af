#!/usr/bin/env bash
# Makes the files the package ships, in OUT-DIR:
#   qav            the program stripped, with a compressed table of its
#                  routines' names kept inside as MiniDebugInfo (the section
#                  .gnu_debugdata, which libbacktrace and gdb read), so that
#                  an error report still names the routines;
#   debug/.build-id/XX/YYYY.debug
#                  its whole debug information, where the -dbgsym package
#                  installs it and libbacktrace looks for it by build ID;
#   qav.1.gz, changelog.gz   compressed with no name or time in them;
#   doc/qav-dbgsym the -dbgsym package's documentation: a link to qav's.
# Usage: dist.sh OBJCOPY NM READELF PROGRAM SOURCE-DIR OUT-DIR MAN-PAGE
set -euo pipefail
objcopy=$1 nm=$2 readelf=$3 program=$4 source=$5 out=$6 man_page=$7
export LC_ALL=C

rm -rf "$out"
mkdir -p "$out/work"
work=$out/work

id=$("$readelf" -n "$program" | sed -n 's/^ *Build ID: *//p')
[ -n "$id" ] || { echo "dist.sh: $program has no build ID" >&2; exit 1; }
debug=$out/debug/.build-id/${id:0:2}/${id:2}.debug
mkdir -p "$(dirname "$debug")"
"$objcopy" --only-keep-debug "$program" "$debug"

# The routines: the program's function symbols, less those the dynamic
# symbol table already holds (a static program has none: nm says so).
"$nm" -D --format=posix --defined-only "$program" 2> /dev/null |
  awk '{ print $1 }' | sort > "$work/dynamic"
"$nm" --format=posix --defined-only "$program" |
  awk '$2 == "T" || $2 == "t" { print $1 }' | sort > "$work/functions"
comm -13 "$work/dynamic" "$work/functions" > "$work/keep"
"$objcopy" --strip-all --remove-section .gdb_index --remove-section .comment \
  --keep-symbols="$work/keep" "$debug" "$work/mini"
xz -T1 -9 -c "$work/mini" > "$work/mini.xz"

"$objcopy" --strip-all --remove-section .comment \
  --add-section .gnu_debugdata="$work/mini.xz" "$program" "$out/qav"
chmod 755 "$out/qav"
chmod 644 "$debug"

gzip -9n -c "$man_page" > "$out/qav.1.gz"
gzip -9n -c "$source/packaging/debian/changelog" > "$out/changelog.gz"
mkdir "$out/doc"
ln -s qav "$out/doc/qav-dbgsym"
rm -rf "$work"
