// Image records as the blit code hands them to the image cache.
#pragma once

#include <cstdint>

#include "tarnrender/image.h"

namespace cachetest {

// A direct 24-bit image of width x height pixels, unpadded rows, drawn at
// its own size at (x, y).
inline ImageRecord RgbRecord(std::uint16_t width, std::uint16_t height, float x = 0, float y = 0) {
  ImageRecord record;
  record.x = x;
  record.y = y;
  record.matrix[0] = record.matrix[3] = 1.0f;
  record.width = width;
  record.height = height;
  record.sourceKind = 2;
  record.format = tarnrender::kImageFormatRgb;
  record.bitsPerComponent = 8;
  record.dataSize = static_cast<std::uint32_t>(width) * height * 3;
  record.destinationWidth = width;
  record.destinationHeight = height;
  return record;
}

}  // namespace cachetest
