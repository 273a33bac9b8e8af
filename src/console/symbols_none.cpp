// For a compiler without libbacktrace: traces show addresses alone.
#include "console/symbols.h"

std::size_t describe(std::uintptr_t, LineInfo*, std::size_t) { return 0; }
