#include "quiz/quiz.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/stop.h"
#include "console/stream.h"
#include "fake_platform.h"

namespace {

// Runs the quiz on `input` up to the stop; the exit status.
std::uint16_t run(std::string input, std::size_t chunk = 256) {
  release(answer);
  fake::reset(std::move(input), chunk);
  install_release_hook(release_quiz);
  open_console();
  points = 0;
  try {
    run_quiz();
    stop(0, 0);
  } catch (const fake::Exited& exit) {
    return exit.status;
  }
  return 0xFFFF;
}

TEST(Quiz, AttemptsScoreThreeTwoOneNothing) {
  // Question 1 (key A) on each attempt, and never.
  const std::pair<const char*, int> cases[] = {
      {"A\n", 3}, {"a\nA\n", 2}, {"x\n\nA\n", 1}, {"A \n A\nB\n", 0}};
  for (auto [input, score] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(run(input), 0);
    EXPECT_EQ(points, score);
  }
}

// After the score line the quiz waits for one more line, however it arrives:
// here "ab", then "c" and its line end, in separate reads.
TEST(Quiz, WaitsForOneMoreLineAtTheEnd) {
  fake::reset(
      "A\nD\nC\nB\nB\nD\nC\nA\nB\nC\nab"
      "c\nafter\n",
      std::vector<std::size_t>{20, 2, 2, 6});
  open_console();
  release(answer);
  points = 0;
  run_quiz();
  EXPECT_EQ(points, 30);
  Text rest = read_line_text(ConsoleIn);
  EXPECT_EQ(view(rest), "after");
  release(rest);
}

TEST(Quiz, StopsAtTheFirstFailedWrite) {
  // Title, blank, instruction, blank, then the first line of question 1.
  fake::reset();
  open_console();
  fake::fail_writes(1, 4);
  try {
    run_quiz();
    FAIL() << "the quiz ran on after a failed write";
  } catch (const fake::Exited& exit) {
    EXPECT_EQ(exit.status, 101);
  }
  EXPECT_EQ(fake::writes(1).size(), 4u);
  EXPECT_EQ(fake::reads(), 0u);
}

TEST(Quiz, FailedReadStopsWithItsCodeAndReleasesTheAnswer) {
  fake::reset("A\n", 1);
  install_release_hook(release_quiz);
  open_console();
  points = 0;
  try {
    ask_question(question_bank[0]);  // reads "A" and leaves it in answer
    fake::fail_reads(6);
    ask_question(question_bank[1]);
    FAIL() << "the quiz ran on after a failed read";
  } catch (const fake::Exited& exit) {
    EXPECT_EQ(exit.status, 6);
  }
  EXPECT_EQ(points, 3);
  EXPECT_EQ(answer.data, nullptr);
}

// Each answer is given back when the next one is read, the last at the stop:
// thirty wrong answers long enough to need memory leave nothing held.
TEST(Quiz, EveryAnswerIsGivenBack) {
  std::string input;
  for (int i = 0; i < 30; ++i) input += std::string(1000, 'x') + "\n";
  EXPECT_EQ(run(input), 0);
  EXPECT_EQ(points, 0);
  EXPECT_EQ(fake::blocks(), 0u);
}

// The wait for Enter after the score is checked like every read before it.
TEST(Quiz, FailedReadAtTheFinalWaitStopsWithItsCode) {
  release(answer);
  fake::reset("A\nD\nC\nB\nB\nD\nC\nA\nB\nC\n");
  fake::fail_reads(5, 1);  // the keys come in one read; the next one fails
  open_console();
  points = 0;
  try {
    run_quiz();
    FAIL() << "the quiz ended normally after a failed read";
  } catch (const fake::Exited& exit) {
    EXPECT_EQ(exit.status, 5);
  }
  EXPECT_EQ(points, 30);
  EXPECT_EQ(fake::written(2).rfind("Runtime error 5 at $", 0), 0u);
}

}  // namespace
