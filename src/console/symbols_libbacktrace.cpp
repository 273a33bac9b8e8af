// Line information from the executable's own DWARF, read by GCC's
// libbacktrace, which also reports the calls inlined at an address.
#include <backtrace.h>

#include "console/own_file.h"
#include "console/symbols.h"

namespace {

struct Found {
  LineInfo* out;
  std::size_t capacity;
  std::size_t count;
};

// A report is written once, on the way out: failures only mean less detail.
void ignore_error(void*, const char*, int) {}

// Made by the first report, which may run on a stack of its own.
backtrace_state* reader_state = nullptr;

// The reader's state, made on first use; null when memory refused it.
backtrace_state* open_reader() {
  if (reader_state == nullptr) {
    reader_state = backtrace_create_state(own_file(), 0, ignore_error, nullptr);
  }
  return reader_state;
}

int on_frame(void* data, std::uintptr_t, const char* file, int line,
             const char* routine) {
  Found& found = *static_cast<Found*>(data);
  if (file == nullptr && routine == nullptr) return 0;
  LineInfo& info = found.out[found.count++];
  set_routine(info, routine);
  set_file(info, file);
  info.line = line > 0 ? static_cast<unsigned>(line) : 0;
  return found.count == found.capacity ? 1 : 0;
}

// Without debug information the symbol table still names the routine.
void on_symbol(void* data, std::uintptr_t, const char* name, std::uintptr_t,
               std::uintptr_t) {
  Found& found = *static_cast<Found*>(data);
  if (name == nullptr) return;
  LineInfo& info = found.out[found.count++];
  set_routine(info, name);
  set_file(info, nullptr);
  info.line = 0;
}

}  // namespace

std::size_t describe(std::uintptr_t address, LineInfo* out,
                     std::size_t capacity) {
  backtrace_state* reader = open_reader();
  if (reader == nullptr) return 0;  // memory refused it: no names
  Found found{out, capacity, 0};
  backtrace_pcinfo(reader, address, on_frame, ignore_error, &found);
  if (found.count == 0) {
    backtrace_syminfo(reader, address, on_symbol, ignore_error, &found);
  }
  return found.count;
}
