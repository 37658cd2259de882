// The job's image cache: the compression kind of its images, the temporary
// file the JPEG compressor writes into, and the images whose output waits
// until the colour state has seen all bands of a picture. Each waiting
// image keeps its rows, its record and a snapshot of its clip; the flush
// (image_cache_emit.cpp) converts them together and writes them in drawing
// order. The filter-module slot is released here too.
#include <new>
#include <type_traits>

#include "tarndraw/temp_file.h"
#include "tarnplat/winbase.h"
#include "tarnrender/image_cache.h"

using tarnrender::kCacheAddClipNotCaptured;
using tarnrender::kCacheAddFailed;
using tarnrender::kCacheAddNoMemory;

namespace {

// Image compression setting values with a kind of their own.
constexpr int kCompressionNone = 0;
constexpr int kCompressionJpeg = 2;

// A deferred image's pixels: three bytes, blue, green, red.
constexpr std::uint32_t kPixelBytes = 3;

// Settings other than these two, unknown ones included, fall through to lossless: 2 gives the JPEG
// kind, while 1 or 7 gives the lossless kind.
std::uint8_t KindOfSetting(int setting) {
  if (setting == kCompressionNone) return tarnrender::kImageKindNone;
  if (setting == kCompressionJpeg) return tarnrender::kImageKindJpeg;
  return tarnrender::kImageKindLossless;
}

}  // namespace

// A node of the doubly linked list. It owns two blocks, the rows and the clip's records, and
// neither is released by freeing the node itself; FreeRows and FreeClipRecords do that.
struct ImageCacheEntry {
  ImageCacheEntry* next;
  ImageCacheEntry* previous;
  ClipSnapshot clip;
  ImageRecord record;
  HGLOBAL rows;             // the entry's movable block of rows (null: none)
  std::uint8_t* locked;     // its address while locked
};

// The temporary file record sits inside the cache, so the pointer img_CacheTempFile hands out is
// good only until img_CacheFree.
struct ImageCache {
  TempFile tempFile;
  std::uint8_t kind;  // tarnrender::kImageKind*
};

// Entries run from oldest to newest. An empty list has first and last both null and a count of
// zero, and append and remove must keep these three in step.
struct ImageCacheList {
  // Kept by value between images; clearing the entries leaves it unchanged.
  tarnrender::ImageSequenceKey key;
  std::uint32_t count;
  ImageCacheEntry* first;
  ImageCacheEntry* last;
};

namespace {

// The fields are reset after the free, so a second call on the same snapshot does nothing.
void FreeClipRecords(ClipSnapshot* clip) {
  if (clip->records != nullptr) GlobalFree(clip->records);
  clip->records = nullptr;
  clip->recordsSize = clip->subpaths = 0;
}

void FreeRows(ImageCacheEntry* entry) {
  if (entry->rows == nullptr) return;
  // A non-null address stands for exactly one outstanding lock, because img_CacheEntryLockData
  // locks only when it is null; one unlock therefore balances it.
  if (entry->locked != nullptr) GlobalUnlock(entry->rows);
  GlobalFree(entry->rows);
  entry->rows = nullptr;
  entry->locked = nullptr;
}

}  // namespace

// --- the list ---------------------------------------------------------------------------------

int img_CacheListCreate(ImageCacheList** list) {
  if (list == nullptr) return -1;
  *list = new (std::nothrow) ImageCacheList{};
  return *list != nullptr ? 0 : -2;
}

int img_CacheKeyGet(const ImageCacheList* list, tarnrender::ImageSequenceKey* key) {
  if (list == nullptr || key == nullptr) return -1;
  *key = list->key;
  return 0;
}

int img_CacheKeySet(ImageCacheList* list, const tarnrender::ImageSequenceKey* key) {
  if (list == nullptr || key == nullptr) return -1;
  list->key = *key;
  return 0;
}

