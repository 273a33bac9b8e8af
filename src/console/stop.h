// The orderly stop: the one way the program ends, normally or on a failure.
#pragma once

#include <cstdint>

// Releases the program's state (through the release hook), reports a
// non-zero code with its location, writes out the output streams and ends
// the process with the code.
[[noreturn]] void stop(std::uint16_t code, std::uintptr_t location);

// stop() with the address this is called from as the failure location.
[[noreturn]] void stop_here(std::uint16_t code);

// A function that frees what the program holds.
using ReleaseHook = void (*)();

// Installs the hook the stop calls first, once (null: nothing to release).
// The program installs its own at start; the console layer knows nothing
// of what lies above it.
void install_release_hook(ReleaseHook hook);

// The address the calling function returns to. The functions that use it
// (io_check, stop_here) are noinline: a failure's location is their return
// address, the place in the program's own code that found the failure.
// Always inlined, so that it reads its caller's return address, not its own.
[[gnu::always_inline]] inline std::uintptr_t return_address() {
  return reinterpret_cast<std::uintptr_t>(
      __builtin_extract_return_addr(__builtin_return_address(0)));
}
