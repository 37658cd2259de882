// The image emitters: a blit's source rectangle as a PCL XL image (rows
// copied, palette built, colours converted and tracked for the page colour,
// then SetCursor, colour space, BeginImage, the data blocks and EndImage),
// and black-and-white sources over a solid brush as 1-bit images that the
// printer combines with the brush.
#include <algorithm>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <limits>
#include <new>

#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "tarnrender/colour.h"
#include "tarnrender/colour_state.h"
#include "tarnrender/image_blt.h"
#include "tarnrender/image_cache.h"

using namespace tarnrender;

namespace {

// Palette entries are 8 bits a component.
constexpr std::uint8_t kPaletteDepth8 = xlenum::kColorDepth8Bit;
constexpr std::uint8_t kPaletteBits = 8;
constexpr int kBytesPerRgb = 3;
// Sizes PCL XL image attributes can carry.
constexpr std::int64_t kMaxImageSide = 0xFFFF;

// The destination rectangle as the image is placed: the smaller edges, the
// absolute size, and the mirroring a reversed edge asks for.
struct Placement {
  std::int32_t x, y;
  std::int64_t width, height;
  std::uint8_t mirror;
};

Placement PlacementOf(const RECTL& r) {
  Placement p{};
  p.x = std::min(r.left, r.right);
  p.y = std::min(r.top, r.bottom);
  p.width = std::llabs(static_cast<long long>(r.right) - r.left);
  p.height = std::llabs(static_cast<long long>(r.bottom) - r.top);
  p.mirror = static_cast<std::uint8_t>((r.left > r.right ? kMirrorX : 0) | (r.top > r.bottom ? kMirrorY : 0));
  return p;
}

bool Fits(std::int64_t width, std::int64_t height, const Placement& p) {
  return width <= kMaxImageSide && height <= kMaxImageSide && p.width <= kMaxImageSide && p.height <= kMaxImageSide;
}

// The bytes of an image's rows at `bits` a pixel, rows not padded. Computed
// in 64 bits: a 16-bit source turns into 24-bit rows half as large again.
std::uint64_t ImageBytes(int bits, std::uint64_t width, std::uint64_t height) {
  return (static_cast<std::uint64_t>(bits) * width + 7) / 8 * height;
}

// An image record counts its data in 32 bits; a larger image is refused.
bool Holdable(std::uint64_t bytes) { return bytes <= std::numeric_limits<decltype(ImageRecord::dataSize)>::max(); }

std::uint8_t DepthCode(int bits) {
  if (bits >= 8) return xlenum::kColorDepth8Bit;
  return bits == 4 ? xlenum::kColorDepth4Bit : xlenum::kColorDepth1Bit;
}

// Compression of an image's rows by the cache's kind: lossless kinds pack
// gray data and send RGB data as delta rows.
std::uint16_t MethodFor(DriverPdev* pdev, std::uint8_t colorSpace) {
  if (img_CacheKind(pdev->render.imageCache) != kImageKindLossless) return kImageMethodNone;
  return colorSpace == xlenum::kGray ? kImageMethodPackBits : kImageMethodDeltaRow;
}


// Page angles images may be turned by.
constexpr int kFullTurn = 360;

// The page rotation written for one turned image, turned back once the image
// is written; a blit that fails on the way still tries to turn it back.
struct PageTurn {
  DriverPdev* pdev;
  int angle;
  bool Back() {
    if (angle == 0) return true;
    const int back = (kFullTurn - angle) % kFullTurn;
    angle = 0;
    return xl_SetPageRotation(pdev, back) == 0;
  }
  ~PageTurn() { (void)Back(); }
};

// Owns the rows' block of img_CopySourceRows.
struct RowBlock {
  HGLOBAL handle = nullptr;
  BYTE* rows = nullptr;
  ~RowBlock() { img_FreeRows(handle); }
};

// What came of compressing an image from the application's rows.
enum class InPlace { kNotTried, kSent, kNotSent, kFailed };

// A plain copy sent as JPEG is compressed from the source bitmap's rows
// where they are when nothing has to change on the way: 24-bit pixels the
// translation keeps, no reduction, mirroring, turning or colour step. The
// page colour is tracked from the same rows (*tracked); a JPEG that does
// not pay off leaves the image to the copying path.
InPlace WriteJpegInPlace(DriverPdev* pdev, SURFOBJ* source, BltExtent extent, POINTL origin, XLATEOBJ* xlate,
                         const Placement& at, ImageRecord record, const DownsamplePlan* plan, bool* tracked) {
  constexpr int kBits = 24;
  const auto width = static_cast<std::uint32_t>(extent.width);
  const auto height = static_cast<std::uint32_t>(extent.height);
  const bool turned = img_ImageTurnAngle(pdev) != 0 && width > kRotateMinSide && height > kRotateMinSide;
  if (img_FormatBitsPerPixel(source->iBitmapFormat) != kBits || at.mirror != 0 || turned ||
      (plan != nullptr && plan->active != 0) || img_ClassifyTranslation(xlate, kBits) != 0 ||
      !img_SourceRectInside(source, extent, origin) || clr_ImageConversionIsIdentity(pdev->render.colourState) == 0)
    return InPlace::kNotTried;
  const BYTE* first = img_SourceRow(source, origin.y) + static_cast<std::ptrdiff_t>(origin.x) * kBytesPerRgb;
  const std::ptrdiff_t stride = source->lDelta;
  if (clr_TrackColourRows(pdev->render.pageColourFlag, &pdev->job.pageColourTable, pdev, first, stride, width,
                          height) != 0)
    return InPlace::kFailed;
  *tracked = true;
  record.width = static_cast<std::uint16_t>(width);
  record.height = static_cast<std::uint16_t>(height);
  record.format = kImageFormatRgb;
  record.bitsPerComponent = 8;
  record.dataSize = static_cast<std::uint32_t>(ImageBytes(kBits, width, height));
  ImageBlockState blocks;
  blocks.cursorX = at.x;
  blocks.cursorY = at.y;
  blocks.colorMapping = xlenum::kDirectPixel;
  blocks.colorSpace = xlenum::kRGB;
  blocks.colorDepth = DepthCode(kBits);
  if (img_WriteJpegImageRows(pdev, &record, &blocks, first, stride) == 0) return InPlace::kFailed;
  if (record.jpegResult != kJpegSent) return InPlace::kNotSent;
  return xl_EndImage(pdev) == 0 ? InPlace::kSent : InPlace::kFailed;
}

}  // namespace

