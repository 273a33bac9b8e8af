// A program linked dynamically: libbacktrace finds its file by the system's
// own means (/proc on Linux).
#include "console/own_file.h"

const char* own_file() { return nullptr; }
