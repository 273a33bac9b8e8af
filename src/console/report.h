// The run-time error report written to standard error when the program stops
// on a failure.
#pragma once

#include <cstdint>

// Writes the report for `code`, detected at `location`, to ConsoleErr.
void write_report(std::uint16_t code, std::uintptr_t location);
