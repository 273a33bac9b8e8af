// Memory for answer texts on Windows: the process heap.
#include <windows.h>

#include "console/memory.h"

namespace platform {

void* resize_memory(void* block, std::size_t, std::size_t size) {
  HANDLE heap = GetProcessHeap();
  return block == nullptr ? HeapAlloc(heap, 0, size)
                          : HeapReAlloc(heap, 0, block, size);
}

void free_memory(void* block, std::size_t) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace platform
