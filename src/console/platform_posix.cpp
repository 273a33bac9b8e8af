// The console layer on a POSIX system: raw reads and writes on the file
// descriptors 0, 1 and 2, the stack walk, a stack of its own, the exit. Plain
// POSIX but for _Unwind_Backtrace, which GCC and clang provide everywhere.
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <unwind.h>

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

// The main stack's room for the report's stack walk, below the start's own
// frame. The walk must read the main thread's frames, so it runs there, on
// the unwinder's terms: the static x86-64 program, whose start goes least
// deep before main, needs about 1.8 KiB below this frame; twice that leaves
// room for other unwinders and larger frames.
constexpr std::size_t walk_room = std::size_t{4} << 10;

// Takes the room at once: under a stack limit too small for a report, the
// program ends at its start, before any question, rather than lose the
// report of a failure half-way.
[[gnu::noinline]] void claim_walk_room() {
  char room[walk_room];
  room[0] = 0;  // the lowest byte: the stack grows down to it now
  // A write the compiler must keep: this says the room is read.
  asm volatile("" : : "r"(room) : "memory");
}

struct Task {
  void (*run)(void*);
  void* data;
};

void* run_task(void* task) {
  Task& call = *static_cast<Task*>(task);
  call.run(call.data);
  return nullptr;
}

}  // namespace

void start() {
  claim_walk_room();
  // A reader that went away, or a file that reached its size limit, must be
  // a failed write that the stop reports, not death by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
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
  if (size == 0) return true;
  ssize_t n = ::write(static_cast<int>(handle), bytes, size);
  // The usual case, the whole line taken at once: none of the loop's set-up.
  if (n > 0 && static_cast<std::size_t>(n) == size) return true;
  return write_rest(handle, bytes, size, n);
}

std::size_t stack_trace(std::uintptr_t* addresses, std::size_t capacity) {
  Walk walk{addresses, capacity, 0};
  _Unwind_Backtrace(on_frame, &walk);
  return walk.count;
}

bool run_on_own_stack(void (*task)(void*), void* data) {
  // A thread whose stack size is given: the stack limit bounds only the
  // main thread's stack, and the caller waits, so there is still one thread
  // at work.
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  Task call{task, data};
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attributes, own_stack_size) == 0 &&
                 pthread_create(&thread, &attributes, run_task, &call) == 0;
  pthread_attr_destroy(&attributes);
  if (started) pthread_join(thread, nullptr);
  return started;
}

[[noreturn]] void exit_process(std::uint16_t status) { _exit(status & 0xFF); }

}  // namespace platform
