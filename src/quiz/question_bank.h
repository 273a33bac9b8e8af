// The ten questions of the quiz, fixed at build time.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

struct Question {
  std::string_view text;                    // the question line, numbered
  std::array<std::string_view, 4> options;  // the lines for A, B, C and D
  std::string_view key;                     // the one correct answer line
  bool closing_blank_line;                  // a blank line once it is over
};

constexpr std::size_t question_count = 10;

extern const std::array<Question, question_count> question_bank;
