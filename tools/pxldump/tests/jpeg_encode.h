// Test helper: a JPEG encoded by libjpeg-turbo itself into memory (as cjpeg
// would), for decoder tests and as the reference the driver's JPEG must equal.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

namespace tarnpxl::test {

// How a test JPEG is coded. The defaults are libjpeg's own (quality 75,
// baseline Huffman coding with the standard tables).
struct JpegCoding {
  int quality = 75;
  bool progressive = false;
  bool arithmetic = false;
  unsigned restartRows = 0;  // a restart marker every so many MCU rows (0: none)
  bool optimize = false;     // Huffman tables made for the image
  // Sequential, but each component in a scan of its own (as jpegtran
  // -scans writes it), each scan after the first with its own tables.
  bool scanPerComponent = false;
  // An APP2 segment written in front of the image data (an ICC profile as
  // cameras write it), none when empty.
  std::vector<std::uint8_t> app2;
};

// `height` rows of `width` pixels back to back, in `space` (JCS_GRAYSCALE,
// JCS_RGB, JCS_EXT_BGR, JCS_CMYK, ...) with `components` bytes a pixel.
inline std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* pixels, std::uint32_t width,
                                            std::uint32_t height, J_COLOR_SPACE space, int components,
                                            const JpegCoding& coding) {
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
  jpeg_set_quality(&info, coding.quality, TRUE);
  if (coding.progressive) jpeg_simple_progression(&info);
  jpeg_scan_info scans[MAX_COMPONENTS] = {};
  if (coding.scanPerComponent) {
    for (int c = 0; c < info.num_components; ++c) {
      scans[c].comps_in_scan = 1;
      scans[c].component_index[0] = c;
      scans[c].Se = DCTSIZE2 - 1;
    }
    info.scan_info = scans;
    info.num_scans = info.num_components;
  }
  info.arith_code = coding.arithmetic ? TRUE : FALSE;
  info.restart_in_rows = static_cast<int>(coding.restartRows);
  info.optimize_coding = coding.optimize ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  if (!coding.app2.empty())
    jpeg_write_marker(&info, JPEG_APP0 + 2, coding.app2.data(), static_cast<unsigned>(coding.app2.size()));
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

inline std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* pixels, std::uint32_t width,
                                            std::uint32_t height, J_COLOR_SPACE space, int components,
                                            int quality, bool optimize) {
  JpegCoding coding;
  coding.quality = quality;
  coding.optimize = optimize;
  return EncodeJpeg(pixels, width, height, space, components, coding);
}

// The colour space of test pictures of `components` bytes a pixel: 1 gray,
// 4 CMYK, else RGB.
inline J_COLOR_SPACE SpaceOf(int components) {
  return components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
}

}  // namespace tarnpxl::test
