#include "console/report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/stop.h"
#include "console/stream.h"
#include "fake_platform.h"

namespace {

LineInfo info(const char* routine, const char* file, unsigned line) {
  LineInfo made{};
  std::strcpy(made.routine, routine);
  std::strcpy(made.file, file);
  made.line = line;
  return made;
}

TEST(Report, TraceLineCarriesWhatIsKnown) {
  struct Case {
    LineInfo known;
    const char* tail;  // after "  $0000000000ABCDEF"
  };
  const Case cases[] = {
      {info("run_quiz()", "src/quiz/quiz.cpp", 56),
       "  run_quiz(),  line 56 of src/quiz/quiz.cpp"},
      {info("run_quiz()", "src/quiz/quiz.cpp", 0),
       "  run_quiz(),  of src/quiz/quiz.cpp"},
      {info("", "src/quiz/quiz.cpp", 56), "   line 56 of src/quiz/quiz.cpp"},
      {info("main", "", 10), "  main"},
  };
  for (const Case& c : cases) {
    fake::reset();
    open_console();
    write_trace_line(0xABCDEF, &c.known);
    EXPECT_EQ(fake::written(2),
              std::string("  $0000000000ABCDEF") + c.tail + "\r\n");
  }
  fake::reset();
  open_console();
  write_trace_line(0xFFFFFFFFFFFFFFFF, nullptr);
  EXPECT_EQ(fake::written(2), "  $FFFFFFFFFFFFFFFF\r\n");
}

// The stop on a failure: the report on standard error, each line handed
// over as it ends, and the code as the exit status even when standard error
// cannot take the report.
TEST(Report, StopWritesItThenExitsWithTheCode) {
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

TEST(Report, NormalStopWritesNone) {
  fake::reset();
  open_console();
  try {
    stop(0, 0);
  } catch (const fake::Exited& exit) {
    EXPECT_EQ(exit.status, 0);
  }
  EXPECT_TRUE(fake::writes(2).empty());
}

}  // namespace
