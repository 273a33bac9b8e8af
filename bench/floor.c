/* The floor qav is measured against: the same transcript from the same
   system calls (reads of 256 bytes, one write per line) and nothing else. It
   keeps no answer text, only what grading needs. */
#include <string.h>
#include <unistd.h>

/* The unread input is in[pos] up to in[end - 1], shared by refill and answer_is. Bytes left over
   after one answer stay here for the next, so a single read may serve several questions. */
static char in[256];
static size_t pos, end;
/* ended is never cleared: after a read that returns 0 or fails, no other read is made. after_cr
   carries a CR that was the last byte of one read over to the next. */
static int ended, after_cr;

/* Called only when the buffer is used up. Returns 1 with at least one unread byte, or 0 at the
   end; it loops because a read may hold nothing but the LF of a split CR LF. */
static int refill(void) {
  while (!ended) {
    ssize_t n = read(0, in, sizeof in);
    if (n <= 0) {
      ended = 1;
      return 0;
    }
    pos = 0;
    end = (size_t)n;
    if (after_cr && in[0] == '\n') pos = 1;
    after_cr = 0;
    if (pos < end) return 1;
  }
  return 0;
}

/* The text may be at most 126 bytes, since CR LF takes two of the 128. A short or failed write
   ends the program with status 101. */
static void line(const char *text) {
  char out[128];
  size_t n = strlen(text);
  memcpy(out, text, n);
  memcpy(out + n, "\r\n", 2);
  if (write(1, out, n + 2) != (ssize_t)(n + 2)) _exit(101);
}

/* Reads one answer line; whether it is exactly `key`. */
static int answer_is(char key) {
  size_t length = 0;
  char first = 0;
  for (;;) {
    /* Input that ends without a line end still counts: a final "A" matches key 'A'. */
    if (pos == end && !refill()) return length == 1 && first == key;
    size_t at = pos;
    while (at < end && in[at] != '\n' && in[at] != '\r' && in[at] != 26) ++at;
    /* Only the first byte and the running length are kept, so a line may span many reads; "AB" has
       length 2 and fails. */
    if (length == 0 && at > pos) first = in[pos];
    length += at - pos;
    pos = at;
    if (at == end) continue;
    /* Byte 26 is left unread, so every later call stops on it at once with an empty answer. */
    if (in[at] != 26) {
      pos = at + 1;
      if (in[at] == '\r') {
        /* The next byte is not here yet; reading for it now could block before the answer is
           graded. */
        if (pos == end)
          after_cr = 1;
        else if (in[pos] == '\n')
          ++pos;
      }
    }
    return length == 1 && first == key;
  }
}

static const char *questions[10][5] = {
    {"1)  What would give you a random number from 3 to 10? (1F)",
     "    A: random(8)+3", "    B: random(7)+3", "    C: random(3)+10",
     "    D: random(10)+3"},
    {"2)  What is the width of a window? (2B)", "    A: 70", "    B: 82",
     "    C: 79", "    D: 80"},
    {"3)  What char function outputs a longint? (3A)", "    A: pred",
     "    B: succ", "    C: ord", "    D: chr"},
    {"4)  Which is a standalone function? (3E)", "    A: copy", "    B: delete",
     "    C: concat", "    D: length"},
    {"5)  Which loop needs to remain true to continue? (4A)",
     "    A: For To Do", "    B: While Do", "    C: Repeat Until",
     "    D: both B and C"},
    {"6)  Arrays can be what type? (4C)", "    A: longint", "    B: real",
     "    C: string", "    D: all of the above"},
    {"7)  Which is not a connective? (5A)", "    A: AND", "    B: OR",
     "    C: NOT", "    D: XOR"},
    {"8)  Which is an \"on-off\" switch restricted to 0 and 1? (5B)",
     "    A: switch", "    B: trigger", "    C: tally", "    D: both A and B"},
    {"9)  Where does a procedure go in a program? (6A)",
     "    A: after the begin", "    B: both C and D", "    C: before the begin",
     "    D: after the global variables"},
    {"10)  What goes at the start of your program if you want to use color? "
     "(6C)",
     "    A: use crt;", "    B: uses colo;", "    C: uses crt;",
     "    D: use color;"},
};
/* One letter per row of questions, in the same order. */
static const char keys[] = "ADCBBDCABC";

int main(void) {
  int points = 0;
  line("QAV by Morvi Dastrane v1.0 1/3/17");
  line("");
  line("Use upper case letters to answer qusetions");
  line("");
  for (int q = 0; q < 10; ++q) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
      for (int i = 0; i < 5; ++i) line(questions[q][i]);
      if (answer_is(keys[q])) {
        /* 3, 2 or 1 points by attempt, so ten first-try answers make 30. */
        points += 4 - attempt;
        break;
      }
    }
    if (q != 4) line("");
  }
  char score[32] = "Your score: ";
  size_t n = strlen(score);
  /* No leading zero: 7 gives "7/30", 21 gives "21/30". */
  if (points >= 10) score[n++] = (char)('0' + points / 10);
  score[n++] = (char)('0' + points % 10);
  /* The fourth byte is the terminating zero that strlen in line needs. */
  memcpy(score + n, "/30", 4);
  line(score);
  /* Takes one more line before exiting; the result is ignored. */
  answer_is(0);
  return 0;
}
