// The colour steps of text and graphics objects (pen, brush and pattern
// colours): gray objects go to the printer as gray, and thresholding makes
// every colour but white black. Each object plans its steps, then applies
// them in a fixed order.
#include <cstring>
#include <vector>

#include "tarncore/utils.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarnrender/colour.h"

namespace {

// Steps of one object, in the order they are applied.
constexpr unsigned kStepGray = 0x01;       // one gray byte a pixel
constexpr unsigned kStepThreshold = 0x20;  // white stays, everything else black
// The adjustment steps (brightness/saturation/contrast matrices, gray curves,
// monitor simulation, ICC profiles) belong between these two; the colour
// state builds none of them yet, so no object is planned with them.

// Setting 270's value that prints the whole job in gray.
constexpr std::int16_t kColourModeGray = 1;
// Object kinds as the threshold setting names them.
constexpr std::int16_t kThresholdText = 1, kThresholdGraphics = 2, kThresholdBoth = 3;
// Setting 455 (low byte): which gray objects are sent as gray.
constexpr int kGrayGraphics = 2, kGrayText = 1, kGrayBoth = 3;

constexpr std::size_t kBytesPerRgbPixel = 3;
constexpr BYTE kWhiteLevel = 0xFF;

bool GrayHandlingOn(int choice, std::int16_t colourMode, bool graphics) {
  if (colourMode == kColourModeGray) return false;
  if (graphics) return choice == kGrayGraphics || choice == kGrayBoth;
  return choice == kGrayText || choice == kGrayBoth;
}

unsigned PlanObjectSteps(DriverPdev* pdev, std::uint32_t* pageColourFlag, const BYTE* pixels, ULONG width, ULONG height,
                         bool graphics, int scanFlag) {
  // Watermarks and annotations keep the colours they were given.
  if (job_IsAnnotationPass(pdev) != 0) return 0;
  const int choice = gd_GetSettingShort(pdev, tarndraw::fid::kGrayObjects) & 0xFF;
  const std::int16_t colourMode = gd_GetSettingShort(pdev, tarndraw::fid::kColourMode);
  const std::int16_t threshold = gd_GetSettingShort(pdev, tarndraw::fid::kThresholdObjects);
  unsigned steps = 0;
  if (GrayHandlingOn(choice, colourMode, graphics)) {
    const int previous = pageColourFlag != nullptr ? static_cast<int>(*pageColourFlag) : -1;
    if (clr_RecheckRgbRows(previous, scanFlag, pixels, width, height, 24) ==
        static_cast<int>(tarnrender::kScanExactGray))
      steps |= kStepGray;
  }
  if (threshold == kThresholdBoth || threshold == (graphics ? kThresholdGraphics : kThresholdText))
    steps |= kStepThreshold;
  return steps;
}

}  // namespace

void clr_ThresholdWhite(BYTE* pixels, std::size_t count, int bytesPerPixel) {
  if (pixels == nullptr) return;
  const std::size_t step = bytesPerPixel == 1 ? 1 : kBytesPerRgbPixel;
  for (std::size_t i = 0; i < count; ++i) {
    BYTE* p = pixels + i * step;
    bool white = true;
    for (std::size_t b = 0; b < step; ++b) white = white && p[b] == kWhiteLevel;
    if (!white) std::memset(p, 0, step);
  }
}

int clr_ConvertGraphicsColours(ColourState* /*state: holds no adjustments yet*/, std::uint32_t* pageColourFlag,
                               DriverPdev* pdev, const BYTE* pixels, BYTE* out, ULONG width, ULONG height,
                               int graphicsFlag, int scanFlag) {
  if (pdev == nullptr || pixels == nullptr || out == nullptr) return -1;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  const unsigned steps = PlanObjectSteps(pdev, pageColourFlag, pixels, width, height, graphicsFlag != 0, scanFlag);
  int result = tarnrender::kConvertedRgb;
  if ((steps & kStepGray) != 0) {
    adj_RgbToGray(pixels, out, width, height);
    result = tarnrender::kConvertedGray;
  } else if (out != pixels) {
    std::memmove(out, pixels, count * kBytesPerRgbPixel);
  }
  if ((steps & kStepThreshold) != 0) clr_ThresholdWhite(out, count, result == tarnrender::kConvertedGray ? 1 : 3);
  return result;
}

int clr_ConvertBrushColours(DriverPdev* pdev, std::uint32_t* pageColourFlag, ColourState* state, const BYTE* pixels,
                            ULONG width, ULONG height, BYTE* out, int textFlag) {
  if (clr_TrackColour(pageColourFlag, pdev != nullptr ? &pdev->job.pageColourTable : nullptr, pdev, pixels, width,
                      height, nullptr, 0, tarnrender::kTrackRgb, 24) != 0)
    return 0;
  const int result =
      clr_ConvertGraphicsColours(state, pageColourFlag, pdev, pixels, out, width, height, textFlag != 0 ? 0 : 1, 0);
  return result < 0 ? 0 : result;
}
