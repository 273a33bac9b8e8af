// Where the running program's own file is, for the debug information in it.
#pragma once

// The path to open, or null when libbacktrace finds the file by itself
// (through /proc).
const char* own_file();
