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

// The report is written once, on the way out, maybe with the stack nearly
// used up: its buffers are not on it.
std::uintptr_t walk[max_walk];
LineInfo infos[max_calls + 1];

// One line for the address, one more for each call inlined there, as far as
// `budget` lines allow; how many were written.
std::size_t write_frame(std::uintptr_t address, std::size_t budget,
                        bool named) {
  // Every address here is a return address, the instruction after a call:
  // the line that made the call is the one just before it.
  std::size_t known = named ? describe(address - 1, infos, budget) : 0;
  if (known == 0) {
    write_trace_line(address, nullptr);
    return 1;
  }
  for (std::size_t i = 0; i < known; ++i) write_trace_line(address, &infos[i]);
  return known;
}

struct Trace {
  std::uintptr_t location;
  const std::uintptr_t* callers;  // innermost first; a 0 is the top
  std::size_t count;
  bool named;  // whether the symbol reader may be asked
};

void write_trace(void* data) {
  const Trace& trace = *static_cast<const Trace*>(data);
  std::size_t budget = max_calls + 1;
  budget -= write_frame(trace.location, budget, trace.named);
  for (std::size_t i = 0;
       i < trace.count && trace.callers[i] != 0 && budget > 0; ++i) {
    budget -= write_frame(trace.callers[i], budget, trace.named);
  }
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
  std::size_t depth = platform::stack_trace(walk, max_walk);
  std::size_t first = 0;
  while (first < depth && walk[first] != location) ++first;
  first = first < depth ? first + 1 : depth;

  Trace trace{location, walk + first, depth - first, true};
  // The symbol reader recurses deeply: it runs on a stack of the program's
  // own, beyond the reach of a small stack limit, or not at all.
  if (!platform::run_on_own_stack(write_trace, &trace)) {
    trace.named = false;
    write_trace(&trace);
  }
  end_line(ConsoleErr);
}
