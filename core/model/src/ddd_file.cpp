// Model file reader. Every read goes through ReadAt/ReadBytes, which refuse
// anything that would pass the end of the file's memory copy, so a truncated
// or damaged model file gives result 1 instead of reading stray memory.

#include "tarnmodel/ddd_file.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "ddd_host.h"
#include "ddd_internal.h"
#include "tarnplat/byte_order.h"
#include "tarnplat/tarnplat.h"

using namespace tarnmodel;

namespace {

// Loads a model file, alone or as a primary and shared pair, into memory and decodes its header,
// sections, record index and display texts from that copy. Each file has one cursor: the seek and
// find functions place it and the reads move it on, so a position holds only until the next call
// on the same file. A record lookup reads the index entry in one file and may leave the record's
// position in the other. Both files of a pair use the text pool owned by the primary, so the
// primary must stay open while the shared file is read.
constexpr int kPoolSlots = 4;
constexpr DWORD kMinPoolBuffer = 1024;
constexpr int kMaxResourceString = 512;

}  // namespace

// Scratch buffers and the resident string module for decoding texts. Decoding holds one buffer
// while a resource string or a module name takes a second, so one slot would not be enough. The
// slots carry no lock: the files of a pair must not be decoded from two threads at once.
struct DddTextPool {
  struct Slot {
    DWORD capacity = 0;
    BYTE* buffer = nullptr;
    bool inUse = false;
  } slots[kPoolSlots];
  // Cleared when the resident module cannot be loaded. After that no text of this pool follows a
  // reference, not even one to another module.
  bool resourcesEnabled = true;
  HMODULE resident = nullptr;
};

// --- records alive ------------------------------------------------------------

// A list through the records themselves: linking and unlinking allocate
// nothing, so making a record never fails for the list's sake.
struct DddLiveRecords {
  static std::mutex lock;
  static DddRecord* first;

  static void Link(DddRecord* r) {
    std::lock_guard<std::mutex> hold(lock);
    r->nextLive_ = first;
    if (first) first->prevLive_ = r;
    first = r;
  }
  static void Unlink(DddRecord* r) {
    std::lock_guard<std::mutex> hold(lock);
    if (r->prevLive_) {
      r->prevLive_->nextLive_ = r->nextLive_;
    } else {
      first = r->nextLive_;
    }
    if (r->nextLive_) r->nextLive_->prevLive_ = r->prevLive_;
  }
  // Compares addresses only and never reads through p, so any pointer may be asked about, also one
  // to a record already freed. The lock ends with the call; the answer holds only as long as no
  // other thread deletes the record.
  static DddRecord* Find(const void* p) {
    std::lock_guard<std::mutex> hold(lock);
    for (DddRecord* r = first; r; r = r->nextLive_) {
      if (r == p) return r;
    }
    return nullptr;
  }
};

// std::mutex has a constexpr constructor, so the lock and the null list head are ready before any
// dynamic initialisation runs.
std::mutex DddLiveRecords::lock;
DddRecord* DddLiveRecords::first = nullptr;

DddRecord::DddRecord() { DddLiveRecords::Link(this); }

// The links are left out of the copy on purpose: taking over the other record's neighbours would
// corrupt the list, so the copy enters it as a new record.
DddRecord::DddRecord(const DddRecord& o) : id(o.id), type(o.type), source(o.source), file(o.file) {
  DddLiveRecords::Link(this);
}

// Copies the head's fields; a record keeps its own place in the list.
DddRecord& DddRecord::operator=(const DddRecord& o) {
  id = o.id;
  type = o.type;
  source = o.source;
  file = o.file;
  return *this;
}

// The base destructor runs last, so a record can still be found in the list while its derived part
// is being destroyed.
DddRecord::~DddRecord() { DddLiveRecords::Unlink(this); }

DddRecord* tarnmodel::detail::LiveRecord(const void* p) { return p ? DddLiveRecords::Find(p) : nullptr; }

DddHeaderRecord::~DddHeaderRecord() {
  std::free(title);
  std::free(modelName);
  std::free(sharedName);
}

void ddd_FreeBuffer(void* buffer) { std::free(buffer); }

// --- bounds-checked reads ---------------------------------------------------

