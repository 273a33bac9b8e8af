// Line information from the program's PDB, read by DbgHelp (dbghelp.dll,
// part of every Windows system), which also reports the calls inlined at an
// address. The PDB is looked for beside the program.
#include <windows.h>
// after windows.h, which it needs
#include <dbghelp.h>

#include <cstring>

#include "console/symbols.h"

// DbgHelp's calls for inlined frames, which mingw-w64's header lacks.
extern "C" {
DWORD WINAPI SymAddrIncludeInlineTrace(HANDLE process, DWORD64 address);
BOOL WINAPI SymQueryInlineTrace(HANDLE process, DWORD64 start_address,
                                DWORD start_context,
                                DWORD64 start_return_address,
                                DWORD64 current_address,
                                LPDWORD current_context,
                                LPDWORD current_frame_index);
BOOL WINAPI SymFromInlineContext(HANDLE process, DWORD64 address,
                                 ULONG inline_context, PDWORD64 displacement,
                                 PSYMBOL_INFO symbol);
BOOL WINAPI SymGetLineFromInlineContext(HANDLE process, DWORD64 address,
                                        ULONG inline_context,
                                        DWORD64 module_base,
                                        PDWORD displacement,
                                        PIMAGEHLP_LINE64 line);
}

namespace {

// The folder the program lies in, with its final separator.
bool program_folder(char (&folder)[MAX_PATH]) {
  DWORD length = GetModuleFileNameA(nullptr, folder, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return false;
  while (length > 0 && folder[length - 1] != '\\' && folder[length - 1] != '/')
    --length;
  folder[length] = '\0';
  return true;
}

// A report is written once, on the way out: failures only mean less detail.
HANDLE symbol_handler() {
  static const HANDLE initialized = []() -> HANDLE {
    char folder[MAX_PATH];
    if (!program_folder(folder)) return nullptr;
    HANDLE self = GetCurrentProcess();
    SymSetOptions(SYMOPT_LOAD_LINES | SYMOPT_UNDNAME |
                  SYMOPT_FAIL_CRITICAL_ERRORS | SYMOPT_NO_PROMPTS);
    return SymInitialize(self, folder, TRUE) ? self : nullptr;
  }();
  return initialized;
}

struct Symbol {
  SYMBOL_INFO info;
  char name[256];  // the rest of info.Name
};

void forward_slashes(char* path) {
  for (; *path != '\0'; ++path) {
    if (*path == '\\') *path = '/';
  }
}

// The PDB names the sources from the project's top (src\quiz\quiz.cpp).
// A DbgHelp may hand such a path back made absolute against the current
// folder (wine's does): the report shows it from the project's top again,
// with forward slashes, as on other systems.
void set_project_file(LineInfo& info, const char* file) {
  set_file(info, file);
  char* path = info.file;
  forward_slashes(path);
  char current[MAX_PATH + 1];
  DWORD length = GetCurrentDirectoryA(MAX_PATH, current);
  if (length == 0 || length >= MAX_PATH) return;
  forward_slashes(current);
  if (current[length - 1] != '/') {
    current[length++] = '/';
    current[length] = '\0';
  }
  if (_strnicmp(path, current, length) == 0) {  // Windows paths ignore case
    std::memmove(path, path + length, std::strlen(path + length) + 1);
  }
}

void fill(LineInfo& info, const Symbol& symbol, bool has_line,
          const IMAGEHLP_LINE64& line) {
  set_routine(info, symbol.info.Name);
  set_project_file(info, has_line ? line.FileName : nullptr);
  info.line = has_line ? line.LineNumber : 0;
}

Symbol empty_symbol() {
  Symbol symbol{};
  symbol.info.SizeOfStruct = sizeof symbol.info;
  symbol.info.MaxNameLen = sizeof symbol.name + 1;
  return symbol;
}

IMAGEHLP_LINE64 empty_line() {
  IMAGEHLP_LINE64 line{};
  line.SizeOfStruct = sizeof line;
  return line;
}

// One entry for each call inlined at the address, innermost first.
std::size_t describe_inlined(HANDLE self, DWORD64 address, LineInfo* out,
                             std::size_t capacity) {
  DWORD inlined = SymAddrIncludeInlineTrace(self, address);
  DWORD context = 0;
  DWORD frame = 0;
  if (inlined == 0 || !SymQueryInlineTrace(self, address, 0, address, address,
                                           &context, &frame)) {
    return 0;
  }
  std::size_t count = 0;
  for (DWORD i = 0; i < inlined && count < capacity; ++i, ++context) {
    Symbol symbol = empty_symbol();
    DWORD64 displacement = 0;
    if (!SymFromInlineContext(self, address, context, &displacement,
                              &symbol.info)) {
      break;
    }
    IMAGEHLP_LINE64 line = empty_line();
    DWORD offset = 0;
    bool has_line = SymGetLineFromInlineContext(self, address, context, 0,
                                                &offset, &line) != FALSE;
    fill(out[count++], symbol, has_line, line);
  }
  return count;
}

}  // namespace

std::size_t describe(std::uintptr_t address, LineInfo* out,
                     std::size_t capacity) {
  HANDLE self = symbol_handler();
  if (self == nullptr) return 0;
  std::size_t count = describe_inlined(self, address, out, capacity);
  Symbol symbol = empty_symbol();
  DWORD64 displacement = 0;
  if (count == capacity ||
      !SymFromAddr(self, address, &displacement, &symbol.info)) {
    return count;
  }
  IMAGEHLP_LINE64 line = empty_line();
  DWORD offset = 0;
  bool has_line = SymGetLineFromAddr64(self, address, &offset, &line) != FALSE;
  fill(out[count++], symbol, has_line, line);
  return count;
}
