// How a fuzz input is read: a schedule of read sizes, then the bytes that
// standard input holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/stream.h"
#include "fake_platform.h"

struct FuzzInput {
  std::vector<std::size_t> chunks;  // read sizes, 1 to 300, used in turn
  std::string bytes;
};

// The first byte says how many sizes follow (0 to 15), two bytes each.
inline FuzzInput split_fuzz_input(const std::uint8_t* data, std::size_t size) {
  FuzzInput input;
  std::size_t at = 0;
  std::size_t count = size > 0 ? data[at++] % 16 : 0;
  for (; count > 0 && at + 2 <= size; --count, at += 2) {
    unsigned value = data[at] | static_cast<unsigned>(data[at + 1]) << 8;
    input.chunks.push_back(1 + value % 300);
  }
  if (input.chunks.empty()) input.chunks.push_back(256);
  input.bytes.assign(reinterpret_cast<const char*>(data) + at, size - at);
  return input;
}

// Opens the console on a fake system whose standard input is the fuzz input.
inline FuzzInput open_fuzzed_console(const std::uint8_t* data,
                                     std::size_t size) {
  FuzzInput input = split_fuzz_input(data, size);
  fake::reset(input.bytes, input.chunks);
  open_console();
  return input;
}