namespace tarnmodel::detail {

bool Usable(const DddFile* f) { return f != nullptr && f->loaded && f->data != nullptr; }

// A failed read leaves the cursor where it was. The sum is formed in 64 bits because a large n
// could wrap a 32-bit one and pass the check: cursor 0x10 plus 0xFFFFFFF8 would come out as 8.
WORD ReadBytes(DddFile* f, void* dst, DWORD n) {
  if (!Usable(f)) return kDddFailed;
  if (static_cast<std::uint64_t>(f->cursor) + n > f->size) return kDddFailed;
  if (n) std::memcpy(dst, f->data + f->cursor, n);
  f->cursor += n;
  return kDddOk;
}

WORD Skip(DddFile* f, DWORD n) {
  if (!Usable(f)) return kDddFailed;
  if (static_cast<std::uint64_t>(f->cursor) + n > f->size) return kDddFailed;
  f->cursor += n;
  return kDddOk;
}

WORD ReadU8(DddFile* f, BYTE* v) { return ReadBytes(f, v, 1); }

WORD ReadU16(DddFile* f, WORD* v) {
  BYTE b[2];
  WORD rc = ReadBytes(f, b, 2);
  // On failure the caller's variable is not written, so callers must test the result before using
  // it.
  if (rc == kDddOk) *v = tarnplat::GetLe16(b);
  return rc;
}

WORD ReadU32(DddFile* f, DWORD* v) {
  BYTE b[4];
  WORD rc = ReadBytes(f, b, 4);
  if (rc == kDddOk) *v = tarnplat::GetLe32(b);
  return rc;
}

// The end of the file itself is a valid position; only a read of at least one byte from there
// fails.
WORD SetCursor(DddFile* f, DWORD at) {
  if (!Usable(f)) return kDddFailed;
  if (at > f->size) return kDddFailed;
  f->cursor = at;
  return kDddOk;
}

// Stops at the first zero byte or at maxLength, since a fixed header field may be filled to its
// last byte without a terminator. The caller owns the new string.
WCHAR* AnsiToNewString(const BYTE* bytes, DWORD maxLength) {
  DWORD n = 0;
  while (n < maxLength && bytes[n] != 0) ++n;
  return host::AnsiToWide(reinterpret_cast<const char*>(bytes), n);
}

}  // namespace tarnmodel::detail

using namespace tarnmodel::detail;

// --- process-wide format number ---------------------------------------------

namespace {
// One number for the whole process: each pair opened successfully overwrites it, and closing a
// pair does not reset it.
DWORD g_currentFormat = 0;
}

DWORD ddd_CurrentFormatNumber() {
  host::LoadLockGuard lock;
  return g_currentFormat;
}

void ddd_SetCurrentFormatNumber(DWORD value) {
  host::LoadLockGuard lock;
  g_currentFormat = value;
}

// --- text pool ----------------------------------------------------------------

static DddTextPool* PoolOf(DddFile* f) { return f ? f->pool : nullptr; }

// Takes the first free slot and enlarges it when needed. Null means that all slots are in use,
// that memory ran out or that the file has no pool. The buffer still holds whatever its last user
// left in it.
void* ddd_AcquireTextBuffer(DddFile* file, DWORD bytes) {
  DddTextPool* pool = PoolOf(file);
  if (!pool) return nullptr;
  DWORD want = bytes < kMinPoolBuffer ? kMinPoolBuffer : bytes;
  for (auto& s : pool->slots) {
    if (s.inUse) continue;
    if (s.capacity < want) {
      // Freed before allocating because the old content is not needed. If the allocation fails,
      // the slot is left with a null buffer and capacity 0, which a later call can fill again.
      std::free(s.buffer);
      s.buffer = static_cast<BYTE*>(std::malloc(want));
      s.capacity = s.buffer ? want : 0;
      if (!s.buffer) return nullptr;
    }
    s.inUse = true;
    return s.buffer;
  }
  return nullptr;
}

void ddd_ReleaseTextBuffer(DddFile* file, void* buffer) {
  DddTextPool* pool = PoolOf(file);
  if (!pool || !buffer) return;
  for (auto& s : pool->slots) {
    // The memory stays in the slot for the next text; FreePool gives it back.
    if (s.buffer == buffer) s.inUse = false;
  }
}

static void FreePool(DddTextPool* pool) {
  if (!pool) return;
  for (auto& s : pool->slots) std::free(s.buffer);
  if (pool->resident) host::FreeStringModule(pool->resident);
  delete pool;
}

// --- files ----------------------------------------------------------------------

WORD ddd_CloseFile(DddFile* file) {
  // Also works on a file that never finished loading: it drops the pool in that case too, but
  // reports failure. The pointers are cleared after freeing, so a second close frees nothing
  // twice.
  if (!file) return kDddFailed;
  WORD rc = file->loaded ? kDddOk : kDddFailed;
  std::free(file->data);
  file->data = nullptr;
  file->size = 0;
  file->cursor = 0;
  file->loaded = FALSE;
  if (file->ownsPool) FreePool(file->pool);
  file->pool = nullptr;
  file->ownsPool = FALSE;
  file->primary = nullptr;
  return rc;
}

WORD ddd_CloseFilePair(DddFile* primary, DddFile* shared) {
  // The shared file goes first because its pool pointer refers to the primary's pool, which
  // closing the primary deletes.
  WORD a = ddd_CloseFile(shared);
  WORD b = ddd_CloseFile(primary);
  return static_cast<WORD>(a | b);
}

