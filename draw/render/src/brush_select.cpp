// Pen and brush selection for the next object: the raster operation, the
// transfer modes, and the source (a solid colour, a 1-bit pattern or the
// see-through mesh of a watermark's two passes), each colour through the
// conversion of pen and brush colours.
#include <cstdint>
#include <vector>

#include "tarndraw/job_pipeline.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "tarnrender/brush.h"
#include "tarnrender/colour.h"

using tarnrender::kPatternOpaque;
using tarnrender::kPatternTransparent;
using tarnrender::kSelectBoth;
using tarnrender::kSelectBrush;
using tarnrender::kSelectPen;

namespace {

// The selection kind's see-through bit (kSelectPenSeeThrough, kSelectBrushSeeThrough).
constexpr int kSeeThroughBit = 0x80;
// ROP3s a pen may draw with; any other becomes a plain copy.
constexpr BYTE kRopDestAndPattern = 0xA0;
constexpr BYTE kRopDestination = 0xAA;
constexpr BYTE kRopPattern = 0xF0;
constexpr BYTE kRopDestOrPattern = 0xFA;
// What a colour pattern is drawn with when no ROP is given.
constexpr BYTE kRopPatternOrSource = 0xFC;

// Patterns are measured at this many units an inch.
constexpr std::int64_t kPatternUnits = 1200;
constexpr int kFixedPatternScale = 48;

constexpr ULONG kBlack = 0x000000;
constexpr ULONG kWhite = 0xFFFFFF;
constexpr BYTE kWhiteLevel = 0xFF;
// A transparent pattern's background is white: a foreground that converts to
// white is nudged off it so that it still draws.
constexpr BYTE kNearWhiteLevel = 0xFE;

// The see-through mesh: 8 x 8 pixels, rows padded to 4 bytes.
constexpr ULONG kMeshSize = 8;
constexpr BYTE kMeshRowA = 0xBB, kMeshRowB = 0xEE;

constexpr std::uint32_t kPatternRowAlign = 4;

std::uint32_t PatternRowBytes(ULONG width) { return (width + 31) / 32 * kPatternRowAlign; }

// A COLORREF (0x00BBGGRR) as the engine's 0x00RRGGBB.
ULONG EngineColour(ULONG colorRef) {
  return ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}

BYTE PenRop(int kind, BYTE rop3) {
  if (kind != kSelectPen) return rop3;
  return rop3 == kRopDestAndPattern || rop3 == kRopDestination || rop3 == kRopPattern || rop3 == kRopDestOrPattern
             ? rop3
             : kRopPattern;
}

// 1 when every pixel of the pattern has the value of its first pixel; `ones`
// tells which.
bool UniformPattern(const BYTE* bits, ULONG width, ULONG height, bool* ones) {
  *ones = (bits[0] & 0x80) != 0;
  const std::uint32_t stride = PatternRowBytes(width);
  const ULONG fullBytes = width / 8, restBits = width % 8;
  const BYTE expected = *ones ? 0xFF : 0x00;
  for (ULONG y = 0; y < height; ++y) {
    const BYTE* row = bits + static_cast<std::size_t>(y) * stride;
    for (ULONG i = 0; i < fullBytes; ++i)
      if (row[i] != expected) return false;
    if (restBits != 0) {
      const BYTE mask = static_cast<BYTE>(0xFF << (8 - restBits));
      if ((row[fullBytes] & mask) != (expected & mask)) return false;
    }
  }
  return true;
}

int NullSource(DriverPdev* pdev, int kind) {
  return (kind == kSelectPen ? xl_SetPenNull(pdev) : xl_SetBrushNull(pdev)) == 0 ? 1 : 0;
}

// The two-entry palette of a 1-bit pattern: a gray or RGB palette (red,
// green, blue) in `palette`; its colour space, or 0 when a conversion fails.
std::uint8_t PatternPalette(DriverPdev* pdev, int mode, ULONG foreground, ULONG background, BYTE* palette,
                            std::uint32_t* length) {
  BYTE pixels[6];
  BYTE converted[6];
  img_ColourBytes(foreground, pixels);
  img_ColourBytes(background, pixels + 3);
  const bool transparent = mode == kPatternTransparent;
  const int result = clr_ConvertBrushColours(pdev, pdev->render.pageColourFlag, pdev->render.colourState, pixels,
                                             transparent ? 1 : 2, 1, converted, 0);
  if (result == tarnrender::kConvertedGray) {
    palette[0] = converted[0];
    if (transparent) {
      if (palette[0] == kWhiteLevel) palette[0] = kNearWhiteLevel;
      palette[1] = kWhiteLevel;
    } else {
      palette[1] = converted[1];
    }
    *length = 2;
    return xlenum::kGray;
  }
  if (result != tarnrender::kConvertedRgb) return 0;
  for (int entry = 0; entry < 2; ++entry) {
    const BYTE* c = converted + entry * 3;
    BYTE* p = palette + entry * 3;
    if (entry == 1 && transparent) {
      p[0] = p[1] = p[2] = kWhiteLevel;
      continue;
    }
    p[0] = c[2];
    p[1] = c[1];
    p[2] = c[0];
  }
  if (transparent && palette[0] == kWhiteLevel && palette[1] == kWhiteLevel && palette[2] == kWhiteLevel)
    palette[0] = palette[1] = palette[2] = kNearWhiteLevel;
  *length = 6;
  return xlenum::kRGB;
}

}  // namespace

