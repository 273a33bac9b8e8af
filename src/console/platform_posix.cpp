// The console layer on a POSIX system: raw reads and writes on the file
// descriptors 0, 1 and 2, memory for answers, the stack walk, the exit.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <unwind.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/platform.h"

namespace platform {

namespace {

constexpr std::uint16_t invalid_handle = 6;
// Blocks this large get a mapping of their own, on huge-page boundaries:
// filling it costs a fault per 2 MiB rather than per 4 KiB, and growing it
// moves page tables, not bytes.
constexpr std::size_t own_mapping = std::size_t{1} << 20;
constexpr std::size_t huge_page = std::size_t{2} << 20;

// Rounded up to a huge-page boundary: a size, or an address.
std::uintptr_t whole_huge_pages(std::uintptr_t size) {
  return (size + huge_page - 1) & ~(huge_page - 1);
}

// Fresh address space of `size` bytes, aligned to a huge page; not touched.
void* reserve_aligned(std::size_t size) {
  std::size_t padded = size + huge_page;
  if (padded < size) return nullptr;
  void* raw = mmap(nullptr, padded, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t aligned = whole_huge_pages(start);
  std::size_t head = aligned - start;
  if (head != 0) munmap(raw, head);
  if (padded - head > size) {
    munmap(reinterpret_cast<void*>(aligned + size), padded - head - size);
  }
  void* block = reinterpret_cast<void*>(aligned);
  madvise(block, size, MADV_HUGEPAGE);  // a hint: refused is fine
  return block;
}

void* map_block(void* block, std::size_t old_size, std::size_t size) {
  std::size_t mapped_size = whole_huge_pages(size);
  if (mapped_size < size) return nullptr;
  if (old_size >= own_mapping && whole_huge_pages(old_size) == mapped_size) {
    return block;  // the mapping already has room
  }
  void* mapped = reserve_aligned(mapped_size);
  if (mapped == nullptr || block == nullptr) return mapped;
  if (old_size < own_mapping) {
    std::memcpy(mapped, block, old_size);
    std::free(block);
    return mapped;
  }
  // The old pages take the new place in one move.
  std::size_t old_mapped = whole_huge_pages(old_size);
  void* moved = mremap(block, old_mapped, old_mapped,
                       MREMAP_MAYMOVE | MREMAP_FIXED, mapped);
  if (moved == MAP_FAILED) {
    munmap(mapped, mapped_size);
    return nullptr;
  }
  return moved;
}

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

}  // namespace

void start() {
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
        return invalid_handle;
      default:
        return static_cast<std::uint16_t>(errno);
    }
  }
}

bool write(Handle handle, const char* bytes, std::size_t size, unsigned) {
  // A write the kernel completes in part is normal here: go on from where it
  // stopped. Only a failure, or a write of nothing, loses the line.
  while (size > 0) {
    ssize_t n = ::write(static_cast<int>(handle), bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && not_now(errno) && wait_for(handle, POLLOUT)) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void* resize_memory(void* block, std::size_t old_size, std::size_t size) {
  if (size >= own_mapping) return map_block(block, old_size, size);
  return std::realloc(block, size);
}

void free_memory(void* block, std::size_t size) {
  if (block == nullptr) return;
  if (size >= own_mapping) {
    munmap(block, whole_huge_pages(size));
  } else {
    std::free(block);
  }
}

std::size_t stack_trace(std::uintptr_t* addresses, std::size_t capacity) {
  Walk walk{addresses, capacity, 0};
  _Unwind_Backtrace(on_frame, &walk);
  return walk.count;
}

[[noreturn]] void exit_process(std::uint16_t status) { _exit(status & 0xFF); }

}  // namespace platform
