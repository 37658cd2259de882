// GDIINFO: what the graphics engine learns of the device: the printable
// page in millimetres and dots, the resolution, colour depth, text and
// halftone capabilities and the colorimetry of the device's dyes.

#include <algorithm>
#include <cstring>

#include "tarndraw/geometry_settings.h"
#include "tarndraw/job.h"
#include "tarndraw/page_geometry.h"
#include "tarndraw/pdev.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/spool_forms.h"
#include "tarnmodelctx/ddd_context.h"

namespace {

constexpr ULONG kGdiInfoVersion = 0x400;
using tarndraw::kTenthsPerInch;
using tarndraw::kMicronsPerTenth;
constexpr std::int16_t kFullScale = 100;  // percent
constexpr ULONG kTextCaps = TC_OP_CHARACTER | TC_OP_STROKE | TC_CP_STROKE | TC_CR_ANY | TC_SF_X_YINDEP |
                            TC_SA_DOUBLE | TC_SA_INTEGER | TC_SA_CONTIN | TC_UA_ABLE | TC_SO_ABLE;
// Colour counts: 24-bit colour, the 16 colours of a palette device, black and white.
constexpr ULONG kTrueColourCount = 0xFFFFFF;
constexpr ULONG kPaletteColourCount = 16;
constexpr ULONG kMonochromeColourCount = 2;
constexpr ULONG kColourBitsPerPixel = 24;
constexpr ULONG kMonochromeBitsPerPixel = 1;
// The diagonal of a square dot: 1.414 times its side.
constexpr ULONG kAspectDiagonalPerMille = 1414;
// Style steps: one dot each way, 25 per inch in the denominator.
constexpr LONG kStylesPerInch = 25;
// Halftone output format: 4 bits per pixel.
constexpr ULONG kHalftoneFormat4Bpp = 2;

// Halftone pattern by resolution: the modified patterns of 16 x 16 down to
// 4 x 4 cells (the engine's pattern size codes).
struct PatternStep {
  std::int32_t fromDpi;
  ULONG pattern;
};
constexpr PatternStep kPatternSteps[] = {
    {2400, 15},  // 16 x 16
    {1800, 13},  // 14 x 14
    {1200, 11},  // 12 x 12
    {900, 9},    // 10 x 10
    {400, 7},    // 8 x 8
    {180, 5},    // 6 x 6
};
constexpr ULONG kSmallestPattern = 3;  // 4 x 4

// The device's dyes: chromaticities, gammas and dye mixtures, x 10000.
constexpr COLORINFO kDeviceColours = {
    {6380, 3350, 0}, {2345, 6075, 0}, {1410, 932, 0}, {2000, 2450, 0}, {5210, 2100, 0}, {4750, 5100, 0},
    {3127, 3290, 0}, 12500, 12500, 12500, 585, 120, 0, 0, 0, 10000,
};

// num / den, plus one (away from zero) when the first decimal is 5 or more.
std::int64_t RoundedRatio(std::int64_t num, std::int64_t den) {
  const std::int64_t q = num / den;
  const std::int64_t rest = num % den;
  const std::int64_t firstDecimal = (rest < 0 ? -rest : rest) * 10 / den;
  return firstDecimal >= 5 ? q + (num < 0 ? -1 : 1) : q;
}

// The page in 0.1 mm: offset of the printable area, physical and printable size.
struct PageTenths {
  std::int32_t offsetX = 0, offsetY = 0;
  std::int32_t physicalWidth = 0, physicalLength = 0;
  std::int32_t printableWidth = 0, printableLength = 0;
};

std::int32_t UnitsToTenths(std::int32_t units) {
  return static_cast<std::int32_t>(RoundedRatio(gd_UnitsToMicrons(units), kMicronsPerTenth));
}

// From the paper's record and spooler form: its margins, its size limits.
bool PageFromRecord(const DriverPdev* pdev, PageTenths* page) {
  const PageGeometry& doc = pdev->documentPaper;
  const auto* record = static_cast<const DddPaperRecord*>(doc.paperRecord);
  if (record->rangePairId == 0 || record->maxSize.x == 0 || record->maxSize.y == 0) return false;
  SpoolFormGeometry form;
  if (cfg_GetFormGeometry(pdev->printerHandle, doc.formName, 0, &form) != kCfgOk) return false;
  const std::int32_t w = form.width, l = form.length;
  const DddPoint& m1 = record->marginLeftBottom;
  const DddPoint& m2 = record->marginRightTop;
  const std::int32_t pw = std::max<std::int32_t>(std::min<std::int32_t>(record->maxSize.x, w - m2.x - m1.x),
                                                 record->minSize.x);
  const std::int32_t pl = std::max<std::int32_t>(std::min<std::int32_t>(record->maxSize.y, l - m2.y - m1.y),
                                                 record->minSize.y);
  if (doc.rotated == 0) {
    *page = PageTenths{m1.x, m2.y, w, l, pw, pl};
  } else {
    *page = PageTenths{m1.y, m1.x, l, w, pl, pw};
  }
  return true;
}

// From the computed area: the printable area centred on the paper.
PageTenths PageFromArea(const PageGeometry& doc) {
  PageTenths page;
  page.printableWidth = UnitsToTenths(doc.areaRight - doc.areaLeft);
  page.printableLength = UnitsToTenths(doc.areaBottom - doc.areaTop);
  page.physicalWidth = UnitsToTenths(doc.paperWidth);
  page.physicalLength = UnitsToTenths(doc.paperLength);
  page.offsetX = (page.physicalWidth - page.printableWidth) / 2;
  page.offsetY = (page.physicalLength - page.printableLength) / 2;
  return page;
}

// The user's own margins (left, right, top, bottom) for the paper they were set for.
void ApplyCustomMargins(const DevmodeMarginRecord& record, std::int16_t orientation, PageTenths* page) {
  const std::int32_t left = record.margins[0], right = record.margins[1];
  const std::int32_t top = record.margins[2], bottom = record.margins[3];
  if (orientation == tarndraw::kOrientationPortrait) {
    page->offsetX = left, page->offsetY = top;
    page->printableWidth = page->physicalWidth - right - left;
    page->printableLength = page->physicalLength - bottom - top;
  } else {
    page->offsetX = bottom, page->offsetY = left;
    page->printableWidth = page->physicalWidth - top - bottom;
    page->printableLength = page->physicalLength - right - left;
  }
}

ULONG PatternSize(std::int32_t dpi) {
  for (const PatternStep& s : kPatternSteps)
    if (dpi >= s.fromDpi) return s.pattern;
  return kSmallestPattern;
}

}  // namespace

