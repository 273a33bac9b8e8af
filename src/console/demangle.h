// The error report's own demangler of C++ names (the Itanium C++ ABI's, as
// GCC and clang write them). The C++ runtime's brings tables of pointers
// that every start of the program relocates, though only a failing run ever
// demangles; this one keeps its tables as plain characters.
#pragma once

#include <cstddef>

// Writes the demangled form of `name`, a name starting "_Z", into `to`,
// cut short at `size` bytes with its end (as abi::__cxa_demangle spells it).
// False, with `to` unspecified, for a name it does not fully understand.
bool demangle(const char* name, char* to, std::size_t size);
