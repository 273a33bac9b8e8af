// Memory for answer texts. One file implements this, picked by the build:
//   memory_linux.cpp  Linux (mappings of their own for long answers)
//   memory_heap.cpp   the C heap: macOS and the BSDs (and Linux's portable
//                     build, which tests that path), and the web page
//   memory_win32.cpp  Windows: the process heap
// The unit tests link a scripted fake instead.
#pragma once

#include <cstddef>

namespace platform {

// A block of `size` bytes that starts with the bytes of `block`, a block of
// `old_size` bytes (null: a new block); null when there is no memory, and the
// old block then stays as it was.
void* resize_memory(void* block, std::size_t old_size, std::size_t size);

// Gives back a block of `size` bytes from resize_memory (null: nothing).
void free_memory(void* block, std::size_t size);

}  // namespace platform
