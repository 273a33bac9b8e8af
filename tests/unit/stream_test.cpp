#include "console/stream.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace {

using Lines = std::vector<std::string>;

// One line as the quiz reads it: the text, then its line end skipped.
std::string read_line() {
  Text text = read_line_text(ConsoleIn);
  std::string line(view(text));
  release(text);
  skip_line(ConsoleIn);
  return line;
}

void start(std::string input = {}, std::size_t chunk = 256) {
  fake::reset(std::move(input), chunk);
  open_console();
}

struct LineCase {
  const char* name;
  std::string input;
  Lines lines;  // every read after these gives the empty text
};

std::vector<LineCase> line_cases() {
  const std::string x255(255, 'x');
  const std::string long_line(1000, 'q');
  return {
      {"every_line_end", "A\r\nB\nC\rD", {"A", "B", "C", "D"}},
      {"empty_lines", "\n\r\n\r\nX", {"", "", "", "X"}},
      {"cr_cr_lf", "A\r\r\nB", {"A", "", "B"}},
      {"lf_cr_is_two_ends", "A\n\rB", {"A", "", "B"}},
      {"byte_26_ends_everything",
       "A\x1a"
       "B\nC\n",
       {"A"}},
      {"byte_26_after_line_end", "A\r\n\x1a\n", {"A"}},
      {"byte_26_after_cr",
       "A\r\x1a"
       "B",
       {"A"}},
      {"no_input", "", {}},
      {"no_final_line_end", "ABC", {"ABC"}},
      {"other_bytes_are_text",
       std::string("\tA \0b\x7f", 6) + "\n",
       {std::string("\tA \0b\x7f", 6)}},
      {"long_line", long_line + "\r\nX", {long_line, "X"}},
      {"crlf_on_the_seam", x255 + "\r\nB\n", {x255, "B"}},
      {"cr_alone_on_the_seam", x255 + "\rB\n", {x255, "B"}},
      {"lf_at_the_seam", x255 + "\n\nB", {x255, "", "B"}},
      {"line_of_exactly_one_buffer",
       std::string(256, 'y') + "\nB",
       {std::string(256, 'y'), "B"}},
  };
}

// Every case, cut into reads of every size that moves the seams around.
TEST(ReadLines, EveryCaseAtEveryChunkSize) {
  for (const LineCase& c : line_cases()) {
    for (std::size_t chunk : {1, 2, 3, 5, 7, 64, 255, 256}) {
      SCOPED_TRACE(std::string(c.name) + " chunk " + std::to_string(chunk));
      start(c.input, chunk);
      Lines got;
      for (std::size_t i = 0; i < c.lines.size() + 2; ++i)
        got.push_back(read_line());
      Lines want = c.lines;
      want.resize(c.lines.size() + 2);
      EXPECT_EQ(got, want);
      EXPECT_EQ(io_error, 0);
    }
  }
}

TEST(ReadLines, LoneCrAtTheEndOfWhatCameDoesNotWaitForMore) {
  // A terminal that sends CR alone: the read that would block must not happen.
  start("A\r", 2);
  EXPECT_EQ(read_line(), "A");
  EXPECT_EQ(fake::reads(), 1u);
}

TEST(ReadLines, EndOfInputIsRemembered) {
  start("A\n");
  read_line();
  read_line();
  std::size_t seen = fake::reads();
  EXPECT_EQ(read_line(), "");
  EXPECT_EQ(read_line(), "");
  EXPECT_EQ(fake::reads(), seen);
}

// A line of up to 16 bytes is held in the text itself: the answers of a
// game ask the system for no memory. One byte more, whether it comes in one
// read or a byte at a time, moves the text to memory of its own, whole.
TEST(ReadLines, ShortLinesAskForNoMemory) {
  for (std::size_t length : {1, 16, 17, 40}) {
    for (std::size_t chunk : {1, 256}) {
      SCOPED_TRACE("length " + std::to_string(length) + " chunk " +
                   std::to_string(chunk));
      std::string line;
      for (std::size_t at = 0; at < length; ++at) line += char('a' + at % 26);
      start(line + "\n", chunk);
      EXPECT_EQ(read_line(), line);
      EXPECT_EQ(fake::resizes() != 0, length > 16);
    }
  }
}

TEST(ReadLines, FailedReadLeavesItsCodeAndEmptyText) {
  start("A\n");
  fake::fail_reads(6);
  EXPECT_EQ(read_line(), "");
  EXPECT_EQ(io_error, 6);
}

