#include "console/stream.h"

#include <cstring>

#include "console/error_codes.h"
#include "console/stop.h"

Stream ConsoleIn;
Stream ConsoleOut;
Stream ConsoleErr;
std::uint16_t io_error = 0;

namespace {

// (Field by field: the buffer needs no clearing, and a cleared one costs
// every start as much as a line's whole way to the system.)
void open_stream(Stream& stream, int which, Mode mode) {
  stream.pos = 0;
  stream.end = 0;
  stream.ended = false;
  stream.after_cr = false;
  stream.handle = platform::standard_handle(which);
  stream.mode = mode;
  stream.flush_at_line_end = mode == Mode::output;
  stream.code_page = platform::code_page(stream.handle, mode == Mode::input);
}

// Common entry of every operation: false when it must do nothing.
bool usable(Stream& stream, Mode wanted) {
  if (io_error != 0) return false;
  if (stream.mode == wanted) return true;
  io_error = wanted == Mode::input ? error_code::read_on_output
                                   : error_code::write_on_input;
  return false;
}

// Fills the input buffer; false when no bytes came (end of input or a
// failure, which is then pending in io_error).
bool refill(Stream& stream) {
  while (!stream.ended) {
    std::size_t got = 0;
    std::uint16_t code =
        platform::read(stream.handle, stream.buffer, stream_buffer_size, got);
    stream.pos = 0;
    stream.end = code == 0 ? got : 0;
    if (code != 0) {
      io_error = code;
      return false;
    }
    if (got == 0) {
      stream.ended = true;
      return false;
    }
    // The LF of a CR LF split by the buffer seam belongs to the line already
    // ended; waiting for it there would hang on a lone CR.
    if (stream.after_cr && stream.buffer[0] == '\n') stream.pos = 1;
    stream.after_cr = false;
    if (stream.pos < stream.end) return true;
  }
  return false;
}

bool ends_line(char byte) {
  return byte == '\n' || byte == '\r' || byte == '\x1a';
}

// Position of the first line end at or after `pos`, or `end` if none.
[[gnu::always_inline]] inline std::size_t find_line_end(const Stream& stream) {
  std::size_t at = stream.pos;
  while (at < stream.end && !ends_line(stream.buffer[at])) ++at;
  return at;
}

}  // namespace

void open_console() {
  open_stream(ConsoleIn, 0, Mode::input);
  open_stream(ConsoleOut, 1, Mode::output);
  open_stream(ConsoleErr, 2, Mode::output);
  io_error = 0;
}

void write_out(Stream& stream) {
  std::size_t size = stream.pos;
  if (size == 0) return;
  // Emptied whatever the outcome, and before the write: nothing of the
  // stream is needed once the call returns.
  stream.pos = 0;
  if (!platform::write(stream.handle, stream.buffer, size, stream.code_page) &&
      io_error == 0) {
    io_error = error_code::write_failed;
  }
}

namespace {

// The bytes in buffer-sized pieces, each buffer handed to the system once
// it is full.
void write_pieces(Stream& stream, std::string_view bytes) {
  while (!bytes.empty()) {
    if (stream.pos == stream_buffer_size) {
      write_out(stream);
      if (io_error != 0) return;
    }
    std::size_t room = stream_buffer_size - stream.pos;
    std::size_t n = bytes.size() < room ? bytes.size() : room;
    std::memcpy(stream.buffer + stream.pos, bytes.data(), n);
    stream.pos += n;
    bytes.remove_prefix(n);
  }
}

}  // namespace

void write_text_rest(Stream& stream, std::string_view bytes) {
  if (usable(stream, Mode::output)) write_pieces(stream, bytes);
}

void write_int(Stream& stream, std::int32_t value) {
  char digits[12];
  char* first = digits + sizeof digits;
  // Unsigned, so that the most negative value has a magnitude too.
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                      : static_cast<std::uint32_t>(value);
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--first = '-';
  write_text(stream,
             {first, static_cast<std::size_t>(digits + sizeof digits - first)});
}

void end_line(Stream& stream) {
  if (!usable(stream, Mode::output)) return;
  // Every line of the quiz ends here: the usual case is two bytes into a
  // buffer that has room, without a copy.
  std::size_t at = stream.pos;
  if (stream_buffer_size - at >= 2) {
    stream.buffer[at] = '\r';
    stream.buffer[at + 1] = '\n';
    stream.pos = at + 2;
  } else {
    write_pieces(stream, "\r\n");
  }
  if (io_error == 0 && stream.flush_at_line_end) write_out(stream);
}

Text read_line_text(Stream& stream) {
  Text text;
  if (!usable(stream, Mode::input)) return text;
  for (;;) {
    if (stream.pos == stream.end && !refill(stream)) return text;
    std::size_t stop_at = find_line_end(stream);
    append(text, stream.buffer + stream.pos, stop_at - stream.pos);
    stream.pos = stop_at;
    if (stop_at < stream.end) return text;
  }
}

void skip_line(Stream& stream) {
  if (!usable(stream, Mode::input)) return;
  for (;;) {
    if (stream.pos == stream.end && !refill(stream)) return;
    std::size_t at = find_line_end(stream);
    stream.pos = at;
    if (at == stream.end) continue;
    char byte = stream.buffer[at];
    if (byte == '\x1a') return;  // byte 26 ends every line and stays unread
    stream.pos = at + 1;
    if (byte == '\r') {
      if (stream.pos == stream.end) {
        stream.after_cr = true;
      } else if (stream.buffer[stream.pos] == '\n') {
        ++stream.pos;
      }
    }
    return;
  }
}

[[gnu::noinline]] void io_check() {
  if (io_error == 0) return;
  std::uint16_t code = io_error;
  io_error = 0;
  stop(code, return_address());
}
