// The real POSIX platform file: what the fake cannot stand in for. The test
// program is linked with --wrap=read, --wrap=write and --wrap=poll, so that a
// test can script what the system answers before the real call is made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "console/platform.h"

namespace {

// One scripted answer: a failure with `error`, or (error 0) the real call
// cut to at most `count` bytes.
struct Answer {
  int error;
  std::size_t count;
};

std::deque<Answer> read_script;
std::deque<Answer> write_script;
std::deque<Answer> poll_script;  // count: unused

}  // namespace

namespace {

// The next scripted answer in front of a real call of `size` bytes.
template <typename Call>
ssize_t answer(std::deque<Answer>& script, std::size_t size, Call real) {
  if (script.empty()) return real(size);
  Answer next = script.front();
  script.pop_front();
  if (next.error != 0) {
    errno = next.error;
    return -1;
  }
  return real(std::min(size, next.count));
}

}  // namespace

extern "C" {
ssize_t __real_read(int fd, void* buffer, size_t size);
ssize_t __real_write(int fd, const void* bytes, size_t size);
int __real_poll(pollfd* entries, nfds_t count, int timeout);

ssize_t __wrap_read(int fd, void* buffer, size_t size) {
  return answer(read_script, size,
                [&](size_t n) { return __real_read(fd, buffer, n); });
}

ssize_t __wrap_write(int fd, const void* bytes, size_t size) {
  return answer(write_script, size,
                [&](size_t n) { return __real_write(fd, bytes, n); });
}

int __wrap_poll(pollfd* entries, nfds_t count, int timeout) {
  return static_cast<int>(answer(poll_script, 0, [&](size_t) {
    return __real_poll(entries, count, timeout);
  }));
}
}

namespace {

struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(ends), 0); }
  ~Pipe() {
    for (int end : ends) {
      if (end >= 0) close(end);
    }
  }
  int reader() const { return ends[0]; }
  int writer() const { return ends[1]; }
  void close_writer() {
    close(ends[1]);
    ends[1] = -1;
  }
  std::string drain() {
    close_writer();
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = __real_read(reader(), buffer, sizeof buffer)) > 0) {
      all.append(buffer, static_cast<std::size_t>(n));
    }
    return all;
  }
};

