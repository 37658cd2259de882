// The job's image cache: the compression kind of its images, the temporary
// file the JPEG compressor writes into, and the images whose output waits
// until the colour state has seen all bands of a picture. The filter-module
// slot is released here too.
#include <new>

#include "tarndraw/temp_file.h"
#include "tarnrender/render.h"

namespace {

// Image compression setting values with a kind of their own.
constexpr int kCompressionNone = 0;
constexpr int kCompressionJpeg = 2;

std::uint8_t KindOfSetting(int setting) {
  if (setting == kCompressionNone) return tarnrender::kImageKindNone;
  if (setting == kCompressionJpeg) return tarnrender::kImageKindJpeg;
  return tarnrender::kImageKindLossless;
}

}  // namespace

// One deferred image; its image data and clip come with the image output.
struct ImageCacheEntry {
  ImageCacheEntry* next;
  ImageCacheEntry* previous;
};

// The key of the image sequence being collected (all zero when none).
struct ImageSequenceKey {
  std::uint16_t kind;
  std::uint16_t bitsPerPixel;
  std::uint32_t width[2];
  std::uint32_t height[2];
};

struct ImageCache {
  TempFile tempFile;
  std::uint8_t kind;  // tarnrender::kImageKind*
};

struct ImageCacheList {
  ImageSequenceKey key;
  std::uint32_t count;
  ImageCacheEntry* first;
  ImageCacheEntry* last;
};

namespace {

void ClearList(ImageCacheList* list) {
  while (list->first != nullptr) {
    ImageCacheEntry* entry = list->first;
    list->first = entry->next;
    delete entry;
  }
  list->last = nullptr;
  list->count = 0;
}

}  // namespace

int img_CacheCreate(ImageCache** cache, ImageCacheList** list, int compressionSetting, HMODULE resourceModule) {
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
  auto* entries = new (std::nothrow) ImageCacheList{};
  if (entries == nullptr) {
    delete made;
    return tarnrender::kImageCacheNoMemory;
  }
  *cache = made;
  *list = entries;
  return 0;
}

int img_CacheFree(ImageCache** cache, ImageCacheList** list) {
  if (cache == nullptr || list == nullptr) return -1;
  int rc = 0;
  if (*cache != nullptr) {
    // A file that cannot be deleted keeps its record and is swept later.
    if (spl_TempFileDelete(&(*cache)->tempFile) != 0) rc = -1;
    delete *cache;
    *cache = nullptr;
  }
  if (*list != nullptr) {
    ClearList(*list);
    delete *list;
    *list = nullptr;
  }
  return rc;
}

std::uint8_t img_CacheKind(const ImageCache* cache) { return cache != nullptr ? cache->kind : 0; }

TempFile* img_CacheTempFile(ImageCache* cache) { return cache != nullptr ? &cache->tempFile : nullptr; }

std::uint32_t img_CacheEntryCount(const ImageCacheList* list) { return list != nullptr ? list->count : 0; }

int img_CacheFlush(DriverPdev* pdev, int /*flag*/) {
  if (pdev == nullptr) return -1;
  ImageCacheList* list = pdev->render.imageCacheCompanion;
  if (list == nullptr || list->first == nullptr) return 0;
  // Deferred images cannot be written yet: they are dropped, and the drawing
  // that asked for the flush fails rather than losing them unnoticed.
  ClearList(list);
  list->key = ImageSequenceKey{};
  return -1;
}

int img_UnloadFilterModule(FilterModule* record) {
  if (record == nullptr) return 1;
  const int rc = record->cleanUp != nullptr ? record->cleanUp(record->userValue) : 0;
  if (record->module != nullptr) FreeLibrary(record->module);
  GlobalFree(record);
  return rc;
}
