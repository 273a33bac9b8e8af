// Memory for answer texts on any POSIX system: the C heap. The text grows
// by doubling, so even a realloc that copies keeps a long line linear.
#include <cstdlib>

#include "console/memory.h"

namespace platform {

void* resize_memory(void* block, std::size_t, std::size_t size) {
  return std::realloc(block, size);
}

void free_memory(void* block, std::size_t) { std::free(block); }

}  // namespace platform