// What one platform::write of "line\r\n" leaves in a pipe when the system
// first answers as scripted.
TEST(PosixPlatform, WriteGoesOnUntilAllIsWrittenOrItFails) {
  struct Case {
    const char* name;
    std::deque<Answer> script;
    bool written;
    const char* arrived;
  };
  const Case cases[] = {
      {"all at once", {}, true, "line\r\n"},
      {"interrupted, then again", {{EINTR, 0}, {EINTR, 0}}, true, "line\r\n"},
      {"in parts, each going on from the last",
       {{0, 2}, {0, 1}},
       true,
       "line\r\n"},
      {"not now, then room", {{EAGAIN, 0}}, true, "line\r\n"},
      {"nothing written is a failure", {{0, 0}}, false, ""},
      {"part, then a failure", {{0, 3}, {EIO, 0}}, false, "lin"},
      {"no space", {{ENOSPC, 0}}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe pipe;
    write_script = c.script;
    EXPECT_EQ(platform::write(pipe.writer(), "line\r\n", 6, 0), c.written);
    write_script.clear();
    EXPECT_EQ(pipe.drain(), c.arrived);
  }
}

// What one platform::read of a pipe holding "A\n" gives when the system first
// answers as scripted.
TEST(PosixPlatform, ReadRetriesAndTakesAVanishedWriterAsTheEnd) {
  struct Case {
    const char* name;
    std::deque<Answer> script;
    std::uint16_t code;
    const char* got;
  };
  const Case cases[] = {
      {"plain", {}, 0, "A\n"},
      {"interrupted, then again", {{EINTR, 0}, {EINTR, 0}}, 0, "A\n"},
      {"not now, then data", {{EAGAIN, 0}}, 0, "A\n"},
      {"broken pipe is the end", {{EPIPE, 0}}, 0, ""},
      {"connection reset is the end", {{ECONNRESET, 0}}, 0, ""},
      {"bad handle is 6", {{EBADF, 0}}, 6, ""},
      {"a directory is its errno", {{EISDIR, 0}}, EISDIR, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe pipe;
    ASSERT_EQ(__real_write(pipe.writer(), "A\n", 2), 2);
    read_script = c.script;
    char buffer[256];
    std::size_t got = 99;
    EXPECT_EQ(platform::read(pipe.reader(), buffer, sizeof buffer, got),
              c.code);
    read_script.clear();
    EXPECT_EQ(std::string(buffer, got), c.got);
  }
}

// A handle that says "not now" is waited on; when the wait itself fails
// (poll can run out of memory) the call fails with it rather than spin.
TEST(PosixPlatform, AFailedWaitFailsTheCall) {
  Pipe pipe;
  ASSERT_EQ(__real_write(pipe.writer(), "A\n", 2), 2);
  read_script = {{EAGAIN, 0}};
  poll_script = {{ENOMEM, 0}};
  char buffer[256];
  std::size_t got = 99;
  EXPECT_EQ(platform::read(pipe.reader(), buffer, sizeof buffer, got), ENOMEM);
  EXPECT_EQ(got, 0u);

  write_script = {{EAGAIN, 0}};
  poll_script = {{EINTR, 0}, {ENOMEM, 0}};  // interrupted, then failed
  EXPECT_FALSE(platform::write(pipe.writer(), "B\n", 2, 0));
  EXPECT_EQ(pipe.drain(), "A\n");
  read_script.clear();
  write_script.clear();
  EXPECT_TRUE(poll_script.empty());
  poll_script.clear();
}

// The main thread's stack, the one a stack limit bounds: [low, high).
std::pair<std::uintptr_t, std::uintptr_t> main_stack() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("[stack]") == std::string::npos) continue;
    std::size_t dash = line.find('-');
    return {std::stoull(line.substr(0, dash), nullptr, 16),
            std::stoull(line.substr(dash + 1), nullptr, 16)};
  }
  return {0, 0};
}

// A task given a stack of the program's own runs apart from the main
// stack, on a stack of 256 KiB (doc/console.md): far more than the symbol
// reader needs, and little enough to be had when memory is short. It is
// entered through a signal handled on that stack: after it, the signal's
// handling, its mask and the signal stack are as they were, whether a
// parent blocked the signal or not.
TEST(PosixPlatform, OwnStackIsApartAndItsSizeAsPromised) {
  struct Seen {
    std::uintptr_t used;
    stack_t stack;
  };
  struct Case {
    const char* name;
    void (*handler)(int);
    bool blocked;
  };
  const Case cases[] = {
      {"as the system starts a program", SIG_DFL, false},
      {"its signal blocked by the parent", SIG_DFL, true},
      {"its signal ignored by the parent", SIG_IGN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool blocked = c.blocked;
    std::signal(SIGUSR2, c.handler);
    sigset_t own_signal;
    sigemptyset(&own_signal);
    sigaddset(&own_signal, SIGUSR2);
    sigprocmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &own_signal, nullptr);
    struct sigaction before_action;
    stack_t before_stack;
    sigaction(SIGUSR2, nullptr, &before_action);
    sigaltstack(nullptr, &before_stack);

    Seen seen{0, {}};
    ASSERT_TRUE(platform::run_on_own_stack(
        [](void* data) {
          Seen& out = *static_cast<Seen*>(data);
          volatile char room[128 << 10];
          room[0] = 1;
          room[sizeof room - 1] = 1;
          out.used = reinterpret_cast<std::uintptr_t>(&room[0]);
          sigaltstack(nullptr, &out.stack);
        },
        &seen));
    auto [low, high] = main_stack();
    ASSERT_LT(low, high);
    EXPECT_TRUE(seen.used < low || seen.used >= high)
        << "ran on the main stack";
    EXPECT_TRUE(seen.stack.ss_flags & SS_ONSTACK) << "not on its own stack";
    EXPECT_EQ(seen.stack.ss_size, std::size_t{256} << 10);

    struct sigaction after_action;
    stack_t after_stack;
    sigaction(SIGUSR2, nullptr, &after_action);
    sigaltstack(nullptr, &after_stack);
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_EQ(after_action.sa_handler, before_action.sa_handler);
    EXPECT_EQ(after_stack.ss_flags, before_stack.ss_flags);
    EXPECT_EQ(sigismember(&mask, SIGUSR2) == 1, blocked);
    EXPECT_EQ(after_action.sa_handler, c.handler);
    sigprocmask(SIG_UNBLOCK, &own_signal, nullptr);
    std::signal(SIGUSR2, SIG_DFL);
  }
}

