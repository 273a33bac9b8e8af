// Memory for answer texts on Linux: small blocks from the C heap; a long
// answer in a mapping of its own, started on a huge-page boundary where the
// address space allows. Filling it then costs a fault per 2 MiB rather than
// per 4 KiB, and growing it moves page tables (mremap), not bytes.
// memory_heap.cpp is the plain twin for other systems.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/memory.h"

namespace platform {

namespace {

// Blocks of this size and more get a mapping of their own.
constexpr std::size_t own_mapping_threshold = std::size_t{1} << 20;
constexpr std::size_t huge_page = std::size_t{2} << 20;

// Rounded up to a multiple of `unit`, a power of two: a size, or an address.
std::uintptr_t round_up(std::uintptr_t size, std::size_t unit) {
  return (size + unit - 1) & ~(unit - 1);
}

// A mapping holds the block's size in whole pages and no more: a line that
// fits in the address space gets its memory, with or without huge pages.
std::size_t mapped_length(std::size_t size) {
  static const std::size_t page =
      static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return round_up(size, page);
}

void* map_anywhere(std::size_t length) {
  void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

// Fresh address space of `length` bytes starting on a huge page; not
// touched. Asks for a huge page more than it keeps, so it is the first
// choice only while memory is plentiful.
void* map_aligned(std::size_t length) {
  std::size_t padded = length + huge_page;
  if (padded < length) return nullptr;
  void* raw = map_anywhere(padded);
  if (raw == nullptr) return nullptr;
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t aligned = round_up(start, huge_page);
  std::size_t head = aligned - start;
  if (head != 0) munmap(raw, head);
  munmap(reinterpret_cast<void*>(aligned + length), padded - head - length);
  void* block = reinterpret_cast<void*>(aligned);
  madvise(block, length, MADV_HUGEPAGE);  // a hint: refused is fine
  return block;
}

// A first mapping for a block that lived on the heap until now.
void* leave_heap(void* block, std::size_t old_size, std::size_t length) {
  void* mapped = map_aligned(length);
  if (mapped == nullptr) mapped = map_anywhere(length);
  if (mapped == nullptr || block == nullptr) return mapped;
  std::memcpy(mapped, block, old_size);
  std::free(block);
  return mapped;
}

// The old pages moved to a fresh area on a huge page, old and new both mapped
// meanwhile. The move takes the whole area: a mapping must stay one piece
// for mremap to grow it again.
void* move_to_aligned(void* block, std::size_t old_length, std::size_t length) {
  void* fresh = map_aligned(length);
  if (fresh == nullptr) return nullptr;
  void* moved =
      mremap(block, old_length, length, MREMAP_MAYMOVE | MREMAP_FIXED, fresh);
  if (moved != MAP_FAILED) return moved;
  munmap(fresh, length);
  return nullptr;
}

void* grow_mapping(void* block, std::size_t old_length, std::size_t length) {
  // In place first: nothing moves and the start stays where it was.
  void* grown = mremap(block, old_length, length, 0);
  if (grown != MAP_FAILED) return grown;
  grown = move_to_aligned(block, old_length, length);
  if (grown != nullptr) return grown;
  // Where the kernel finds room: it counts only the growth against the
  // address-space limit, so this fails only when the line does not fit.
  grown = mremap(block, old_length, length, MREMAP_MAYMOVE);
  return grown == MAP_FAILED ? nullptr : grown;
}

}  // namespace

void* resize_memory(void* block, std::size_t old_size, std::size_t size) {
  if (size < own_mapping_threshold) return std::realloc(block, size);
  std::size_t length = mapped_length(size);
  if (length < size) return nullptr;
  if (block == nullptr || old_size < own_mapping_threshold) {
    return leave_heap(block, old_size, length);
  }
  std::size_t old_length = mapped_length(old_size);
  if (old_length == length) return block;  // the mapping already has room
  return grow_mapping(block, old_length, length);
}

void free_memory(void* block, std::size_t size) {
  if (block == nullptr) return;
  if (size >= own_mapping_threshold) {
    munmap(block, mapped_length(size));
  } else {
    std::free(block);
  }
}

}  // namespace platform
