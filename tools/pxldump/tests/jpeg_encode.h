// Test helper: a JPEG encoded by libjpeg-turbo itself into memory (as cjpeg
// would), for decoder tests and as the reference the driver's JPEG must equal.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

namespace tarnpxl::test {

// `height` rows of `width` pixels back to back, in `space` (JCS_GRAYSCALE,
// JCS_RGB, JCS_EXT_BGR, ...) with `components` bytes a pixel.
inline std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* pixels, std::uint32_t width,
                                            std::uint32_t height, J_COLOR_SPACE space, int components,
                                            int quality, bool optimize) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  info.optimize_coding = optimize ? TRUE : FALSE;
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(width) * components;
  for (std::uint32_t y = 0; y < height; ++y) {
    JSAMPROW row = const_cast<std::uint8_t*>(pixels) + stride * y;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<std::uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

}  // namespace tarnpxl::test
