// DEVINFO: the drawing the driver takes on itself, its fonts and the
// default palette of the device.

#include <algorithm>
#include <cstring>

#include "tarndraw/geometry_settings.h"
#include "tarndraw/page_geometry.h"
#include "tarndraw/pdev.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarnrender/device_fonts.h"

namespace {

constexpr FLONG kGraphicsCaps =
    GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_HALFTONE | GCAPS_OPAQUERECT;

}  // namespace

int gd_FillDevInfo(DriverPdev* pdev, ULONG size, DEVINFO* info) {
  if (!gd_IsValidPdev(pdev) || info == nullptr) return 0;

  DEVINFO d{};
  d.flGraphicsCaps = kGraphicsCaps;
  if (gd_GetSettingInt(pdev, tarndraw::fid::kAccountMode) == 0) d.flGraphicsCaps |= GCAPS_DONTJOURNAL;
  const bool noDeviceFonts =
      gd_GetSettingInt(pdev, tarndraw::fid::kTrueTypeMode) == tarndraw::fid::kTrueTypeAsGraphics ||
      gd_GetSettingInt(pdev, tarndraw::fid::kNoDeviceFonts) == 1;
  d.cFonts = noDeviceFonts ? 0 : pdev->deviceFonts.count;
  // The default font is the device font the model names; a model that
  // names none (or one it does not have) leaves the engine's default, the
  // PDEV stays usable.
  if (d.cFonts != 0) txt_FillDefaultLogFont(pdev, &d.lfDefaultFont);
  d.iDitherFormat = BMF_24BPP;

  if (pdev->palette != nullptr) EngDeletePalette(pdev->palette);
  pdev->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  if (pdev->palette == nullptr) return 0;
  d.hpalDefault = pdev->palette;
  std::memcpy(info, &d, std::min<std::size_t>(size, sizeof d));
  return 1;
}
