// What the program's own debug information says about a code address.
// describe() is implemented by one file, picked by the build:
//   symbols_libbacktrace.cpp  Linux, macOS and the BSDs, where the compiler
//                             ships GCC's libbacktrace (with own_file.h)
//   symbols_none.cpp          the same systems without it: addresses only
//   symbols_dbghelp.cpp       Windows: the PDB, through DbgHelp
//   symbols_web.cpp           the web page: the module's name section
// symbols.cpp, taken by every build, fills the entries in.
#pragma once

#include <cstddef>
#include <cstdint>

struct LineInfo {
  char routine[256];  // demangled; empty when unknown
  char file[256];     // relative to the project; empty when unknown
  unsigned line;      // 0 when unknown
};

// Fills in the routine from a name as the linker knows it (demangled when
// it is a C++ name), and the file; either may be null. Too long is cut short.
void set_routine(LineInfo& info, const char* name);
void set_file(LineInfo& info, const char* file);

// Describes the instruction at `address`: one entry for the routine it is
// in and one more for each call inlined around it, innermost first, at most
// `capacity` (1 or more). Returns how many were filled in; 0 when nothing
// is known.
std::size_t describe(std::uintptr_t address, LineInfo* out,
                     std::size_t capacity);