// A SIGUSR2 from outside while the task's handler is set (one the parent
// left pending under its mask, one sent during the task) neither runs the
// task again nor ends the program.
TEST(PosixPlatform, OwnStackTaskRunsOnceWhateverSignalComesMeanwhile) {
  sigset_t own_signal;
  sigemptyset(&own_signal);
  sigaddset(&own_signal, SIGUSR2);
  sigprocmask(SIG_BLOCK, &own_signal, nullptr);
  kill(getpid(), SIGUSR2);
  int runs = 0;
  ASSERT_TRUE(platform::run_on_own_stack(
      [](void* data) {
        // (Sent once: a task run again would otherwise send it forever.)
        if (++*static_cast<int*>(data) == 1) kill(getpid(), SIGUSR2);
      },
      &runs));
  EXPECT_EQ(runs, 1);
  sigset_t pending;
  sigpending(&pending);
  ASSERT_EQ(sigismember(&pending, SIGUSR2), 0) << "left pending";
  sigprocmask(SIG_UNBLOCK, &own_signal, nullptr);
}

// Marks the stack below the caller, far past the room, with a byte that
// nothing writes there by chance; the lowest marked address.
constexpr unsigned char mark = 0xA5;
constexpr std::size_t marked = std::size_t{64} << 10;
[[gnu::noinline]] std::uintptr_t mark_stack() {
  char area[marked];
  std::memset(area, mark, sizeof area);
  asm volatile("" : : "r"(area) : "memory");  // the marks stay
  return reinterpret_cast<std::uintptr_t>(area);
}

// How far below its caller's frame start() reached: with the room, and
// with its calls alone (the stack they wrote, from the caller down to the
// first long stretch of marks left whole: the room is touched a byte a
// page, so most of its marks stay).
struct Reach {
  std::size_t room;
  std::size_t calls;
};
// (Not checked by AddressSanitizer: it reads the stack below its own frame.)
[[gnu::noinline, gnu::no_sanitize_address]] Reach start_reach() {
  char caller = 0;
  asm volatile("" : : "r"(&caller) : "memory");
  std::uintptr_t low = mark_stack();
  platform::start();
  const volatile unsigned char* byte =
      reinterpret_cast<const volatile unsigned char*>(low);
  while (*byte == mark) ++byte;
  std::uintptr_t top = reinterpret_cast<std::uintptr_t>(&caller);
  Reach reach{top - reinterpret_cast<std::uintptr_t>(byte), 0};
  constexpr std::size_t stretch = 256;
  std::size_t whole = 0;
  const volatile unsigned char* from =
      reinterpret_cast<const volatile unsigned char*>(top);
  for (byte = from; whole < stretch && byte > from - reach.room; --byte) {
    whole = *byte == mark ? whole + 1 : 0;
  }
  reach.calls = static_cast<std::size_t>(from - byte) - whole;
  return reach;
}

// The sanitizers' frames are larger than the program's own: the stack's
// figures are for the program as it ships.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool shipped_frames = false;
#else
constexpr bool shipped_frames = true;
#endif

// What start() must leave as it found it, once the room is taken: a later
// fault is what it was before.
struct Faults {
  struct sigaction action;
  bool blocked;
  stack_t own_stack;
};

