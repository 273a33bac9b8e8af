// Linux answer memory when the system refuses: the test program is also
// linked with --wrap=mmap and --wrap=mremap, so that a test can make a
// mapping call fail, and sees every area the memory code was given.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

#include "console/memory.h"

namespace {

std::deque<int> mmap_script;    // errors for the next calls; 0: the real one
std::deque<int> mremap_script;  // the same for mremap
std::vector<std::pair<void*, std::size_t>> areas;  // what the calls gave

// The next scripted error, or 0 for the real call.
int next_error(std::deque<int>& script) {
  if (script.empty()) return 0;
  int error = script.front();
  script.pop_front();
  return error;
}

}  // namespace

extern "C" {
void* __real_mmap(void* at, size_t length, int protection, int flags, int fd,
                  off_t offset);
void* __real_mremap(void* old, size_t old_length, size_t length, int flags,
                    ...);

void* __wrap_mmap(void* at, size_t length, int protection, int flags, int fd,
                  off_t offset) {
  if (int error = next_error(mmap_script); error != 0) {
    errno = error;
    return MAP_FAILED;
  }
  void* got = __real_mmap(at, length, protection, flags, fd, offset);
  if (got != MAP_FAILED) areas.emplace_back(got, length);
  return got;
}

void* __wrap_mremap(void* old, size_t old_length, size_t length, int flags,
                    ...) {
  std::va_list rest;
  va_start(rest, flags);
  void* to = (flags & MREMAP_FIXED) != 0 ? va_arg(rest, void*) : nullptr;
  va_end(rest);
  if (int error = next_error(mremap_script); error != 0) {
    errno = error;
    return MAP_FAILED;
  }
  void* got = __real_mremap(old, old_length, length, flags, to);
  if (got != MAP_FAILED) areas.emplace_back(got, length);
  return got;
}
}

namespace {

// Whether any page of the area is still mapped.
bool still_mapped(void* start, std::size_t length) {
  std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  unsigned char resident = 0;
  for (std::size_t at = 0; at < length; at += page) {
    if (mincore(static_cast<char*>(start) + at, 1, &resident) == 0) {
      return true;
    }
  }
  return false;
}

// Bytes the C heap has given out and not had back.
std::size_t heap_in_use() {
  struct mallinfo2 now = mallinfo2();
  return now.uordblks + now.hblkhd;
}

char pattern(std::size_t at) { return static_cast<char>(at * 7 + 1); }

constexpr std::size_t mib = std::size_t{1} << 20;

// A block grown from `from` to `to` bytes while the system answers as
// scripted: it gets the memory or keeps what it had, every byte kept either
// way, and grows again after; once freed, no area the memory code was given is
// left mapped, and the heap has its block back.
TEST(LinuxMemory, RefusedMappingsLoseNeitherBytesNorMemory) {
  struct Case {
    const char* name;
    std::size_t from;
    std::size_t to;
    std::deque<int> mmap_errors;
    std::deque<int> mremap_errors;
    bool grown;
  };
  const Case cases[] = {
      {"heap to a mapping", 512 << 10, mib, {}, {}, true},
      {"heap to a mapping not on a huge page",
       512 << 10,
       mib,
       {ENOMEM},
       {},
       true},
      {"heap to no mapping at all",
       512 << 10,
       mib,
       {ENOMEM, ENOMEM},
       {},
       false},
      {"a mapping grown", 2 * mib, 4 * mib, {}, {}, true},
      {"not in place: moved to a huge page",
       2 * mib,
       4 * mib,
       {},
       {ENOMEM},
       true},
      {"the move failing: the kernel moves it",
       2 * mib,
       4 * mib,
       {},
       {ENOMEM, ENOMEM},
       true},
      {"no fresh area: the kernel moves it",
       2 * mib,
       4 * mib,
       {ENOMEM},
       {ENOMEM},
       true},
      {"nothing works", 2 * mib, 4 * mib, {}, {ENOMEM, ENOMEM, ENOMEM}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t heap_before = heap_in_use();
    areas.clear();
    char* block =
        static_cast<char*>(platform::resize_memory(nullptr, 0, c.from));
    ASSERT_NE(block, nullptr);
    for (std::size_t at = 0; at < c.from; ++at) block[at] = pattern(at);

    mmap_script = c.mmap_errors;
    mremap_script = c.mremap_errors;
    char* grown =
        static_cast<char*>(platform::resize_memory(block, c.from, c.to));
    EXPECT_TRUE(mmap_script.empty() && mremap_script.empty());
    mmap_script.clear();
    mremap_script.clear();
    EXPECT_EQ(grown != nullptr, c.grown);
    std::size_t size = grown != nullptr ? c.to : c.from;
    if (grown != nullptr) block = grown;
    for (std::size_t at = 0; at < c.from; ++at) {
      if (block[at] != pattern(at)) FAIL() << "byte " << at << " lost";
    }
    if (grown != nullptr) block[c.to - 1] = 'z';
    // Grown once more, with no fresh area to be had, as under a limit: a
    // mapping that moved is still one piece, which mremap can grow.
    mmap_script = {ENOMEM};
    grown = static_cast<char*>(platform::resize_memory(block, size, 2 * size));
    mmap_script.clear();
    ASSERT_NE(grown, nullptr);
    block = grown;
    size *= 2;

    platform::free_memory(block, size);
    for (auto [start, length] : areas) {
      EXPECT_FALSE(still_mapped(start, length)) << length << " bytes left";
    }
    // (The scripts take a little of the heap themselves.)
    EXPECT_LT(heap_in_use(), heap_before + c.from / 2) << "a heap block held";
  }
}

}  // namespace
