// Buffered text streams on the standard handles, and the pending error code
// that every operation on them records its failure in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/platform.h"
#include "console/text.h"

constexpr std::size_t stream_buffer_size = 256;

enum class Mode { input, output };

// (open_console sets each field: a field added here is set there too.)
struct Stream {
  platform::Handle handle = 0;
  Mode mode = Mode::input;
  char buffer[stream_buffer_size] = {};
  std::size_t pos = 0;  // next byte to read or write
  std::size_t end = 0;  // valid bytes (input)
  bool flush_at_line_end = false;
  unsigned code_page = 0;
  bool ended = false;     // input: a read brought nothing; never read again
  bool after_cr = false;  // input: a line ended in a CR at the buffer's end
};

extern Stream ConsoleIn;
extern Stream ConsoleOut;
extern Stream ConsoleErr;

// The pending error code: 0, or the first failure since the last io_check.
extern std::uint16_t io_error;

// Opens the three streams on the standard handles.
void open_console();

// What write_text leaves to a call: a pending error, a stream open for
// input, a text that does not fit the buffer's room.
void write_text_rest(Stream& stream, std::string_view bytes);

// Appends bytes to the current output line. The usual case inline, as in
// any buffered stream: no error pending, and a text that fits the buffer's
// room, one copy. (The position is moved first: nothing waits on the copy.)
inline void write_text(Stream& stream, std::string_view bytes) {
  std::size_t at = stream.pos;
  if (io_error == 0 && stream.mode == Mode::output && !bytes.empty() &&
      bytes.size() <= stream_buffer_size &&
      at <= stream_buffer_size - bytes.size()) {
    stream.pos = at + bytes.size();
    std::memcpy(stream.buffer + at, bytes.data(), bytes.size());
    return;
  }
  write_text_rest(stream, bytes);
}

// Appends a signed integer in plain decimal.
void write_int(Stream& stream, std::int32_t value);

// Ends the output line with CR LF and hands the line to the system.
void end_line(Stream& stream);

// Hands the buffered output to the system; 101 when it is not all written.
void write_out(Stream& stream);

// The rest of the current input line, without its line end (LF, CR or
// byte 26, left unread). Empty at the end of input.
Text read_line_text(Stream& stream);

// Consumes the rest of the current input line with its line end.
void skip_line(Stream& stream);

// Stops the program if a code is pending; the caller is the failure location.
void io_check();