Faults faults_now() {
  Faults now{};
  EXPECT_EQ(sigaction(SIGSEGV, nullptr, &now.action), 0);
  sigset_t mask;
  EXPECT_EQ(sigprocmask(SIG_BLOCK, nullptr, &mask), 0);
  now.blocked = sigismember(&mask, SIGSEGV) == 1;
  EXPECT_EQ(sigaltstack(nullptr, &now.own_stack), 0);
  return now;
}

// start() takes its room on the main stack at once: the stack below its
// caller is touched to the room's size, and no further than start()'s own
// frames (a few hundred bytes: a room a kilobyte larger fails this). The
// calls that set the refusal up need less of the stack than the quiz's
// normal run needs below main (672 bytes, doc/console.md): where they run
// out of it, the quiz could not have been played either. SIGSEGV
// is let through while the room is taken (a parent may have blocked it, or
// ignored it), then its handling, its mask and the signal stack are as they
// were.
TEST(PosixPlatform, StartTakesTheStackRoomAndLeavesFaultsAsTheyWere) {
  struct Case {
    const char* name;
    void (*handler)(int);
    bool blocked;
  };
  const Case cases[] = {
      {"as the system starts a program", SIG_DFL, false},
      {"SIGSEGV blocked by the parent", SIG_DFL, true},
      {"SIGSEGV ignored by the parent", SIG_IGN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::signal(SIGSEGV, c.handler);
    sigset_t fault_only;
    sigemptyset(&fault_only);
    sigaddset(&fault_only, SIGSEGV);
    sigprocmask(c.blocked ? SIG_BLOCK : SIG_UNBLOCK, &fault_only, nullptr);
    Faults before = faults_now();
    Reach reach = start_reach();
    EXPECT_GE(reach.room, platform::stack_room);
    if (shipped_frames) {
      EXPECT_LT(reach.room, platform::stack_room + 1024);
      EXPECT_LT(reach.calls, 672u);
    }
    Faults after = faults_now();
    EXPECT_EQ(after.action.sa_handler, c.handler);
    EXPECT_EQ(after.blocked, c.blocked);
    EXPECT_EQ(after.own_stack.ss_flags, before.own_stack.ss_flags);
    sigprocmask(SIG_UNBLOCK, &fault_only, nullptr);
    std::signal(SIGSEGV, SIG_DFL);
  }
}

TEST(PosixPlatform, WritesAllAndReadsToTheEnd) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_TRUE(platform::write(ends[1], "line\r\n", 6, 0));
  close(ends[1]);
  char buffer[256];
  std::size_t got = 0;
  EXPECT_EQ(platform::read(ends[0], buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(buffer, got), "line\r\n");
  EXPECT_EQ(platform::read(ends[0], buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 0u);
  close(ends[0]);
  EXPECT_EQ(platform::read(ends[0], buffer, sizeof buffer, got), 6);
  EXPECT_FALSE(platform::write(ends[0], "x", 1, 0));
}

void set_nonblocking(int fd) {
  ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
}

// A non-blocking pipe that is full, or empty, is waited on until the other
// side moves, and nothing is lost.
TEST(PosixPlatform, NonBlockingPipesAreWaitedOn) {
  Pipe out;
  set_nonblocking(out.writer());
  std::string lines(200000, 'z');  // more than a pipe holds
  std::size_t arrived = 0;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char buffer[4096];
    ssize_t n;
    while (arrived < lines.size() &&
           (n = __real_read(out.reader(), buffer, sizeof buffer)) > 0) {
      arrived += static_cast<std::size_t>(n);
    }
  });
  EXPECT_TRUE(platform::write(out.writer(), lines.data(), lines.size(), 0));
  reader.join();
  EXPECT_EQ(arrived, lines.size());

  Pipe in;
  set_nonblocking(in.reader());
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    __real_write(in.writer(), "B\n", 2);
  });
  char buffer[256];
  std::size_t got = 0;
  EXPECT_EQ(platform::read(in.reader(), buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(buffer, got), "B\n");
  writer.join();
}

}  // namespace
