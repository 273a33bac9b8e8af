// Linked into the program in the coverage build only, with --wrap=_exit:
// _exit skips the exit handlers that write the coverage counts, so the
// program's own runs would count for nothing. The counts are written first.
extern "C" {

void __gcov_dump();
[[noreturn]] void __real__exit(int status);

[[noreturn]] void __wrap__exit(int status) {
  __gcov_dump();
  __real__exit(status);
}
}  // extern "C"
