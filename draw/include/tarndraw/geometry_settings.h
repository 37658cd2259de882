// The values of the settings (tarndraw/setting_ids.h) that decide a PDEV's
// paper geometry, its GDIINFO and its DEVINFO, as the driver tells them apart.
#pragma once

#include <cstdint>

#include "tarncst/cst_engine.h"
#include "tarndraw/setting_ids.h"

namespace tarndraw {

inline constexpr std::uint16_t kOutputPaperFollowsDocument = tarncst::kPaperFollowsDevmode;

// dmOrientation.
inline constexpr std::int16_t kOrientationPortrait = 1;
inline constexpr std::int16_t kOrientationLandscape = 2;

}  // namespace tarndraw