WORD ddd_LoadFile(LPCWSTR path, DddFile* file, DddFile* primary) {
  if (!file || !path || path[0] == 0) return kDddFailed;
  if (file->loaded) return kDddFailed;  // close it first; never leak the old copy
  if (primary) {
    // A primary without a pool is not open, so there is nothing for the shared file to borrow. The
    // borrowed pool is marked as not owned, which keeps ddd_CloseFile from deleting it under the
    // primary.
    if (!primary->pool) return kDddFailed;
    file->pool = primary->pool;
    file->ownsPool = FALSE;
    file->primary = primary;
  } else {
    file->pool = new (std::nothrow) DddTextPool();
    if (!file->pool) return kDddNoMemory;
    file->ownsPool = TRUE;
    file->primary = nullptr;
  }
  BYTE* data = nullptr;
  DWORD size = 0;
  WORD rc;
  {
    // The lock covers only the reading from disk, not the changes to the file structure.
    host::LoadLockGuard lock;
    rc = host::ReadWholeFile(path, &data, &size);
  }
  if (rc != kDddOk) {
    // Undoes the pool set up above, so the structure can be used for another load.
    ddd_CloseFile(file);
    return rc;
  }
  file->data = data;
  file->size = size;
  file->cursor = 0;
  file->loaded = TRUE;
  return kDddOk;
}

static bool HasDddExtension(LPCWSTR path) {
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = path; *p; ++p) {
    // The last dot counts, so "a.DDD.bak" is refused. With "x.ddd\file" the dot lies in the folder
    // name, and the check for an end after three characters refuses it.
    if (*p == u'.') dot = p;
  }
  if (!dot) return false;
  const char16_t want[] = u"DDD";
  const WCHAR* e = dot + 1;
  for (int i = 0; i < 3; ++i) {
    // A shorter extension fails here at its terminator, before anything behind the end of the path
    // is read.
    if (tarn_AsciiToUpperW(e[i]) != want[i]) return false;
  }
  return e[3] == 0;
}

WORD ddd_OpenModelFiles(LPCWSTR dataFile, DddFile* primary, DddFile* shared) {
  if (!dataFile || !primary || !shared) return kDddFailed;
  if (!HasDddExtension(dataFile)) return kDddFailed;
  WORD rc = ddd_LoadFile(dataFile, primary, nullptr);
  // Returns without closing, because the failure may mean that primary was already open, and that
  // copy must be left alone.
  if (rc != kDddOk) return rc;
  primary->tag = kFileBytePrimary;
  rc = ddd_ReadVersion(primary);
  WCHAR* name = nullptr;
  if (rc == kDddOk) {
    // ReadVersion has checked that the whole header is there.
    name = AnsiToNewString(primary->data + kSharedNameOffset, kSharedNameSize);
    if (!name) rc = kDddNoMemory;
  }
  shared->tag = kFileByteShared;
  // An empty name means that the model has no shared file; shared then stays unloaded but keeps
  // its tag.
  if (rc == kDddOk && name[0] != 0) {
    // The shared file lies beside the primary; a name that would lead
    // elsewhere is refused rather than followed.
    if (!IsPlainFileName(name)) {
      rc = kDddFailed;
    } else {
      // dirLen counts the last separator too, so the name can be appended directly: "C:\m\a.DDD"
      // gives 5, and the name "b.DDD" leads to "C:\m\b.DDD". A path without a folder gives 0 and
      // the bare name.
      std::size_t dirLen = 0;
      std::size_t len = 0;
      while (dataFile[len]) {
        if (dataFile[len] == u'\\' || dataFile[len] == u'/') dirLen = len + 1;
        ++len;
      }
      std::size_t nameLen = 0;
      while (name[nameLen]) ++nameLen;
      WCHAR* path = static_cast<WCHAR*>(std::malloc((dirLen + nameLen + 1) * sizeof(WCHAR)));
      if (!path) {
        rc = kDddNoMemory;
      } else {
        std::memcpy(path, dataFile, dirLen * sizeof(WCHAR));
        std::memcpy(path + dirLen, name, (nameLen + 1) * sizeof(WCHAR));
        rc = ddd_LoadFile(path, shared, primary);
        std::free(path);
        if (rc == kDddOk) {
          shared->tag = kFileByteShared;
          rc = ddd_ReadVersion(shared);
        }
      }
    }
  }
  std::free(name);
  // The pair opens as a whole or not at all: a shared file that is missing or has a bad header
  // closes the primary as well.
  if (rc != kDddOk) {
    ddd_CloseFile(shared);
    ddd_CloseFile(primary);
    return rc;
  }
  ddd_SetCurrentFormatNumber(primary->formatNumber);
  return kDddOk;
}

// --- header -------------------------------------------------------------------------

DWORD ddd_PackVersion(WORD major, WORD minor, WORD build) {
  // Major and minor take the top two bytes and build the low 16 bits, so packed versions compare
  // in version order: 2.1.45 becomes 0x0201002D. Major and minor must be at most 255, which
  // ddd_ParseVersionText ensures.
  return (static_cast<DWORD>(major) << 24) + (static_cast<DWORD>(minor) << 16) + build;
}

WORD ddd_ReadFormatNumber(const BYTE* bytes, DWORD* out) {
  if (!bytes || !out) return kDddFailed;
  *out = tarnplat::GetBe32(bytes);
  return kDddOk;
}