int img_EmitTwoToneImage(DriverPdev* pdev, SURFOBJ* source, BltExtent extent, POINTL origin, const RECTL* target,
                         XLATEOBJ* xlate, const float* /*matrix*/, std::uint8_t /*rop*/, DownsamplePlan* plan) {
  if (pdev == nullptr || source == nullptr || target == nullptr) return 0;
  const bool oneBit = img_FormatBitsPerPixel(source->iBitmapFormat) == 1;
  BYTE palette[2 * kBytesPerRgb];
  for (ULONG k = 0; k < 2; ++k) {
    const bool white = oneBit ? XLATEOBJ_iXlate(xlate, k) == kColourWhite : k == 1;
    std::memset(palette + kBytesPerRgb * k, white ? 0xFF : 0x00, kBytesPerRgb);
  }
  bool ok = xl_SetColorSpacePalette(pdev, xlenum::kRGB, kPaletteDepth8, sizeof palette, palette) == 0;
  const Placement at = PlacementOf(*target);
  if (!Fits(extent.width, extent.height, at)) return 0;
  RowBlock block;
  block.rows = img_CopySourceRows(source, extent, origin, xlate, kRowsOneBit, &block.handle, plan, at.mirror);
  if (block.rows == nullptr) return 0;
  if (xl_SetCursor(pdev, XlPoint{at.x, at.y}) != 0) return 0;
  if (!ok) return 0;
  ImageBlockState state;
  state.cursorX = at.x;
  state.cursorY = at.y;
  state.colorMapping = xlenum::kIndexedPixel;
  state.colorSpace = xlenum::kRGB;
  state.colorDepth = xlenum::kColorDepth1Bit;
  state.method = img_CacheKind(pdev->render.imageCache) == kImageKindLossless ? kImageMethodPackBits
                                                                                : kImageMethodNone;
  const auto width = static_cast<std::uint16_t>(extent.width);
  const auto height = static_cast<std::uint16_t>(extent.height);
  ok = xl_BeginImage(pdev, xlenum::kIndexedPixel, xlenum::kColorDepth1Bit, width, height,
                     static_cast<std::uint16_t>(at.width), static_cast<std::uint16_t>(at.height)) == 0 &&
       img_WriteImageBlocks(pdev, (static_cast<std::uint32_t>(width) + 7) / 8, height, &state, block.rows) != 0 &&
       xl_EndImage(pdev) == 0;
  return ok ? 1 : 0;
}

