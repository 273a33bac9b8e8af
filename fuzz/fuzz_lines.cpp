// Lines read through the console streams, however the input is cut into
// reads, are the lines a plain whole-buffer splitter finds.
#include <cstdlib>
#include <string>
#include <vector>

#include "console/stream.h"
#include "fake_platform.h"
#include "fuzz_input.h"

namespace {

// LF, CR and CR LF end a line; byte 26 ends the input. A last line without
// an end counts when it is not empty.
std::vector<std::string> reference_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char byte = bytes[i];
    if (byte == '\x1a') break;
    if (byte != '\n' && byte != '\r') {
      line += byte;
      continue;
    }
    if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string read_line() {
  Text text = read_line_text(ConsoleIn);
  std::string line(view(text));
  release(text);
  skip_line(ConsoleIn);
  if (io_error != 0) std::abort();
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzInput input = open_fuzzed_console(data, size);
  std::vector<std::string> want = reference_lines(input.bytes);
  want.resize(want.size() + 2);  // then the end of input, twice
  for (const std::string& line : want) {
    if (read_line() != line) std::abort();
  }
  return 0;
}