// Links a zeroed entry in at the tail, so walking from first to last gives the order of adding.
// When memory runs out the list is unchanged and *entry is null.
int img_CacheEntryAppend(ImageCacheList* list, ImageCacheEntry** entry) {
  if (list == nullptr || entry == nullptr) return -1;
  // GPTR memory is fixed, so the returned handle is also the address and the entry can later go
  // straight to GlobalFree.
  void* block = GlobalAlloc(GPTR, sizeof(ImageCacheEntry));
  *entry = nullptr;
  if (block == nullptr) return -2;
  auto* made = new (block) ImageCacheEntry{};
  *entry = made;
  made->previous = list->last;
  if (list->last != nullptr)
    list->last->next = made;
  else
    list->first = made;
  list->last = made;
  ++list->count;
  return 0;
}

// Takes an entry off either end. With freeData zero the rows and clip records are left alone, and
// the caller must already have released them or still hold them. An empty list or an unknown end
// gives -1.
int img_CacheEntryRemove(ImageCacheList* list, int end, int freeData) {
  if (list == nullptr || list->first == nullptr) return -1;
  ImageCacheEntry* entry = nullptr;
  if (end == tarnrender::kCacheFirst) {
    entry = list->first;
    list->first = entry->next;
    // When the only entry goes, the new first is null and last must be cleared too, or the next
    // append would link to freed memory.
    if (list->first != nullptr)
      list->first->previous = nullptr;
    else
      list->last = nullptr;
  } else if (end == tarnrender::kCacheLast) {
    entry = list->last;
    list->last = entry->previous;
    if (list->last != nullptr)
      list->last->next = nullptr;
    else
      list->first = nullptr;
  } else {
    return -1;
  }
  --list->count;
  if (freeData != 0) {
    FreeRows(entry);
    FreeClipRecords(&entry->clip);
  }
  // The entry was built by placement new and is freed without a destructor call, which is correct
  // only while its members need no destruction.
  static_assert(std::is_trivially_destructible_v<ImageCacheEntry>);
  GlobalFree(entry);
  return 0;
}

int img_CacheEntryEnd(const ImageCacheList* list, int end, ImageCacheEntry** entry) {
  if (list == nullptr || entry == nullptr) return -1;
  if (end != tarnrender::kCacheFirst && end != tarnrender::kCacheLast) return -1;
  *entry = end == tarnrender::kCacheFirst ? list->first : list->last;
  // An empty list is not an error: it answers 1 with *entry null.
  return *entry == nullptr ? 1 : 0;
}

int img_CacheEntryNext(ImageCacheEntry** entry) {
  if (entry == nullptr || *entry == nullptr) return -1;
  // At the last entry *entry stays where it is, so a loop has to stop on the return code and not
  // wait for null.
  if ((*entry)->next == nullptr) return tarnrender::kCacheNoMore;
  *entry = (*entry)->next;
  return 0;
}

// The copy shares its records pointer with the entry, which remains the owner; the caller must not
// free it.
int img_CacheEntryGetClip(const ImageCacheEntry* entry, ClipSnapshot* clip) {
  if (entry == nullptr || clip == nullptr) return -1;
  *clip = entry->clip;
  return 0;
}

int img_CacheEntryGetRecord(const ImageCacheEntry* entry, ImageRecord* record) {
  if (entry == nullptr || record == nullptr) return -1;
  *record = entry->record;
  return 0;
}

int img_CacheEntrySetClip(ImageCacheEntry* entry, const ClipSnapshot* clip) {
  if (entry == nullptr || clip == nullptr) return -1;
  // The entry takes over the new records and drops its old ones. The comparison lets a clip
  // obtained from img_CacheEntryGetClip be changed and set again without freeing the records it
  // still points to.
  if (entry->clip.records != clip->records) FreeClipRecords(&entry->clip);
  entry->clip = *clip;
  return 0;
}

int img_CacheEntrySetRecord(ImageCacheEntry* entry, const ImageRecord* record) {
  if (entry == nullptr || record == nullptr) return -1;
  entry->record = *record;
  // The palette belongs to the emitter that made the record.
  entry->record.palette = nullptr;
  return 0;
}

