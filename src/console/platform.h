// The operating system as the console layer sees it. One file per system
// implements this, picked by the build:
//   platform_posix.cpp  Linux (every Linux build), macOS and the BSDs
//   platform_win32.cpp  Windows
//   platform_web.cpp    the web page (with platform_web.js, the page's side)
// The unit tests link a scripted fake instead (tests/unit/fake_platform.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A standard handle: a file descriptor on POSIX, a HANDLE on Windows.
using Handle = std::intptr_t;

// Once, first thing in main: set the process up for the console layer.
// Where the main stack grows on demand under a limit (POSIX), it takes at
// once the room below its caller's frame that the deepest failing run's
// report needs there (stack_room); a stack that cannot grow that far ends the
// program there with a one-line message and status 202, before any
// question, rather than lose a report half-way. Where the stack is reserved
// whole (Windows, the web page) there is nothing to take.
void start();

// The room start() takes where the stack grows on demand: what the deepest
// failing run needs below main's frame (the failed read's report, whose
// stack walk runs on the main stack: 2,280 bytes on x86-64, 5,968 on 64-bit
// ARM, whose unwinder saves more registers; doc/console.md), a third or
// more on top for other compilers' frames.
#if defined(__aarch64__)
inline constexpr std::size_t stack_room = std::size_t{8} << 10;
#else
inline constexpr std::size_t stack_room = std::size_t{4} << 10;
#endif

// The standard input (0), output (1) or error (2) handle.
Handle standard_handle(int which);

// The code page tagged on a stream on this handle (0 where there is none).
unsigned code_page(Handle handle, bool input);

// Reads up to `capacity` bytes. Returns 0 and sets `got` (0 at the end of
// input), or returns the error code for a failed read.
std::uint16_t read(Handle handle, char* buffer, std::size_t capacity,
                   std::size_t& got);

// Hands `size` bytes to the system, 1 or more. False when they were not all
// written.
bool write(Handle handle, const char* bytes, std::size_t size,
           unsigned code_page);

// Return addresses of the active calls, innermost first; how many were found.
std::size_t stack_trace(std::uintptr_t* addresses, std::size_t capacity);

// Runs task(data) on a stack of the program's own, one that a small stack
// limit cannot cut short; false when no such stack could be had and the task
// did not run. The report reads the debug information there.
bool run_on_own_stack(void (*task)(void*), void* data);

// Ends the process with the given status.
[[noreturn]] void exit_process(std::uint16_t status);

}  // namespace platform
