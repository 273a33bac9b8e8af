// A static program is meant to run anywhere. Without /proc (a bare chroot, a
// small container) libbacktrace cannot find the program's file: the path it
// was started by, which the kernel hands over beside the arguments, still
// names it, unless the file was replaced since (an upgrade, another build).
// So the file's build ID must be the one in the running program's own
// headers: debug information from another file would name wrong routines.
// And the file must be whole: a copy or a download still under way, or one
// cut short by a full disk, has the same first page, notes and all, and the
// symbol reader maps what its headers promise, which past the file's end is
// death by SIGBUS in the middle of the report.
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "console/own_file.h"

namespace {

struct BuildId {
  unsigned char bytes[64];
  std::size_t size;
};

// Finds the GNU build-ID note among `size` bytes of notes.
bool find_build_id(const unsigned char* notes, std::size_t size, BuildId& id) {
  std::size_t at = 0;
  while (size - at >= sizeof(ElfW(Nhdr))) {
    ElfW(Nhdr) note;
    std::memcpy(&note, notes + at, sizeof note);
    std::size_t name = (std::size_t{note.n_namesz} + 3) & ~std::size_t{3};
    std::size_t body = (std::size_t{note.n_descsz} + 3) & ~std::size_t{3};
    at += sizeof note;
    if (name + body > size - at) return false;
    if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
        std::memcmp(notes + at, "GNU", 4) == 0 &&
        note.n_descsz <= sizeof id.bytes) {
      std::memcpy(id.bytes, notes + at + name, note.n_descsz);
      id.size = note.n_descsz;
      return true;
    }
    at += name + body;
  }
  return false;
}

// The running program's build ID, from its notes as loaded: the first
// object dl_iterate_phdr names is the program itself.
int on_object(dl_phdr_info* info, std::size_t, void* data) {
  BuildId& id = *static_cast<BuildId*>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_NOTE) continue;
    const auto* notes = reinterpret_cast<const unsigned char*>(info->dlpi_addr +
                                                               header.p_vaddr);
    if (find_build_id(notes, header.p_memsz, id)) break;
  }
  return 1;  // the program only
}

bool read_at(int file, void* into, std::size_t size, off_t offset) {
  return pread(file, into, size, offset) == static_cast<ssize_t>(size);
}

// The build ID written in the notes of an open file whose headers are
// `header`.
bool file_build_id(int file, const ElfW(Ehdr) & header, BuildId& id) {
  if (header.e_phentsize != sizeof(ElfW(Phdr))) return false;
  for (ElfW(Half) i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    unsigned char notes[1024];
    if (!read_at(file, &segment, sizeof segment,
                 static_cast<off_t>(header.e_phoff + i * sizeof segment))) {
      return false;
    }
    if (segment.p_type == PT_NOTE && segment.p_filesz <= sizeof notes &&
        read_at(file, notes, segment.p_filesz,
                static_cast<off_t>(segment.p_offset)) &&
        find_build_id(notes, segment.p_filesz, id)) {
      return true;
    }
  }
  return false;
}

// Whether every section an open file's headers name lies within its
// `size` bytes, the table of them too.
bool is_whole(int file, const ElfW(Ehdr) & header, std::uint64_t size) {
  if (header.e_shentsize != sizeof(ElfW(Shdr))) return false;
  std::uint64_t table =
      header.e_shoff + std::uint64_t{header.e_shnum} * sizeof(ElfW(Shdr));
  if (table > size) return false;
  for (ElfW(Half) i = 0; i < header.e_shnum; ++i) {
    ElfW(Shdr) section;
    if (!read_at(file, &section, sizeof section,
                 static_cast<off_t>(header.e_shoff + i * sizeof section))) {
      return false;
    }
    if (section.sh_type != SHT_NOBITS &&
        (section.sh_offset > size ||
         section.sh_size > size - section.sh_offset)) {
      return false;
    }
  }
  return true;
}

// Whether the file open as `file` is the running program's own, whole.
bool is_own(int file) {
  BuildId running{};
  dl_iterate_phdr(on_object, &running);
  ElfW(Ehdr) header;
  BuildId found{};
  struct stat status;
  return read_at(file, &header, sizeof header, 0) &&
         std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
         file_build_id(file, header, found) && running.size != 0 &&
         found.size == running.size &&
         std::memcmp(found.bytes, running.bytes, running.size) == 0 &&
         fstat(file, &status) == 0 &&
         is_whole(file, header, static_cast<std::uint64_t>(status.st_size));
}

}  // namespace

const char* own_file() {
  if (access("/proc/self/exe", R_OK) == 0) return nullptr;
  const char* path = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (path == nullptr) return nullptr;
  int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return nullptr;
  bool own = is_own(file);
  close(file);
  return own ? path : nullptr;
}
