#include "console/stop.h"

#include <gtest/gtest.h>

#include <string>

#include "console/error_codes.h"
#include "console/stream.h"
#include "fake_platform.h"

namespace {

// What the release hook saw when it ran, and how often it ran.
struct Seen {
  int calls = 0;
  std::string error_output;
  std::string output;
};
Seen seen;

void record() {
  ++seen.calls;
  seen.error_output = fake::written(2);
  seen.output = fake::written(1);
}

// A hook that fails in turn: the stop it enters must end the run, not call
// the hook again.
void record_and_stop() {
  record();
  stop_here(error_code::out_of_memory);
}

// Runs the stop with `code` after buffering a line on standard output; the
// exit status.
std::uint16_t stop_with(std::uint16_t code, ReleaseHook hook) {
  fake::reset();
  seen = Seen{};
  install_release_hook(hook);
  open_console();
  write_text(ConsoleOut, "unended");
  try {
    stop(code, 0x1234);
  } catch (const fake::Exited& exit) {
    return exit.status;
  }
  return 0xFFFF;
}

// The program's state goes first: nothing is reported or written out yet
// when the hook runs, and it runs once.
TEST(Stop, ReleasesFirstAndOnce) {
  for (std::uint16_t code : {std::uint16_t{0}, std::uint16_t{101}}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(stop_with(code, record), code);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.error_output, "");
    EXPECT_EQ(seen.output, "");
    EXPECT_EQ(fake::written(1), "unended");
    EXPECT_EQ(fake::written(2).empty(), code == 0);
  }
}

TEST(Stop, HookThatStopsAgainEndsTheRun) {
  EXPECT_EQ(stop_with(101, record_and_stop), error_code::out_of_memory);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(fake::written(1), "unended");
}

TEST(Stop, WithoutAHookStillEnds) {
  EXPECT_EQ(stop_with(6, nullptr), 6);
  EXPECT_EQ(fake::written(1), "unended");
}

}  // namespace
