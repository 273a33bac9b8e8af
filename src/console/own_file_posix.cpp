// Elsewhere libbacktrace finds the program's file by the system's own means.
#include "console/own_file.h"

const char* own_file() { return nullptr; }
