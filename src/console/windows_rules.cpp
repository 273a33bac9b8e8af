/*
 * Makes two decisions from plain numbers, without calling the system or keeping state: which
 * 16-bit error code a failed read becomes, and whether a short write is accepted.
 */
#include "console/windows_rules.h"

#include "console/error_codes.h"

std::uint16_t read_error_code(std::uint32_t system_error) {
  switch (system_error) {
    case windows_error::broken_pipe:  // the end of input, not a failure
      return 0;
    case windows_error::sharing_violation:
    case windows_error::directory_not_empty:
    case windows_error::already_exists:
      return error_code::access_denied;
    case windows_error::disk_full:
      return error_code::write_failed;
    case windows_error::name_too_long:
      return error_code::path_not_found;
    default:
      break;
  }
  // The device errors keep their order and are shifted as one run: write_protected becomes
  // first_device_error, the next number first_device_error + 1.
  if (system_error >= windows_error::write_protected &&
      system_error <= windows_error::general_failure) {
    return static_cast<std::uint16_t>(error_code::first_device_error +
                                      system_error -
                                      windows_error::write_protected);
  }
  return static_cast<std::uint16_t>(system_error);
}

bool short_write_is_complete(bool console, unsigned output_code_page) {
  // Off the console the count is in bytes, so a short one means lost output.
  if (!console) return false;
  switch (output_code_page) {
    case 1200:   // UTF-16LE
    case 1201:   // UTF-16BE
    case 12000:  // UTF-32LE
    case 12001:  // UTF-32BE
    case 65000:  // UTF-7
    case 65001:  // UTF-8
      return true;
    default:
      return false;
  }
}