// Reads three numbers after the first colon: "V:2.1.45" gives 2, 1 and 45. The first digit must
// follow the colon directly, the separators may be any single character, and text after the third
// number is ignored. The outputs are written only when all three parts are valid.
WORD ddd_ParseVersionText(const char* text, DWORD length, WORD* major, WORD* minor, WORD* build) {
  if (!text || !major || !minor || !build) return kDddFailed;
  DWORD end = 0;
  while (end < length && text[end] != 0) ++end;
  DWORD i = 0;
  while (i < end && text[i] != ':') ++i;
  if (i >= end) return kDddFailed;
  ++i;
  DWORD parts[3] = {0, 0, 0};
  const DWORD limits[3] = {255, 255, 65535};
  for (int p = 0; p < 3; ++p) {
    if (p > 0) {
      if (i >= end) return kDddFailed;  // ends before the next part
      ++i;                              // exactly one separator character
    }
    DWORD start = i;
    DWORD v = 0;
    while (i < end && text[i] >= '0' && text[i] <= '9') {
      v = v * 10 + static_cast<DWORD>(text[i] - '0');
      // Testing after every digit also keeps v from overflowing: it never exceeds 655359, which is
      // 65535 * 10 + 9.
      if (v > limits[p]) return kDddFailed;
      ++i;
    }
    if (i == start) return kDddFailed;
    parts[p] = v;
  }
  *major = static_cast<WORD>(parts[0]);
  *minor = static_cast<WORD>(parts[1]);
  *build = static_cast<WORD>(parts[2]);
  return kDddOk;
}

WORD ddd_ReadHeader(DddFile* file, DddHeaderRecord** out) {
  if (!out) return kDddFailed;
  *out = nullptr;
  if (!Usable(file) || file->size < kHeaderSize) return kDddFailed;
  const BYTE* d = file->data;
  WORD major, minor, build;
  // Parsed before the record is allocated, so a bad version text leaves nothing to release.
  if (ddd_ParseVersionText(reinterpret_cast<const char*>(d + kVersionOffset), kVersionSize, &major, &minor, &build) !=
      kDddOk) {
    return kDddFailed;
  }
  auto* h = new (std::nothrow) DddHeaderRecord();
  if (!h) return kDddNoMemory;
  h->type = 1;
  h->source = file->tag;
  h->file = file;
  h->major = major;
  h->minor = minor;
  h->build = build;
  ddd_ReadFormatNumber(d + kFormatNumberOffset, &h->formatNumber);
  h->title = AnsiToNewString(d + kTitleOffset, kTitleSize);
  h->modelName = AnsiToNewString(d + kModelNameOffset, kModelNameSize);
  h->sharedName = AnsiToNewString(d + kSharedNameOffset, kSharedNameSize);
  if (!h->title || !h->modelName || !h->sharedName) {
    // The record's destructor also frees those strings that were made.
    delete h;
    return kDddNoMemory;
  }
  file->cursor = kHeaderSize;
  *out = h;
  return kDddOk;
}

// Builds a full header record only to keep two numbers from it. The cursor ends behind the header,
// at the section area.
WORD ddd_ReadVersion(DddFile* file) {
  DddHeaderRecord* h = nullptr;
  WORD rc = ddd_ReadHeader(file, &h);
  if (rc != kDddOk) return rc;
  file->packedVersion = ddd_PackVersion(h->major, h->minor, h->build);
  file->formatNumber = h->formatNumber;
  delete h;
  return kDddOk;
}

// --- cursor -------------------------------------------------------------------------

WORD ddd_Seek(DddFile* file, int mode, LONG n) {
  if (!Usable(file)) return kDddFailed;
  // Mode 1 moves by a signed distance from the cursor. Any other mode takes n as an absolute
  // unsigned offset, so places above 2 GB can be reached although LONG is signed.
  std::int64_t to = mode == 1 ? static_cast<std::int64_t>(file->cursor) + n : static_cast<std::int64_t>(static_cast<DWORD>(n));
  if (to < 0 || to > file->size) return kDddFailed;
  file->cursor = static_cast<DWORD>(to);
  return kDddOk;
}

WORD ddd_Read(DddFile* file, void* destination, DWORD n) {
  if (!destination && n) return kDddFailed;
  return ReadBytes(file, destination, n);
}

WORD ddd_SeekSectionArea(DddFile* file, DWORD n) {
  if (n > UINT32_MAX - kSectionAreaOffset) return kDddFailed;
  return SetCursor(file, kSectionAreaOffset + n);
}

// The directory follows the sections. The first word of the area is the length of what comes after
// it, so a length of 1000 puts the directory at 224 + 4 + 1000 = 1228.
WORD ddd_SeekRecordDirectory(DddFile* file) {
  DWORD length = 0;
  if (SetCursor(file, kSectionAreaOffset) != kDddOk || ReadU32(file, &length) != kDddOk) return kDddFailed;
  if (length > UINT32_MAX - (kSectionAreaOffset + 4)) return kDddFailed;
  return SetCursor(file, kSectionAreaOffset + 4 + length);
}

// --- sections -----------------------------------------------------------------------