int img_SetTransferModes(DriverPdev* pdev, std::uint8_t mode) {
  return xl_SetPaintTxMode(pdev, mode) == 0 && xl_SetSourceTxMode(pdev, mode) == 0 ? 1 : 0;
}

// The engine's three bytes of a colour (0x00RRGGBB: blue, green, red in memory).
void img_ColourBytes(ULONG colour, BYTE* out) {
  out[0] = static_cast<BYTE>(colour & 0xFF);
  out[1] = static_cast<BYTE>((colour >> 8) & 0xFF);
  out[2] = static_cast<BYTE>((colour >> 16) & 0xFF);
}

// The pattern's size on the page in the session's units; false when it does
// not fit the attribute.
bool img_PatternDestinationSize(DriverPdev* pdev, ULONG width, ULONG height, int hatch, std::uint16_t* w,
                                std::uint16_t* h) {
  const std::int64_t scale =
      path_PatternScale(pdev, hatch != 0 ? tarnrender::kPatternHatch : tarnrender::kPatternBrush);
  const std::int64_t resolution = gd_GetSettingShort(pdev, tarndraw::fid::kResolution);
  const std::int64_t dw = resolution * width * scale / kPatternUnits;
  const std::int64_t dh = resolution * height * scale / kPatternUnits;
  if (dw <= 0 || dh <= 0 || dw > 0xFFFF || dh > 0xFFFF) return false;
  *w = static_cast<std::uint16_t>(dw);
  *h = static_cast<std::uint16_t>(dh);
  return true;
}

int path_PatternScale(DriverPdev* pdev, int kind) {
  if (kind == tarnrender::kPatternFixed) return kFixedPatternScale;
  const std::int32_t deviceDpi = gd_GetSettingShort(pdev, tarndraw::fid::kResolution);
  const bool deviceResolution = gd_GetSettingShort(pdev, tarndraw::fid::kPatternAtDeviceResolution) == 1;
  const std::int32_t patternDpi = deviceResolution ? 0 : gd_GetSettingShort(pdev, tarndraw::fid::kPatternResolution);
  // A model without a pattern resolution has its patterns at the device's
  // (there is nothing else to divide by).
  if (patternDpi <= 0) return deviceDpi > 0 ? static_cast<int>(kPatternUnits / deviceDpi) : 0;
  const int scale = static_cast<int>(kPatternUnits / patternDpi);
  return kind == tarnrender::kPatternHatch ? scale / 2 : scale;
}

