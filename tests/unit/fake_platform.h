// A scripted operating system for the console layer: input handed out in
// reads of a chosen size, every write recorded, exit turned into an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fake {

// Thrown where the process would end.
struct Exited {
  std::uint16_t status;
};

// Starts over: standard input holds `input`, handed out at most `chunk`
// bytes per read; nothing written, nothing failing.
void reset(std::string input = {}, std::size_t chunk = 256);

// The same, with the read sizes taken from `chunks` in turn, over and over.
void reset(std::string input, std::vector<std::size_t> chunks);

// Reads of standard input succeed `successes` more times, then fail with
// `code`.
void fail_reads(std::uint16_t code, std::size_t successes = 0);

// Writes to `handle` succeed `successes` more times, then fail.
void fail_writes(int handle, std::size_t successes = 0);

// Each write call made to the handle, in order.
const std::vector<std::string>& writes(int handle);

// All bytes written to the handle.
std::string written(int handle);

// How many reads were made.
std::size_t reads();

// From now on a request for a block larger than `limit` bytes is refused.
void refuse_memory_above(std::size_t limit);

// How many times memory was asked for (a new block or a resized one).
std::size_t resizes();

// How many blocks are held: given out and not yet freed.
std::size_t blocks();

// The return addresses the stack walk finds, innermost first.
void set_stack(std::vector<std::uintptr_t> addresses);

// From now on no stack of the program's own can be had.
void refuse_own_stack();

// How many tasks ran on a stack of the program's own.
std::size_t own_stack_runs();

}  // namespace fake
