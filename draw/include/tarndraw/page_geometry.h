// Paper geometry of a PDEV: the document paper, the output paper and the
// current sheet, in the driver's internal length unit of 1/18432 inch, and the
// conversions between that unit, micrometres and device dots.
#pragma once

#include <cstdint>

#include "tarndm/dm_core.h"
#include "tarnplat/winddi.h"
#include "tarnplat/windows.h"

struct DddRecord;
struct DriverPdev;

namespace tarndraw {
inline constexpr std::int32_t kUnitsPerInch = 18432;
inline constexpr std::int32_t kMicronsPerInch = 25400;
// Model records and settings give lengths in 0.1 mm.
inline constexpr std::int32_t kMicronsPerTenth = 100;
inline constexpr std::int32_t kTenthsPerInch = 254;
}  // namespace tarndraw

struct PageGeometry {
  WCHAR formName[32];  // spooler form; empty for a size without a form
  std::int32_t areaLeft, areaTop, areaRight, areaBottom;  // printable area
  std::int32_t paperWidth, paperLength;
  std::int32_t rotated;       // 1 when turned for landscape
  std::int32_t defaultPaper;  // 1 when the model's default paper replaced a size it cannot feed
  DddRecord* paperRecord;     // the model paper record (kind 10), owned; may be null
};

// Single-precision conversions, truncated toward zero.
std::int32_t gd_MicronsToUnits(std::int32_t microns);
std::int32_t gd_UnitsToMicrons(std::int32_t units);
std::int32_t gd_UnitsToDots(std::int32_t units, std::int32_t dpi);

// Fills documentPaper and outputPaper of an enabled PDEV; 1 or 0.
int gd_ComputePaperGeometry(DriverPdev* pdev);
// GDIINFO and DEVINFO for the engine; at most `size` bytes are written. 1 or 0.
int gd_FillGdiInfo(DriverPdev* pdev, const tarndm::DevmodeMarginRecord* margins, ULONG size, GDIINFO* info);
int gd_FillDevInfo(DriverPdev* pdev, ULONG size, DEVINFO* info);
// Frees the paper record a geometry holds and clears it.
void gd_FreePageGeometry(PageGeometry* geometry);
