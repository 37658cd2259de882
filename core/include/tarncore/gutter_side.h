// The edge of the sheet the binding edge (setting 267) puts the gutter on.
// The page's placement and the sheets' fit scale both read the setting
// through this, so that they agree.
#pragma once

#include <cstdint>

namespace tarncore::fid {

// The binding edge's values by edge.
// Each edge has two values, one for each orientation class the setting
// follows: 1 and 3 left, 2 and 7 right, 4 and 8 top, 5 and 6 bottom; 0 is
// no binding.
enum class GutterSide : std::uint8_t { kNone, kLeft, kRight, kTop, kBottom, kInvalid };
constexpr GutterSide GutterSideOf(std::int32_t value) {
  switch (value) {
    case 0: return GutterSide::kNone;
    case 1: case 3: return GutterSide::kLeft;
    case 2: case 7: return GutterSide::kRight;
    case 4: case 8: return GutterSide::kTop;
    case 5: case 6: return GutterSide::kBottom;
    default: return GutterSide::kInvalid;
  }
}

}  // namespace tarncore::fid
