// Test helper: nonblocking [--fill] FD... -- PROGRAM [ARG...]
// Sets O_NONBLOCK on each descriptor FD, as a parent that shares a pipe may
// leave it, then runs PROGRAM in its own place. With --fill, the pipe on
// descriptor 1 is first filled with '#' until it takes no more, so that
// PROGRAM's first write finds it full.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool fill(int fd) {
  char block[4096];
  std::memset(block, '#', sizeof block);
  for (;;) {
    if (write(fd, block, sizeof block) > 0) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    return false;
  }
  // A pipe may take less than a whole block when nearly full.
  while (write(fd, block, 1) == 1) {
  }
  return errno == EAGAIN || errno == EWOULDBLOCK;
}

}  // namespace

int main(int argc, char** argv) {
  int at = 1;
  bool filled = argc > 1 && std::strcmp(argv[1], "--fill") == 0;
  if (filled) ++at;
  for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
    int fd = std::atoi(argv[at]);
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
      std::perror("nonblocking: fcntl");
      return 125;
    }
  }
  if (at + 1 >= argc) {
    std::fputs("usage: nonblocking [--fill] FD... -- PROGRAM [ARG...]\n",
               stderr);
    return 125;
  }
  if (filled && !fill(1)) {
    std::perror("nonblocking: fill");
    return 125;
  }
  execvp(argv[at + 1], argv + at + 1);
  std::perror("nonblocking: exec");
  return 126;
}
