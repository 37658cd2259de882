// What GDI asks of the device fonts (DrvQueryFont, DrvQueryFontTree,
// DrvQueryFontData, DrvQueryAdvanceWidths) and DEVINFO's default font.
// Widths come from each font's value map in thousandths of an em and are
// scaled with the font object's transform into 28.4 device units.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "device_font_block.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/wingdi.h"
#include "tarnrender/device_fonts.h"

namespace {

// The advance of 4096 font units tells the scale of the transform in 28.4
// units per 4096 font units.
constexpr LONG kScaleProbe = 4096;
constexpr int kScaleShift = 12;
constexpr LONG kFixOne = 16;  // 28.4 units of a pixel
constexpr LONG kFixHalf = 8;
constexpr LONG kFixFraction = 15;
constexpr int kFixShift = 4;
constexpr LONG kDeviceMetricsBytes = sizeof(FD_DEVICEMETRICS);
constexpr LONG kQueryFailed = -1;
constexpr int kPointsPerInch = 72;
constexpr int kDecipointsPerInch = 720;
// The leading a font asks for: by its pitch-and-family bits, or from its
// point size.
constexpr BYTE kLeadingSmallBit = 0x10;
constexpr BYTE kLeadingStepBit = 0x20;
constexpr int kLeadingSmall = 2;
constexpr int kLeadingUpTo12 = 2;
constexpr int kLeadingBelow14 = 3;
constexpr int kLeadingFrom14 = 4;
constexpr int kLeadingPerEm = 196;
constexpr BYTE kFixedPitchBit = 0x01;

struct Vector {
  double x;
  double y;
};

// The font transform (notional units, y down, to device pixels) applied to a
// notional vector, in 28.4.
Vector Apply(const XFORML& t, double x, double y) {
  return {(t.eM11 * x + t.eM21 * y) * kFixOne, (t.eM12 * x + t.eM22 * y) * kFixOne};
}

double Length(Vector v) { return std::hypot(v.x, v.y); }

LONG RoundFix(double fix) { return (static_cast<LONG>(std::lround(fix)) + kFixHalf) & ~kFixFraction; }
LONG RoundFix(LONG fix) { return (fix + kFixHalf) & ~kFixFraction; }
// Whole device units of a 28.4 value.
LONG Whole(double fix) { return static_cast<LONG>(std::lround(fix / kFixOne)); }

bool Transform(FONTOBJ* font, XFORML* out) {
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(font);
  return pxo != nullptr && XFORMOBJ_iGetXform(pxo, out) != DDI_ERROR;
}

// a x b / c rounded to the nearest whole number.
LONG MulDivRound(LONG a, LONG b, LONG c) {
  const long long product = static_cast<long long>(a) * b;
  const long long half = (product < 0) != (c < 0) ? -(std::llabs(c) / 2) : std::llabs(c) / 2;
  return static_cast<LONG>((product + half) / c);
}

// The scale s of the font's transform: the length of T(4096, 0) in 28.4,
// rounded up.
LONG ScaleOf(const XFORML& t) { return static_cast<LONG>(std::ceil(Length(Apply(t, kScaleProbe, 0)) - 1e-9)); }

// The value of a glyph in the font's map. The glyph set GDI gets is the
// ANSI code page's, so a handle is a code of that page: the width table
// is read by code, but the map's other tables hold characters, and a code
// of 0x80-0x9F (Œ, €, the quotes and dashes) stands for a character far
// from it. The character is asked first, the code after it. Shift-JIS
// fonts have a glyph set and a map of Shift-JIS codes alike.
int MapValue(DeviceFontBlock* block, HGLYPH glyph) {
  if (!block->mapOpen || glyph > 0xFFFF) return -1;
  const auto code = static_cast<std::uint16_t>(glyph);
  if (block->charSet != tarnrender::kCharSetShiftJis && code <= 0xFF) {
    const char byte = static_cast<char>(code);
    WCHAR character = 0;
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &byte, 1, &character, 1) == 1 && character != code) {
      const int v = txt_MapCharCode(&block->map, static_cast<std::uint16_t>(character));
      if (v >= 0) return v;
    }
  }
  return txt_MapCharCode(&block->map, code);
}

// A glyph's width in font units: its value in the font's map, else the
// font's average width.
LONG WidthOf(DeviceFontBlock* block, HGLYPH glyph) {
  const int v = MapValue(block, glyph);
  if (v < 0) return BlockMetrics(block)->fwdAveCharWidth;
  // As in the width table, a width with its top bit set counts as 0.
  return (v & kWidthAbsentBit) != 0 ? 0 : v;
}

