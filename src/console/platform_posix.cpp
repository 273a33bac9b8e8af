// The console layer on a POSIX system: raw reads and writes on the file
// descriptors 0, 1 and 2, the stack walk, a stack of its own, the exit. Plain
// POSIX but for _Unwind_Backtrace, which GCC and clang provide everywhere.
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "console/error_codes.h"
#include "console/platform.h"

namespace platform {

namespace {

// Waits, without spinning, until a non-blocking handle is ready for
// `events`; false when the wait itself fails (errno says why).
bool wait_for(Handle handle, short events) {
  pollfd entry{static_cast<int>(handle), events, 0};
  for (;;) {
    if (poll(&entry, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

// A handle a parent left non-blocking says "not now", not "failed".
bool not_now(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// After a failed write: whether to make it again (a signal interrupted it,
// or a handle a parent left non-blocking has room now).
bool worth_again(Handle handle) {
  return errno == EINTR || (not_now(errno) && wait_for(handle, POLLOUT));
}

// What is left after a write of `size` bytes returned `n`. A write the
// kernel completes in part is normal here: go on from where it stopped.
// Only a failure, or a write of nothing, loses the line. (Out of line, so
// that the usual case saves none of the registers the loop needs.)
[[gnu::noinline]] bool write_rest(Handle handle, const char* bytes,
                                  std::size_t size, ssize_t n) {
  for (;;) {
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
      if (size == 0) return true;
    } else if (n == 0 || !worth_again(handle)) {
      return false;
    }
    n = ::write(static_cast<int>(handle), bytes, size);
  }
}

struct Walk {
  std::uintptr_t* addresses;
  std::size_t capacity;
  std::size_t count;
};

_Unwind_Reason_Code on_frame(_Unwind_Context* context, void* data) {
  Walk& walk = *static_cast<Walk*>(data);
  std::uintptr_t address = _Unwind_GetIP(context);
  if (address == 0 || walk.count == walk.capacity) return _URC_END_OF_STACK;
  walk.addresses[walk.count++] = address;
  return _URC_NO_REASON;
}

// Many times what the symbol reader's deepest recursion needs, and small
// enough to be had when memory is short.
constexpr std::size_t own_stack_size = std::size_t{256} << 10;

// The room is touched a page of this size at a time: the smallest page any
// Linux has, so that no page is skipped whatever the system's is.
constexpr std::size_t touch_step = 4096;

// The room's lowest byte: set, to what the room's frame will give at most,
// before the refusal's handler is set, and then exactly by that frame.
std::uintptr_t room_bottom = 0;

// Appends the decimal digits of `value` at `end`; returns the new end.
char* append_number(char* end, std::uintptr_t value) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *end++ = digits[--count];
  return end;
}

char* append_text(char* end, const char* text) {
  while (*text != '\0') *end++ = *text++;
  return end;
}

// The stack could not grow to take the room: one line that says so, with
// the limit and the limit that would do, then the end. (On a stack of its
// own: the main one has no room left. Only calls safe in a signal handler;
// the limit and the page size are read here, so that a run that plays pays
// for neither.)
void refuse(int, siginfo_t* info, void*) {
  long page_size = sysconf(_SC_PAGESIZE);
  std::uintptr_t page =
      page_size > 0 ? static_cast<std::uintptr_t>(page_size) : touch_step;
  std::uintptr_t reached = reinterpret_cast<std::uintptr_t>(info->si_addr);
  // The page that faulted is the first the stack could not have.
  std::uintptr_t lowest = (reached & ~(page - 1)) + page;
  std::uintptr_t short_by = lowest > room_bottom ? lowest - room_bottom : 0;
  short_by = (short_by + page - 1) & ~(page - 1);
  static char line[128];
  char* end = append_text(line, "The stack is too small: ");
  rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    std::uintptr_t whole = limit.rlim_cur & ~(page - 1);
    end = append_text(end, "its limit is ");
    end = append_number(end, limit.rlim_cur >> 10);
    end = append_text(end, " KiB, and ");
    end = append_number(end, (whole + short_by) >> 10);
    end = append_text(end, " KiB would do\r\n");
  } else {
    end = append_number(end, short_by >> 10);
    end = append_text(end, " KiB more would do\r\n");
  }
  write(2, line, static_cast<std::size_t>(end - line), 0);
  _exit(error_code::stack_too_small);
}

// Touches the room from the top down, a step at a time: under a stack limit
// too small for a report, the program refuses at its start, before any
// question, rather than lose the report of a failure half-way.
[[gnu::noinline]] void touch_room() {
  char room[stack_room];
  room_bottom = reinterpret_cast<std::uintptr_t>(room);
  // (Stored before the first touch can fault: the handler reads it.)
  std::atomic_signal_fence(std::memory_order_seq_cst);
  volatile char* bytes = room;
  for (std::size_t at = sizeof room; at > 0;) {
    at = at > touch_step ? at - touch_step : 0;
    bytes[at] = 0;
  }
}

// The stack and the handler that catch a fault while the room is taken,
// and what they replace. Static, as all the claim's structures: under the
// smallest limits the stack has no room for them (the C library's
// sigaction alone takes a few hundred bytes of it), and the claim must need
// less than the quiz does.
alignas(16) char signal_stack[std::size_t{64} << 10];
struct Claim {
  stack_t own;
  stack_t before;
  struct sigaction on_fault;
  struct sigaction was;
  sigset_t fault_only;
  sigset_t mask;
} claim;

// The set of `signal` alone (in static storage, all bits clear: empty).
void only(sigset_t& set, int signal) {
#if defined(__linux__)
  // Linux's C libraries keep a bit for each signal, signal n at bit n - 1,
  // in words of unsigned long: set here, not by two more of the C library's
  // functions to bind at every start.
  constexpr int bits = 8 * sizeof(unsigned long);
  auto* words = reinterpret_cast<unsigned long*>(&set);
  words[(signal - 1) / bits] |= 1UL << ((signal - 1) % bits);
#else
  sigemptyset(&set);
  sigaddset(&set, signal);
#endif
}

// Sets the handler on its own stack, with SIGSEGV let through (a parent may
// have blocked it, and a blocked fault is death with nothing said); false
// when the refusal cannot be made, and the room is taken without it.
bool catch_faults() {
  Claim& c = claim;
  c.own = {signal_stack, 0, sizeof signal_stack};
  c.on_fault.sa_sigaction = refuse;
  c.on_fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
  only(c.fault_only, SIGSEGV);
  if (sigaltstack(&c.own, &c.before) != 0) return false;
  if (sigaction(SIGSEGV, &c.on_fault, &c.was) != 0) {
    sigaltstack(&c.before, nullptr);
    return false;
  }
  sigprocmask(SIG_UNBLOCK, &c.fault_only, &c.mask);
  return true;
}

// Everything as it was: a later fault is a plain fault.
void let_go() {
  Claim& c = claim;
  sigprocmask(SIG_SETMASK, &c.mask, nullptr);
  sigaction(SIGSEGV, &c.was, nullptr);
  sigaltstack(&c.before, nullptr);
}

[[gnu::noinline]] void claim_room() {
  // The room lies below this frame, touch_room's frame in between.
  room_bottom = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) -
                stack_room - 256;
  bool caught = catch_faults();
  touch_room();
  if (caught) let_go();
}

// The task run_on_own_stack hands to the signal's handler.
struct Task {
  void (*run)(void*);
  void* data;
} own_task;

// Runs the task once: a SIGUSR2 from outside while the handler is set (one
// a parent left pending under its mask, delivered when the mask lets it
// through, or one sent during the report, delivered as the handler returns)
// finds nothing left to run, instead of writing the report again.
void run_own_task(int) {
  Task task = own_task;
  own_task.run = nullptr;
  if (task.run != nullptr) task.run(task.data);
}

// The signal that enters the program's own stack: one nobody sends this
// program, handled only while the report runs.
constexpr int own_stack_signal = SIGUSR2;

// The own stack's set-up and what it replaces, as the claim's: static.
struct Entry {
  stack_t own;
  stack_t before;
  struct sigaction on_signal;
  struct sigaction was;
  sigset_t signal_only;
  sigset_t mask;
} entry;

// Runs the task in the handler of a signal raised to this thread, on the
// given stack; false when the handler could not be set.
bool run_through_signal(void* stack, std::size_t size) {
  Entry& e = entry;
  e.own = {stack, 0, size};
  e.on_signal.sa_handler = run_own_task;
  e.on_signal.sa_flags = SA_ONSTACK;
  only(e.signal_only, own_stack_signal);
  if (sigaltstack(&e.own, &e.before) != 0) return false;
  bool ran = sigaction(own_stack_signal, &e.on_signal, &e.was) == 0;
  if (ran) {
    // (A parent may have blocked it. Raised to this thread and not blocked,
    // it is handled before raise returns.)
    sigprocmask(SIG_UNBLOCK, &e.signal_only, &e.mask);
    ran = raise(own_stack_signal) == 0;
    sigprocmask(SIG_SETMASK, &e.mask, nullptr);
    sigaction(own_stack_signal, &e.was, nullptr);
  }
  sigaltstack(&e.before, nullptr);
  return ran;
}

}  // namespace

void start() {
  claim_room();
  // A reader that went away, or a file that reached its size limit, must be
  // a failed write that the stop reports, not death by a signal.
  static struct sigaction ignore;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

Handle standard_handle(int which) { return which; }

unsigned code_page(Handle, bool) { return 0; }

std::uint16_t read(Handle handle, char* buffer, std::size_t capacity,
                   std::size_t& got) {
  got = 0;
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle), buffer, capacity);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (not_now(errno) && wait_for(handle, POLLIN)) continue;
    switch (errno) {
      case EINTR:
        continue;  // a signal interrupted the read: read again
      case EPIPE:
      case ECONNRESET:
        return 0;  // the writer went away: that is the end of input
      case EBADF:
        return error_code::invalid_handle;
      default:
        return static_cast<std::uint16_t>(errno);
    }
  }
}

