// The console layer on Windows: raw ReadFile and WriteFile on the standard
// handles. The C runtime's text mode is never involved: CR LF is written
// once, by the streams, and byte 26 is theirs to interpret.
#include <windows.h>

#include "console/platform.h"
#include "console/windows_rules.h"

namespace platform {

namespace {

HANDLE native(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void start() {}

Handle standard_handle(int which) {
  static const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                              STD_ERROR_HANDLE};
  return reinterpret_cast<Handle>(GetStdHandle(ids[which]));
}

unsigned code_page(Handle, bool input) {
  return input ? GetConsoleCP() : GetConsoleOutputCP();
}

std::uint16_t read(Handle handle, char* buffer, std::size_t capacity,
                   std::size_t& got) {
  DWORD count = 0;
  BOOL done = ReadFile(native(handle), buffer, static_cast<DWORD>(capacity),
                       &count, nullptr);
  got = done ? count : 0;
  return done ? 0 : read_error_code(GetLastError());
}

bool write(Handle handle, const char* bytes, std::size_t size,
           unsigned code_page) {
  DWORD count = 0;
  if (!WriteFile(native(handle), bytes, static_cast<DWORD>(size), &count,
                 nullptr)) {
    return false;
  }
  return count == size ||
         short_write_is_complete(is_console(native(handle)), code_page);
}

std::size_t stack_trace(std::uintptr_t* addresses, std::size_t capacity) {
  return RtlCaptureStackBackTrace(0, static_cast<DWORD>(capacity),
                                  reinterpret_cast<PVOID*>(addresses), nullptr);
}

// The main thread's stack is reserved whole when the program starts, at the
// size the program was linked with: no limit set by a parent shrinks it.
bool run_on_own_stack(void (*task)(void*), void* data) {
  task(data);
  return true;
}

[[noreturn]] void exit_process(std::uint16_t status) { ExitProcess(status); }

}  // namespace platform
