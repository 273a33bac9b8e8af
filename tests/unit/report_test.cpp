#include "console/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/stop.h"
#include "console/stream.h"
#include "fake_platform.h"

namespace {

LineInfo info(const char* routine, const char* file, unsigned line) {
  LineInfo made{};
  std::strcpy(made.routine, routine);
  std::strcpy(made.file, file);
  made.line = line;
  return made;
}

// An entry as the symbol reader fills it in, from a name as the linker
// knows it.
LineInfo filled(const char* name, const char* file, unsigned line) {
  LineInfo made{};
  set_routine(made, name);
  set_file(made, file);
  made.line = line;
  return made;
}

// An entry the symbol reader used before: a file name emptied over an
// older one, whose bytes are still behind its end.
LineInfo reused(const char* routine) {
  LineInfo made = info(routine, "src/old.cpp", 0);
  set_file(made, nullptr);
  return made;
}

TEST(Report, TraceLineCarriesWhatIsKnown) {
  struct Case {
    LineInfo known;
    const char* tail;  // after "  $0000000000ABCDEF"
  };
  const Case cases[] = {
      {info("run_quiz()", "src/quiz/quiz.cpp", 56),
       "  run_quiz(),  line 56 of src/quiz/quiz.cpp"},
      {info("run_quiz()", "src/quiz/quiz.cpp", 0),
       "  run_quiz(),  of src/quiz/quiz.cpp"},
      {info("", "src/quiz/quiz.cpp", 56), "   line 56 of src/quiz/quiz.cpp"},
      {info("main", "", 10), "  main"},
      {reused("_start"), "  _start"},
      // A name of one character, from the start of its field; as a C name,
      // not a mangled type's code, and a C++ name demangled.
      {filled("f", "src/f.c", 3), "  f,  line 3 of src/f.c"},
      {filled("a", "", 0), "  a"},
      {filled("_Z1gv", "", 0), "  g()"},
  };
  for (const Case& c : cases) {
    fake::reset();
    open_console();
    write_trace_line(0xABCDEF, &c.known);
    EXPECT_EQ(fake::written(2),
              std::string("  $0000000000ABCDEF") + c.tail + "\r\n");
  }
  fake::reset();
  open_console();
  write_trace_line(0xFFFFFFFFFFFFFFFF, nullptr);
  EXPECT_EQ(fake::written(2), "  $FFFFFFFFFFFFFFFF\r\n");
}

// A name longer than its field is cut to fit, leaving the next field alone.
TEST(Report, LongNamesAreCutNotOverrun) {
  LineInfo known = info("", "", 0);
  const std::string name(300, 'r');
  set_file(known, "src/quiz/quiz.cpp");
  set_routine(known, name.c_str());
  EXPECT_EQ(std::string(known.routine),
            name.substr(0, sizeof known.routine - 1));
  EXPECT_STREQ(known.file, "src/quiz/quiz.cpp");
  set_file(known, name.c_str());
  EXPECT_EQ(std::string(known.file), name.substr(0, sizeof known.file - 1));
}

std::string trace_line(std::uintptr_t address) {
  char line[32];
  std::snprintf(line, sizeof line, "  $%016jX\r\n",
                static_cast<std::uintmax_t>(address));
  return line;
}

// The walk starts inside the stop; the trace starts at the failure location
// and goes up from there, nine callers at most, ending at a return address
// of 0. It is written from a stack of the program's own, where the symbol
// reader's deep recursion fits; without one, it is written all the same
// (names are then left out: the symbol reader is not asked, even for a real
// caller in the program's code).
TEST(Report, TraceRunsFromTheLocationUpward) {
  const std::uintptr_t location = 0x1234;
  // A return address just after the start of a routine the symbol reader
  // can name.
  const std::uintptr_t real_caller =
      reinterpret_cast<std::uintptr_t>(&write_report) + 1;
  std::vector<std::uintptr_t> deep = {0x10, 0x20, location};
  for (std::uintptr_t caller = 0x100; caller < 0x10C; ++caller) {
    deep.push_back(caller);
  }
  struct Case {
    const char* name;
    std::vector<std::uintptr_t> stack;
    std::vector<std::uintptr_t> trace;
    bool own_stack;
  };
  const Case cases[] = {
      {"deep stack",
       deep,
       {location, 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107,
        0x108},
       true},
      {"0 is the top",
       {0x10, location, 0x100, 0, 0x200},
       {location, 0x100},
       true},
      {"location not in the walk", {0x10, 0x20}, {location}, true},
      {"no stack of its own",
       {0x10, location, real_caller, 0},
       {location, real_caller},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    fake::set_stack(c.stack);
    if (!c.own_stack) fake::refuse_own_stack();
    open_console();
    write_report(101, location);
    EXPECT_EQ(fake::own_stack_runs(), c.own_stack ? 1u : 0u);
    std::vector<std::string> want = {
        "Runtime error 101 at $0000000000001234\r\n"};
    for (std::uintptr_t address : c.trace) want.push_back(trace_line(address));
    want.push_back("\r\n");
    EXPECT_EQ(fake::writes(2), want);
  }
  // With a stack of its own, the same caller is named (in a build that has
  // a symbol reader).
  LineInfo known[1];
  if (describe(real_caller - 1, known, 1) == 0) return;
  fake::reset();
  fake::set_stack({0x10, location, real_caller, 0});
  open_console();
  write_report(101, location);
  ASSERT_EQ(fake::writes(2).size(), 4u);
  std::string named = trace_line(real_caller);
  named.replace(named.size() - 2, 2, "  write_report");
  EXPECT_EQ(fake::writes(2)[2].substr(0, named.size()), named);
}

}  // namespace
