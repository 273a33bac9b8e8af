#include "console/report.h"

#include <string_view>

#include "console/platform.h"
#include "console/stream.h"
#include "console/symbols.h"

namespace {

// Trace lines after the one for the failure location.
constexpr std::size_t max_calls = 9;
// Enough of the stack to find the failure location below the stop's frames.
constexpr std::size_t max_walk = 64;

void write_address(std::uintptr_t address) {
  char digits[16];
  for (int i = 15; i >= 0; --i) {
    digits[i] = "0123456789ABCDEF"[address & 0xF];
    address >>= 4;
  }
  write_text(ConsoleErr, "$");
  write_text(ConsoleErr, {digits, sizeof digits});
}

// One line for the address, one more for each call inlined there, as far as
// `budget` lines allow; how many were written.
std::size_t write_trace(std::uintptr_t address, std::size_t budget) {
  LineInfo infos[max_calls + 1];
  // Every address here is a return address, the instruction after a call:
  // the line that made the call is the one just before it.
  std::size_t known = describe(address - 1, infos, budget);
  if (known == 0) {
    write_trace_line(address, nullptr);
    return 1;
  }
  for (std::size_t i = 0; i < known; ++i) write_trace_line(address, &infos[i]);
  return known;
}

}  // namespace

void write_trace_line(std::uintptr_t address, const LineInfo* info) {
  write_text(ConsoleErr, "  ");
  write_address(address);
  if (info != nullptr) {
    write_text(ConsoleErr, "  ");
    write_text(ConsoleErr, info->routine);
    if (info->file[0] != '\0') {
      if (info->routine[0] != '\0') write_text(ConsoleErr, ", ");
      if (info->line != 0) {
        write_text(ConsoleErr, " line ");
        write_int(ConsoleErr, static_cast<std::int32_t>(info->line));
      }
      write_text(ConsoleErr, " of ");
      write_text(ConsoleErr, info->file);
    }
  }
  end_line(ConsoleErr);
}

void write_report(std::uint16_t code, std::uintptr_t location) {
  write_text(ConsoleErr, "Runtime error ");
  write_int(ConsoleErr, code);
  write_text(ConsoleErr, " at ");
  write_address(location);
  end_line(ConsoleErr);
  if (io_error != 0) return;  // nobody can read the rest either

  // The calls active at the failure are those above the location's frame.
  std::uintptr_t stack[max_walk];
  std::size_t depth = platform::stack_trace(stack, max_walk);
  std::size_t first = 0;
  while (first < depth && stack[first] != location) ++first;
  first = first < depth ? first + 1 : depth;

  std::size_t budget = max_calls + 1;
  budget -= write_trace(location, budget);
  // A return address of 0 is the top of the stack.
  for (std::size_t i = first; i < depth && stack[i] != 0 && budget > 0; ++i) {
    budget -= write_trace(stack[i], budget);
  }
  end_line(ConsoleErr);
}
