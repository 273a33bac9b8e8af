// How the Windows console layer reads the system's answers. Kept apart from
// the Windows calls so that it can be tested anywhere.
#pragma once

#include <cstdint>

// The error code for a failed read with Windows error `system_error`; 0 for a
// broken pipe, which is the end of input.
std::uint16_t read_error_code(std::uint32_t system_error);

// Whether a write that came back short still counts as complete: a console
// whose output code page is a multi-byte Unicode one reports characters, not
// bytes.
bool short_write_is_complete(bool console, unsigned output_code_page);