// Answer memory grows by doubling, so a long line costs few requests; when
// twice the line is refused, the line itself may still fit; a line that does
// not fit stops the program with 203 and its report.
TEST(ReadLines, AnswerMemoryGrowsGeometricallyAndFitsToTheLast) {
  start(std::string(1 << 20, 'x') + "\n");
  Text text = read_line_text(ConsoleIn);
  EXPECT_EQ(text.size, std::size_t{1} << 20);
  EXPECT_LE(fake::resizes(), 20u);  // exact-size growth would ask 4096 times
  release(text);

  const std::size_t limit = 1000;
  for (std::size_t length : {limit, limit + 1}) {
    SCOPED_TRACE(length);
    start(std::string(length, 'x') + "\n");
    fake::refuse_memory_above(limit);
    try {
      text = read_line_text(ConsoleIn);
      EXPECT_EQ(text.size, length);
      EXPECT_LE(length, limit) << "a line larger than memory was read";
      release(text);
    } catch (const fake::Exited& exit) {
      EXPECT_EQ(exit.status, 203);
      EXPECT_GT(length, limit) << "a line that fits stopped the program";
      EXPECT_EQ(fake::written(2).rfind("Runtime error 203 at $", 0), 0u);
    }
  }
}

TEST(Streams, WrongDirectionAndPendingErrors) {
  start("A\n");
  write_text(ConsoleIn, "x");
  EXPECT_EQ(io_error, 105);
  io_error = 0;
  Text text = read_line_text(ConsoleOut);
  EXPECT_EQ(io_error, 104);
  EXPECT_EQ(text.size, 0u);
  io_error = 0;
  skip_line(ConsoleErr);
  EXPECT_EQ(io_error, 104);

  // While a code is pending nothing is read or written, and it stays.
  end_line(ConsoleOut);
  EXPECT_EQ(read_line(), "");
  EXPECT_EQ(io_error, 104);
  EXPECT_EQ(fake::reads(), 0u);
  EXPECT_TRUE(fake::writes(1).empty());
}

TEST(WriteLines, EachLineIsOneWriteEndingInCrLf) {
  start();
  write_text(ConsoleOut, "Your score: ");
  write_int(ConsoleOut, 30);
  write_text(ConsoleOut, "/30");
  EXPECT_TRUE(fake::writes(1).empty());
  end_line(ConsoleOut);
  end_line(ConsoleOut);
  EXPECT_EQ(fake::writes(1), Lines({"Your score: 30/30\r\n", "\r\n"}));
  EXPECT_EQ(io_error, 0);
}

TEST(WriteLines, LongLineIsWrittenInBuffersThenAtItsEnd) {
  start();
  std::string line(600, 'z');
  write_text(ConsoleOut, line);
  end_line(ConsoleOut);
  ASSERT_EQ(fake::writes(1).size(), 3u);
  EXPECT_EQ(fake::writes(1)[0].size(), 256u);
  EXPECT_EQ(fake::written(1), line + "\r\n");
}

// Texts in pieces of every size meet the buffer's end at every place, and
// the line end falls before it, on it and after it: the line still comes
// out whole, in writes of at most one buffer, the line end in the last.
TEST(WriteLines, PiecesAndLineEndsAtEverySeamPosition) {
  for (std::size_t length : {0, 1, 254, 255, 256, 257, 510, 511, 512}) {
    for (std::size_t piece : {1, 2, 7, 255, 256, 600}) {
      start();
      const std::string line(length, 'z');
      for (std::size_t at = 0; at < length; at += piece) {
        write_text(ConsoleOut, std::string_view(line).substr(at, piece));
      }
      end_line(ConsoleOut);
      EXPECT_EQ(fake::written(1), line + "\r\n")
          << length << " bytes in pieces of " << piece;
      for (const std::string& write : fake::writes(1)) {
        EXPECT_LE(write.size(), stream_buffer_size);
      }
      EXPECT_EQ(io_error, 0);
    }
  }
}

TEST(WriteLines, IntegersInPlainDecimal) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "0"},
      {5, "5"},
      {30, "30"},
      {-7, "-7"},
      {INT_MAX, "2147483647"},
      {INT_MIN, "-2147483648"}};
  for (auto [value, text] : cases) {
    start();
    write_int(ConsoleOut, value);
    end_line(ConsoleOut);
    EXPECT_EQ(fake::written(1), std::string(text) + "\r\n");
  }
}

TEST(WriteLines, FailedWriteIs101AndDropsTheBuffer) {
  start();
  fake::fail_writes(1, 1);
  write_text(ConsoleOut, "one");
  end_line(ConsoleOut);
  EXPECT_EQ(io_error, 0);
  write_text(ConsoleOut, "two");
  end_line(ConsoleOut);
  EXPECT_EQ(io_error, 101);
  EXPECT_EQ(ConsoleOut.pos, 0u);
}

TEST(Check, PendingCodeStopsWithItAndClearsIt) {
  start();
  io_check();  // nothing pending: nothing happens
  io_error = 162;
  try {
    io_check();
    FAIL() << "io_check returned with a code pending";
  } catch (const fake::Exited& exit) {
    EXPECT_EQ(exit.status, 162);
  }
  EXPECT_EQ(io_error, 0);
}

}  // namespace
