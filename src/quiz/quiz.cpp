/*
 * Plays the quiz over the console streams. Each question is shown again before every attempt, up
 * to three, and a right answer adds to a total printed at the end. An io_check follows each stream
 * call, so a failure stops the program before the next one.
 */
#include "quiz/quiz.h"

#include "console/stop.h"
#include "console/stream.h"

std::int32_t points = 0;
std::int32_t counter = 0;
Text answer;

namespace {

constexpr std::int32_t attempts = 3;

void write_line(std::string_view line) {
  write_text(ConsoleOut, line);
  io_check();
  end_line(ConsoleOut);
  io_check();
}

void blank_line() {
  end_line(ConsoleOut);
  io_check();
}

void show(const Question& question) {
  write_line(question.text);
  for (std::string_view option : question.options) write_line(option);
}

void read_answer() {
  // Assigning a Text copies its pointer without freeing the old block, so that goes first.
  release(answer);
  answer = read_line_text(ConsoleIn);
  io_check();
  // read_line_text leaves the line end unread; without this the next answer would come back empty.
  skip_line(ConsoleIn);
  io_check();
}

}  // namespace

void ask_question(const Question& question) {
  counter = 0;
  while (counter < attempts) {
    ++counter;
    show(question);
    read_answer();
    if (view(answer) == question.key) {
      // 3 points on the first attempt, 2 on the second, 1 on the third.
      points += attempts + 1 - counter;
      return;
    }
  }
}

void run_quiz() {
  write_line("QAV by Morvi Dastrane v1.0 1/3/17");
  blank_line();
  write_line("Use upper case letters to answer qusetions");
  blank_line();
  for (const Question& question : question_bank) {
    ask_question(question);
    if (question.closing_blank_line) blank_line();
  }
  write_text(ConsoleOut, "Your score: ");
  io_check();
  write_int(ConsoleOut, points);
  io_check();
  write_text(ConsoleOut, "/30");
  io_check();
  end_line(ConsoleOut);
  io_check();
  skip_line(ConsoleIn);
  io_check();
}

void release_quiz() { release(answer); }
