// Routine names in the browser: the WebAssembly module's name section, read
// with the offset converter that emscripten builds in (symbols_web.js).
// Source lines would need a source map beside the page: a trace line shows
// the routine alone.
#include "console/symbols.h"

extern "C" {
// Copies the name of the routine at code offset `address` into `name` (at
// most `size` bytes with its end); 0 when the module does not name it.
int qav_routine(std::uintptr_t address, char* name, std::size_t size);
}

// One entry at most: the name section knows no inlined calls.
std::size_t describe(std::uintptr_t address, LineInfo* out, std::size_t) {
  LineInfo& info = out[0];
  if (qav_routine(address, info.routine, sizeof info.routine) == 0) return 0;
  info.file[0] = '\0';
  info.line = 0;
  return 1;
}
