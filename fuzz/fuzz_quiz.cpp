// The whole quiz on any input, cut into reads of any size: it ends normally
// with a score from 0 to 30, and every line it writes is one of its own.
#include <cstdlib>
#include <set>
#include <string>

#include "console/stop.h"
#include "console/stream.h"
#include "fake_platform.h"
#include "fuzz_input.h"
#include "quiz/quiz.h"

namespace {

std::set<std::string> known_lines() {
  std::set<std::string> lines = {"", "QAV by Morvi Dastrane v1.0 1/3/17",
                                 "Use upper case letters to answer qusetions"};
  for (const Question& question : question_bank) {
    lines.emplace(question.text);
    for (std::string_view option : question.options) lines.emplace(option);
  }
  return lines;
}

void check_output() {
  static const std::set<std::string> known = known_lines();
  const std::string score = "Your score: " + std::to_string(points) + "/30";
  for (const std::string& write : fake::writes(1)) {
    if (write.size() < 2 || write.compare(write.size() - 2, 2, "\r\n") != 0) {
      std::abort();
    }
    std::string line = write.substr(0, write.size() - 2);
    if (known.count(line) == 0 && line != score) std::abort();
  }
  if (fake::writes(1).back() != score + "\r\n") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  open_fuzzed_console(data, size);
  install_release_hook(release_quiz);
  points = 0;
  try {
    run_quiz();
    stop(0, 0);
  } catch (const fake::Exited& exit) {
    if (exit.status != 0) std::abort();
  }
  if (points < 0 || points > 30) std::abort();
  check_output();
  return 0;
}
