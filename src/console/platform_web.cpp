// The console layer in the browser: the program is WebAssembly, and the page
// that runs it (or, for the tests, a node launcher) plays the system. Their
// side of each call is in platform_web.js.
#include "console/platform.h"

extern "C" {
// Reads up to `capacity` bytes into `buffer`, waiting for the page without
// blocking it; 0 and `got`, or an error code.
int qav_read(char* buffer, std::size_t capacity, std::size_t* got);
// Hands bytes to the page; 0 when it did not take them all.
int qav_write(platform::Handle handle, const char* bytes, std::size_t size);
// Code offsets of the active calls, innermost first.
std::size_t qav_stack(std::uintptr_t* addresses, std::size_t capacity);
// Tells the page the status; the program never runs again.
void qav_exit(int status);
}

namespace platform {

void start() {}

Handle standard_handle(int which) { return which; }

unsigned code_page(Handle, bool) { return 0; }

std::uint16_t read(Handle, char* buffer, std::size_t capacity,
                   std::size_t& got) {
  got = 0;
  return static_cast<std::uint16_t>(qav_read(buffer, capacity, &got));
}

bool write(Handle handle, const char* bytes, std::size_t size, unsigned) {
  return qav_write(handle, bytes, size) != 0;
}

std::size_t stack_trace(std::uintptr_t* addresses, std::size_t capacity) {
  return qav_stack(addresses, capacity);
}

// The module's stack is its own, sized when it is built: no limit set
// outside reaches it.
bool run_on_own_stack(void (*task)(void*), void* data) {
  task(data);
  return true;
}

[[noreturn]] void exit_process(std::uint16_t status) {
  qav_exit(status);
  // The call above unwinds the program's stack and never comes back.
  __builtin_unreachable();
}

}  // namespace platform
