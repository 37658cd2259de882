// Modules: shared libraries found by their Windows names, with the entry
// point called on first load and last free, and data-file modules.
//
// An HMODULE of code is the dlopen handle, so any copy of the platform (each
// deliverable links its own) can use it with GetProcAddress and
// GetModuleFileNameW. Load counts and entry-point calls belong to the copy
// that loaded the module. A data-file module is a mapping of ours whose
// handle has a low bit set, as on Windows.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "tarnplat/tarnplat.h"
#include "internal.h"
#include "tarnplat/test_switch.h"

namespace {

struct CodeModule {
  int refs = 0;
  PDLL_ENTRY entry = nullptr;
};

// A file loaded as data: plain memory that any copy of the platform in the
// process reads and frees (a host's copy loads a resource file, the window
// model's copy finds templates in it).
struct DataModule {
  void* map;
  SIZE_T size;
  char* path;  // malloc'ed
  ULONGLONG load;  // which load of the process this is (tarn_GetDataModuleLoad)
};

constexpr ULONG_PTR kDataFileTag = 1;   // LOAD_LIBRARY_AS_DATAFILE
constexpr ULONG_PTR kImageTag = 2;      // LOAD_LIBRARY_AS_IMAGE_RESOURCE

// Recursive, like the Windows loader lock: an entry point may load modules.
std::recursive_mutex& LoaderLock() {
  static auto* m = tarn_Kept(new std::recursive_mutex);
  return *m;
}
std::map<void*, CodeModule>& CodeModules() {
  static auto* m = tarn_Kept(new std::map<void*, CodeModule>);
  return *m;
}
// The data modules of the process: one registry for every copy of the
// platform (a process record), so a handle one copy made is valid in all.
constexpr std::uint64_t kDataModulesMagic = 0x7461726E64617461ull;  // "tarndata"

struct DataModuleRegistry {
  TarnProcessRecordHeader header;
  std::mutex lock;
  DataModule** modules;  // malloc'ed, `capacity` slots, `count` used
  std::size_t count;
  std::size_t capacity;
  ULONGLONG loads;  // data modules loaded so far in the process
};

DataModuleRegistry& DataModules() {
  static DataModuleRegistry* registry = [] {
    auto* record = static_cast<DataModuleRegistry*>(tarn_ProcessRecord(
        kTarnRecordDataModules, kDataModulesMagic, sizeof(DataModuleRegistry),
        []() -> void* {
          auto* r = new (std::nothrow) DataModuleRegistry{};
          if (r != nullptr) r->header = {kDataModulesMagic, sizeof(DataModuleRegistry)};
          return r;
        },
        [](void* p) { delete static_cast<DataModuleRegistry*>(p); }));
    if (record == nullptr) record = new DataModuleRegistry{};  // no memory for the shared one: this copy's own
    return tarn_Kept(record);
  }();
  return *registry;
}

// Adds a data module to the registry; false without memory.
bool RegisterDataModule(DataModule* d) {
  DataModuleRegistry& r = DataModules();
  std::lock_guard<std::mutex> lock(r.lock);
  if (r.count == r.capacity) {
    const std::size_t capacity = r.capacity == 0 ? 8 : r.capacity * 2;
    auto* grown = static_cast<DataModule**>(std::realloc(r.modules, capacity * sizeof(DataModule*)));
    if (grown == nullptr) return false;
    r.modules = grown;
    r.capacity = capacity;
  }
  r.modules[r.count++] = d;
  d->load = ++r.loads;
  return true;
}

bool IsRegistered(DataModuleRegistry& r, DataModule* d) {
  for (std::size_t i = 0; i < r.count; ++i)
    if (r.modules[i] == d) return true;
  return false;
}

// Takes a data module out of the registry; false when it is not there.
bool UnregisterDataModule(DataModule* d) {
  DataModuleRegistry& r = DataModules();
  std::lock_guard<std::mutex> lock(r.lock);
  for (std::size_t i = 0; i < r.count; ++i)
    if (r.modules[i] == d) {
      r.modules[i] = r.modules[--r.count];
      return true;
    }
  return false;
}

void FreeDataModule(DataModule* d) {
  if (d->map) munmap(d->map, d->size);
  std::free(d->path);
  std::free(d);
}
std::vector<std::string>& EntryNames() {
  static auto* v = tarn_Kept(new std::vector<std::string>);
  return *v;
}

DataModule* AsData(HMODULE h) {
  auto v = reinterpret_cast<ULONG_PTR>(h);
  if (!(v & (kDataFileTag | kImageTag))) return nullptr;
  auto* d = reinterpret_cast<DataModule*>(v & ~(kDataFileTag | kImageTag));
  DataModuleRegistry& r = DataModules();
  std::lock_guard<std::mutex> lock(r.lock);
  return IsRegistered(r, d) ? d : nullptr;
}

std::string ExePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

std::string DirOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string UpperAscii(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// The link map entry of a handle, if it names a loaded object (checked
// against the dynamic linker's list, so a stray pointer is never followed).
link_map* LoadedObject(void* handle) {
  for (link_map* m = _r_debug.r_map; m; m = m->l_next)
    if (m == handle) return m;
  return nullptr;
}

// Whether the symbol at p is defined by the loaded object itself.
bool DefinedIn(void* p, void* handle) {
  Dl_info info;
  link_map* owner = nullptr;
  if (!dladdr1(p, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP)) return false;
  return owner == handle;
}

void* MainProgram() {
  void* h = dlopen(nullptr, RTLD_NOW);
  if (h) dlclose(h);
  return h;
}

// File names to try for a module name, best first.
std::vector<std::string> FileNames(const std::string& name, bool dataFirst) {
  std::string upper = UpperAscii(name);
  bool hasDll = upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".DLL") == 0;
  std::string stem = hasDll ? name.substr(0, name.size() - 4) : name;
  std::vector<std::string> out;
  std::string so = "lib" + stem + ".so";
  if (dataFirst) {
    out.push_back(name);
    if (name.find('.') == std::string::npos) out.push_back(name + ".dll");
    if (hasDll || name.find('.') == std::string::npos) out.push_back(so);
  } else {
    if (hasDll || name.find('.') == std::string::npos) out.push_back(so);
    out.push_back(name);
    if (name.find('.') == std::string::npos) out.push_back(name + ".dll");
  }
  return out;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file in dir named `file`, matched exactly or else without regard to
// case (Windows module names ignore case).
std::string FindIn(const std::string& dir, const std::string& file) {
  std::string exact = dir + "/" + file;
  if (IsFile(exact)) return exact;
  DIR* d = opendir(dir.c_str());
  if (!d) return {};
  std::string want = UpperAscii(file), found;
  while (dirent* e = readdir(d)) {
    if (UpperAscii(e->d_name) == want && IsFile(dir + "/" + e->d_name)) {
      found = dir + "/" + e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

std::vector<std::string> SearchDirs(const void* caller) {
  std::vector<std::string> dirs;
  if (const char* env = tarn_TestSwitch("TARN_MODULE_PATH")) {
    std::string list = env;
    size_t i = 0;
    while (i <= list.size()) {
      size_t j = list.find(':', i);
      if (j == std::string::npos) j = list.size();
      if (j > i) dirs.push_back(list.substr(i, j - i));
      i = j + 1;
    }
  }
  Dl_info info;
  if (caller && dladdr(caller, &info) && info.dli_fname && *info.dli_fname) {
    char real[PATH_MAX];
    if (realpath(info.dli_fname, real)) dirs.push_back(DirOf(real));
  }
  std::string exe = ExePath();
  if (!exe.empty()) dirs.push_back(DirOf(exe));
  return dirs;
}

// The Linux path of the module file, or empty with the last error set.
std::string Resolve(LPCWSTR lpName, const void* caller, bool dataFirst) {
  std::u16string wide(lpName, tarn::detail::WLen(lpName));
  if (wide.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  if (wide.find_first_of(u"\\/:") != std::u16string::npos) {
    std::string path;
    DWORD err = ERROR_SUCCESS;
    if (!tarn_MapPath(wide, path, &err)) {
      SetLastError(err);
      return {};
    }
    std::string dir = DirOf(path);
    for (const auto& f : FileNames(BaseOf(path), dataFirst)) {
      std::string found = FindIn(dir, f);
      if (!found.empty()) return found;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return {};
  }
  std::string name = tarn_ToUtf8(wide);
  auto names = FileNames(name, dataFirst);
  for (const auto& dir : SearchDirs(caller)) {
    for (const auto& f : names) {
      std::string found = FindIn(dir, f);
      if (!found.empty()) return found;
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return {};
}

PDLL_ENTRY FindEntry(void* handle) {
  dlerror();
  if (void* p = dlsym(handle, "DllMain")) return reinterpret_cast<PDLL_ENTRY>(p);
  if (auto* name = static_cast<const char*>(dlsym(handle, "TarnModuleEntryName"))) {
    if (void* p = dlsym(handle, name)) return reinterpret_cast<PDLL_ENTRY>(p);
  }
  for (const auto& n : EntryNames()) {
    if (void* p = dlsym(handle, n.c_str())) return reinterpret_cast<PDLL_ENTRY>(p);
  }
  // Printer-interface plug-ins name their entry point DllInitialize.
  if (void* p = dlsym(handle, "DllInitialize")) return reinterpret_cast<PDLL_ENTRY>(p);
  return nullptr;
}

HMODULE LoadData(LPCWSTR name, const void* caller, DWORD flags) {
  std::string path = Resolve(name, caller, true);
  if (path.empty()) return nullptr;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    tarn::detail::SetLastErrorFromErrno(errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    tarn::detail::SetLastErrorFromErrno(errno);
    close(fd);
    return nullptr;
  }
  if (static_cast<ULONGLONG>(st.st_size) > std::numeric_limits<SIZE_T>::max()) {
    // A 32-bit process cannot map a file past 4 GiB in one view.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    close(fd);
    return nullptr;
  }
  auto* d = static_cast<DataModule*>(std::calloc(1, sizeof(DataModule)));
  if (d != nullptr) d->path = strdup(path.c_str());
  if (d == nullptr || d->path == nullptr) {
    if (d != nullptr) std::free(d);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    close(fd);
    return nullptr;
  }
  d->size = static_cast<SIZE_T>(st.st_size);
  if (d->size) {
    d->map = mmap(nullptr, d->size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (d->map == MAP_FAILED) {
      tarn::detail::SetLastErrorFromErrno(errno);
      close(fd);
      d->map = nullptr;
      FreeDataModule(d);
      return nullptr;
    }
  }
  close(fd);
  if (!RegisterDataModule(d)) {
    FreeDataModule(d);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  ULONG_PTR tag = (flags & LOAD_LIBRARY_AS_IMAGE_RESOURCE) ? kImageTag : kDataFileTag;
  return reinterpret_cast<HMODULE>(reinterpret_cast<ULONG_PTR>(d) | tag);
}

// The hooks called after every first load of a code module, by any copy of
// the platform: a process record, as a module one copy loads is loaded for
// them all.
constexpr std::uint64_t kLoadHooksMagic = 0x7461726E686F6F6Bull;  // "tarnhook"
constexpr std::size_t kLoadHookSlots = 16;

struct LoadHooks {
  TarnProcessRecordHeader header;
  std::atomic<void (*)()> hooks[kLoadHookSlots];
};

LoadHooks& Hooks() {
  static LoadHooks* const record = [] {
    auto* r = static_cast<LoadHooks*>(tarn_ProcessRecord(
        kTarnRecordLoadHooks, kLoadHooksMagic, sizeof(LoadHooks),
        []() -> void* {
          auto* made = new (std::nothrow) LoadHooks{};
          if (made != nullptr) made->header = {kLoadHooksMagic, sizeof(LoadHooks)};
          return made;
        },
        [](void* p) { delete static_cast<LoadHooks*>(p); }));
    if (r == nullptr) r = new LoadHooks{};  // no memory for the shared one: this copy's own
    return tarn_Kept(r);
  }();
  return *record;
}

void CallLoadHooks() {
  for (auto& slot : Hooks().hooks)
    if (void (*hook)() = slot.load()) hook();
}

// Whether this thread's last load was a module's first.
thread_local bool t_firstLoad = false;

HMODULE LoadCodeOnce(LPCWSTR name, const void* caller) {
  std::string path = Resolve(name, caller, false);
  if (path.empty()) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(LoaderLock());
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  auto it = CodeModules().find(h);
  if (it != CodeModules().end()) {
    ++it->second.refs;
    dlclose(h);  // the module keeps the reference its first load took
    return static_cast<HMODULE>(h);
  }
  CodeModule& m = CodeModules()[h];
  m.refs = 1;
  t_firstLoad = true;
  m.entry = FindEntry(h);
  if (m.entry && !m.entry(static_cast<HINSTANCE>(h), DLL_PROCESS_ATTACH, nullptr)) {
    // A refused attach is followed by a detach and the module is unloaded.
    m.entry(static_cast<HINSTANCE>(h), DLL_PROCESS_DETACH, nullptr);
    CodeModules().erase(h);
    dlclose(h);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  return static_cast<HMODULE>(h);
}

// The hooks run outside the loader's lock, once the module is in.
HMODULE LoadCode(LPCWSTR name, const void* caller) {
  t_firstLoad = false;
  HMODULE loaded = LoadCodeOnce(name, caller);
  if (loaded && std::exchange(t_firstLoad, false)) CallLoadHooks();
  return loaded;
}

HMODULE LoadAny(LPCWSTR name, HANDLE hFile, DWORD flags, const void* caller) {
  if (!name || hFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    return LoadData(name, caller, flags);
  return LoadCode(name, caller);
}

// The ANSI forms: the name converted from the ANSI code page.
HMODULE LoadAnsi(LPCSTR name, HANDLE hFile, DWORD flags, const void* caller) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int n = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  if (n <= 0) return nullptr;
  std::u16string wide(static_cast<size_t>(n), u'\0');
  if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), n) <= 0) return nullptr;
  return LoadAny(wide.c_str(), hFile, flags, caller);
}

}  // namespace

void tarn_SetModuleEntryName(const char* entryName) {
  if (!entryName || !*entryName) return;
  std::lock_guard<std::recursive_mutex> lock(LoaderLock());
  auto& names = EntryNames();
  if (std::find(names.begin(), names.end(), entryName) == names.end()) names.emplace_back(entryName);
}

bool tarn_IsDataModule(HMODULE module) { return AsData(module) != nullptr; }

const BYTE* tarn_GetDataModuleImage(HMODULE module, SIZE_T* size) {
  DataModule* d = AsData(module);
  if (size) *size = d ? d->size : 0;
  return d ? static_cast<const BYTE*>(d->map) : nullptr;
}

ULONGLONG tarn_GetDataModuleLoad(HMODULE module) {
  DataModule* d = AsData(module);
  return d ? d->load : 0;
}

bool tarn_CallAfterModuleLoads(void (*hook)()) {
  for (auto& slot : Hooks().hooks)
    if (slot.load() == hook) return true;
  for (auto& slot : Hooks().hooks) {
    void (*empty)() = nullptr;
    if (slot.compare_exchange_strong(empty, hook) || empty == hook) return true;
  }
  return false;
}

void tarn_ForgetModuleLoadHook(void (*hook)()) {
  for (auto& slot : Hooks().hooks) {
    void (*expected)() = hook;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

extern "C" {

__attribute__((noinline)) HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
  return LoadAny(lpLibFileName, nullptr, 0, __builtin_return_address(0));
}

__attribute__((noinline)) HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  return LoadAny(lpLibFileName, hFile, dwFlags, __builtin_return_address(0));
}

__attribute__((noinline)) HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  return LoadAnsi(lpLibFileName, nullptr, 0, __builtin_return_address(0));
}

__attribute__((noinline)) HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  return LoadAnsi(lpLibFileName, hFile, dwFlags, __builtin_return_address(0));
}

BOOL WINAPI FreeLibrary(HMODULE h) {
  if (DataModule* d = AsData(h)) {
    // Whichever copy loaded it: the one that takes it out frees it.
    if (UnregisterDataModule(d)) FreeDataModule(d);
    return TRUE;
  }
  std::lock_guard<std::recursive_mutex> lock(LoaderLock());
  auto it = CodeModules().find(h);
  if (it == CodeModules().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--it->second.refs > 0) return TRUE;
  PDLL_ENTRY entry = it->second.entry;
  CodeModules().erase(it);
  if (entry) entry(h, DLL_PROCESS_DETACH, nullptr);
  dlclose(h);
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE h, LPCSTR name) {
  if (!name || (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0) {
    SetLastError(ERROR_PROC_NOT_FOUND);  // ordinals are not supported
    return nullptr;
  }
  void* handle = h ? static_cast<void*>(h) : MainProgram();
  if (AsData(h) || !LoadedObject(handle)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  dlerror();
  void* p = dlsym(handle, name);
  // dlsym also searches the libraries a module depends on (the C library
  // has "select", "getaddrinfo"...); a module's exports are its own names only.
  if (p && h && !DefinedIn(p, handle)) p = nullptr;
  if (!p) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(p);
}

__attribute__((noinline)) HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  if (!lpModuleName) return static_cast<HMODULE>(MainProgram());
  std::u16string wide(lpModuleName, tarn::detail::WLen(lpModuleName));
  std::string name = tarn_ToUtf8(wide);
  if (wide.find_first_of(u"\\/:") != std::u16string::npos) {
    std::string path;
    if (!tarn_MapPath(wide, path)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    name = BaseOf(path);
  }
  std::vector<std::string> wanted;
  for (auto& f : FileNames(name, false)) wanted.push_back(UpperAscii(f));
  for (link_map* m = _r_debug.r_map; m; m = m->l_next) {
    if (!m->l_name || !*m->l_name) continue;
    std::string base = UpperAscii(BaseOf(m->l_name));
    if (std::find(wanted.begin(), wanted.end(), base) != wanted.end()) return reinterpret_cast<HMODULE>(m);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD WINAPI GetModuleFileNameW(HMODULE h, LPWSTR lpFilename, DWORD nSize) {
  std::string path;
  if (DataModule* d = AsData(h)) {
    path = d->path;
  } else {
    void* handle = h ? static_cast<void*>(h) : MainProgram();
    link_map* m = LoadedObject(handle);
    if (!m) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = (m->l_name && *m->l_name) ? m->l_name : ExePath();
    char real[PATH_MAX];
    if (realpath(path.c_str(), real)) path = real;
  }
  if (!lpFilename && nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string wide = tarn_UnmapPath(path);
  if (nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (wide.size() < nSize) {
    std::memcpy(lpFilename, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(wide.size());
  }
  // Cut to nSize characters including the NUL; the answer is nSize.
  std::memcpy(lpFilename, wide.data(), (nSize - 1) * sizeof(WCHAR));
  lpFilename[nSize - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return nSize;
}

BOOL WINAPI DisableThreadLibraryCalls(HMODULE) {
  return TRUE;  // thread attach/detach notifications are never sent
}

}  // extern "C"
