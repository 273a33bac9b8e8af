# shellcheck shell=bash
# Sourced by the end-to-end tests. In a coverage build, QAV_COUNTS names the
# folder of the program's coverage counts (each build sets it); elsewhere
# these do nothing.
#
# Some runs cannot write their counts where the build keeps them (a program
# in an empty root sees none of the build's folders), and some may be killed
# while they write them (a run under a small stack): their counts are copies
# of the build's, under a folder the run is given as GCOV_PREFIX, where it
# adds its own. The copies replace the build's only after a run that ended
# by its own exit, which writes them whole: one killed half-way would leave
# half of them new.

# counts_copy DIR: the build's counts copied under DIR, in their folders;
# false when the copy failed (a file-size limit), and nothing is to be kept.
counts_copy() {
  [ -n "${QAV_COUNTS:-}" ] || return 0
  mkdir -p "$1" &&
    find "$QAV_COUNTS" -name '*.gcda' -exec cp --parents -t "$1" {} + 2> /dev/null
}

# counts_keep DIR STATUS: the copies under DIR, once a run that ended with
# STATUS has added to them, become the build's counts; unless the run was
# killed: by the time limit (124), or by a signal that ends a run here
# (SIGABRT, SIGBUS, SIGKILL, SIGSEGV, SIGTERM: 134, 135, 137, 139, 143; the
# program's own exit statuses are none of these).
counts_keep() {
  [ -n "${QAV_COUNTS:-}" ] || return 0
  case $2 in
    124 | 134 | 135 | 137 | 139 | 143) return 0 ;;
  esac
  local copy
  while IFS= read -r -d '' copy; do
    mv -f "$copy" "${copy#"$1"}"
  done < <(find "$1$QAV_COUNTS" -name '*.gcda' -print0 2> /dev/null)
}
