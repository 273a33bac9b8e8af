// The streams stop at a failed check, the stop reports, and the report
// writes through the streams: a circle of calls, but one within the console
// layer, and one that runs once, since the stop never returns and the report
// checks nothing.
#include "console/stop.h"

#include "console/platform.h"
#include "console/report.h"
#include "console/stream.h"

namespace {

ReleaseHook release_hook = nullptr;

}  // namespace

void install_release_hook(ReleaseHook hook) { release_hook = hook; }

[[noreturn]] void stop(std::uint16_t code, std::uintptr_t location) {
  // Taken down before it runs: a hook that stopped again would find none
  // and could not loop.
  ReleaseHook release_state = release_hook;
  release_hook = nullptr;
  if (release_state != nullptr) release_state();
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
