// Compiled resource images (.res) and the resource calls over them.
//
// A .res image is a sequence of entries, each a header followed by its data:
//   DWORD DataSize, DWORD HeaderSize,
//   TYPE and NAME: 0xFFFF + WORD ordinal, or a NUL-terminated UTF-16 string,
//   padding to a DWORD boundary,
//   DWORD DataVersion, WORD MemoryFlags, WORD LanguageId, DWORD Version,
//   DWORD Characteristics,
// then DataSize bytes, padded to a DWORD boundary. The first entry is empty
// (everything zero but HeaderSize 32 and the two ordinals 0), which tells a
// 32-bit .res image from anything else.
#include "tarnplat/tarnplat.h"
#include "tarnplat/resource.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "module_key.h"
#include "tarnplat/windows.h"
#include "tarnplat/winlocale.h"

namespace tarnplat {
namespace {

DWORD ReadDword(const BYTE* p) {
  DWORD v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

WORD ReadWord(const BYTE* p) {
  WORD v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

constexpr std::size_t Align4(std::size_t v) { return (v + 3) & ~std::size_t{3}; }

WCHAR Upper(WCHAR c) { return tarn_ToUpperW(c); }

std::u16string UpperString(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = Upper(c);
  return out;
}

// Reads a TYPE or NAME field at `pos` (inside a header ending at `end`).
bool ReadKey(const BYTE* base, std::size_t& pos, std::size_t end, ResourceEntry::Key* key) {
  if (pos + 2 > end) return false;
  WORD first = ReadWord(base + pos);
  if (first == 0xFFFF) {
    if (pos + 4 > end) return false;
    key->is_id = true;
    key->id = ReadWord(base + pos + 2);
    pos += 4;
    return true;
  }
  key->is_id = false;
  key->name.clear();
  for (;;) {
    if (pos + 2 > end) return false;
    WORD c = ReadWord(base + pos);
    pos += 2;
    if (c == 0) break;
    key->name.push_back(Upper(static_cast<WCHAR>(c)));
  }
  return true;
}

// How many entries the headers at `base` chain together, at most: the
// entries are counted before they are read so that their list is made
// once, not grown and moved a step at a time (fresh memory at every step,
// which costs more than the whole read).
std::size_t CountEntries(const BYTE* base, std::size_t size) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (size - pos >= 8) {
    const DWORD data_size = ReadDword(base + pos);
    const DWORD header_size = ReadDword(base + pos + 4);
    if (header_size < 32 || header_size > size - pos || data_size > size - pos - header_size) break;
    ++count;
    pos = Align4(pos + header_size + data_size);
    if (pos >= size) break;
  }
  return count;
}

}  // namespace

bool ParseResFile(const void* data, std::size_t size, std::vector<ResourceEntry>* out) {
  if (out == nullptr) return false;
  out->clear();
  if (data == nullptr) return false;
  const BYTE* base = static_cast<const BYTE*>(data);
  std::vector<ResourceEntry> entries;
  entries.reserve(CountEntries(base, size));
  std::size_t pos = 0;
  bool first = true;
  while (pos < size) {
    if (size - pos < 8) return false;
    DWORD data_size = ReadDword(base + pos);
    DWORD header_size = ReadDword(base + pos + 4);
    if (header_size < 32 || header_size % 4 != 0) return false;
    if (header_size > size - pos || data_size > size - pos - header_size) return false;
    std::size_t header_end = pos + header_size;
    std::size_t p = pos + 8;
    ResourceEntry e;
    if (!ReadKey(base, p, header_end, &e.type) || !ReadKey(base, p, header_end, &e.name)) return false;
    p = Align4(p);
    if (p + 16 > header_end) return false;
    e.data_version = ReadDword(base + p);
    e.memory_flags = ReadWord(base + p + 4);
    e.language = ReadWord(base + p + 6);
    e.version = ReadDword(base + p + 8);
    e.characteristics = ReadDword(base + p + 12);
    e.data = base + header_end;
    e.size = data_size;
    bool empty = data_size == 0 && e.type.is_id && e.type.id == 0 && e.name.is_id && e.name.id == 0;
    if (first && !empty) return false;  // not a 32-bit .res image
    if (!empty) entries.push_back(std::move(e));
    first = false;
    std::size_t next = header_end + data_size;
    // The last entry's padding may be missing at the end of the file.
    pos = next == size ? size : Align4(next);
    if (pos > size) return false;
  }
  if (first) return false;
  *out = std::move(entries);
  return true;
}

namespace {

// Which file, and which version of it, a mapping shows.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modifiedSec = 0, modifiedNsec = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// One parsed image. Entries point into `owned`, into a read-only view of a
// data module's file that the image holds (`view`), or into memory the
// registrant keeps valid.
struct Image {
  Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image() {
    if (view != nullptr) munmap(view, size);
  }
  std::vector<BYTE> owned;
  void* view = nullptr;
  FileIdentity file;  // of `view`
  const BYTE* data = nullptr;
  std::size_t size = 0;
  std::vector<ResourceEntry> entries;
};

struct Registry {
  std::mutex mu;
  // Images registered under a module handle by RegisterModuleResources.
  std::map<HMODULE, std::shared_ptr<Image>> by_handle;
  // Images compiled into loaded objects, by the object's path; `data` is the
  // object's mapped note, so an entry is current only while the note is there.
  std::map<std::string, std::shared_ptr<Image>> by_object;
  // Images of data modules, by handle, with the load of the handle they were
  // last found to answer for.
  struct DataImage {
    std::shared_ptr<Image> image;
    ULONGLONG load = 0;  // tarn_GetDataModuleLoad
  };
  std::map<HMODULE, DataImage> data_modules;
  // Every HRSRC that may be handed out: the entries of the images above. A
  // handle of an image that was dropped is refused instead of read.
  std::set<const ResourceEntry*> live;
};

Registry& Reg();

// What a copy of the platform has read goes with the copy: a module that
// links one and is unloaded (a driver, at the end of every job) lets go of
// its views of resource files and its parsed images, instead of leaving
// them mapped to the end of the process. The registry itself stays, so a
// call made later still finds one (and reads afresh).
struct ReleaseImagesAtUnload {
  ~ReleaseImagesAtUnload() {
    Registry& r = Reg();
    std::map<HMODULE, std::shared_ptr<Image>> handles;
    std::map<std::string, std::shared_ptr<Image>> objects;
    std::map<HMODULE, Registry::DataImage> data;
    {
      std::lock_guard<std::mutex> lock(r.mu);
      handles.swap(r.by_handle);
      objects.swap(r.by_object);
      data.swap(r.data_modules);
      r.live.clear();
    }
    // The images are freed here, outside the lock, once no call in flight
    // holds them.
  }
};

Registry& Reg() {
  static Registry* r = tarn_Kept(new Registry);  // lives until exit, past static destructors
  static ReleaseImagesAtUnload release;          // made after the registry: goes before it
  return *r;
}

std::shared_ptr<Image> MakeImage(const void* data, std::size_t size, bool copy = false) {
  if (data == nullptr) return nullptr;
  auto img = std::make_shared<Image>();
  // Strings are read in place as WCHAR, so the image must be WCHAR-aligned.
  if (copy || reinterpret_cast<std::uintptr_t>(data) % alignof(DWORD) != 0) {
    img->owned.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
    img->data = img->owned.data();
  } else {
    img->data = static_cast<const BYTE*>(data);
  }
  img->size = size;
  if (!ParseResFile(img->data, img->size, &img->entries)) return nullptr;
  return img;
}

// The host file a data module was loaded from and what it is now; false when
// it cannot be named or looked at.
bool DataModuleFile(HMODULE module, std::string* path, FileIdentity* identity) {
  std::u16string name(MAX_PATH, u'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, reinterpret_cast<LPWSTR>(name.data()), static_cast<DWORD>(name.size()));
    if (n == 0) return false;
    if (n < name.size()) {
      name.resize(n);
      break;
    }
    if (name.size() >= 0x8000) return false;
    name.resize(name.size() * 2);
  }
  struct stat st{};
  if (!tarn_MapPath(name, *path) || stat(path->c_str(), &st) != 0) return false;
  *identity = IdentityOf(st);
  return true;
}

// An image over a read-only shared view of the file at `path`, taken only
// when the file is still the one of `identity` and `size` bytes long (the
// loader's view); null otherwise. Only the pages of the entry headers and of
// the resources read are ever read from disk.
std::shared_ptr<Image> MapImage(const std::string& path, const FileIdentity& identity, std::size_t size) {
  if (size == 0) return nullptr;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st{};
  void* view = MAP_FAILED;
  // Populated at once: the parse reads every entry header, spread over the
  // whole file, and one call maps the cached pages far faster than a fault
  // for each.
  if (fstat(fd, &st) == 0 && IdentityOf(st) == identity && static_cast<std::size_t>(st.st_size) == size)
    view = mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  close(fd);
  if (view == MAP_FAILED) return nullptr;
  auto img = std::make_shared<Image>();
  img->view = view;
  img->file = identity;
  img->data = static_cast<const BYTE*>(view);
  img->size = size;
  if (!ParseResFile(img->data, img->size, &img->entries)) return nullptr;
  return img;
}

// Forgets an image (it is freed once no call in flight holds it).
void Drop(Registry& r, const std::shared_ptr<Image>& img) {
  if (!img) return;
  for (auto& e : img->entries) r.live.erase(&e);
}

// The handles of data modules we hold copies of that have been freed since.
// Asked without our lock held: the loader takes its own lock, and a module's
// entry point may call us while holding that one.
std::vector<HMODULE> FreedDataModules(Registry& r) {
  std::vector<HMODULE> known;
  {
    std::lock_guard<std::mutex> lock(r.mu);
    for (const auto& kv : r.data_modules) known.push_back(kv.first);
  }
  std::vector<HMODULE> freed;
  for (HMODULE h : known)
    if (!tarn_IsDataModule(h)) freed.push_back(h);
  return freed;
}

void Activate(Registry& r, const std::shared_ptr<Image>& img) {
  for (auto& e : img->entries) r.live.insert(&e);
}

// The image that answers for `module`, or null with the last error set.
std::shared_ptr<Image> ImageFor(HMODULE module) {
  Registry& r = Reg();
  {
    std::lock_guard<std::mutex> lock(r.mu);
    auto it = r.by_handle.find(module);
    if (it != r.by_handle.end()) return it->second;
  }
  if (module != nullptr && tarn_IsDataModule(module)) {
    SIZE_T size = 0;
    const BYTE* bytes = tarn_GetDataModuleImage(module, &size);
    if (bytes == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // A handle may be freed and handed out again for another file, even at
    // the same address, and the loader tells us nothing on unload. So the
    // image holds a view of its own of the file it was read from and answers
    // for the handle only while the handle's file is still that file; an
    // image of bytes we could not map (copied) is compared byte for byte.
    // Within one load of the handle that is settled once: the load's number
    // is not given to any other.
    const ULONGLONG load = tarn_GetDataModuleLoad(module);
    {
      std::lock_guard<std::mutex> lock(r.mu);
      auto it = r.data_modules.find(module);
      if (it != r.data_modules.end() && load != 0 && it->second.load == load) return it->second.image;
    }
    std::string path;
    FileIdentity identity;
    const bool named = DataModuleFile(module, &path, &identity);
    {
      std::lock_guard<std::mutex> lock(r.mu);
      auto it = r.data_modules.find(module);
      if (it != r.data_modules.end() && it->second.image->size == size) {
        const Image& known = *it->second.image;
        if (known.view != nullptr ? named && known.file == identity : std::memcmp(known.data, bytes, size) == 0) {
          it->second.load = load;
          return it->second.image;
        }
      }
    }
    // Loading and freeing files again and again must not pile up images.
    std::vector<HMODULE> freed = FreedDataModules(r);
    std::lock_guard<std::mutex> lock(r.mu);
    freed.push_back(module);  // an older image under this very handle
    std::shared_ptr<Image> img;
    // The same file loaded again (or still loaded under another handle)
    // keeps its view and its parsed entries.
    for (const auto& kv : r.data_modules) {
      const Image& known = *kv.second.image;
      if (named && known.view != nullptr && known.file == identity && known.size == size) {
        img = kv.second.image;
        break;
      }
    }
    for (HMODULE h : freed) {
      auto it = r.data_modules.find(h);
      if (it == r.data_modules.end()) continue;
      const std::shared_ptr<Image> old = it->second.image;
      r.data_modules.erase(it);
      bool held = old == img;
      for (const auto& kv : r.data_modules) held = held || kv.second.image == old;
      if (!held) Drop(r, old);
    }
    if (!img) {
      if (named) img = MapImage(path, identity, size);
      // No view of the file: a copy of our own, which the compare above needs
      // once the loader's bytes are gone.
      if (!img) img = MakeImage(bytes, size, /*copy=*/true);
      if (!img) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
      }
      Activate(r, img);
    }
    r.data_modules[module] = {img, load};
    return img;
  }
  std::string object = detail::ModuleObjectKey(module);
  if (object.empty()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::size_t size = 0;
  const BYTE* note = detail::FindResourceNote(object, &size);
  if (note == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(r.mu);
  auto it = r.by_object.find(object);
  if (it != r.by_object.end() && it->second->data == note && it->second->size == size) return it->second;
  if (it != r.by_object.end()) {
    Drop(r, it->second);
    r.by_object.erase(it);
  }
  auto img = MakeImage(note, size);
  if (!img) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  Activate(r, img);
  r.by_object[object] = img;
  return img;
}

struct Query {
  bool is_id = true;
  WORD id = 0;
  std::u16string name;
};

bool MakeQuery(LPCWSTR p, Query* q) {
  if (p == nullptr) {
    q->is_id = true;  // MAKEINTRESOURCE(0)
    q->id = 0;
    return true;
  }
  if (IS_INTRESOURCE(p)) {
    q->is_id = true;
    q->id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(p));
    return true;
  }
  std::u16string_view s(p);
  if (!s.empty() && s[0] == u'#') {
    // "#123" names the ordinal 123.
    if (s.size() < 2 || s.size() > 6) return false;
    DWORD v = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
      if (s[i] < u'0' || s[i] > u'9') return false;
      v = v * 10 + (s[i] - u'0');
    }
    if (v > 0xFFFF) return false;
    q->is_id = true;
    q->id = static_cast<WORD>(v);
    return true;
  }
  q->is_id = false;
  q->name = UpperString(s);
  return true;
}

bool Matches(const ResourceEntry::Key& k, const Query& q) {
  if (k.is_id != q.is_id) return false;
  return k.is_id ? k.id == q.id : k.name == q.name;
}

// Languages tried in order when the caller names none.
std::vector<WORD> FallbackLanguages() {
  WORD ui = GetUserDefaultUILanguage();
  return {ui, static_cast<WORD>(MAKELANGID(PRIMARYLANGID(ui), SUBLANG_NEUTRAL)), 0,
          static_cast<WORD>(MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)),
          static_cast<WORD>(MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT)),
          static_cast<WORD>(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US))};
}