int img_EmitImage(DriverPdev* pdev, SURFOBJ* source, SURFOBJ* /*mask*/, BltExtent extent, POINTL origin,
                  POINTL /*maskOrigin*/, const RECTL* target, XLATEOBJ* xlate, const float matrix[6],
                  CLIPOBJ* clip, DownsamplePlan* plan, int plainCopy) {
  if (pdev == nullptr || target == nullptr) return 0;
  ColourState* state = pdev->render.colourState;
  // Images collected for the outside colour engine wait in the image cache
  // with their clip; the blit did not set it. One written directly after
  // all sets it here.
  bool deferred = clr_ImageRoute(state) == kRouteCollect;
  const bool clipLeft = deferred;

  ImageRecord record;
  if (matrix != nullptr) std::memcpy(record.matrix, matrix, sizeof record.matrix);
  const Placement at = PlacementOf(*target);
  record.x = static_cast<float>(at.x);
  record.y = static_cast<float>(at.y);
  record.destinationWidth = static_cast<std::int32_t>(at.width);
  record.destinationHeight = static_cast<std::int32_t>(at.height);
  record.sourceKind = source != nullptr ? kSourceBitmap : kSourceNone;
  if (source == nullptr || extent.width <= 0 || extent.height <= 0) return 1;
  if (!Fits(extent.width, extent.height, at)) return 0;
  const int bpp = img_FormatBitsPerPixel(source->iBitmapFormat);
  if (bpp == 0) return 0;
  const int o = bpp > 8 ? 24 : bpp;
  const bool indexed = o <= 8;
  // Refused before any row is copied: the rows of a reduced image come out
  // at the plan's target size, all others at the source's.
  const bool planned = plan != nullptr && plan->active != 0;
  if (!Holdable(ImageBytes(o, planned ? plan->targetWidth : static_cast<std::uint64_t>(extent.width),
                           planned ? plan->targetHeight : static_cast<std::uint64_t>(extent.height))))
    return 0;

  const bool jpeg = img_CacheKind(pdev->render.imageCache) == kImageKindJpeg && plainCopy != 0;
  bool tracked = false;
  bool jpegTried = false;
  if (jpeg && !deferred) {
    const InPlace sent = WriteJpegInPlace(pdev, source, extent, origin, xlate, at, record, plan, &tracked);
    if (sent == InPlace::kSent) return 1;
    if (sent == InPlace::kFailed) return 0;
    jpegTried = sent == InPlace::kNotSent;
  }

  RowBlock block;
  block.rows = img_CopySourceRows(source, extent, origin, xlate, kRowsKeepDepth, &block.handle, plan, at.mirror);
  if (block.rows == nullptr && deferred) {
    // The waiting images hold memory: write them, then try once more and
    // write this one directly.
    if (img_CacheFlush(pdev, kFlushForMemory) != 0) return 0;
    deferred = false;
    block.rows = img_CopySourceRows(source, extent, origin, xlate, kRowsKeepDepth, &block.handle, plan, at.mirror);
  }
  if (block.rows == nullptr) return 0;
  // The size the rows came out at (the copy may have given reduction up).
  const bool reduced = plan != nullptr && plan->active != 0;
  std::uint32_t width = reduced ? plan->targetWidth : static_cast<std::uint32_t>(extent.width);
  std::uint32_t height = reduced ? plan->targetHeight : static_cast<std::uint32_t>(extent.height);
  if (plan != nullptr && plan->abandoned != 0) {
    record.matrix[0] = at.width != 0 ? static_cast<float>(width) / static_cast<float>(at.width) : 0.0f;
    record.matrix[3] = at.height != 0 ? static_cast<float>(height) / static_cast<float>(at.height) : 0.0f;
  }
  record.width = static_cast<std::uint16_t>(width);
  record.height = static_cast<std::uint16_t>(height);
  record.format = indexed ? kImageFormatIndexedRgb : kImageFormatRgb;
  record.bitsPerComponent = static_cast<std::uint8_t>(std::min(o, 8));
  // Reduction given up brings the source size back: checked again.
  const std::uint64_t dataBytes = ImageBytes(o, width, height);
  if (!Holdable(dataBytes)) return 0;
  record.dataSize = static_cast<std::uint32_t>(dataBytes);

  // The palette of an indexed image: one entry a possible index, from the
  // translation (entries past its table are black).
  const ULONG entries = indexed ? 1u << o : 0;
  std::unique_ptr<BYTE[]> palette;
  int blackAndWhite = plainCopy != 0 ? 0 : 1;
  if (indexed) {
    palette.reset(new (std::nothrow) BYTE[entries * kBytesPerRgb]());
    if (!palette) return 0;
    const bool table = xlate != nullptr && (xlate->flXlate & XO_TABLE) != 0;
    for (ULONG i = 0; i < entries; ++i) {
      ULONG v = kColourBlack;
      if (xlate != nullptr && (!table || i < xlate->cEntries)) v = XLATEOBJ_iXlate(xlate, i) & kColourWhite;
      palette[kBytesPerRgb * i] = static_cast<BYTE>(v);
      palette[kBytesPerRgb * i + 1] = static_cast<BYTE>(v >> 8);
      palette[kBytesPerRgb * i + 2] = static_cast<BYTE>(v >> 16);
      if (v != kColourBlack && v != kColourWhite) blackAndWhite = 0;
    }
    record.paletteDepth = kPaletteBits;
    record.paletteEntries = static_cast<std::uint16_t>(entries);
    record.paletteSize = static_cast<std::uint16_t>(entries * kBytesPerRgb);
  }

  if (!tracked && clr_TrackColour(pdev->render.pageColourFlag, &pdev->job.pageColourTable, pdev, block.rows, width,
                                  height, palette.get(), entries, indexed ? kTrackIndexed : kTrackRgb, o) != 0)
    return 0;

  if (deferred) {
    const int added =
        img_CacheAddImage(pdev->render.imageCacheCompanion, clip, target, &record, &block.rows, &block.handle);
    if (added == kCacheAdded) return 1;
    if (added != kCacheAddNoMemory && added != kCacheAddClipNotCaptured) return 0;
    // No room to wait: the waiting images go first, then this one.
    if (img_CacheFlush(pdev, kFlushForMemory) != 0) return 0;
  }
  if (clipLeft) {
    RECTL r;
    path_NormaliseRect(POINTL{target->left, target->top}, POINTL{target->right, target->bottom}, &r);
    if (path_ApplyClip(pdev, clip, &r) == 0) return 0;
  }

  // Colour conversion: a palette into a buffer of the emitter's own, direct
  // pixels in place (the rows are the emitter's copy).
  std::unique_ptr<BYTE[]> convertedPalette;
  if (indexed) {
    convertedPalette.reset(new (std::nothrow) BYTE[entries * kBytesPerRgb]());
    if (!convertedPalette) return 0;
  }
  const int space = clr_ConvertImage(state, block.rows, indexed ? nullptr : block.rows, width, height, palette.get(),
                                     convertedPalette.get(), entries, indexed ? kImageFormatIndexed : kImageFormatRgb,
                                     o, blackAndWhite);
  std::uint8_t colorSpace;
  if (space == kConvertedGray) {
    colorSpace = xlenum::kGray;
    if (indexed) {
      record.format = kImageFormatIndexedGray;
      record.paletteSize = static_cast<std::uint16_t>(entries);
    } else {
      record.format = kImageFormatGray;
      record.dataSize /= kBytesPerRgb;
    }
  } else if (space == kConvertedRgb) {
    colorSpace = xlenum::kRGB;
  } else {
    return 0;
  }
  record.palette = convertedPalette.get();
  BYTE* rows = block.rows;
  const int outBits = indexed ? o : (colorSpace == xlenum::kRGB ? 24 : 8);
  auto rowBytes = static_cast<std::uint32_t>((static_cast<std::uint64_t>(outBits) * width + 7) / 8);

  // A page turned for its images gets their rows turned the same way;
  // small images, and depths that cannot be turned, go unturned.
  XlPoint cursor{at.x, at.y};
  PageTurn turn{pdev, 0};
  const int angle = img_ImageTurnAngle(pdev);
  if (angle != 0 && width > kRotateMinSide && height > kRotateMinSide) {
    const std::uint32_t turnBits = record.format == kImageFormatRgb ? 3u * record.bitsPerComponent
                                                                      : record.bitsPerComponent;
    auto* buffer = static_cast<RotateBuffer*>(pdev->rotateBuffer);
    std::uint8_t* turned = nullptr;
    const int rc = img_RotateByAngle(buffer, angle, width, height, rowBytes, turnBits, rows, 1, &turned);
    if (rc == kRotateDone) {
      if (xl_SetPageRotation(pdev, angle) != 0) return 0;
      turn.angle = angle;
      rows = turned;
      if (angle == kTurn180) {
        cursor = XlPoint{-(at.x + static_cast<std::int32_t>(at.width)), -(at.y + static_cast<std::int32_t>(at.height))};
      } else {
        cursor = angle == kTurn90 ? XlPoint{-(at.y + static_cast<std::int32_t>(at.height)), at.x}
                                   : XlPoint{at.y, -(at.x + static_cast<std::int32_t>(at.width))};
        std::swap(width, height);
        std::swap(record.destinationWidth, record.destinationHeight);
        record.width = static_cast<std::uint16_t>(width);
        record.height = static_cast<std::uint16_t>(height);
        rowBytes = static_cast<std::uint32_t>((static_cast<std::uint64_t>(outBits) * width + 7) / 8);
      }
    }
  }

  ImageBlockState blocks;
  blocks.cursorX = cursor.x;
  blocks.cursorY = cursor.y;
  blocks.colorMapping = indexed ? xlenum::kIndexedPixel : xlenum::kDirectPixel;
  blocks.colorSpace = colorSpace;
  blocks.colorDepth = DepthCode(o);

  if (jpeg && !jpegTried) {
    // A JPEG that could not be written fails the blit like any other write.
    if (img_WriteJpegImage(pdev, &record, &blocks, rows) == 0) return 0;
    if (record.jpegResult == kJpegSent) return xl_EndImage(pdev) == 0 && turn.Back() ? 1 : 0;
  }

  if (xl_SetCursor(pdev, cursor) != 0) return 0;
  if (indexed) {
    if (colorSpace == xlenum::kRGB) img_SwapRedBlue(record.palette, entries);
    if (xl_SetColorSpacePalette(pdev, colorSpace, kPaletteDepth8, record.paletteSize, record.palette) != 0) return 0;
  } else {
    if (xl_SetColorSpace(pdev, colorSpace) != 0) return 0;
    if (colorSpace == xlenum::kRGB) img_SwapRedBlue(rows, static_cast<std::size_t>(width) * height);
  }
  blocks.method = MethodFor(pdev, colorSpace);
  if (xl_BeginImage(pdev, blocks.colorMapping, blocks.colorDepth, record.width, record.height,
                    static_cast<std::uint16_t>(record.destinationWidth),
                    static_cast<std::uint16_t>(record.destinationHeight)) != 0 ||
      img_WriteImageBlocks(pdev, rowBytes, height, &blocks, rows) == 0 || xl_EndImage(pdev) != 0)
    return 0;
  return turn.Back() ? 1 : 0;
}
