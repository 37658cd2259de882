// What the page placement sources share between them.
#pragma once

#include <cstdint>

#include "tarndraw/page_place.h"

namespace pageplace {

// A paper value in device units; nothing is stored when the resolution is 0.
inline void ToDevice(float* out, std::int32_t tenths, std::uint16_t resolution) {
  if (resolution != 0)
    *out = static_cast<float>(tenths) * static_cast<float>(resolution) / static_cast<float>(tarndraw::kTenthsPerInch);
}

inline float Device(std::int32_t tenths, std::uint16_t resolution) {
  float v = 0.0f;
  ToDevice(&v, tenths, resolution);
  return v;
}

// The record as the frames, crop marks and overlays see it: the media taken
// as the document paper, no rotation, zoom, N-up or gutter.
PageRecord NeutralRecord(const PageRecord& record);

// The resolution the hairlines are drawn for (600 when the record has none).
inline std::uint16_t LineResolution(std::uint16_t resolution) {
  return resolution != 0 ? resolution : tarndraw::kDefaultResolution;
}

}  // namespace pageplace