struct Found {
  std::shared_ptr<Image> image;  // keeps the entry alive while it is read
  const ResourceEntry* entry = nullptr;
};

// lang_given: the caller asked for `lang` (not neutral).
Found Find(HMODULE module, LPCWSTR type, LPCWSTR name, bool lang_given, WORD lang) {
  Query tq, nq;
  if (!MakeQuery(type, &tq)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return {};
  }
  if (!MakeQuery(name, &nq)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return {};
  }
  std::shared_ptr<Image> img = ImageFor(module);
  if (!img) return {};
  bool type_seen = false;
  std::vector<const ResourceEntry*> candidates;
  for (const auto& e : img->entries) {
    if (!Matches(e.type, tq)) continue;
    type_seen = true;
    if (Matches(e.name, nq)) candidates.push_back(&e);
  }
  if (!type_seen) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return {};
  }
  if (candidates.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return {};
  }
  std::vector<WORD> order;
  if (lang_given)
    order = {lang, static_cast<WORD>(MAKELANGID(PRIMARYLANGID(lang), SUBLANG_NEUTRAL)), 0};
  else
    order = FallbackLanguages();
  for (WORD l : order)
    for (const ResourceEntry* e : candidates)
      if (e->language == l) return {img, e};
  if (!lang_given) return {img, candidates.front()};  // any language rather than none
  SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
  return {};
}

