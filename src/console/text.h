// A text of any length: the answer lines read from the console.
#pragma once

#include <cstddef>
#include <string_view>

// Bytes a text holds in place before it asks the system for memory: an
// answer is one letter, and the heap's first request alone costs more than
// the rest of reading it.
constexpr std::size_t text_in_place = 16;

// A copy of a text held in place holds its own bytes, and view() of it
// points into the text itself: keep the text while its view is in use.
struct Text {
  char* data = nullptr;  // memory of its own, or null: the bytes in place
  std::size_t size = 0;
  std::size_t capacity = 0;  // of `data`
  char in_place[text_in_place];
};

// Appends bytes, growing geometrically once they outgrow the room in
// place; stops the program with 203 when the memory cannot be had.
void append(Text& text, const char* bytes, std::size_t size);

// Frees the bytes and leaves the text empty.
void release(Text& text);

inline std::string_view view(const Text& text) {
  return {text.data != nullptr ? text.data : text.in_place, text.size};
}
