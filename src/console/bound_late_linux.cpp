// The C library's functions that only a failing run calls, bound when first
// called rather than at every start. The dynamic Linux program is linked with
// -z now (its table of imports read-only after the start, as Debian links),
// and the loader then looks up every imported function before main: some
// 650 instructions each, and most of them are the error report's (the stack
// walk, the symbol reader, its own stack), a long answer's mapping, a
// non-blocking pipe's wait, or errno's, read only after a failed call. The
// link renames those calls (--wrap=NAME, the list in CMakeLists.txt) to the
// __wrap_NAME routines here, which find the function by name the first time
// (dlsym) and call it. (Where each is found is kept in writable memory, not
// in the table the start makes read-only: only a failing run fills it.)
//
// Failure: a function that cannot be found fails as the call itself can
// fail (-1 and errno ENOSYS, a null pointer, an error number), so the report
// goes on with less, as it does when memory is short.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The function named `name`, found once; null when there is none.
template <typename Call>
Call bound(Call& slot, const char* name) {
  if (slot == nullptr) slot = reinterpret_cast<Call>(dlsym(RTLD_DEFAULT, name));
  return slot;
}

// A call that cannot be made: as a failed system call.
int not_found() {
  errno = ENOSYS;
  return -1;
}

}  // namespace

// The routines' names are the linker's (--wrap=NAME calls __wrap_NAME), and
// the macro's RETURN and PARAMETERS are a type and a parameter list, which
// parentheses would break.
// NOLINTBEGIN(bugprone-reserved-identifier, bugprone-macro-parentheses)

// One routine per function: its own slot, its arguments passed on. RESULT is
// what a function that cannot be found returns.
#define BOUND_LATE(RETURN, NAME, PARAMETERS, ARGUMENTS, RESULT) \
  extern "C" RETURN __wrap_##NAME PARAMETERS {                  \
    using Call = RETURN(*) PARAMETERS;                          \
    static Call slot = nullptr;                                 \
    Call call = bound(slot, #NAME);                             \
    if (call == nullptr) return RESULT;                         \
    return call ARGUMENTS;                                      \
  }

// The symbol reader's files.
BOUND_LATE(int, close, (int file), (file), not_found())
BOUND_LATE(int, fstat, (int file, struct stat* into), (file, into), not_found())
BOUND_LATE(int, lstat, (const char* path, struct stat* into), (path, into),
           not_found())
BOUND_LATE(ssize_t, readlink, (const char* path, char* into, size_t size),
           (path, into, size), not_found())
BOUND_LATE(pid_t, getpid, (), (), 0)
BOUND_LATE(int, dl_iterate_phdr,
           (int (*each)(dl_phdr_info*, size_t, void*), void* data),
           (each, data), 0)
BOUND_LATE(void*, malloc, (size_t size), (size), nullptr)
BOUND_LATE(int, strcmp, (const char* a, const char* b), (a, b), 0)
BOUND_LATE(int, strncmp, (const char* a, const char* b, size_t n), (a, b, n), 0)
BOUND_LATE(size_t, strnlen, (const char* text, size_t most), (text, most), 0)
BOUND_LATE(const char*, strrchr, (const char* text, int byte), (text, byte),
           nullptr)
BOUND_LATE(void*, memset, (void* into, int byte, size_t size),
           (into, byte, size), into)

// The locks of GCC's unwinder, for tables registered at run time (the
// program registers none).
BOUND_LATE(int, pthread_mutex_lock, (pthread_mutex_t * mutex), (mutex), ENOSYS)
BOUND_LATE(int, pthread_mutex_unlock, (pthread_mutex_t * mutex), (mutex),
           ENOSYS)
BOUND_LATE(int, __pthread_key_create, (pthread_key_t * key, void (*end)(void*)),
           (key, end), ENOSYS)

// The report's own stack, entered through a signal.
BOUND_LATE(int, mprotect, (void* at, size_t length, int protection),
           (at, length, protection), not_found())
BOUND_LATE(int, raise, (int signal), (signal), not_found())