// Skips `count` texts stored as a 16-bit length and that many bytes.
static bool SkipCountedTexts(DddFile* file, DWORD count) {
  for (DWORD i = 0; i < count; ++i) {
    WORD n = 0;
    if (ReadU16(file, &n) != kDddOk || Skip(file, n) != kDddOk) return false;
  }
  return true;
}

// Sections have no offsets of their own, so each one before k is stepped over by its shape. The
// cursor ends on the count word of a counted section, otherwise on its item. A wrong entry in
// kSectionShapes would shift every section after it.
const SectionShape* ddd_FindSection(DddFile* file, int k) {
  if (!Usable(file) || k < 0 || k >= kSectionCount) return nullptr;
  if (SetCursor(file, kSectionAreaOffset) != kDddOk) return nullptr;
  for (int j = 0; j < k; ++j) {
    const SectionShape& sh = kSectionShapes[j];
    WORD count = 1;
    if (sh.counted && ReadU16(file, &count) != kDddOk) return nullptr;
    if (sh.itemSize) {
      // A counted section of 2-byte items with count 5 takes 12 bytes: the count word read above
      // and the 10 skipped here.
      if (Skip(file, static_cast<DWORD>(count) * sh.itemSize) != kDddOk) return nullptr;
    } else if (!SkipCountedTexts(file, count)) {
      return nullptr;
    }
  }
  return &kSectionShapes[k];
}

// Finds section k and reads its item count; the cursor then stands on the
// first item.
static const SectionShape* SectionWithCount(DddFile* file, int k, WORD* count) {
  const SectionShape* sh = ddd_FindSection(file, k);
  if (!sh) return nullptr;
  *count = 1;
  if (sh->counted && ReadU16(file, count) != kDddOk) return nullptr;
  return sh;
}

// Finds text `index` of the text section k and reads its stored length; the
// cursor then stands on the text.
static bool SeekSectionText(DddFile* file, int k, DWORD index, WORD* length) {
  WORD count = 0;
  const SectionShape* sh = SectionWithCount(file, k, &count);
  if (!sh || sh->itemSize != 0 || index >= count) return false;
  return SkipCountedTexts(file, index) && ReadU16(file, length) == kDddOk;
}

WORD ddd_GetSectionCount(DddFile* file, int k) {
  WORD count = 0;
  // An uncounted section reports 1, and 0 stands for an empty array as well as for a failed
  // lookup.
  return SectionWithCount(file, k, &count) ? count : 0;
}

WORD ddd_ReadSectionItem(DddFile* file, int k, DWORD itemSize, DWORD index, void* destination) {
  if (!destination) return kDddFailed;
  WORD count = 0;
  const SectionShape* sh = SectionWithCount(file, k, &count);
  // The caller's size must match the section's shape, so a value is never read at the wrong width.
  // Text sections are refused here and go through ddd_ReadSectionString.
  if (!sh || sh->itemSize == 0 || sh->itemSize != itemSize) return kDddFailed;
  if (index >= count) return kDddFailed;
  if (Skip(file, index * itemSize) != kDddOk) return kDddFailed;
  return ReadBytes(file, destination, itemSize);
}

DWORD ddd_GetSectionValue(DddFile* file, int k, DWORD itemSize, DWORD index) {
  if (itemSize != 1 && itemSize != 2 && itemSize != 4) return 0;
  // Narrow items fill the low bytes and the zeros above them widen the value. A result of 0 can
  // also mean that the read failed; callers that must tell the two apart use ddd_ReadSectionItem.
  BYTE b[4] = {0, 0, 0, 0};
  if (ddd_ReadSectionItem(file, k, itemSize, index, b) != kDddOk) return 0;
  return tarnplat::GetLe32(b);
}

WORD ddd_ReadSectionArray(DddFile* file, int k, DWORD itemSize, WORD* count, BYTE** buffer) {
  if (!count || !buffer) return kDddFailed;
  *count = 0;
  *buffer = nullptr;
  WORD n = 0;
  const SectionShape* sh = SectionWithCount(file, k, &n);
  if (!sh || sh->itemSize == 0 || sh->itemSize != itemSize) return kDddFailed;
  DWORD bytes = static_cast<DWORD>(n) * itemSize;
  // Checked before allocating, so a damaged count cannot ask for memory the file could not fill,
  // and the read below cannot fail.
  if (static_cast<std::uint64_t>(file->cursor) + bytes > file->size) return kDddFailed;
  // An empty array still gets a buffer of one byte, so success always hands out a non-null
  // pointer. The caller releases it with ddd_FreeBuffer.
  BYTE* out = static_cast<BYTE*>(std::malloc(bytes ? bytes : 1));
  if (!out) return kDddNoMemory;
  ReadBytes(file, out, bytes);
  *count = n;
  *buffer = out;
  return kDddOk;
}

WORD ddd_ReadSectionString(DddFile* file, int k, DWORD index, WCHAR** text) {
  if (!text) return kDddFailed;
  *text = nullptr;
  WORD n = 0;
  if (!SeekSectionText(file, k, index, &n)) return kDddFailed;
  DWORD bytes = n;
  return ddd_ReadDisplayText(file, &bytes, text);
}

