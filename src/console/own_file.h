// Where the running program's own file is, for the debug information in it.
// One file implements this, picked by how the program is linked:
//   own_file_static.cpp   static programs (Linux), which may run without /proc
//   own_file_dynamic.cpp  every other build that reads libbacktrace
#pragma once

// The path to open, or null when libbacktrace is to find the file by itself
// (through /proc). Without /proc it then finds none, and the trace has
// addresses only: so it is when the file by the path is not the program.
const char* own_file();
