#include "console/text.h"

#include <cstring>

#include "console/error_codes.h"
#include "console/memory.h"
#include "console/stop.h"

namespace {

// Doubling keeps a long line linear; the allocator can extend a large block
// in place instead of copying it.
std::size_t grown_capacity(std::size_t capacity, std::size_t needed) {
  std::size_t next = capacity < 64 ? 64 : capacity;
  while (next < needed) {
    if (next > SIZE_MAX / 2) return needed;
    next *= 2;
  }
  return next;
}

bool resize(Text& text, std::size_t capacity) {
  void* grown = platform::resize_memory(text.data, text.capacity, capacity);
  if (grown == nullptr) return false;
  // Leaving the room in place: the bytes so far go along.
  if (text.data == nullptr) std::memcpy(grown, text.in_place, text.size);
  text.data = static_cast<char*>(grown);
  text.capacity = capacity;
  return true;
}

bool grow(Text& text, std::size_t needed) {
  if (needed < text.size) return false;  // the length itself overflowed
  std::size_t capacity = grown_capacity(text.capacity, needed);
  if (resize(text, capacity)) return true;
  // Twice the line may be more than the system gives while the line itself
  // still fits: out of memory means this line does not fit.
  return capacity != needed && resize(text, needed);
}

}  // namespace

void append(Text& text, const char* bytes, std::size_t size) {
  if (size == 0) return;
  std::size_t needed = text.size + size;
  // (Compared as the room left: a size near the largest would wrap `needed`
  // to a small number, which grow() below refuses and this must not take.)
  if (text.data == nullptr && size <= text_in_place - text.size) {
    std::memcpy(text.in_place + text.size, bytes, size);
    text.size = needed;
    return;
  }
  if (needed > text.capacity && !grow(text, needed)) {
    // Give the memory back first: the report needs some of its own.
    release(text);
    stop_here(error_code::out_of_memory);
  }
  std::memcpy(text.data + text.size, bytes, size);
  text.size = needed;
}

void release(Text& text) {
  if (text.data != nullptr) platform::free_memory(text.data, text.capacity);
  text.data = nullptr;
  text.size = 0;
  text.capacity = 0;
}
