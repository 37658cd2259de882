// The colour steps of text and graphics objects (pen, brush and pattern
// colours) and of images: gray objects go to the printer as gray (through
// their kind's gray curve), colours pass the monitor simulation, the ICC
// profile and the kind's adjustment matrix, and thresholding makes every
// colour but white black. Each object plans its steps, then applies them in
// a fixed order.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "colour_state_block.h"

#include "tarncore/utils.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarnrender/colour.h"

namespace {

using namespace tarnrender;

using tarndraw::fid::kColourModeGray;
// Object kinds as the threshold setting names them.
constexpr std::int16_t kThresholdText = 1, kThresholdGraphics = 2, kThresholdBoth = 3;
// Setting 455 (low byte): which gray objects are sent as gray.
constexpr int kGrayGraphics = 2, kGrayText = 1, kGrayBoth = 3;

constexpr std::size_t kBytesPerRgbPixel = 3;
// Images are at most this wide and high (16-bit sizes).
constexpr ULONG kMaxImageSide = 65535;
constexpr BYTE kWhiteLevel = 0xFF;

bool GrayHandlingOn(int choice, std::int16_t colourMode, bool graphics) {
  if (colourMode == kColourModeGray) return false;
  if (graphics) return choice == kGrayGraphics || choice == kGrayBoth;
  return choice == kGrayText || choice == kGrayBoth;
}

unsigned PlanObjectSteps(const ColourState* state, DriverPdev* pdev, std::uint32_t* pageColourFlag, const BYTE* pixels,
                         ULONG width, ULONG height, bool graphics, int scanFlag) {
  // Watermarks and annotations keep the colours they were given.
  if (job_IsAnnotationPass(pdev) != 0) return 0;
  const int choice = gd_GetSettingShort(pdev, tarndraw::fid::kGrayObjects) & 0xFF;
  const std::int16_t colourMode = gd_GetSettingShort(pdev, tarndraw::fid::kColourMode);
  const std::int16_t threshold = gd_GetSettingShort(pdev, tarndraw::fid::kThresholdObjects);
  const bool thresholding =
      threshold == kThresholdBoth || threshold == (graphics ? kThresholdGraphics : kThresholdText);
  unsigned steps = 0;
  if (GrayHandlingOn(choice, colourMode, graphics)) {
    const int previous = pageColourFlag != nullptr ? static_cast<int>(*pageColourFlag) : -1;
    if (clr_RecheckRgbRows(previous, scanFlag, pixels, width, height, 24) ==
        static_cast<int>(tarnrender::kScanExactGray)) {
      steps |= kStepGray;
      if (state != nullptr && (graphics ? state->graphicsCurve : state->textCurve) != nullptr) steps |= kStepGrayCurve;
    }
  }
  // Colours that end as black and white, or as gray, skip the colour steps.
  const bool colourSteps =
      colourMode == kColourModeGray ? !thresholding : (steps & kStepGray) == 0;
  if (state != nullptr && colourSteps) {
    if (state->monitor != nullptr) steps |= kStepMonitor;
    if (state->profile1 != nullptr) steps |= kStepProfile;
    if ((graphics ? state->graphicsMatrix : state->textMatrix) != nullptr) steps |= kStepMatrix;
  }
  if (thresholding) steps |= kStepThreshold;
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

int clr_ConvertGraphicsColours(ColourState* state, std::uint32_t* pageColourFlag, DriverPdev* pdev, const BYTE* pixels,
                               BYTE* out, ULONG width, ULONG height, int graphicsFlag, int scanFlag) {
  if (pdev == nullptr || pixels == nullptr || out == nullptr) return -1;
  const bool graphics = graphicsFlag != 0;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  const unsigned steps = PlanObjectSteps(state, pdev, pageColourFlag, pixels, width, height, graphics, scanFlag);
  if (state != nullptr) (graphics ? state->graphicsSteps : state->textSteps) = static_cast<std::uint16_t>(steps);
  int result = tarnrender::kConvertedRgb;
  if ((steps & kStepGray) != 0) {
    adj_RgbToGray(pixels, out, width, height);
    result = tarnrender::kConvertedGray;
    if ((steps & kStepGrayCurve) != 0)
      clr_ApplyGrayCurve(graphics ? state->graphicsCurve : state->textCurve, out, out, count);
  } else if (out != pixels) {
    std::memmove(out, pixels, count * kBytesPerRgbPixel);
  }
  if ((steps & kStepMonitor) != 0) clr_ApplyTransform(state->monitor, out, out, count);
  if ((steps & kStepProfile) != 0) clr_ApplyTransform(state->profile1, out, out, count);
  if ((steps & kStepMatrix) != 0)
    clr_ApplyMatrixInPlace(graphics ? state->graphicsMatrix : state->textMatrix, out, count);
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

int clr_PrepareImageSteps(ColourState* state, DriverPdev* pdev) {
  if (state == nullptr || pdev == nullptr) return -1;
  std::uint16_t steps = state->imageSteps & kStepCollecting;
  if (state->imageMatrix != nullptr) steps |= kStepMatrix;
  if (state->monitor != nullptr) steps |= kStepMonitor;
  if (state->profile2 != nullptr) steps |= kStepProfile;
  if (gd_GetSettingShort(pdev, tarndraw::fid::kColourMode) == kColourModeGray) steps |= kStepImageGray;
  state->imageSteps = steps;
  return 0;
}

int clr_ImageConversionIsIdentity(const ColourState* state) {
  if (state == nullptr) return 0;
  return (state->imageSteps & (kStepMonitor | kStepProfile | kStepMatrix | kStepImageGray)) == 0 ? 1 : 0;
}

int clr_ConvertImage(ColourState* state, const BYTE* rows, BYTE* out, ULONG width, ULONG height, const BYTE* palette,
                     BYTE* paletteOut, ULONG entries, int format, int bitsPerPixel, int blackAndWhite) {
  if (width > kMaxImageSide || height > kMaxImageSide) return kImageTooLarge;
  if (state == nullptr) return -1;
  const BYTE* in = nullptr;
  BYTE* target = nullptr;
  std::size_t count = 0;
  std::uint16_t steps = state->imageSteps;
  if (format == kImageFormatRgb) {
    in = rows;
    target = out;
    count = static_cast<std::size_t>(width) * height;
  } else if (format == kImageFormatIndexed && (bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8)) {
    in = palette;
    target = paletteOut;
    count = entries;
    if (blackAndWhite != 0) steps |= kStepImageGray;
  } else {
    return -1;
  }
  if (in == nullptr || target == nullptr) return -1;
  // Each step reads what the step before it left, the first one the source;
  // `out` may be the rows themselves, which are then converted in place (a
  // gray result, one byte a pixel, fills the front of them). Without steps
  // an image converted in place is left as it is.
  const std::size_t bytes = count * kBytesPerRgbPixel;
  const bool gray = (steps & kStepImageGray) != 0;
  const bool transformed = (steps & (kStepMonitor | kStepProfile | kStepMatrix)) != 0;
  // A gray result into a buffer of its own may be shorter than the pixels
  // the steps work on: they then work on a copy.
  BYTE* work = target;
  std::unique_ptr<BYTE[]> copy;
  if (gray && transformed && target != in) {
    copy.reset(new (std::nothrow) BYTE[bytes]);
    if (copy == nullptr) return -1;
    work = copy.get();
  }
  const BYTE* from = in;
  if ((steps & kStepMonitor) != 0) {
    clr_ApplyTransform(state->monitor, from, work, count);
    from = work;
  }
  if ((steps & kStepProfile) != 0) {
    clr_ApplyTransform(state->profile2, from, work, count);
    from = work;
  }
  if ((steps & kStepMatrix) != 0) {
    if (from != work) std::memcpy(work, from, bytes);
    clr_ApplyMatrixInPlace(state->imageMatrix, work, count);
    from = work;
  }
  if (gray) {
    clr_RgbToGrayRows(from, target, static_cast<ULONG>(count), 1);
    return kConvertedGray;
  }
  if (from != target) std::memcpy(target, from, bytes);
  return kConvertedRgb;
}
