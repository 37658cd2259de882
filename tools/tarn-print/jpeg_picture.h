// A JPEG decoded for drawing, for when the driver leaves the picture to the
// application (it cannot describe it in the job, e.g. a CMYK JPEG).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document.h"
#include "tarnplat/wingdi.h"

namespace tarnprint {

// A top-down 24-bit DIB of the whole picture.
struct JpegPicture {
  BITMAPINFO info{};
  std::vector<std::uint8_t> rows;
};

// Decodes `jpeg` (gray, RGB, or CMYK and YCCK, Adobe's inverted samples
// included) into *picture. Empty when decoded, else libjpeg's reason.
std::string DecodeJpeg(const std::vector<std::uint8_t>& jpeg, JpegPicture* picture);

// Draws the picture in the photo's place: its top left corner at the
// box's, its own size when that fits the box, else fitted to it (FitToBox).
// Empty when drawn, else what failed.
std::string DrawJpegPicture(HDC dc, const JpegPicture& picture, const PhotoPlace& place);

}  // namespace tarnprint