int img_SetSolidSource(DriverPdev* pdev, ULONG colour, int kind, int textFlag) {
  if (pdev == nullptr || kind < kSelectPen || kind > kSelectBoth) return 0;
  BYTE pixel[3];
  BYTE converted[3];
  img_ColourBytes(colour, pixel);
  const int result = clr_ConvertBrushColours(pdev, pdev->render.pageColourFlag, pdev->render.colourState, pixel, 1, 1,
                                             converted, textFlag);
  if (result == 0) return 0;
  const bool gray = result == tarnrender::kConvertedGray;
  const std::uint8_t space = gray ? xlenum::kGray : xlenum::kRGB;
  auto pen = [&] {
    return gray ? xl_SetPenGray(pdev, converted[0]) : xl_SetPenRgb(pdev, converted[2], converted[1], converted[0]);
  };
  auto brush = [&] {
    return gray ? xl_SetBrushGray(pdev, converted[0]) : xl_SetBrushRgb(pdev, converted[2], converted[1], converted[0]);
  };
  if (xl_SetColorSpace(pdev, space) != 0) return 0;
  if (kind != kSelectBrush && pen() != 0) return 0;
  if (kind == kSelectBoth && xl_SetColorSpace(pdev, space) != 0) return 0;
  if (kind != kSelectPen && brush() != 0) return 0;
  return 1;
}