// A long answer's own mapping, and the page size (the stack's refusal
// reads it, on a stack of its own, and the limit).
BOUND_LATE(void*, mmap,
           (void* at, size_t length, int protection, int flags, int file,
            off_t offset),
           (at, length, protection, flags, file, offset), MAP_FAILED)
BOUND_LATE(int, munmap, (void* at, size_t length), (at, length), not_found())
BOUND_LATE(int, madvise, (void* at, size_t length, int advice),
           (at, length, advice), not_found())
BOUND_LATE(long, sysconf, (int name), (name), not_found())
BOUND_LATE(int, getrlimit, (__rlimit_resource_t what, rlimit* into),
           (what, into), not_found())

// A non-blocking pipe's wait.
BOUND_LATE(int, poll, (pollfd * entries, nfds_t count, int timeout),
           (entries, count, timeout), not_found())

#undef BOUND_LATE

// The stack walk reads short names with strlen, on the main stack, in the
// room start() takes, which has none to spare for a lookup: counted here.
// (Read through volatile: the compiler would make a plain loop a call to
// strlen, which the link makes this routine again.)
extern "C" size_t __wrap_strlen(const char* text) {
  const volatile char* byte = text;
  while (*byte != '\0') ++byte;
  return static_cast<size_t>(byte - text);
}

// errno itself: read only after a failed call. (Were the C library's own
// not found, a place of its own keeps the calls here from finding theirs.)
extern "C" int* __wrap___errno_location() {
  using Call = int* (*)();
  static Call slot = nullptr;
  static int fallback = 0;
  Call call = bound(slot, "__errno_location");
  return call == nullptr ? &fallback : call();
}

// Those with more arguments than they name.
extern "C" int __wrap_open(const char* path, int flags, ...) {
  using Call = int (*)(const char*, int, ...);
  static Call slot = nullptr;
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list more;
    va_start(more, flags);
    mode = va_arg(more, mode_t);
    va_end(more);
  }
  Call call = bound(slot, "open");
  return call == nullptr ? not_found() : call(path, flags, mode);
}

extern "C" int __wrap_fcntl(int file, int command, ...) {
  using Call = int (*)(int, int, ...);
  static Call slot = nullptr;
  va_list more;
  va_start(more, command);
  void* argument = va_arg(more, void*);
  va_end(more);
  Call call = bound(slot, "fcntl");
  return call == nullptr ? not_found() : call(file, command, argument);
}

extern "C" void* __wrap_mremap(void* at, size_t length, size_t new_length,
                               int flags, ...) {
  using Call = void* (*)(void*, size_t, size_t, int, ...);
  static Call slot = nullptr;
  va_list more;
  va_start(more, flags);
  void* to = (flags & MREMAP_FIXED) != 0 ? va_arg(more, void*) : nullptr;
  va_end(more);
  Call call = bound(slot, "mremap");
  if (call == nullptr) return MAP_FAILED;
  return call(at, length, new_length, flags, to);
}

extern "C" int __wrap_snprintf(char* into, size_t size, const char* format,
                               ...) {
  using Call = int (*)(char*, size_t, const char*, va_list);
  static Call slot = nullptr;
  Call call = bound(slot, "vsnprintf");
  if (call == nullptr) return -1;
  va_list more;
  va_start(more, format);
  int written = call(into, size, format, more);
  va_end(more);
  return written;
}

extern "C" int __wrap_sprintf(char* into, const char* format, ...) {
  using Call = int (*)(char*, const char*, va_list);
  static Call slot = nullptr;
  Call call = bound(slot, "vsprintf");
  if (call == nullptr) return -1;
  va_list more;
  va_start(more, format);
  int written = call(into, format, more);
  va_end(more);
  return written;
}

// The system's page size, the C library's own figure.
extern "C" int __wrap_getpagesize() {
  return static_cast<int>(sysconf(_SC_PAGESIZE));
}

// The unwinder's way out when its tables are broken.
extern "C" [[noreturn]] void __wrap_abort() {
  using Call = void (*)();
  static Call slot = nullptr;
  Call call = bound(slot, "abort");
  if (call != nullptr) call();
  _exit(134);
}
// NOLINTEND(bugprone-reserved-identifier, bugprone-macro-parentheses)
