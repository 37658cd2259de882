// The job's image cache: the compression kind of its images, the temporary
// file the JPEG compressor writes into, and the images whose output waits
// until the colour state has seen all bands of a picture. Each waiting
// image keeps its rows, its record and a snapshot of its clip; a flush
// converts them together and writes them in drawing order. The
// filter-module slot is released here too.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "tarndraw/temp_file.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "tarnplat/winbase.h"
#include "tarnrender/image_cache.h"

using tarnrender::kCacheAddClipNotCaptured;
using tarnrender::kCacheAddFailed;
using tarnrender::kCacheAddNoMemory;

namespace {

// Image compression setting values with a kind of their own.
constexpr int kCompressionNone = 0;
constexpr int kCompressionJpeg = 2;

// Deferred images are plain copies.
constexpr std::uint8_t kRopSourceCopy = 0xCC;
// A deferred image's pixels: three bytes, blue, green, red.
constexpr std::uint32_t kPixelBytes = 3;
constexpr std::uint32_t kPixelBits = 24;
// Turns of the page and back.
constexpr int kFullTurn = 360;
constexpr int kQuarterTurn = 90;
constexpr int kHalfTurn = 180;

std::uint8_t KindOfSetting(int setting) {
  if (setting == kCompressionNone) return tarnrender::kImageKindNone;
  if (setting == kCompressionJpeg) return tarnrender::kImageKindJpeg;
  return tarnrender::kImageKindLossless;
}

}  // namespace

struct ImageCacheEntry {
  ImageCacheEntry* next;
  ImageCacheEntry* previous;
  ClipSnapshot clip;
  ImageRecord record;
  HGLOBAL rows;             // the entry's movable block of rows (null: none)
  std::uint8_t* locked;     // its address while locked
};

struct ImageCache {
  TempFile tempFile;
  std::uint8_t kind;  // tarnrender::kImageKind*
};

struct ImageCacheList {
  tarnrender::ImageSequenceKey key;
  std::uint32_t count;
  ImageCacheEntry* first;
  ImageCacheEntry* last;
};