int gd_FillGdiInfo(DriverPdev* pdev, const tarndm::DevmodeMarginRecord* margins, ULONG size, GDIINFO* info) {
  if (!gd_IsValidPdev(pdev) || info == nullptr) return 0;
  const std::int32_t dpi = gd_GetSettingShort(pdev, tarndraw::fid::kResolution);
  std::int16_t scale = gd_GetSettingShort(pdev, tarndraw::fid::kScale);
  if (scale <= 0) scale = kFullScale;  // no scale set: the page as it is
  const bool colour = gd_GetSettingShort(pdev, tarndraw::fid::kColor) == DMCOLOR_COLOR;

  PageTenths page;
  if (pdev->documentPaper.paperRecord != nullptr) {
    if (!PageFromRecord(pdev, &page)) return 0;
  } else {
    page = PageFromArea(pdev->documentPaper);
  }
  if (gd_GetSettingInt(pdev, tarndraw::fid::kEdgeToEdge) == 1) {
    page.printableWidth = page.physicalWidth;
    page.printableLength = page.physicalLength;
    page.offsetX = page.offsetY = 0;
  }
  if (gd_GetSettingInt(pdev, tarndraw::fid::kCustomMargins) == 1 && margins != nullptr &&
      margins->paperSize == static_cast<std::uint16_t>(gd_GetSettingShort(pdev, tarndraw::fid::kPaperSize)))
    ApplyCustomMargins(*margins, gd_GetSettingShort(pdev, tarndraw::fid::kOrientation), &page);

  const auto dots = [dpi](std::int32_t tenths) {
    return static_cast<LONG>(RoundedRatio(static_cast<std::int64_t>(tenths) * dpi, kTenthsPerInch));
  };
  const auto millimetres = [scale](std::int32_t tenths) {
    return static_cast<ULONG>(RoundedRatio(static_cast<std::int64_t>(tenths) * 10, scale));
  };

  GDIINFO g{};
  g.ulVersion = kGdiInfoVersion;
  g.ulTechnology = DT_RASPRINTER;
  g.ulHorzSize = millimetres(page.printableWidth);
  g.ulVertSize = millimetres(page.printableLength);
  g.ulHorzRes = static_cast<ULONG>(dots(page.printableWidth));
  g.ulVertRes = static_cast<ULONG>(dots(page.printableLength));
  g.cBitsPixel = colour ? kColourBitsPerPixel : kMonochromeBitsPerPixel;
  g.cPlanes = 1;
  g.ulNumColors = !colour                                                           ? kMonochromeColourCount
                  : gd_GetSettingInt(pdev, tarndraw::fid::kFullColourPalette) == 1 ? kTrueColourCount
                                                                                   : kPaletteColourCount;
  g.ulLogPixelsX = g.ulLogPixelsY = pdev->logPixels;
  g.flTextCaps = kTextCaps;
  g.ulAspectX = g.ulAspectY = static_cast<ULONG>(dpi);
  g.ulAspectXY = static_cast<ULONG>(dpi) * kAspectDiagonalPerMille / 1000;
  g.xStyleStep = g.yStyleStep = 1;
  g.denStyleStep = dpi / kStylesPerInch;
  g.ptlPhysOffset = {dots(page.offsetX), dots(page.offsetY)};
  g.szlPhysSize = {dots(page.physicalWidth), dots(page.physicalLength)};
  g.ciDevice = kDeviceColours;
  g.ulHTPatternSize = PatternSize(dpi);
  g.ulHTOutputFormat =
      colour && gd_GetSettingShort(pdev, tarndraw::fid::kColourMode) != tarndraw::fid::kColourModeGray ? kHalftoneFormat4Bpp : 0;
  g.flHTFlags = HT_FLAG_HAS_BLACK_DYE;
  std::memcpy(info, &g, std::min<std::size_t>(size, sizeof g));

  return job_InitExtensionState(pdev) == 0 ? 1 : 0;
}
