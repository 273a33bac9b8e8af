// The real POSIX platform file: what the fake cannot stand in for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "console/platform.h"

namespace {

char pattern(std::size_t at) { return static_cast<char>(at * 7 + at / 4096); }

// A block grown from small through the sizes that change how it is held
// (heap, own mapping, the same mapping, a moved mapping) keeps every byte.
TEST(PosixPlatform, GrowingMemoryKeepsItsBytes) {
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

}  // namespace
