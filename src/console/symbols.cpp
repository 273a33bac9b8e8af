#include "console/symbols.h"

#include <cstring>

#include "console/demangle.h"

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
  // Only a C++ name is mangled: a demangler may also read a type's code,
  // and would show a routine named f as "float".
  bool mangled = name != nullptr && std::strncmp(name, "_Z", 2) == 0;
  if (!mangled || !demangle(name, info.routine, sizeof info.routine)) {
    copy(info.routine, name);
  }
}

void set_file(LineInfo& info, const char* file) { copy(info.file, file); }
