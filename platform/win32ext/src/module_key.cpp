#include "module_key.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>

#include <cstring>

#include "tarnplat/windows.h"

namespace tarnplat::detail {
namespace {

std::string Canonical(const char* path) {
  if (path == nullptr || *path == 0) return {};
  char buf[PATH_MAX];
  if (realpath(path, buf) == nullptr) return {};
  return buf;
}

// The program's own file, named once: it cannot change while the process
// runs, and naming it walks every folder of its path with a readlink each,
// which every resource lookup would otherwise pay again.
const std::string& ProgramFile() {
  static const std::string exe = Canonical("/proc/self/exe");
  return exe;
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

struct NoteSearch {
  const std::string* key;
  const std::string* exe = nullptr;
  const BYTE* found = nullptr;
  std::size_t size = 0;
};

std::size_t AlignUp(std::size_t v, std::size_t a) { return (v + a - 1) / a * a; }

// Walks the notes of one PT_NOTE segment.
bool ScanNotes(const BYTE* p, std::size_t len, std::size_t align, NoteSearch* s) {
  if (align < 4) align = 4;
  std::size_t pos = 0;
  while (len - pos >= 12) {
    std::uint32_t namesz, descsz, type;
    std::memcpy(&namesz, p + pos, 4);
    std::memcpy(&descsz, p + pos + 4, 4);
    std::memcpy(&type, p + pos + 8, 4);
    std::size_t name_at = pos + 12;
    if (namesz > len - name_at) return false;
    std::size_t desc_at = AlignUp(name_at + namesz, align);
    if (desc_at > len || descsz > len - desc_at) return false;
    if (type == kResourceNoteType && namesz == sizeof kResourceNoteName &&
        std::memcmp(p + name_at, kResourceNoteName, namesz) == 0) {
      s->found = p + desc_at;
      s->size = descsz;
      return true;
    }
    pos = AlignUp(desc_at + descsz, align);
    if (pos > len) break;
  }
  return false;
}

int OnObject(dl_phdr_info* info, size_t, void* data) {
  auto* s = static_cast<NoteSearch*>(data);
  const char* name = info->dlpi_name;
  bool main_program = name == nullptr || name[0] == 0;
  if (main_program) {
    if (*s->exe != *s->key) return 0;
  } else {
    // Cheap test first: the file names must agree.
    if (std::strcmp(BaseName(name), BaseName(s->key->c_str())) != 0) return 0;
    if (Canonical(name) != *s->key) return 0;
  }
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const BYTE* p = reinterpret_cast<const BYTE*>(info->dlpi_addr + ph.p_vaddr);
    if (ScanNotes(p, ph.p_memsz, ph.p_align, s)) return 1;
  }
  return 1;  // the object was found, with or without resources
}

}  // namespace

std::string ModuleObjectKey(HMODULE module) {
  if (module == nullptr) return ProgramFile();
  // Whatever the loader's handles are, it can name their file.
  WCHAR name[4096];
  DWORD saved = GetLastError();
  DWORD n = GetModuleFileNameW(module, name, sizeof name / sizeof name[0]);
  SetLastError(saved);
  if (n == 0 || n >= sizeof name / sizeof name[0]) return {};
  std::string linux_path;
  if (!tarn_MapPath(std::u16string_view(name, n), linux_path)) return {};
  return Canonical(linux_path.c_str());
}

const BYTE* FindResourceNote(const std::string& key, std::size_t* size) {
  if (key.empty()) return nullptr;
  NoteSearch s;
  s.key = &key;
  s.exe = &ProgramFile();
  dl_iterate_phdr(OnObject, &s);
  if (s.found != nullptr) *size = s.size;
  return s.found;
}

}  // namespace tarnplat::detail