int img_CacheEntryLockData(ImageCacheEntry* entry, std::uint8_t** rows) {
  if (entry == nullptr || rows == nullptr || entry->rows == nullptr) return -1;
  // Repeated calls return the same address without raising the lock count. The block stays locked
  // until FreeRows.
  if (entry->locked == nullptr) entry->locked = static_cast<std::uint8_t*>(GlobalLock(entry->rows));
  *rows = entry->locked;
  return entry->locked != nullptr ? 0 : -1;
}

// The entry becomes owner of the block, which must come in unlocked, since the address is reset to
// null. An entry that already has rows refuses, so its first block is not lost.
int img_CacheEntryStoreData(ImageCacheEntry* entry, HGLOBAL rows) {
  if (entry == nullptr || rows == nullptr || entry->rows != nullptr) return -1;
  entry->rows = rows;
  entry->locked = nullptr;
  return 0;
}

int img_CacheClear(ImageCacheList* list) {
  if (list == nullptr) return -1;
  while (list->first != nullptr) img_CacheEntryRemove(list, tarnrender::kCacheFirst, 1);
  return 0;
}

int img_CacheListFree(ImageCacheList* list) {
  if (list == nullptr) return -1;
  img_CacheClear(list);
  delete list;
  return 0;
}

// --- the cache --------------------------------------------------------------------------------

int img_CacheCreate(ImageCache** cache, ImageCacheList** list, int compressionSetting, HMODULE resourceModule) {
  // Both outputs are nulled before the check, so a caller that passes only one of them still finds
  // null in it.
  if (cache != nullptr) *cache = nullptr;
  if (list != nullptr) *list = nullptr;
  if (cache == nullptr || list == nullptr) return tarnrender::kImageCacheSetUpFailed;
  auto* made = new (std::nothrow) ImageCache{};
  if (made == nullptr) return tarnrender::kImageCacheNoMemory;
  if (spl_TempFileInit(&made->tempFile, 0, resourceModule) != 0) {
    delete made;
    return tarnrender::kImageCacheSetUpFailed;
  }
  made->kind = KindOfSetting(compressionSetting);
  if (img_CacheListCreate(list) != 0) {
    delete made;
    return tarnrender::kImageCacheNoMemory;
  }
  *cache = made;
  return 0;
}

int img_CacheFree(ImageCache** cache, ImageCacheList** list) {
  if (cache == nullptr || list == nullptr) return -1;
  // A failed file deletion is remembered in rc but does not stop the rest; the cache and the list
  // are still freed.
  int rc = 0;
  if (*cache != nullptr) {
    // A file that cannot be deleted keeps its record and is swept later.
    if (spl_TempFileDelete(&(*cache)->tempFile) != 0) rc = -1;
    delete *cache;
    *cache = nullptr;
  }
  if (*list != nullptr) {
    img_CacheListFree(*list);
    *list = nullptr;
  }
  return rc;
}

std::uint8_t img_CacheKind(const ImageCache* cache) { return cache != nullptr ? cache->kind : 0; }

TempFile* img_CacheTempFile(ImageCache* cache) { return cache != nullptr ? &cache->tempFile : nullptr; }

std::uint32_t img_CacheEntryCount(const ImageCacheList* list) { return list != nullptr ? list->count : 0; }

// --- deferring --------------------------------------------------------------------------------

int img_CaptureClip(const RECTL* destination, CLIPOBJ* clip, ClipSnapshot* snapshot) {
  if (destination == nullptr || snapshot == nullptr) return -1;
  *snapshot = ClipSnapshot{};
  snapshot->destination = *destination;
  // An image drawn without a clip object is clipped by the page alone.
  snapshot->complexity = DC_TRIVIAL;
  if (clip == nullptr) return 0;
  snapshot->uniq = clip->iUniq;
  snapshot->bounds = clip->rclBounds;
  snapshot->complexity = clip->iDComplexity;
  // A trivial or rectangular clip is fully described by the bounds copied above; only a complex
  // one needs its path.
  if (clip->iDComplexity == DC_TRIVIAL || clip->iDComplexity == DC_RECT) return 0;
  if (clip->iDComplexity != DC_COMPLEX) return -1;
  PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
  if (path == nullptr) return kCacheAddClipNotCaptured;
  const int captured = path_CaptureClipRecords(path, &snapshot->records, &snapshot->recordsSize, &snapshot->subpaths);
  // The path from CLIPOBJ_ppoGetPath belongs to the driver, so it is deleted before the result is
  // looked at, on success and failure alike.
  EngDeletePath(path);
  if (captured == tarnrender::kCaptureDone) return 0;
  // Drops whatever a failed capture left in the snapshot.
  FreeClipRecords(snapshot);
  return kCacheAddClipNotCaptured;
}

