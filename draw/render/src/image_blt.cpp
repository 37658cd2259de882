// The blit body: from the raster operation alone a blit is a solid fill, a
// pattern fill, nothing, an image, or something PCL XL cannot express,
// which goes back to the engine. Images are clipped to their bitmap and
// handed to one of the two emitters.
#include <algorithm>
#include <cstdlib>

#include "tarndraw/job_pipeline.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "tarnrender/colour.h"
#include "tarnrender/colour_state.h"
#include "tarnrender/image_blt.h"
#include "tarnrender/image_cache.h"
#include "tarnrender/path.h"

using namespace tarnrender;

namespace {


// The ROP4s that fill with the brush alone.
constexpr ROP4 kPatternRops[] = {0x0505, 0x0A0A, 0x0F0F, 0x5050, 0x5555, 0x5A5A, 0x5F5F,
                                 0xA0A0, 0xA5A5, 0xAFAF, 0xF0F0, 0xF5F5, 0xFAFA};

// The ROP3s that combine only source and destination.
constexpr std::uint8_t kSourceOnlyRops[] = {0x11, 0x22, 0x33, 0x44, 0x66, 0x77,
                                            0x88, 0x99, 0xBB, 0xCC, 0xDD, 0xEE};

// The image kind a blit's images are tracked under in an image sequence.
constexpr int kSequenceKindBlit = 3;

enum class BltTreatment { kSolid, kPattern, kFlushOnly, kNothing, kImage, kEngine };

BltTreatment Classify(ROP4 rop4, bool hasMask, bool hasBrush) {
  const ROP4 rop = rop4 & 0xFFFF;
  if (rop == kRop4Black || rop == kRop4White) return BltTreatment::kSolid;
  for (ROP4 p : kPatternRops)
    if (rop == p) return BltTreatment::kPattern;
  if (rop == kRop4MaskedPattern || rop == kRop4MaskedPattern2)
    return hasMask ? BltTreatment::kEngine : BltTreatment::kPattern;
  if (rop == kRop4Destination) return BltTreatment::kFlushOnly;
  if (rop == kRop4MaskedSource && !hasMask && hasBrush) return BltTreatment::kNothing;
  return (rop & 0xFF) == (rop >> 8) ? BltTreatment::kImage : BltTreatment::kEngine;
}

RECTL Normalised(const RECTL& r) {
  RECTL out;
  path_NormaliseRect(POINTL{r.left, r.top}, POINTL{r.right, r.bottom}, &out);
  return out;
}

// The clip step of a fill: a fill that may be cut to a one-rectangle clip
// takes the page clip and is cut itself. 1 or 0; *cut says which.
int FillClip(DriverPdev* pdev, BltExtent extent, CLIPOBJ* clip, const RECTL& r, bool* cut) {
  *cut = img_CanIntersectClipRect(extent, clip, r);
  return path_ApplyClip(pdev, *cut ? nullptr : clip, &r);
}

// The fill's rectangle, cut to the clip when the clip step said so. 1 or 0.
int FillRectangle(DriverPdev* pdev, CLIPOBJ* clip, RECTL r, bool cut) {
  if (cut) r = img_IntersectClipRect(clip, r);
  r = Normalised(r);
  return xl_Rectangle(pdev, XlPoint{r.left, r.top}, XlPoint{r.right, r.bottom}) == 0 ? 1 : 0;
}

BOOL SolidFill(DriverPdev* pdev, CLIPOBJ* clip, const RECTL* target, BltExtent extent, ROP4 rop4) {
  if (img_CacheFlush(pdev, kFlushInOrder) != 0) return FALSE;
  const RECTL r = Normalised(*target);
  bool cut = false;
  if (FillClip(pdev, extent, clip, r, &cut) == 0) return FALSE;
  const bool white = (rop4 & 0xFFFF) == kRop4White;
  const BYTE level = white ? 0xFF : 0x00;
  if (xl_SetColorSpace(pdev, xlenum::kGray) != 0 || xl_SetBrushGray(pdev, level) != 0 || xl_SetPenNull(pdev) != 0)
    return FALSE;
  const BYTE pixel[3] = {level, level, level};
  BYTE converted[3] = {};
  const int space = clr_ConvertGraphicsColours(pdev->render.colourState, pdev->render.pageColourFlag, pdev, pixel,
                                               converted, 1, 1, 1, 0);
  if (space < 0) return FALSE;
  if (xl_SetColorSpace(pdev, space == kConvertedGray ? xlenum::kGray : xlenum::kRGB) != 0 ||
      xl_SetFillMode(pdev, xlenum::kEvenOdd) != 0 || xl_SetPenNull(pdev) != 0 ||
      xl_SetRop(pdev, kRop3PatternCopy) != 0 || xl_SetPaintTxMode(pdev, xlenum::kOpaque) != 0 ||
      xl_SetSourceTxMode(pdev, xlenum::kOpaque) != 0)
    return FALSE;
  return FillRectangle(pdev, clip, r, cut);
}

BOOL PatternFill(DriverPdev* pdev, CLIPOBJ* clip, const RECTL* target, BltExtent extent, BRUSHOBJ* brush,
                 const POINTL* brushOrigin, ROP4 rop4) {
  if (img_CacheFlush(pdev, kFlushInOrder) != 0) return FALSE;
  const RECTL r = Normalised(*target);
  bool cut = false;
  if (FillClip(pdev, extent, clip, r, &cut) == 0) return FALSE;
  const POINTL origin = brushOrigin != nullptr ? *brushOrigin : POINTL{0, 0};
  if (img_SelectBrush(pdev, kSelectBrush, &origin, brush, &rop4) == 0) return FALSE;
  if (xl_SetPenNull(pdev) != 0 || xl_SetFillMode(pdev, xlenum::kEvenOdd) != 0) return FALSE;
  return FillRectangle(pdev, clip, r, cut);
}

// The flush the collecting decision asks for.
int FlushForCollecting(void* context, int flag) { return img_CacheFlush(static_cast<DriverPdev*>(context), flag); }

// The colour steps of the next image and, with the outside colour engine,
// whether it joins the images being collected. An image is drawn even when
// this fails (it then goes unconverted, or a failed flush already dropped
// the images before it), so nothing is answered.
void PrepareImageConversion(DriverPdev* pdev, BltExtent extent, int bitsPerPixel, std::uint8_t rop) {
  ColourState* state = pdev->render.colourState;
  if (clr_PrepareImageSteps(state, pdev) != 0) return;
  ImageCacheList* list = pdev->render.imageCacheCompanion;
  ImageSequenceKey key{};
  if (list == nullptr || img_CacheKeyGet(list, &key) != 0) return;
  (void)clr_DecideCollecting(state, &key, static_cast<ULONG>(extent.width), static_cast<ULONG>(extent.height),
                             bitsPerPixel, kRopModeRop3, rop, kSequenceKindBlit, FlushForCollecting, pdev);
  (void)img_CacheKeySet(list, &key);
}

}  // namespace

