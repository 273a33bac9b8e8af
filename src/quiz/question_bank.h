// The ten questions of the quiz, fixed at build time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// One line of the bank, its bytes held in place. Every line is shorter than
// 80 characters, and a table of pointers to its texts would be relocated at
// every start of a position-independent program: this table needs none.
struct Line {
  static constexpr std::size_t room = 79;

  // Only at build time, from a literal: a line that does not fit is a
  // compile error.
  template <std::size_t length>
  consteval Line(const char (&text)[length])
      : size(static_cast<std::uint8_t>(length - 1)), bytes() {
    static_assert(length - 1 <= room, "a line of the bank is too long");
    for (std::size_t at = 0; at < length - 1; ++at) bytes[at] = text[at];
  }

  operator std::string_view() const { return {bytes, size}; }

  std::uint8_t size;
  char bytes[room];
};

struct Question {
  Line text;                    // the question line, numbered
  std::array<Line, 4> options;  // the lines for A, B, C and D
  Line key;                     // the one correct answer line
  bool closing_blank_line;      // a blank line once it is over
};

constexpr std::size_t question_count = 10;

extern const std::array<Question, question_count> question_bank;