namespace {

// Rows the cache can write: direct 24-bit colour, three bytes a pixel with
// no padding, as many bytes as the record announces.
bool CacheableRecord(const ImageRecord& record) {
  if (record.format != tarnrender::kImageFormatRgb || record.bitsPerComponent != 8) return false;
  if (record.width == 0 || record.height == 0) return false;
  // A 100 by 50 image must announce 15000 bytes; rows padded to four bytes would not match for a
  // width such as 101.
  return static_cast<std::uint64_t>(record.width) * record.height * kPixelBytes == record.dataSize;
}

}  // namespace

// Moves the caller's block into the list. On success *rows and *block become null and the list
// owns the memory; on failure the caller keeps the block. The block may be larger than the record
// says, since GlobalSize can round up, but not smaller.
int img_CacheAddImage(ImageCacheList* list, CLIPOBJ* clip, const RECTL* destination, const ImageRecord* record,
                      std::uint8_t** rows, HGLOBAL* block) {
  if (list == nullptr || destination == nullptr || record == nullptr || rows == nullptr || block == nullptr ||
      *block == nullptr)
    return kCacheAddFailed;
  // The flush reads as many bytes as the record announces.
  if (!CacheableRecord(*record) || GlobalSize(*block) < record->dataSize) return kCacheAddFailed;
  ClipSnapshot snapshot;
  // The clip is captured before the entry is made, so a failure here leaves the list untouched.
  const int captured = img_CaptureClip(destination, clip, &snapshot);
  if (captured != 0) return captured == kCacheAddClipNotCaptured ? kCacheAddClipNotCaptured : kCacheAddFailed;
  ImageCacheEntry* entry = nullptr;
  if (img_CacheEntryAppend(list, &entry) != 0) {
    FreeClipRecords(&snapshot);
    return kCacheAddNoMemory;
  }
  if (img_CacheEntrySetClip(entry, &snapshot) != 0 || img_CacheEntrySetRecord(entry, record) != 0) {
    FreeClipRecords(&snapshot);
    // Nothing is freed with the entry: its records pointer may equal the snapshot's, just
    // released, and the rows are not stored yet.
    img_CacheEntryRemove(list, tarnrender::kCacheLast, 0);
    return kCacheAddFailed;
  }
  // The block is kept unlocked until it is written.
  if (*rows != nullptr) GlobalUnlock(*block);
  if (img_CacheEntryStoreData(entry, *block) != 0) {
    FreeClipRecords(&entry->clip);
    // The block is still the caller's, so it is not freed here. Being movable, it may have a new
    // address once unlocked, hence the fresh lock that follows.
    img_CacheEntryRemove(list, tarnrender::kCacheLast, 0);
    *rows = static_cast<std::uint8_t*>(GlobalLock(*block));
    return kCacheAddFailed;
  }
  *rows = nullptr;
  *block = nullptr;
  return tarnrender::kCacheAdded;
}

int img_UnloadFilterModule(FilterModule* record) {
  if (record == nullptr) return 1;
  // The clean-up runs before FreeLibrary, because its code may live in that module. Its result is
  // the answer, zero when there is none; a null record gives 1.
  const int rc = record->cleanUp != nullptr ? record->cleanUp(record->userValue) : 0;
  if (record->module != nullptr) FreeLibrary(record->module);
  GlobalFree(record);
  return rc;
}
