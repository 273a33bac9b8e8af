// A static program is meant to run anywhere. Without /proc (a bare chroot, a
// small container) libbacktrace cannot find the program's file: the path it
// was started by, which the kernel hands over beside the arguments, still
// names it.
#include <sys/auxv.h>
#include <unistd.h>

#include "console/own_file.h"

const char* own_file() {
  if (access("/proc/self/exe", R_OK) == 0) return nullptr;
  return reinterpret_cast<const char*>(getauxval(AT_EXECFN));
}
