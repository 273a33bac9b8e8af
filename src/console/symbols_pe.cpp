// Routine names for a Windows program from the COFF symbol table that the
// mingw-w64 linker leaves in the executable. It holds no line numbers.
#include <windows.h>

#include <cstring>

#include "console/symbols.h"

namespace {

constexpr std::uint16_t function_type = 0x20;

// The executable's symbol and string tables, read once from its file.
struct Symbols {
  const IMAGE_SYMBOL* table = nullptr;
  DWORD count = 0;
  const char* strings = nullptr;
  DWORD strings_size = 0;
};

const IMAGE_NT_HEADERS64* image_headers(const char* base) {
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
}

// Reads `size` bytes at `offset` of the file; null on any failure.
char* read_part(HANDLE file, DWORD offset, DWORD size) {
  LARGE_INTEGER at;
  at.QuadPart = offset;
  char* bytes = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size));
  DWORD got = 0;
  if (bytes != nullptr && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
      ReadFile(file, bytes, size, &got, nullptr) && got == size) {
    return bytes;
  }
  if (bytes != nullptr) HeapFree(GetProcessHeap(), 0, bytes);
  return nullptr;
}

// The symbol table and the string table after it, whose size is in its
// first 4 bytes.
Symbols read_tables(HANDLE file, const IMAGE_FILE_HEADER& header) {
  Symbols symbols;
  DWORD table_size = header.NumberOfSymbols * sizeof(IMAGE_SYMBOL);
  char* size_field =
      read_part(file, header.PointerToSymbolTable + table_size, 4);
  if (size_field == nullptr) return symbols;
  DWORD strings_size = 0;
  std::memcpy(&strings_size, size_field, 4);
  HeapFree(GetProcessHeap(), 0, size_field);
  if (strings_size < 4 || strings_size > MAXDWORD - table_size) return symbols;
  char* table =
      read_part(file, header.PointerToSymbolTable, table_size + strings_size);
  if (table == nullptr) return symbols;
  symbols.table = reinterpret_cast<const IMAGE_SYMBOL*>(table);
  symbols.count = header.NumberOfSymbols;
  symbols.strings = table + table_size;
  symbols.strings_size = strings_size;
  return symbols;
}

Symbols load(const IMAGE_FILE_HEADER& header) {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (header.PointerToSymbolTable == 0 || length == 0 || length == MAX_PATH) {
    return {};
  }
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  Symbols symbols = read_tables(file, header);
  CloseHandle(file);
  return symbols;
}

void set_name(LineInfo& info, const Symbols& symbols,
              const IMAGE_SYMBOL& symbol) {
  char name[9] = {};
  if (symbol.N.Name.Short != 0) {
    std::memcpy(name, symbol.N.ShortName, 8);  // not terminated when 8 long
    set_routine(info, name);
  } else if (symbol.N.Name.Long < symbols.strings_size) {
    set_routine(info, symbols.strings + symbol.N.Name.Long);
  }
}

// The function symbol nearest below `target`, an offset in the image.
const IMAGE_SYMBOL* nearest_function(const Symbols& symbols,
                                     const IMAGE_NT_HEADERS64& headers,
                                     std::uintptr_t target) {
  const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(&headers);
  const IMAGE_SYMBOL* best = nullptr;
  std::uintptr_t best_at = 0;
  for (DWORD i = 0; i < symbols.count;
       i += 1 + symbols.table[i].NumberOfAuxSymbols) {
    const IMAGE_SYMBOL& symbol = symbols.table[i];
    if (symbol.Type != function_type || symbol.SectionNumber < 1 ||
        symbol.SectionNumber > headers.FileHeader.NumberOfSections) {
      continue;
    }
    std::uintptr_t at =
        sections[symbol.SectionNumber - 1].VirtualAddress + symbol.Value;
    if (at <= target && (best == nullptr || at > best_at)) {
      best = &symbol;
      best_at = at;
    }
  }
  return best;
}

}  // namespace

std::size_t describe(std::uintptr_t address, LineInfo* out,
                     std::size_t capacity) {
  const char* base = reinterpret_cast<const char*>(GetModuleHandleW(nullptr));
  const IMAGE_NT_HEADERS64* headers = image_headers(base);
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(base);
  std::uintptr_t target = address - start;
  if (capacity == 0 || address < start ||
      target >= headers->OptionalHeader.SizeOfImage) {
    return 0;  // not in this program: a system DLL, or no address at all
  }
  static const Symbols symbols = load(headers->FileHeader);
  const IMAGE_SYMBOL* best = nearest_function(symbols, *headers, target);
  if (best == nullptr) return 0;
  out[0] = LineInfo{};
  set_name(out[0], symbols, *best);
  return 1;
}
