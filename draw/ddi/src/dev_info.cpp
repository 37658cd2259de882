// DEVINFO: the drawing the driver takes on itself, its fonts and the
// default palette of the device.

#include <algorithm>
#include <cstring>

#include "tarndraw/geometry_settings.h"
#include "tarndraw/page_geometry.h"
#include "tarndraw/pdev.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"

namespace {

constexpr FLONG kGraphicsCaps =
    GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_HALFTONE | GCAPS_OPAQUERECT;

}  // namespace

int gd_FillDevInfo(DriverPdev* pdev, ULONG size, DEVINFO* info) {
  if (!gd_IsValidPdev(pdev) || info == nullptr) return 0;
  // The device fonts' logical fonts come from the font list, which this
  // driver does not build yet: a PDEV that holds device fonts cannot be
  // described, rather than described with empty fonts.
  if (pdev->deviceFonts.count != 0) return 0;

  DEVINFO d{};
  d.flGraphicsCaps = kGraphicsCaps;
  if (gd_GetSettingInt(pdev, tarndraw::fid::kAccountMode) == 0) d.flGraphicsCaps |= GCAPS_DONTJOURNAL;
  const bool noDeviceFonts = gd_GetSettingInt(pdev, tarndraw::fid::kTrueTypeMode) == 1 ||
                             gd_GetSettingInt(pdev, tarndraw::fid::kNoDeviceFonts) == 1;
  d.cFonts = noDeviceFonts ? 0 : pdev->deviceFonts.count;
  d.iDitherFormat = BMF_24BPP;

  if (pdev->palette != nullptr) EngDeletePalette(pdev->palette);
  pdev->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  if (pdev->palette == nullptr) return 0;
  d.hpalDefault = pdev->palette;
  std::memcpy(info, &d, std::min<std::size_t>(size, sizeof d));
  return 1;
}
