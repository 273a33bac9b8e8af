// The quiz run: greets, asks the ten questions, shows the score.
#pragma once

#include <cstdint>

#include "console/text.h"
#include "quiz/question_bank.h"

extern std::int32_t points;   // the score, 0 to 30
extern std::int32_t counter;  // the attempt at the current question, 1 to 3
extern Text answer;           // the last answer line read

// Runs the whole quiz once; returns after the last line has been read.
void run_quiz();

// Runs up to three attempts at one question, adding its points.
void ask_question(const Question& question);

// Frees what the quiz holds: the program's release hook for the stop.
void release_quiz();