bool img_CanIntersectClipRect(BltExtent extent, const CLIPOBJ* clip, const RECTL& r) {
  if (clip == nullptr || clip->iDComplexity != DC_RECT) return false;
  if (static_cast<std::int64_t>(extent.width) != static_cast<std::int64_t>(r.right) - r.left ||
      static_cast<std::int64_t>(extent.height) != static_cast<std::int64_t>(r.bottom) - r.top)
    return false;
  const RECTL& c = clip->rclBounds;
  return r.left < c.left || r.top < c.top || c.right < r.right || c.bottom < r.bottom;
}

RECTL img_IntersectClipRect(const CLIPOBJ* clip, const RECTL& r) {
  if (clip == nullptr) return r;
  const RECTL& c = clip->rclBounds;
  return RECTL{std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right),
               std::min(r.bottom, c.bottom)};
}

int img_FormatBitsPerPixel(ULONG format) {
  switch (format) {
    case BMF_1BPP:
      return 1;
    case BMF_4BPP:
      return 4;
    case BMF_8BPP:
      return 8;
    case BMF_16BPP:
      return 16;
    case BMF_24BPP:
      return 24;
    case BMF_32BPP:
      return 32;
    default:
      return 0;
  }
}

int img_RopNeedsBrush(std::uint8_t rop3) {
  for (std::uint8_t r : kSourceOnlyRops)
    if (r == rop3) return 0;
  return 1;
}