bool write(Handle handle, const char* bytes, std::size_t size, unsigned) {
  ssize_t n = ::write(static_cast<int>(handle), bytes, size);
  // The usual case, the whole line taken at once: none of the loop's set-up.
  // (A failure, -1, is never a size.)
  if (static_cast<std::size_t>(n) == size) return true;
  return write_rest(handle, bytes, size, n);
}

std::size_t stack_trace(std::uintptr_t* addresses, std::size_t capacity) {
  Walk walk{addresses, capacity, 0};
  _Unwind_Backtrace(on_frame, &walk);
  return walk.count;
}

bool run_on_own_stack(void (*task)(void*), void* data) {
  // Mapped only now, with a guard page below it: a run that plays pays
  // nothing for it. It is entered through a signal handled on it rather
  // than by a thread of its own: a thread's machinery would be linked into
  // every static program and set up at its every start. (The stack limit
  // bounds only the main stack; this one is the program's own.)
  // The guard a whole page of the system's (mprotect takes whole pages): on
  // 16 or 64 KiB pages a 4 KiB one would take the stack's lowest page.
  long page = sysconf(_SC_PAGESIZE);
  std::size_t guard = page > 0 ? static_cast<std::size_t>(page) : touch_step;
  void* area = mmap(nullptr, guard + own_stack_size, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return false;
  bool ran = mprotect(area, guard, PROT_NONE) == 0;
  if (ran) {
    own_task = {task, data};
    ran = run_through_signal(static_cast<char*>(area) + guard, own_stack_size);
  }
  munmap(area, guard + own_stack_size);
  return ran;
}

[[noreturn]] void exit_process(std::uint16_t status) { _exit(status & 0xFF); }

}  // namespace platform
