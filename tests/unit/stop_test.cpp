#include "console/stop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The stop on a failure: the report on standard error, each line handed
// over as it ends, and the code as the exit status even when standard error
// cannot take the report.
TEST(Stop, OnAFailureReportsThenExitsWithTheCode) {
  for (bool errors_fail : {false, true}) {
    fake::reset();
    open_console();
    if (errors_fail) fake::fail_writes(2);
    try {
      stop(101, 0x1234);
      FAIL() << "the stop returned";
    } catch (const fake::Exited& exit) {
      EXPECT_EQ(exit.status, 101);
    }
    const std::vector<std::string>& lines = fake::writes(2);
    if (errors_fail) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "Runtime error 101 at $0000000000001234\r\n");
    EXPECT_EQ(lines[1].substr(0, 19), "  $0000000000001234");
    EXPECT_EQ(lines.back(), "\r\n");
  }
}

// A normal end writes no report, and its last write-out is checked like any
// other: output lost there ends the run with 101, not 0.
TEST(Stop, NormalEndWritesNoReportAndChecksTheLastWriteOut) {
  for (bool output_fails : {false, true}) {
    fake::reset();
    open_console();
    write_text(ConsoleOut, "unended");
    if (output_fails) fake::fail_writes(1);
    try {
      stop(0, 0);
    } catch (const fake::Exited& exit) {
      EXPECT_EQ(exit.status, output_fails ? 101 : 0);
    }
    EXPECT_EQ(fake::written(1), output_fails ? "" : "unended");
    EXPECT_TRUE(fake::writes(2).empty());
  }
}

}  // namespace