// The data and size of an HRSRC that is still valid.
bool ReadLive(HRSRC res, const BYTE** data, DWORD* size) {
  auto* e = static_cast<const ResourceEntry*>(res);
  if (e == nullptr) return false;
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mu);
  if (r.live.count(e) == 0) return false;
  *data = e->data;
  *size = e->size;
  return true;
}

// The string `id` of a module: pointer into the image and length; false when
// it is missing or empty.
bool FindString(HMODULE module, UINT id, const WCHAR** text, int* length, std::shared_ptr<Image>* keep) {
  if (id > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  Found found = Find(module, RT_STRING, MAKEINTRESOURCEW((id >> 4) + 1), false, 0);
  const ResourceEntry* e = found.entry;
  if (e == nullptr) return false;
  *keep = found.image;
  // 16 strings per block, each a WORD count and that many UTF-16 units.
  std::size_t pos = 0;
  for (UINT i = 0; i < 16; ++i) {
    if (pos + 2 > e->size) break;
    WORD n = ReadWord(e->data + pos);
    pos += 2;
    if (i == (id & 15)) {
      if (n == 0 || pos + std::size_t{n} * 2 > e->size) break;
      *text = reinterpret_cast<const WCHAR*>(e->data + pos);
      *length = n;
      return true;
    }
    pos += std::size_t{n} * 2;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return false;
}

}  // namespace

BOOL RegisterModuleResources(HMODULE module, const void* data, std::size_t size) {
  auto img = MakeImage(data, size);
  if (!img) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mu);
  auto it = r.by_handle.find(module);
  if (it != r.by_handle.end()) Drop(r, it->second);
  Activate(r, img);
  r.by_handle[module] = img;
  return TRUE;
}

