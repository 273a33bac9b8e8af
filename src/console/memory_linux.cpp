// Memory for answer texts on Linux: small blocks from the C heap; a long
// answer in a mapping of its own on huge-page boundaries. Filling it costs a
// fault per 2 MiB rather than per 4 KiB, and growing it moves page tables
// (mremap), not bytes. memory_posix.cpp is the plain twin for other systems.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/memory.h"

namespace platform {

namespace {

// Blocks of this size and more get a mapping of their own.
constexpr std::size_t own_mapping_threshold = std::size_t{1} << 20;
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
  if (old_size >= own_mapping_threshold &&
      whole_huge_pages(old_size) == mapped_size) {
    return block;  // the mapping already has room
  }
  void* mapped = reserve_aligned(mapped_size);
  if (mapped == nullptr || block == nullptr) return mapped;
  if (old_size < own_mapping_threshold) {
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

}  // namespace

void* resize_memory(void* block, std::size_t old_size, std::size_t size) {
  if (size >= own_mapping_threshold) return map_block(block, old_size, size);
  return std::realloc(block, size);
}

void free_memory(void* block, std::size_t size) {
  if (block == nullptr) return;
  if (size >= own_mapping_threshold) {
    munmap(block, whole_huge_pages(size));
  } else {
    std::free(block);
  }
}

}  // namespace platform
