// The job's colour state as the colour conversions read it.
#pragma once

#include <cstdint>

#include "tarncore/color_adjust.h"
#include "tarnrender/colour_state.h"

namespace tarnrender {
// Option flags, from the settings at StartDoc.
inline constexpr std::uint16_t kOptTextAdjust = 0x001;
inline constexpr std::uint16_t kOptTextGrayCurve = 0x002;
inline constexpr std::uint16_t kOptGraphicsAdjust = 0x004;
inline constexpr std::uint16_t kOptGraphicsGrayCurve = 0x008;
inline constexpr std::uint16_t kOptImageAdjust = 0x010;
inline constexpr std::uint16_t kOptCommonAdjust = 0x020;
inline constexpr std::uint16_t kOptCommonGrayCurve = 0x040;
inline constexpr std::uint16_t kOptMonitor = 0x080;
inline constexpr std::uint16_t kOptProfile1 = 0x100;
inline constexpr std::uint16_t kOptImageProfile = 0x200;
inline constexpr std::uint16_t kOptColourEngine = 0x400;

// Step words: what an object or image gets, applied in this order.
inline constexpr std::uint16_t kStepGray = 0x01;       // one gray byte a pixel
inline constexpr std::uint16_t kStepGrayCurve = 0x04;  // the kind's gray curve
inline constexpr std::uint16_t kStepMonitor = 0x08;
inline constexpr std::uint16_t kStepProfile = 0x10;    // profile 1 (objects) or 2 (images)
inline constexpr std::uint16_t kStepMatrix = 0x02;     // the kind's adjustment matrix
inline constexpr std::uint16_t kStepThreshold = 0x20;  // objects: white stays, everything else black
inline constexpr std::uint16_t kStepImageGray = 0x20;  // images: one gray byte a pixel
inline constexpr std::uint16_t kStepCollecting = 0x100;  // images are being collected for the outside engine
}  // namespace tarnrender

struct ColourState {
  void* settings = nullptr;  // the job's DEVMODE copy; not owned
  HMODULE resourceModule = nullptr;
  HANDLE printer = nullptr;  // not owned
  std::uint16_t options = 0;
  std::uint16_t textSteps = 0, graphicsSteps = 0, imageSteps = 0;
  // Each reference is empty or points into the storage below; profile 2
  // may be profile 1 itself, and with the common adjustment the three
  // matrices (and the two curves) are one.
  const tarnrender::ColourTransform* monitor = nullptr;
  const tarnrender::ColourTransform* profile1 = nullptr;
  const tarnrender::ColourTransform* profile2 = nullptr;
  const tarncore::ColorAdjustMatrix* textMatrix = nullptr;
  const tarncore::ColorAdjustMatrix* graphicsMatrix = nullptr;
  const tarncore::ColorAdjustMatrix* imageMatrix = nullptr;
  const tarnrender::GrayCurve* textCurve = nullptr;
  const tarnrender::GrayCurve* graphicsCurve = nullptr;
  std::uint8_t engineMode = 0;
  // The outside colour engine: its library (kept until the state is freed,
  // even without an engine), entry points and handle (0: none).
  HMODULE engineModule = nullptr;
  tarnrender::ColourEngineEntries engine{};
  std::uint64_t engineHandle = 0;

  tarnrender::ColourTransform monitorStore;
  tarnrender::ColourTransform profileStore[2];
  tarncore::ColorAdjustMatrix matrixStore[3]{};
  tarnrender::GrayCurve curveStore[2]{};
};

// The adjustment matrix applied to `count` three-byte pixels in place.
void clr_ApplyMatrixInPlace(const tarncore::ColorAdjustMatrix* matrix, BYTE* pixels, std::size_t count);
