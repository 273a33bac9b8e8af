// A text of any length: the answer lines read from the console.
#pragma once

#include <cstddef>
#include <string_view>

struct Text {
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

// Appends bytes, growing geometrically; stops the program with 203 when the
// memory cannot be had.
void append(Text& text, const char* bytes, std::size_t size);

// Frees the bytes and leaves the text empty.
void release(Text& text);

inline std::string_view view(const Text& text) {
  return {text.data, text.size};
}