namespace {

void FreeClipRecords(ClipSnapshot* clip) {
  if (clip->records != nullptr) GlobalFree(clip->records);
  clip->records = nullptr;
  clip->recordsSize = clip->subpaths = 0;
}

void FreeRows(ImageCacheEntry* entry) {
  if (entry->rows == nullptr) return;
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

int img_CacheEntryAppend(ImageCacheList* list, ImageCacheEntry** entry) {
  if (list == nullptr || entry == nullptr) return -1;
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

int img_CacheEntryRemove(ImageCacheList* list, int end, int freeData) {
  if (list == nullptr || list->first == nullptr) return -1;
  ImageCacheEntry* entry = nullptr;
  if (end == tarnrender::kCacheFirst) {
    entry = list->first;
    list->first = entry->next;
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
  static_assert(std::is_trivially_destructible_v<ImageCacheEntry>);
  GlobalFree(entry);
  return 0;
}

int img_CacheEntryEnd(const ImageCacheList* list, int end, ImageCacheEntry** entry) {
  if (list == nullptr || entry == nullptr) return -1;
  if (end != tarnrender::kCacheFirst && end != tarnrender::kCacheLast) return -1;
  *entry = end == tarnrender::kCacheFirst ? list->first : list->last;
  return *entry == nullptr ? 1 : 0;
}

int img_CacheEntryNext(ImageCacheEntry** entry) {
  if (entry == nullptr || *entry == nullptr) return -1;
  if ((*entry)->next == nullptr) return tarnrender::kCacheNoMore;
  *entry = (*entry)->next;
  return 0;
}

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
  if (entry->locked == nullptr) entry->locked = static_cast<std::uint8_t*>(GlobalLock(entry->rows));
  *rows = entry->locked;
  return entry->locked != nullptr ? 0 : -1;
}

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
  if (clip->iDComplexity == DC_TRIVIAL || clip->iDComplexity == DC_RECT) return 0;
  if (clip->iDComplexity != DC_COMPLEX) return -1;
  PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
  if (path == nullptr) return kCacheAddClipNotCaptured;
  const int captured = path_CaptureClipRecords(path, &snapshot->records, &snapshot->recordsSize, &snapshot->subpaths);
  EngDeletePath(path);
  if (captured == tarnrender::kCaptureDone) return 0;
  FreeClipRecords(snapshot);
  return kCacheAddClipNotCaptured;
}

namespace {

// Rows the cache can write: direct 24-bit colour, three bytes a pixel with
// no padding, as many bytes as the record announces.
bool CacheableRecord(const ImageRecord& record) {
  if (record.format != tarnrender::kImageFormatRgb || record.bitsPerComponent != 8) return false;
  if (record.width == 0 || record.height == 0) return false;
  return static_cast<std::uint64_t>(record.width) * record.height * kPixelBytes == record.dataSize;
}

}  // namespace

int img_CacheAddImage(ImageCacheList* list, CLIPOBJ* clip, const RECTL* destination, const ImageRecord* record,
                      std::uint8_t** rows, HGLOBAL* block) {
  if (list == nullptr || destination == nullptr || record == nullptr || rows == nullptr || block == nullptr ||
      *block == nullptr)
    return kCacheAddFailed;
  // The flush reads as many bytes as the record announces.
  if (!CacheableRecord(*record) || GlobalSize(*block) < record->dataSize) return kCacheAddFailed;
  ClipSnapshot snapshot;
  const int captured = img_CaptureClip(destination, clip, &snapshot);
  if (captured != 0) return captured == kCacheAddClipNotCaptured ? kCacheAddClipNotCaptured : kCacheAddFailed;
  ImageCacheEntry* entry = nullptr;
  if (img_CacheEntryAppend(list, &entry) != 0) {
    FreeClipRecords(&snapshot);
    return kCacheAddNoMemory;
  }
  if (img_CacheEntrySetClip(entry, &snapshot) != 0 || img_CacheEntrySetRecord(entry, record) != 0) {
    FreeClipRecords(&snapshot);
    img_CacheEntryRemove(list, tarnrender::kCacheLast, 0);
    return kCacheAddFailed;
  }
  // The block is kept unlocked until it is written.
  if (*rows != nullptr) GlobalUnlock(*block);
  if (img_CacheEntryStoreData(entry, *block) != 0) {
    FreeClipRecords(&entry->clip);
    img_CacheEntryRemove(list, tarnrender::kCacheLast, 0);
    *rows = static_cast<std::uint8_t*>(GlobalLock(*block));
    return kCacheAddFailed;
  }
  *rows = nullptr;
  *block = nullptr;
  return tarnrender::kCacheAdded;
}

// --- writing ----------------------------------------------------------------------------------

namespace {

// Device pixels covered by `pixels` image pixels at `scale` image pixels a
// device pixel; the recorded destination size when the scale is unusable.
double Covered(std::uint32_t pixels, float scale, std::int32_t recorded) {
  if (!(scale > 0.0f) || !std::isfinite(scale)) return recorded;
  return pixels / static_cast<double>(scale);
}

// A position truncated towards zero, held inside 32 bits.
std::int32_t Truncated(double v) {
  if (!std::isfinite(v)) return 0;
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::trunc(std::clamp(v, kLow, kHigh)));
}

// One image being written: its rows (the entry's, or turned in the rotation
// buffer), their length, and the turn of the page.
struct Output {
  ImageRecord record;
  std::uint8_t* rows;
  std::uint32_t rowLength;
  XlPoint cursor;
  int turned;  // 0, or the angle the page was turned by
};

// Turns the rows when the page's images are turned and the image is large
// enough; positions the cursor for the turned page. A failed turn leaves
// the image unturned.
void TurnForPage(DriverPdev* pdev, Output* out) {
  ImageRecord& r = out->record;
  const double x = r.x, y = r.y;
  out->cursor = XlPoint{Truncated(x), Truncated(y)};
  const int angle = img_ImageTurnAngle(pdev);
  if (angle == 0 || r.width <= tarnrender::kRotateMinSide || r.height <= tarnrender::kRotateMinSide) return;
  auto* buffer = static_cast<RotateBuffer*>(pdev->rotateBuffer);
  const float sx = r.matrix[0], sy = r.matrix[3];
  std::uint8_t* turned = nullptr;
  if (angle == kHalfTurn) {
    if (img_Rotate180(buffer, r.width, r.height, out->rowLength, kPixelBits, out->rows, 1, &turned) != 0) return;
    out->cursor = XlPoint{Truncated(-(x + Covered(r.width, sx, r.destinationWidth))),
                          Truncated(-(y + Covered(r.height, sy, r.destinationHeight)))};
  } else {
    const auto turn = angle == kQuarterTurn ? img_Rotate90 : img_Rotate270;
    const int rc = turn(buffer, r.width, r.height, out->rowLength, kPixelBits, out->rows, 1, &turned);
    if (rc != 0) return;
    std::swap(r.width, r.height);
    std::swap(r.destinationWidth, r.destinationHeight);
    out->rowLength = r.width * kPixelBytes;
    if (angle == kQuarterTurn)
      out->cursor = XlPoint{Truncated(-(y + Covered(r.width, sy, r.destinationWidth))), Truncated(x)};
    else
      out->cursor = XlPoint{Truncated(y), Truncated(-(x + Covered(r.height, sx, r.destinationHeight)))};
  }
  out->rows = turned;
  out->turned = angle;
}

// Blue, green, red to red, green, blue, in place.
void ToRedGreenBlue(std::uint8_t* rows, std::uint32_t rowLength, std::uint32_t width, std::uint32_t height) {
  for (std::uint32_t j = 0; j < height; ++j) {
    std::uint8_t* p = rows + static_cast<std::size_t>(j) * rowLength;
    for (std::uint32_t i = 0; i < width; ++i, p += kPixelBytes) std::swap(p[0], p[2]);
  }
}

// Writes one entry; false when any part of it failed.
bool WriteEntry(DriverPdev* pdev, ImageCacheEntry* entry, std::uint8_t kind) {
  ClipSnapshot clip;
  Output out{};
  if (img_CacheEntryGetClip(entry, &clip) != 0 || img_CacheEntryGetRecord(entry, &out.record) != 0 ||
      img_CacheEntryLockData(entry, &out.rows) != 0)
    return false;
  if (xl_SetRop(pdev, kRopSourceCopy) != 0) return false;
  CLIPOBJ object{};
  object.iUniq = clip.uniq;
  object.rclBounds = clip.bounds;
  object.iDComplexity = clip.complexity;
  const ClipRecordSet records{clip.records, clip.recordsSize, clip.subpaths};
  if (path_SetClip(pdev, &object, &clip.destination, clip.records != nullptr ? &records : nullptr) != 1)
    return false;
  out.rowLength = out.record.width * kPixelBytes;
  TurnForPage(pdev, &out);
  ImageRecord& r = out.record;
  if (out.turned != 0 && xl_SetPageRotation(pdev, out.turned) != 0) return false;
  ImageBlockState state;
  state.cursorX = out.cursor.x;
  state.cursorY = out.cursor.y;
  state.colorMapping = xlenum::kDirectPixel;
  state.colorSpace = xlenum::kRGB;
  state.colorDepth = xlenum::kColorDepth8Bit;
  // The JPEG path writes its own cursor, colour space and image header.
  if (kind == tarnrender::kImageKindJpeg && img_WriteJpegImage(pdev, &r, &state, out.rows) == 0) return false;
  if (r.jpegResult != tarnrender::kJpegSent) {
    if (xl_SetCursor(pdev, out.cursor) != 0 || xl_SetColorSpace(pdev, xlenum::kRGB) != 0) return false;
    if (xl_BeginImage(pdev, state.colorMapping, state.colorDepth, r.width, r.height,
                      static_cast<std::uint16_t>(r.destinationWidth),
                      static_cast<std::uint16_t>(r.destinationHeight)) != 0)
      return false;
    ToRedGreenBlue(out.rows, out.rowLength, r.width, r.height);
    // Deferred images compress like direct ones: delta row for RGB when
    // the job asks for lossless compression.
    state.method = kind == tarnrender::kImageKindLossless ? tarnrender::kImageMethodDeltaRow
                                                          : tarnrender::kImageMethodNone;
    if (img_WriteImageBlocks(pdev, out.rowLength, r.height, &state, out.rows) != 1) return false;
  }
  if (xl_EndImage(pdev) != 0) return false;
  return out.turned == 0 || xl_SetPageRotation(pdev, kFullTurn - out.turned) == 0;
}

}  // namespace

int img_CacheEmitImages(DriverPdev* pdev) {
  if (pdev == nullptr) return tarnrender::kCacheEmitFailed;
  ImageCacheList* list = pdev->render.imageCacheCompanion;
  const std::uint8_t kind = img_CacheKind(pdev->render.imageCache);
  ImageCacheEntry* entry = nullptr;
  while (img_CacheEntryEnd(list, tarnrender::kCacheFirst, &entry) == 0) {
    if (!WriteEntry(pdev, entry, kind)) return tarnrender::kCacheEmitFailed;
    img_CacheEntryRemove(list, tarnrender::kCacheFirst, 1);
  }
  return tarnrender::kCacheEmitEmpty;
}

namespace {

// The colour state's conversion over every entry's rows, in list order.
int ConvertEntries(DriverPdev* pdev, ImageCacheList* list, int flag) {
  ColourState* state = pdev->render.colourState;
  // Without a colour state there is nothing to convert the images with.
  if (state == nullptr) return 0;
  std::vector<tarnrender::CachedImageRows> rows;
  try {
    rows.reserve(list->count);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  ImageCacheEntry* entry = nullptr;
  for (int at = img_CacheEntryEnd(list, tarnrender::kCacheFirst, &entry); at == 0; at = img_CacheEntryNext(&entry)) {
    std::uint8_t* data = nullptr;
    if (img_CacheEntryLockData(entry, &data) != 0) return -1;
    rows.push_back({data, entry->record.width, entry->record.height});
  }
  return clr_ConvertCachedImages(state, rows.data(), rows.size(), flag) == 0 ? 0 : -1;
}

}  // namespace

int img_CacheFlush(DriverPdev* pdev, int flag) {
  if (pdev == nullptr) return -1;
  ImageCacheList* list = pdev->render.imageCacheCompanion;
  if (list == nullptr || list->first == nullptr) return 0;
  if (ConvertEntries(pdev, list, flag) == 0 && img_CacheEmitImages(pdev) == tarnrender::kCacheEmitEmpty) return 0;
  // What could not be converted or written is dropped, and the drawing that
  // asked for the flush fails rather than losing them unnoticed. The next
  // image starts a sequence of its own.
  img_CacheClear(list);
  list->key = tarnrender::ImageSequenceKey{};
  return -1;
}

int img_UnloadFilterModule(FilterModule* record) {
  if (record == nullptr) return 1;
  const int rc = record->cleanUp != nullptr ? record->cleanUp(record->userValue) : 0;
  if (record->module != nullptr) FreeLibrary(record->module);
  GlobalFree(record);
  return rc;
}
