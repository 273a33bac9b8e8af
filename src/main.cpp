// qav: a ten-question multiple-choice quiz for the text console.
#include "console/platform.h"
#include "console/stop.h"
#include "console/stream.h"
#include "quiz/quiz.h"

int main() {
  platform::start();
  install_release_hook(release_quiz);
  open_console();
  run_quiz();
  stop(0, 0);
}