WCHAR* ddd_GetSectionString(DddFile* file, int k, DWORD index) {
  WCHAR* s = nullptr;
  return ddd_ReadSectionString(file, k, index, &s) == kDddOk ? s : nullptr;
}

WORD ddd_GetDriverFileName(DddFile* file, int selector, WCHAR** text) {
  if (!text) return kDddFailed;
  *text = nullptr;
  // Selectors 0-5 map to sections 17-22. Section 36 carries the rest in one array: 6-11 are its
  // items 0-5 and 14-25 its items 6-17, so selector 14 reads item 6. Selectors 12 and 13 have no
  // name and fail.
  if (selector >= 0 && selector <= 5) return ddd_ReadSectionString(file, 17 + selector, 0, text);
  if (selector >= 6 && selector <= 11) return ddd_ReadSectionString(file, 36, static_cast<DWORD>(selector - 6), text);
  if (selector >= 14 && selector <= 25) return ddd_ReadSectionString(file, 36, static_cast<DWORD>(selector - 8), text);
  return kDddFailed;
}

WORD ddd_GetRegistryPath(DddFile* file, int selector, WCHAR** text) {
  if (!text) return kDddFailed;
  *text = nullptr;
  if (selector == 0) return ddd_ReadSectionString(file, 30, 0, text);
  if (selector == 1) return ddd_ReadSectionString(file, 33, 0, text);
  return kDddFailed;
}

WORD ddd_TestDeviceOptionBit(DddFile* primary, DddFile* shared, WORD functionId) {
  if (!Usable(primary) || !shared) return kDddFailed;
  if (functionId < 0x1001 || functionId > 0x1040) return kDddFailed;
  BYTE b[4];
  if (ddd_ReadSectionItem(primary, 12, 4, 0, b) != kDddOk) return kDddFailed;
  DWORD bits = tarnplat::GetLe32(b);
  DWORD bit = static_cast<DWORD>(functionId - 0x1001) % 32;
  // Ok means that the bit is set. A clear bit gives the same result as an unreadable section. ID
  // 0x1005 tests bit 4.
  return (bits >> bit) & 1 ? kDddOk : kDddFailed;
}

// --- record location -----------------------------------------------------------------

WORD ddd_SeekKindIndex(DddFile* file, int kind, DWORD base) {
  // Leaves the cursor `base` bytes into the kind's index. The directory stores the index as an
  // absolute file offset, and the other index functions pass 4 to reach the entry count. A kind
  // that has no index gives not found rather than failed.
  if (!Usable(file)) return kDddFailed;
  int slot = kind < 0 ? -1 : KindSlot(static_cast<unsigned>(kind));
  if (slot < 0) return kDddNotFound;
  if (ddd_SeekRecordDirectory(file) != kDddOk) return kDddFailed;
  // The extra 3 passes the unread bytes of the entry: kind 17 has slot 4, so its offset word lies
  // 6 + 28 + 3 = 37 bytes into the directory.
  if (Skip(file, kDirectoryHeadSize + static_cast<DWORD>(slot) * kDirectoryEntrySize + 3) != kDddOk) return kDddFailed;
  DWORD x = 0;
  if (ReadU32(file, &x) != kDddOk) return kDddFailed;
  if (x > UINT32_MAX - base) return kDddFailed;
  return SetCursor(file, x + base);
}

WORD ddd_GetRecordCount(DddFile* file, int kind) {
  WORD n = 0;
  if (ddd_SeekKindIndex(file, kind, 4) != kDddOk || ReadU16(file, &n) != kDddOk) return 0;
  return n;
}

WORD ddd_FindIndexEntryByPosition(DddFile* file, int kind, WORD position) {
  WORD rc = ddd_SeekKindIndex(file, kind, 4);
  if (rc != kDddOk) return rc;
  WORD count = 0;
  if (ReadU16(file, &count) != kDddOk) return kDddFailed;
  // Positions count from 1: position 3 starts 14 bytes after the first entry. The cursor is left
  // at the start of the entry, as ddd_FindIndexEntryById does, so ddd_LocateRecord can read either
  // result the same way.
  if (position == 0 || position > count) return kDddNotFound;
  DWORD at = file->cursor;
  std::uint64_t entry = static_cast<std::uint64_t>(at) + kIndexEntrySize * static_cast<std::uint64_t>(position - 1);
  if (entry + kIndexEntrySize > file->size) return kDddFailed;
  file->cursor = static_cast<DWORD>(entry);
  return kDddOk;
}

WORD ddd_FindIndexEntryById(DddFile* file, int kind, WORD id) {
  WORD rc = ddd_SeekKindIndex(file, kind, 4);
  if (rc != kDddOk) return rc;
  WORD count = 0;
  if (ReadU16(file, &count) != kDddOk) return kDddFailed;
  // The entries are walked in place (every setting's default looks records
  // up here, thousands a job): the file byte, then the ID, then the offset.
  constexpr DWORD kIdAt = sizeof(BYTE);
  const DWORD first = file->cursor;
  // Limits the walk to entries that lie wholly in the file, because the loop reads the data
  // directly without ReadBytes. With a count of 10 and 30 bytes left, 4 entries are searched.
  const DWORD whole = static_cast<DWORD>(std::min<std::uint64_t>(count, (file->size - first) / kIndexEntrySize));
  const BYTE* p = file->data + first;
  for (DWORD i = 0; i < whole; ++i, p += kIndexEntrySize) {
    if (tarnplat::GetLe16(p + kIdAt) == id) {
      file->cursor = first + i * kIndexEntrySize;
      return kDddOk;
    }
  }
  file->cursor = first + whole * kIndexEntrySize;
  // An index cut short by the file's end fails where its reading stops.
  return whole < count ? kDddFailed : kDddNotFound;
}

