#include "console/windows_rules.h"

std::uint16_t read_error_code(std::uint32_t system_error) {
  switch (system_error) {
    case 109:  // ERROR_BROKEN_PIPE: the writer went away
      return 0;
    case 32:   // ERROR_SHARING_VIOLATION
    case 145:  // ERROR_DIR_NOT_EMPTY
    case 183:  // ERROR_ALREADY_EXISTS
      return 5;
    case 112:  // ERROR_DISK_FULL
      return 101;
    case 206:  // ERROR_FILENAME_EXCED_RANGE
      return 3;
    default:
      break;
  }
  if (system_error >= 19 && system_error <= 31) {
    return static_cast<std::uint16_t>(system_error + 131);
  }
  return static_cast<std::uint16_t>(system_error);
}

bool short_write_is_complete(bool console, unsigned output_code_page) {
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
