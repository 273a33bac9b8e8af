// The report's demangler on "_Z" and random bytes: it never crashes, never
// writes past the buffer, and whatever it accepts reads exactly as the C++
// runtime's demangler shows it, cut short where the buffer ends.
#include <cxxabi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/demangle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  // The first byte picks the buffer's size, 1 to 256; the name ends at the
  // first zero byte, as a C string does.
  std::size_t buffer_size = size > 0 ? 1 + data[0] : 256;
  std::string name = "_Z";
  for (std::size_t at = 1; at < size && data[at] != 0; ++at) {
    name += static_cast<char>(data[at]);
  }
  std::vector<char> buffer(buffer_size);
  // The name in a block of exactly its size: a read past its end is then
  // one the address sanitizer sees.
  std::vector<char> exact(name.c_str(), name.c_str() + name.size() + 1);
  if (!demangle(exact.data(), buffer.data(), buffer.size())) return 0;
  int status = -1;
  char* shown = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  if (status != 0) {
    std::fprintf(stderr, "%s: accepted as \"%s\", refused by the runtime\n",
                 name.c_str(), buffer.data());
    std::abort();
  }
  std::string want(shown, std::min(std::strlen(shown), buffer_size - 1));
  std::free(shown);
  if (want != buffer.data()) {
    std::fprintf(stderr, "%s: shown as \"%s\", the runtime shows \"%s\"\n",
                 name.c_str(), buffer.data(), want.c_str());
    std::abort();
  }
  return 0;
}
