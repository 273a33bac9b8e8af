// The memory for answers the build takes (memory_linux.cpp, or the plain
// heap of memory_heap.cpp), with the system's real answers.
#include "console/memory.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

char pattern(std::size_t at) { return static_cast<char>(at * 7 + at / 4096); }

// A block grown from small through the sizes that change how it is held
// (heap, own mapping, the same mapping, a moved mapping) keeps every byte.
TEST(Memory, GrowingKeepsItsBytes) {
  const std::size_t sizes[] = {100,           512 << 10, 1 << 20, (1 << 20) + 1,
                               (2 << 20) + 5, 4 << 20,   64 << 20};
  char* block = nullptr;
  std::size_t size = 0;
  for (std::size_t next : sizes) {
    SCOPED_TRACE(next);
    block = static_cast<char*>(platform::resize_memory(block, size, next));
    ASSERT_NE(block, nullptr);
    for (std::size_t at = 0; at < size; ++at) {
      if (block[at] != pattern(at)) FAIL() << "byte " << at << " lost";
    }
    for (std::size_t at = size; at < next; ++at) block[at] = pattern(at);
    size = next;
  }
  platform::free_memory(block, size);
}

}  // namespace