DeviceFontBlock* BlockOf(DHPDEV dhpdev, ULONG face) {
  auto* pdev = static_cast<DriverPdev*>(dhpdev);
  return gd_IsValidPdev(pdev) ? txt_DeviceFontBlock(pdev, face) : nullptr;
}

void FillGlyphData(DeviceFontBlock* block, const XFORML& t, HGLYPH glyph, GLYPHDATA* data) {
  const IFIMETRICS& ifi = *BlockMetrics(block);
  const LONG width = WidthOf(block, glyph);
  const LONG s = ScaleOf(t);
  const Vector probe = Apply(t, kScaleProbe, 0);
  *data = GLYPHDATA{};
  data->hg = glyph;
  data->fxD = RoundFix((width * s) >> kScaleShift);
  data->fxA = 0;
  data->fxAB = data->fxD;
  const LONG top = RoundFix(Length(Apply(t, 0, ifi.rclFontBox.top)));
  const LONG bottom = RoundFix(Length(Apply(t, 0, ifi.rclFontBox.bottom)));
  data->fxInkTop = ifi.rclFontBox.top < 0 ? -top : top;
  data->fxInkBottom = ifi.rclFontBox.bottom < 0 ? -bottom : bottom;
  // The advance vector in 28.4 in the high parts, the fractions 0.
  const LONG ax = RoundFix(static_cast<LONG>(std::lround(width * probe.x)) >> kScaleShift);
  const LONG ay = RoundFix(static_cast<LONG>(std::lround(width * probe.y)) >> kScaleShift);
  data->ptqD.x = static_cast<LONGLONG>(ax) * (LONGLONG{1} << 32);
  data->ptqD.y = static_cast<LONGLONG>(ay) * (LONGLONG{1} << 32);
}

void FillDeviceMetrics(DriverPdev* pdev, DeviceFontBlock* block, const XFORML& t, FD_DEVICEMETRICS* m) {
  const IFIMETRICS& ifi = *BlockMetrics(block);
  const LONG em = ifi.fwdUnitsPerEm;
  const RECTL& box = ifi.rclFontBox;
  *m = FD_DEVICEMETRICS{};
  m->flRealizedType = 0;
  const Vector base = Apply(t, em, 0);
  const Vector side = Apply(t, 0, -em);
  const double baseLength = Length(base), sideLength = Length(side);
  if (baseLength > 0) m->pteBase = POINTE{static_cast<FLOATL>(base.x / baseLength), static_cast<FLOATL>(base.y / baseLength)};
  if (sideLength > 0) m->pteSide = POINTE{static_cast<FLOATL>(side.x / sideLength), static_cast<FLOATL>(side.y / sideLength)};

  const int yResolution = std::max(1, static_cast<int>(gd_GetSettingShort(pdev, tarndraw::fid::kResolutionY)));
  const LONG pixels = static_cast<LONG>(sideLength) >> kFixShift;
  const LONG points = MulDivRound(pixels, kPointsPerInch, yResolution);
  LONG leading = 0;
  if ((ifi.jWinPitchAndFamily & kLeadingSmallBit) != 0) leading = kLeadingSmall;
  else if ((ifi.jWinPitchAndFamily & kLeadingStepBit) != 0)
    leading = points <= 12 ? kLeadingUpTo12 : points < 14 ? kLeadingBelow14 : kLeadingFrom14;
  else leading = em != 0 ? points * kLeadingPerEm / em : 0;
  const bool fixed = (ifi.jWinPitchAndFamily & kFixedPitchBit) != 0;
  const bool doubleByteFixed = (ifi.flInfo & FM_INFO_DBCS_FIXED_PITCH) != 0;
  if (!fixed && !doubleByteFixed && em != 0) {
    const LONG internal = std::max<LONG>(0, (box.top - box.bottom - em) * pixels / em);
    m->lNonLinearIntLeading = internal * kFixOne;
    m->lNonLinearExtLeading = std::max<LONG>(0, (leading * yResolution / kPointsPerInch - internal) * kFixOne);
  }
  const LONG maxWidth = Whole(Length(Apply(t, ifi.fwdMaxCharInc, 0)));
  m->cxMax = static_cast<ULONG>(maxWidth);
  m->lD = (ifi.flInfo & FM_INFO_CONSTANT_WIDTH) != 0 ? maxWidth : 0;
  m->fxMaxAscender = RoundFix(Length(Apply(t, 0, box.top)));
  LONG descender = std::abs(box.bottom);
  if (fixed && !doubleByteFixed) descender += std::max<LONG>(0, em + box.bottom - box.top);
  m->fxMaxDescender = RoundFix(Length(Apply(t, 0, descender)));
  m->cyMax = static_cast<ULONG>((m->fxMaxAscender + m->fxMaxDescender) >> kFixShift);
  auto whole = [&](double x, double y) {
    const Vector v = Apply(t, x, y);
    return POINTL{Whole(v.x), Whole(v.y)};
  };
  m->ptlUnderline1 = whole(0, -ifi.fwdUnderscorePosition);
  m->ptlStrikeOut = whole(0, -ifi.fwdStrikeoutPosition);
  m->ptlULThickness = whole(0, ifi.fwdUnderscoreSize);
  m->ptlSOThickness = whole(0, ifi.fwdStrikeoutSize);
  m->fdxQuantized = FD_XFORM{t.eM11, t.eM21, t.eM12, t.eM22};
}

}  // namespace

