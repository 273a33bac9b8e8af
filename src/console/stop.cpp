#include "console/stop.h"

#include "console/platform.h"
#include "console/report.h"
#include "console/stream.h"

[[noreturn]] void stop(std::uint16_t code, std::uintptr_t location) {
  release_state();
  if (code != 0) {
    // Whatever fails while reporting goes unnoticed: the code stays the
    // first failure's.
    write_report(code, location);
    io_error = 0;
  }
  write_out(ConsoleErr);
  io_error = 0;
  write_out(ConsoleOut);
  // The last write-out is checked like every other: a run that looked
  // fine must not end with 0 when its output was lost.
  if (code == 0 && io_error != 0) code = io_error;
  platform::exit_process(code);
}

[[gnu::noinline]] void stop_here(std::uint16_t code) {
  stop(code, return_address());
}