int img_SetMonoPattern(DriverPdev* pdev, int kind, int mode, ULONG foreground, ULONG background, const POINTL* origin,
                       ULONG width, ULONG height, const BYTE* bits, int hatch) {
  if (pdev == nullptr || kind < kSelectPen || kind > kSelectBoth) return 0;
  if (mode != kPatternOpaque && mode != kPatternTransparent) return 0;
  if (kind == kSelectBoth)
    return img_SetMonoPattern(pdev, kSelectPen, mode, foreground, background, origin, width, height, bits, hatch) &&
                   img_SetMonoPattern(pdev, kSelectBrush, mode, foreground, background, origin, width, height, bits,
                                      hatch)
               ? 1
               : 0;
  const bool opaque = mode == kPatternOpaque;
  if (opaque && foreground == background)
    return img_SetTransferModes(pdev, xlenum::kOpaque) && img_SetSolidSource(pdev, foreground, kind, 0) ? 1 : 0;
  if (bits == nullptr || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return 0;

  bool ones = false;
  if (UniformPattern(bits, width, height, &ones)) {
    if (!ones) return img_SetSolidSource(pdev, foreground, kind, 0);
    return opaque ? img_SetSolidSource(pdev, background, kind, 0) : NullSource(pdev, kind);
  }

  XlRasterPattern pattern{};
  if (!img_PatternDestinationSize(pdev, width, height, hatch, &pattern.destinationWidth, &pattern.destinationHeight))
    return 0;
  BYTE palette[6];
  pattern.colorSpace = PatternPalette(pdev, mode, foreground, background, palette, &pattern.paletteLength);
  if (pattern.colorSpace == 0) return 0;
  if (!img_SetTransferModes(pdev, opaque ? xlenum::kOpaque : xlenum::kTransparent)) return 0;
  pattern.paletteDepth = xlenum::kColorDepth8Bit;
  pattern.palette = palette;
  pattern.colorMapping = xlenum::kIndexedPixel;
  pattern.colorDepth = xlenum::kColorDepth1Bit;
  pattern.sourceWidth = static_cast<std::uint16_t>(width);
  pattern.sourceHeight = static_cast<std::uint16_t>(height);
  pattern.padBytes = static_cast<std::uint8_t>(kPatternRowAlign);
  pattern.dataLength = height * PatternRowBytes(width);
  pattern.data = bits;
  if (origin != nullptr) {
    pattern.originX = static_cast<std::int16_t>(origin->x);
    pattern.originY = static_cast<std::int16_t>(origin->y);
  }
  const int rc = kind == kSelectPen ? xl_SetPenRasterPattern(pdev, pattern) : xl_SetBrushRasterPattern(pdev, pattern);
  return rc == 0 ? 1 : 0;
}

int img_SetSeeThroughPattern(DriverPdev* pdev, int kind, ULONG colour, int pass) {
  if (pdev == nullptr || kind < kSelectPen || kind > kSelectBoth) return 0;
  BYTE mesh[kMeshSize * kPatternRowAlign] = {};
  for (ULONG row = 0; row < kMeshSize; ++row) mesh[row * kPatternRowAlign] = (row / 2) % 2 == 0 ? kMeshRowA : kMeshRowB;
  // Second pass: the colour where the mesh is set, added to the page; first
  // pass: black mesh lines knocked into the page.
  const bool second = pass != 0;
  if (xl_SetRop(pdev, second ? kRopDestOrPattern : kRopDestAndPattern) != 0) return 0;
  return img_SetMonoPattern(pdev, kind, kPatternOpaque, second ? colour : kBlack, second ? kBlack : kWhite, nullptr,
                            kMeshSize, kMeshSize, mesh, 0);
}

namespace {

// A hatch or pattern brush: its realisation (asked from the engine, which
// has the driver realise it once) drawn with the ROP4's foreground ROP3; a
// background mix of R2_NOP leaves the pattern's background transparent.
int SelectRealizedBrush(DriverPdev* pdev, int kind, const POINTL* origin, BRUSHOBJ* brush, const ROP4* rop4) {
  const auto* realized = static_cast<const RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
  if (realized == nullptr) return 0;
  int mode = kPatternOpaque;
  BYTE rop3 = kRopPatternOrSource;
  if (rop4 != nullptr) {
    rop3 = PenRop(kind, static_cast<BYTE>(*rop4 & 0xFF));
    if (xl_SetRop(pdev, rop3) != 0) return 0;
    if (((img_Rop4ToMix(*rop4) >> 8) & 0xFF) == R2_NOP) mode = kPatternTransparent;
  }
  const bool hatch = realized->kind < tarnrender::kHatchStyles;
  if (hatch || realized->format == BMF_1BPP) {
    // Without both colours of its palette a two-colour brush cannot be drawn.
    if (realized->paletteEntries < 2) return 0;
    // A hatch's line is its palette's second entry (its own rows draw the
    // line with 0 bits); a 1-bit pattern's bit v has the colour of entry v,
    // and its 1 bits are the background a transparent mix leaves alone.
    const ULONG* palette = img_RealizedPalette(realized);
    if (hatch) return img_SetHatch(pdev, kind, mode, palette[1], palette[0], origin, realized->kind);
    return img_SetMonoPattern(pdev, kind, mode, palette[0], palette[1], origin, realized->width, realized->height,
                              img_RealizedRows(realized), 0);
  }
  if (xl_SetRop(pdev, rop3) != 0) return 0;
  return img_SetColourPattern(pdev, kind, origin, realized);
}

}  // namespace

int img_SelectBrush(DriverPdev* pdev, int kind, const POINTL* origin, BRUSHOBJ* brush, const ROP4* rop4) {
  if (pdev == nullptr) return 0;
  const bool seeThrough = (kind & kSeeThroughBit) != 0;
  if (seeThrough) kind = 256 - kind;
  if (kind < kSelectPen || kind > kSelectBoth) return 0;

  if (brush == nullptr) {
    if (rop4 != nullptr && xl_SetRop(pdev, PenRop(kind, static_cast<BYTE>(*rop4 & 0xFF))) != 0) return 0;
    return img_SetTransferModes(pdev, xlenum::kOpaque);
  }
  if (brush->iSolidColor == TARN_NOT_SOLID) return SelectRealizedBrush(pdev, kind, origin, brush, rop4);
  if (rop4 != nullptr && xl_SetRop(pdev, PenRop(kind, static_cast<BYTE>(*rop4 & 0xFF))) != 0) return 0;
  const ULONG colour = brush->iSolidColor;
  if (job_IsAnnotationPass(pdev) != 0 && job_AnnotationSecondPass(pdev) != 0) {
    // The stamp's colour is stored as the user picked it (red in the low
    // byte); the engine's colours carry red in the high byte, as the text
    // brush of the same stamp does.
    const ULONG seeThroughColour =
        EngineColour(static_cast<ULONG>(gd_GetSettingInt(pdev, tarndraw::fid::kSeeThroughColour)));
    BYTE pixel[3];
    img_ColourBytes(seeThroughColour, pixel);
    if (clr_TrackColour(pdev->render.pageColourFlag, &pdev->job.pageColourTable, pdev, pixel, 1, 1, nullptr, 0,
                        tarnrender::kTrackRgb, 24) != 0)
      return 0;
    if (!img_SetTransferModes(pdev, xlenum::kTransparent)) return 0;
    return img_SetSeeThroughPattern(pdev, kind, seeThroughColour, seeThrough ? 1 : 0);
  }
  return img_SetTransferModes(pdev, xlenum::kOpaque) && img_SetSolidSource(pdev, colour, kind, 0) ? 1 : 0;
}
