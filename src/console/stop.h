// The orderly stop: the one way the program ends, normally or on a failure.
#pragma once

#include <cstdint>

// The code for an answer that could not get the memory it needs.
constexpr std::uint16_t out_of_memory = 203;

// Releases the program's state, reports a non-zero code with its location,
// writes out the output streams and ends the process with the code.
[[noreturn]] void stop(std::uint16_t code, std::uintptr_t location);

// stop() with the address this is called from as the failure location.
[[noreturn]] void stop_here(std::uint16_t code);

// Defined by the program: frees what it holds. The stop calls it once.
void release_state();
