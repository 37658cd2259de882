// The settings (FunctionIDs) that decide a PDEV's paper geometry, its
// GDIINFO and its DEVINFO, and the values of them that the driver tells apart.
#pragma once

#include <cstdint>

#include "tarncst/cst_engine.h"

namespace tarndraw {

// Public DEVMODE fields.
inline constexpr std::uint16_t kFidDevmodeFields = 6;  // dmFields (DM_* bits)
inline constexpr std::uint16_t kFidOrientation = 7;
inline constexpr std::uint16_t kFidPaperSize = tarncst::kFidPaperSize;  // the paper code
inline constexpr std::uint16_t kFidPaperLength = 9;                    // 0.1 mm
inline constexpr std::uint16_t kFidPaperWidth = 10;                    // 0.1 mm
inline constexpr std::uint16_t kFidScale = 11;                         // percent
inline constexpr std::uint16_t kFidCopies = 12;
inline constexpr std::uint16_t kFidColor = 15;     // DMCOLOR_*
inline constexpr std::uint16_t kFidFormName = 19;  // 32 characters
inline constexpr std::uint16_t kFidResolution = 20;  // dots per inch

// Driver settings.
inline constexpr std::uint16_t kFidOutputPaper = tarncst::kFidOutputPaper;  // paper code of the job's sheets
inline constexpr std::uint16_t kOutputPaperFollowsDocument = tarncst::kPaperFollowsDevmode;
inline constexpr std::uint16_t kFidColourMode = 270;      // 1 colour, 2 grey
inline constexpr std::uint16_t kFidTrueTypeMode = 292;    // 1: TrueType fonts go as graphics
inline constexpr std::uint16_t kFidEdgeToEdge = 383;      // 1: print up to the paper's edges
inline constexpr std::uint16_t kFidCustomMargins = 387;   // 1: the margin record's margins apply
inline constexpr std::uint16_t kFidFullColourPalette = 464;  // 1: 24-bit colour count
inline constexpr std::uint16_t kFidAccountMode = 1333;
inline constexpr std::uint16_t kFidNoDeviceFonts = 1343;  // 1: the printer's fonts are not used

// dmOrientation.
inline constexpr std::int16_t kOrientationPortrait = 1;
inline constexpr std::int16_t kOrientationLandscape = 2;

}  // namespace tarndraw
