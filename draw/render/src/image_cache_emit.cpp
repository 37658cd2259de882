// Writing the job's deferred images: the flush converts them as one set
// through the colour state and writes each in drawing order with the clip
// it had at its drawing call, turned on pages whose images are pre-rotated.
// Kept apart from the list itself: writing needs the clip code, which asks
// the job pipeline, while the job's set-up only makes and frees the cache.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "tarnrender/image_blt.h"
#include "tarnrender/image_cache.h"

namespace {

// Deferred images are plain copies.
constexpr std::uint8_t kRopSourceCopy = 0xCC;
// A deferred image's pixels: three bytes, blue, green, red.
constexpr std::uint32_t kPixelBytes = 3;
constexpr std::uint32_t kPixelBits = 24;
// Turns of the page and back.
constexpr int kFullTurn = 360;

}  // namespace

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
  if (img_RotateByAngle(buffer, angle, r.width, r.height, out->rowLength, kPixelBits, out->rows, 1, &turned) !=
      tarnrender::kRotateDone)
    return;
  if (angle == tarnrender::kTurn180) {
    out->cursor = XlPoint{Truncated(-(x + Covered(r.width, sx, r.destinationWidth))),
                          Truncated(-(y + Covered(r.height, sy, r.destinationHeight)))};
  } else {
    std::swap(r.width, r.height);
    std::swap(r.destinationWidth, r.destinationHeight);
    out->rowLength = r.width * kPixelBytes;
    if (angle == tarnrender::kTurn90)
      out->cursor = XlPoint{Truncated(-(y + Covered(r.width, sy, r.destinationWidth))), Truncated(x)};
    else
      out->cursor = XlPoint{Truncated(y), Truncated(-(x + Covered(r.height, sx, r.destinationHeight)))};
  }
  out->rows = turned;
  out->turned = angle;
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
    // The entry's rows are unpadded, turned or not: one run of pixels.
    img_SwapRedBlue(out.rows, static_cast<std::size_t>(r.width) * r.height);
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
    rows.reserve(img_CacheEntryCount(list));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  ImageCacheEntry* entry = nullptr;
  for (int at = img_CacheEntryEnd(list, tarnrender::kCacheFirst, &entry); at == 0; at = img_CacheEntryNext(&entry)) {
    std::uint8_t* data = nullptr;
    if (img_CacheEntryLockData(entry, &data) != 0) return -1;
    ImageRecord record;
    if (img_CacheEntryGetRecord(entry, &record) != 0) return -1;
    rows.push_back({data, record.width, record.height});
  }
  return clr_ConvertCachedImages(state, rows.data(), rows.size(), flag) == 0 ? 0 : -1;
}

}  // namespace

int img_CacheFlush(DriverPdev* pdev, int flag) {
  if (pdev == nullptr) return -1;
  ImageCacheList* list = pdev->render.imageCacheCompanion;
  if (img_CacheEntryCount(list) == 0) return 0;
  if (ConvertEntries(pdev, list, flag) == 0 && img_CacheEmitImages(pdev) == tarnrender::kCacheEmitEmpty) return 0;
  // What could not be converted or written is dropped, and the drawing that
  // asked for the flush fails rather than losing them unnoticed. The next
  // image starts a sequence of its own.
  img_CacheClear(list);
  const tarnrender::ImageSequenceKey none{};
  img_CacheKeySet(list, &none);
  return -1;
}