WORD ddd_LocateRecord(int mode, DddFile* primary, DddFile* shared, int indexFile, int kind, WORD key,
                      BYTE* fileByte) {
  if (!primary || !shared || !fileByte) return kDddFailed;
  // indexFile chooses whose index is searched; the entry's own file byte then chooses whose data
  // holds the record. An index may therefore point into the other file.
  DddFile* idx = indexFile == kFileBytePrimary ? primary : shared;
  if (!Usable(idx)) return kDddFailed;
  WORD rc = mode == 1 ? ddd_FindIndexEntryByPosition(idx, kind, key) : ddd_FindIndexEntryById(idx, kind, key);
  if (rc != kDddOk) return rc;
  BYTE fb;
  WORD id;
  DWORD offset;
  // The whole entry is read before the body cursor is set, because both may be the same file with
  // the same cursor. On success the body file stands on the record's first byte.
  if (ReadU8(idx, &fb) != kDddOk || ReadU16(idx, &id) != kDddOk || ReadU32(idx, &offset) != kDddOk) return kDddFailed;
  DddFile* body = fb == kFileBytePrimary ? primary : shared;
  if (!Usable(body)) return kDddFailed;
  if (SetCursor(body, offset) != kDddOk) return kDddFailed;
  *fileByte = fb;
  return kDddOk;
}

WORD ddd_LocateRecordById(DddFile* primary, DddFile* shared, int indexFile, int kind, WORD id, WORD subIndex,
                          BYTE* fileByte) {
  if (!fileByte) return kDddFailed;
  // subIndex 0 asks for the record itself. From 1 on it asks for that option in a setting's list,
  // which only kinds 3 and 4 have.
  if (subIndex == 0) return ddd_LocateRecord(0, primary, shared, indexFile, kind, id, fileByte);
  if (kind != kKindDeviceSetting && kind != kKindSetting) return kDddFailed;
  BYTE fb = 0;
  WORD rc = ddd_LocateRecord(0, primary, shared, indexFile, kind, id, &fb);
  if (rc != kDddOk) return rc;
  DddFile* holder = fb == kFileBytePrimary ? primary : shared;
  WORD nameLen = 0, count = 0, optionId = 0;
  // Walks the setting's body up to its option list: 6 bytes, the counted name, 9 more bytes, then
  // the count and the 2-byte option IDs.
  if (Skip(holder, 6) != kDddOk || ReadU16(holder, &nameLen) != kDddOk || Skip(holder, nameLen) != kDddOk ||
      Skip(holder, 9) != kDddOk || ReadU16(holder, &count) != kDddOk) {
    return kDddFailed;
  }
  if (subIndex > count) return kDddNotFound;
  if (Skip(holder, static_cast<DWORD>(subIndex - 1) * 2) != kDddOk || ReadU16(holder, &optionId) != kDddOk) {
    return kDddFailed;
  }
  int optionKind = kind == kKindDeviceSetting ? kKindDeviceOption : kKindOption;
  // The option is looked up in the index of the file that holds the setting, and fileByte reports
  // where the option lies, not the setting.
  return ddd_LocateRecord(0, primary, shared, fb == kFileBytePrimary ? kFileBytePrimary : kFileByteShared, optionKind,
                          optionId, fileByte);
}

// --- display texts -------------------------------------------------------------------