BOOL img_BltCore(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                 RECTL* sourceRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin,
                 ROP4 rop4, int kind, COLORADJUSTMENT* colourAdjustment, ULONG stretchMode) {
  auto* pdev = static_cast<DriverPdev*>(target != nullptr ? target->dhpdev : nullptr);
  if (!gd_IsValidPdev(pdev) || targetRect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BltExtent extent{0, 0};
  if (sourceRect != nullptr) {
    extent.width = static_cast<std::int32_t>(std::llabs(static_cast<long long>(sourceRect->right) - sourceRect->left));
    extent.height =
        static_cast<std::int32_t>(std::llabs(static_cast<long long>(sourceRect->bottom) - sourceRect->top));
  }
  if ((pdev->ddiState & tarndraw::kDdiJobFailed) != 0) return FALSE;
  if (job_EnsurePageStarted(pdev) != 0) return FALSE;

  switch (Classify(rop4, mask != nullptr, brush != nullptr)) {
    case BltTreatment::kSolid:
      return SolidFill(pdev, clip, targetRect, extent, rop4);
    case BltTreatment::kPattern:
      return PatternFill(pdev, clip, targetRect, extent, brush, brushOrigin, rop4);
    case BltTreatment::kFlushOnly:
      return img_CacheFlush(pdev, kFlushInOrder) == 0 ? TRUE : FALSE;
    case BltTreatment::kNothing:
      return TRUE;
    case BltTreatment::kEngine:
      if (img_CacheFlush(pdev, kFlushInOrder) != 0) return FALSE;
      if (kind == kBltStretchRop)
        return EngStretchBltROP(target, source, mask, clip, xlate, colourAdjustment, brushOrigin, targetRect,
                                sourceRect, maskPoint, stretchMode, brush, rop4);
      return EngBitBlt(target, source, mask, clip, xlate, targetRect, sourcePoint, maskPoint, brush, brushOrigin,
                       rop4);
    case BltTreatment::kImage:
      break;
  }
  // An image: the mask plays no part (both halves of the ROP4 are equal).
  const auto rop = static_cast<std::uint8_t>(rop4 & 0xFF);
  const int bpp = source != nullptr ? img_FormatBitsPerPixel(source->iBitmapFormat) : 0;
  PrepareImageConversion(pdev, extent, bpp, rop);
  const POINTL origin = sourcePoint != nullptr ? *sourcePoint : POINTL{0, 0};
  return img_DrawImage(pdev, clip, source, nullptr, extent, origin, POINTL{0, 0}, targetRect, xlate, brush,
                       brushOrigin, kRopModeRop3, rop) != 0
             ? TRUE
             : FALSE;
}

int img_DrawImage(DriverPdev* pdev, CLIPOBJ* clip, SURFOBJ* source, SURFOBJ* mask, BltExtent extent,
                  POINTL sourceOrigin, POINTL maskOrigin, const RECTL* target, XLATEOBJ* xlate, BRUSHOBJ* brush,
                  const POINTL* brushOrigin, int ropMode, std::uint8_t rop) {
  if (pdev == nullptr || target == nullptr) return 0;
  if (source != nullptr) {
    // Without a translation only pixels already in the device's order can be read.
    if (xlate == nullptr && source->iBitmapFormat != BMF_24BPP) return 0;
    // The source rectangle is cut to the bitmap.
    std::int64_t x = sourceOrigin.x, y = sourceOrigin.y;
    std::int64_t w = extent.width, h = extent.height;
    if (x < 0) {
      w += x;
      x = 0;
    }
    if (y < 0) {
      h += y;
      y = 0;
    }
    w = std::max<std::int64_t>(0, std::min<std::int64_t>(w, source->sizlBitmap.cx - x));
    h = std::max<std::int64_t>(0, std::min<std::int64_t>(h, source->sizlBitmap.cy - y));
    sourceOrigin = POINTL{static_cast<LONG>(x), static_cast<LONG>(y)};
    extent = BltExtent{static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
  }
  if (mask != nullptr) maskOrigin = POINTL{std::max<LONG>(maskOrigin.x, 0), std::max<LONG>(maskOrigin.y, 0)};

  const int twoTone = img_IsTwoToneBlt(source, extent, sourceOrigin, xlate, brush, brushOrigin, ropMode, rop);
  if (xl_SetRop(pdev, rop) != 0) return 0;
  const int plainCopy = ropMode == kRopModeRop3 && rop == kRop3SourceCopy ? 1 : 0;
  const POINTL zero{0, 0};
  const int selected = brush != nullptr && img_RopNeedsBrush(rop) != 0
                           ? img_SelectBrush(pdev, kSelectBrush, brushOrigin != nullptr ? brushOrigin : &zero, brush,
                                             nullptr)
                           : img_SelectBrush(pdev, kSelectBrush, brushOrigin, nullptr, nullptr);
  if (selected == 0) return 0;

  const RECTL r = Normalised(*target);
  // Images collected for the outside colour engine keep their clip with
  // them; the clip is set when they are written.
  if (clr_ImageRoute(pdev->render.colourState) != kRouteCollect && path_ApplyClip(pdev, clip, &r) == 0) return 0;

  // Plain copies of deep photographs may be reduced while they are copied.
  DownsamplePlan plan;
  const SIZEL size{extent.width, extent.height};
  if (source != nullptr && extent.width > 0 && extent.height > 0 &&
      img_PlanDownsample(pdev->devmode, &plan, source, &size, target, ropMode, rop) == 1 &&
      img_DsConfigure(plan.reducer, static_cast<std::uint32_t>(extent.width),
                      static_cast<std::uint32_t>(extent.height), plan.targetWidth, plan.targetHeight) != 1)
    img_PlanAbandon(&plan);
  const bool reduced = plan.active != 0;
  const std::int64_t targetWidth = reduced ? plan.targetWidth : extent.width;
  const std::int64_t targetHeight = reduced ? plan.targetHeight : extent.height;
  const std::int64_t destinationWidth = std::llabs(static_cast<long long>(target->right) - target->left);
  const std::int64_t destinationHeight = std::llabs(static_cast<long long>(target->bottom) - target->top);
  float matrix[6] = {};
  matrix[0] = destinationWidth != 0 ? static_cast<float>(targetWidth) / static_cast<float>(destinationWidth) : 0.0f;
  matrix[3] =
      destinationHeight != 0 ? static_cast<float>(targetHeight) / static_cast<float>(destinationHeight) : 0.0f;

  const int emitted =
      twoTone != 0 ? img_EmitTwoToneImage(pdev, source, extent, sourceOrigin, target, xlate, matrix, rop, &plan)
                   : img_EmitImage(pdev, source, mask, extent, sourceOrigin, maskOrigin, target, xlate, matrix, clip,
                                   &plan, plainCopy);
  img_DsFree(plan.reducer);
  return emitted != 0 ? 1 : 0;
}