void UnregisterModuleResources(HMODULE module) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mu);
  auto it = r.by_handle.find(module);
  if (it == r.by_handle.end()) return;
  Drop(r, it->second);
  r.by_handle.erase(it);
}

}  // namespace tarnplat

using namespace tarnplat;

extern "C" {

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  return const_cast<ResourceEntry*>(Find(hModule, lpType, lpName, false, 0).entry);
}

HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  return const_cast<ResourceEntry*>(Find(hModule, lpType, lpName, wLanguage != 0, wLanguage).entry);
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC hResInfo) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (!ReadLive(hResInfo, &data, &size)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // An empty resource still gets a non-null handle.
  return const_cast<BYTE*>(data);
}

LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

DWORD WINAPI SizeofResource(HMODULE, HRSRC hResInfo) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (!ReadLive(hResInfo, &data, &size)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return size;
}

BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (lpBuffer == nullptr || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const WCHAR* text = nullptr;
  int length = 0;
  std::shared_ptr<Image> keep;
  if (!FindString(hInstance, uID, &text, &length, &keep)) {
    if (cchBufferMax > 0) lpBuffer[0] = 0;
    return 0;
  }
  if (cchBufferMax == 0) {
    const WCHAR* p = text;
    std::memcpy(lpBuffer, &p, sizeof p);
    return length;
  }
  int n = length < cchBufferMax - 1 ? length : cchBufferMax - 1;
  std::memcpy(lpBuffer, text, static_cast<std::size_t>(n) * sizeof(WCHAR));
  lpBuffer[n] = 0;
  return n;
}