PIFIMETRICS txt_QueryFont(DHPDEV pdev, ULONG_PTR, ULONG face, ULONG_PTR* id) {
  if (id != nullptr) *id = 0;
  DeviceFontBlock* block = BlockOf(pdev, face);
  if (block == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return BlockMetrics(block);
}

PVOID txt_QueryFontTree(DHPDEV pdev, ULONG_PTR, ULONG face, ULONG mode, ULONG_PTR* id) {
  if (id != nullptr) *id = 0;
  DeviceFontBlock* block = BlockOf(pdev, face);
  if (block == nullptr || (mode != QFT_KERNPAIRS && mode != QFT_GLYPHSET)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (mode == QFT_KERNPAIRS) return block->kerningPairs != 0 ? BlockKerning(block) : nullptr;
  return block->charSet == tarnrender::kCharSetShiftJis ? txt_GetShiftJisGlyphSet() : txt_GetGlyphSet();
}

LONG txt_QueryFontData(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data, PVOID buffer,
                       ULONG size) {
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DeviceFontBlock* block = BlockOf(pdev, font->iFace);
  if (block == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kQueryFailed;
  }
  XFORML t{};
  if (mode == QFD_GLYPHANDBITMAP) {
    if (data != nullptr) {
      if (!Transform(font, &t)) return kQueryFailed;
      FillGlyphData(block, t, glyph, data);
    }
    return 0;
  }
  if (mode == QFD_MAXEXTENTS) {
    if (buffer != nullptr) {
      if (size < static_cast<ULONG>(kDeviceMetricsBytes) || !Transform(font, &t)) return kQueryFailed;
      FillDeviceMetrics(static_cast<DriverPdev*>(pdev), block, t, static_cast<FD_DEVICEMETRICS*>(buffer));
    }
    return kDeviceMetricsBytes;
  }
  return kQueryFailed;
}

BOOL txt_QueryAdvanceWidths(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths, ULONG count) {
  DeviceFontBlock* block = font != nullptr ? BlockOf(pdev, font->iFace) : nullptr;
  XFORML t{};
  if (block == nullptr || mode > QAW_GETEASYWIDTHS || (count != 0 && (glyphs == nullptr || widths == nullptr)) ||
      !Transform(font, &t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const LONG s = ScaleOf(t);
  auto* out = static_cast<USHORT*>(widths);
  for (ULONG i = 0; i < count; ++i)
    out[i] = static_cast<USHORT>(RoundFix((s * WidthOf(block, glyphs[i])) >> kScaleShift));
  return TRUE;
}

int txt_FillDefaultLogFont(DriverPdev* pdev, LOGFONTW* font) {
  if (!gd_IsValidPdev(pdev) || font == nullptr) return 0;
  const auto id = static_cast<std::uint32_t>(gd_GetSettingInt(pdev, tarndraw::fid::kDefaultDeviceFont));
  std::uint32_t count = 0;
  const DeviceFontMatch* matches = txt_DeviceFontMatches(pdev, &count);
  const DeviceFontMatch* m = nullptr;
  for (std::uint32_t i = 0; i < count && m == nullptr; ++i)
    if (matches[i].fontId == id) m = &matches[i];
  if (m == nullptr) return 0;
  const LONG xResolution = gd_GetSettingShort(pdev, tarndraw::fid::kResolution);
  const LONG size = gd_GetSettingInt(pdev, tarndraw::fid::kDefaultFontSize);
  LOGFONTW lf{};
  lf.lfHeight = -(xResolution * size / kDecipointsPerInch);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = m->charSet;
  // The record's byte says fixed pitch with a low nibble of 0; LOGFONT
  // says it with FIXED_PITCH.
  lf.lfPitchAndFamily = txt_WindowsPitchAndFamily(m->pitchAndFamily);
  std::memcpy(lf.lfFaceName, m->faceName, sizeof lf.lfFaceName);
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  *font = lf;
  return 1;
}
