// The run-time error report written to standard error when the program stops
// on a failure.
#pragma once

#include <cstdint>

#include "console/symbols.h"

// Writes the report for `code`, detected at `location`, to ConsoleErr.
void write_report(std::uint16_t code, std::uintptr_t location);

// Writes one trace line to ConsoleErr: the address, then what `info` knows
// of it (null: nothing).
void write_trace_line(std::uintptr_t address, const LineInfo* info);