int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (lpBuffer == nullptr || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  lpBuffer[0] = 0;
  const WCHAR* text = nullptr;
  int length = 0;
  std::shared_ptr<Image> keep;
  if (!FindString(hInstance, uID, &text, &length, &keep)) return 0;
  int need = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (need <= 0) return 0;
  std::string bytes(static_cast<std::size_t>(need), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, length, bytes.data(), need, nullptr, nullptr);
  if (need <= cchBufferMax - 1) {
    std::memcpy(lpBuffer, bytes.data(), static_cast<std::size_t>(need));
    lpBuffer[need] = 0;
    return need;
  }
  // Truncate on a character boundary: convert whole characters while they fit.
  int used = 0;
  int chars = 0;
  while (chars < length) {
    int step = (text[chars] >= 0xD800 && text[chars] <= 0xDBFF && chars + 1 < length) ? 2 : 1;
    int b = WideCharToMultiByte(CP_ACP, 0, text, chars + step, nullptr, 0, nullptr, nullptr);
    if (b <= 0 || b > cchBufferMax - 1) break;
    used = b;
    chars += step;
  }
  if (used > 0) WideCharToMultiByte(CP_ACP, 0, text, chars, lpBuffer, used, nullptr, nullptr);
  lpBuffer[used] = 0;
  return used;
}

}  // extern "C"
