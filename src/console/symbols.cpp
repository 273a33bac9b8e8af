#include "console/symbols.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>

namespace {

void copy(char (&to)[256], const char* from) {
  std::size_t length = 0;
  while (from != nullptr && length < sizeof to - 1 && from[length] != '\0') {
    ++length;
  }
  if (length != 0) std::memcpy(to, from, length);
  to[length] = '\0';
}

}  // namespace

void set_routine(LineInfo& info, const char* name) {
  int status = -1;
  // Only a C++ name is mangled: the demangler also reads a type's code,
  // and would show a routine named f as "float".
  bool mangled = name != nullptr && std::strncmp(name, "_Z", 2) == 0;
  char* demangled =
      mangled ? abi::__cxa_demangle(name, nullptr, nullptr, &status) : nullptr;
  copy(info.routine, status == 0 ? demangled : name);
  std::free(demangled);
}

void set_file(LineInfo& info, const char* file) { copy(info.file, file); }