namespace {

// Loads string `id` of `module` into a new string; a missing string gives an
// empty text.
WORD CopyResourceString(DddFile* file, HMODULE module, WORD id, WCHAR** text) {
  // The size is in bytes and includes the terminator. The text is copied out because the pool
  // buffer goes back for reuse.
  WCHAR* buf = static_cast<WCHAR*>(ddd_AcquireTextBuffer(file, (kMaxResourceString + 1) * sizeof(WCHAR)));
  if (!buf) return kDddNoMemory;
  int n = host::LoadStringFromModule(module, id, buf, kMaxResourceString + 1);
  if (n < 0) n = 0;
  WCHAR* s = static_cast<WCHAR*>(std::malloc((static_cast<std::size_t>(n) + 1) * sizeof(WCHAR)));
  if (!s) {
    ddd_ReleaseTextBuffer(file, buf);
    return kDddNoMemory;
  }
  std::memcpy(s, buf, static_cast<std::size_t>(n) * sizeof(WCHAR));
  s[n] = 0;
  ddd_ReleaseTextBuffer(file, buf);
  *text = s;
  return kDddOk;
}

// Reads item `index` of section 35 of `file` as stored characters, without
// moving the caller's cursor. Module names never refer to other modules.
WCHAR* ModuleName(DddFile* file, DWORD index) {
  // The caller may be in the middle of reading a record from the same file, so the cursor is put
  // back on success and failure alike.
  DWORD saved = file->cursor;
  WCHAR* name = nullptr;
  WORD n = 0;
  if (SeekSectionText(file, 35, index, &n)) {
    DWORD bytes = n;
    if (DecodeDisplayText(file, &bytes, &name, false) != kDddOk) name = nullptr;
  }
  file->cursor = saved;
  if (name && !IsPlainFileName(name)) {
    std::free(name);
    name = nullptr;
  }
  return name;
}

// The module's full path (module directory + name), or null when it cannot
// be built or would not be shorter than MAX_PATH characters.
HMODULE LoadNamedModule(const WCHAR* name) {
  if (!name) return nullptr;
  WCHAR dir[MAX_PATH + 1];
  if (!host::GetModuleDirectory(dir, sizeof(dir))) return nullptr;
  std::size_t dl = 0, nl = 0;
  while (dir[dl]) ++dl;
  while (name[nl]) ++nl;
  // Leaves room for the terminator in path. No separator is added, so the directory must already
  // end with one.
  if (dl + nl >= MAX_PATH) return nullptr;
  WCHAR path[MAX_PATH];
  std::memcpy(path, dir, dl * sizeof(WCHAR));
  std::memcpy(path + dl, name, (nl + 1) * sizeof(WCHAR));
  return host::LoadStringModule(path);
}

}  // namespace

namespace tarnmodel::detail {

// Turns `count` stored bytes at the cursor into a new string, either from a string module or from
// the bytes themselves. On success the cursor stands behind the text and count becomes the size in
// bytes of the UTF-16 result with its terminator: 5 characters give 12. The caller owns the
// string.
WORD DecodeDisplayText(DddFile* file, DWORD* count, WCHAR** text, bool allowReferences) {
  if (!count || !text) return kDddFailed;
  *text = nullptr;
  if (!Usable(file) || !file->pool) return kDddFailed;
  DWORD n = *count;
  if (static_cast<std::uint64_t>(file->cursor) + n > file->size) return kDddFailed;
  BYTE* buf = static_cast<BYTE*>(ddd_AcquireTextBuffer(file, n + 1));
  if (!buf) return kDddNoMemory;
  ReadBytes(file, buf, n);
  DddTextPool* pool = file->pool;
  WCHAR* result = nullptr;
  WORD rc = kDddOk;
  bool taken = false;
  // A reference is recognised in the raw bytes, before they are inverted: module number, string ID
  // and a zero byte at the very end. For n = 8 these lie at 3, 5 and 7. If either number is 0, the
  // bytes are read as text.
  if (allowReferences && pool->resourcesEnabled && n > 5 && buf[n - 1] == 0) {
    WORD s = tarnplat::GetLe16(buf + n - 5);
    WORD id = tarnplat::GetLe16(buf + n - 3);
    if (s != 0 && id != 0) {
      // Module 1 is loaded once and kept in the pool until the primary closes. Any other module is
      // loaded for this one text and freed again; number 2 means item 1 of section 35 in the file
      // being read.
      if (s == 1) {
        if (!pool->resident) {
          // The resident module is always named by the primary file.
          DddFile* owner = file->primary ? file->primary : file;
          WCHAR* name = ModuleName(owner, 0);
          pool->resident = LoadNamedModule(name);
          std::free(name);
          if (!pool->resident) pool->resourcesEnabled = false;  // never tried again for this pool
        }
        if (pool->resident) {
          rc = CopyResourceString(file, pool->resident, id, &result);
          taken = true;
        }
      } else {
        WCHAR* name = ModuleName(file, static_cast<DWORD>(s - 1));
        HMODULE m = LoadNamedModule(name);
        std::free(name);
        if (m) {
          rc = CopyResourceString(file, m, id, &result);
          host::FreeStringModule(m);
          taken = true;
        }
      }
    }
  }
  // Reached for plain texts and also when a module could not be loaded, so the stored bytes serve
  // as the fallback.
  if (!taken) {
    // Characters are stored with all bits inverted. A stored 0xFF becomes the zero at which
    // AnsiToNewString stops.
    for (DWORD i = 0; i < n; ++i) buf[i] = static_cast<BYTE>(~buf[i]);
    buf[n] = 0;  // a text without its terminator still ends inside the buffer
    result = AnsiToNewString(buf, n);
    if (!result) rc = kDddNoMemory;
  }
  ddd_ReleaseTextBuffer(file, buf);
  if (rc != kDddOk) {
    std::free(result);
    return rc;
  }
  DWORD chars = 0;
  while (result[chars]) ++chars;
  *count = 2 * chars + 2;
  *text = result;
  return kDddOk;
}

}  // namespace tarnmodel::detail

WORD ddd_ReadDisplayText(DddFile* file, DWORD* count, WCHAR** text) {
  return DecodeDisplayText(file, count, text, true);
}
