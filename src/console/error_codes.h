// The codes the program stops with (they are its exit status), and the
// Windows system errors that a failed read maps to them.
#pragma once

#include <cstdint>

// What the stop reports and exits with.
namespace error_code {

constexpr std::uint16_t path_not_found = 3;
constexpr std::uint16_t access_denied = 5;
constexpr std::uint16_t invalid_handle = 6;
// A write-out failed or fell short.
constexpr std::uint16_t write_failed = 101;
// A read on a stream open for output, a write on one open for input.
constexpr std::uint16_t read_on_output = 104;
constexpr std::uint16_t write_on_input = 105;
// The first of the device errors 150 to 162, in the order of the Windows
// errors from write_protected to general_failure.
constexpr std::uint16_t first_device_error = 150;
// The stack limit leaves no room for the report: refused at the start.
constexpr std::uint16_t stack_too_small = 202;
// An answer that could not get the memory it needs.
constexpr std::uint16_t out_of_memory = 203;

}  // namespace error_code

// Windows system error numbers (GetLastError) that a failed read maps to an
// error code; any other passes through as it is.
namespace windows_error {

constexpr std::uint32_t write_protected = 19;  // first of the device errors
constexpr std::uint32_t general_failure = 31;  // last of the device errors
constexpr std::uint32_t sharing_violation = 32;
constexpr std::uint32_t broken_pipe = 109;  // the writer went away
constexpr std::uint32_t disk_full = 112;
constexpr std::uint32_t directory_not_empty = 145;
constexpr std::uint32_t already_exists = 183;
constexpr std::uint32_t name_too_long = 206;

}  // namespace windows_error
