// JPEG decoding with libjpeg for the pictures the application draws itself.
#include "jpeg_picture.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>

namespace tarnprint {
namespace {

// The largest picture decoded: one A3 sheet at 600 dpi, so that a frame's
// size does not make the tool ask for gigabytes.
constexpr std::uint64_t kMaxPixels = 7016ull * 9921ull;

struct Errors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void Fail(j_common_ptr codec) {
  auto* errors = reinterpret_cast<Errors*>(codec->err);
  codec->err->format_message(codec, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings (a corrupt byte libjpeg goes past) are not printed.
void Quiet(j_common_ptr, int) {}

}  // namespace

std::string DecodeJpeg(const std::vector<std::uint8_t>& jpeg, JpegPicture* picture) {
  jpeg_decompress_struct codec{};
  Errors errors{};
  codec.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = Fail;
  errors.manager.emit_message = Quiet;
  std::vector<std::uint8_t>& rows = picture->rows;
  jpeg_create_decompress(&codec);
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&codec);
    rows.clear();
    return errors.message;
  }
  jpeg_mem_src(&codec, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&codec, TRUE);
  const bool cmyk = codec.jpeg_color_space == JCS_CMYK || codec.jpeg_color_space == JCS_YCCK;
  // Adobe's CMYK JPEGs keep their samples inverted (0 is full ink).
  const bool inverted = cmyk && codec.saw_Adobe_marker;
  codec.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&codec);
  const std::uint64_t width = codec.output_width, height = codec.output_height;
  if (width * height > kMaxPixels) {
    jpeg_destroy_decompress(&codec);
    return "the picture has more than " + std::to_string(kMaxPixels) + " pixels";
  }
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  rows.assign(stride * height, 0);
  // The decoder's own line buffer: it goes with the decoder, also when a
  // failure jumps back above.
  const auto components = static_cast<std::size_t>(codec.output_components);
  JSAMPARRAY line = (*codec.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&codec), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(width * components), 1);
  while (codec.output_scanline < codec.output_height) {
    std::uint8_t* out = rows.data() + stride * codec.output_scanline;
    jpeg_read_scanlines(&codec, line, 1);
    for (std::size_t x = 0; x < width; ++x, out += 3) {
      const std::uint8_t* p = line[0] + x * components;
      if (!cmyk) {
        out[0] = p[2], out[1] = p[1], out[2] = p[0];  // BGR
        continue;
      }
      // Ink to light: each colour is what its ink and the black leave.
      const unsigned k = inverted ? p[3] : 255u - p[3];
      for (int c = 0; c < 3; ++c) {
        const unsigned left = inverted ? p[c] : 255u - p[c];
        out[2 - c] = static_cast<std::uint8_t>(left * k / 255u);
      }
    }
  }
  jpeg_finish_decompress(&codec);
  jpeg_destroy_decompress(&codec);
  BITMAPINFOHEADER& h = picture->info.bmiHeader;
  h = BITMAPINFOHEADER{};
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = static_cast<LONG>(width);
  h.biHeight = -static_cast<LONG>(height);  // top-down
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  return {};
}

std::string DrawJpegPicture(HDC dc, const JpegPicture& picture, const PhotoPlace& place) {
  const LONG width = picture.info.bmiHeader.biWidth, height = -picture.info.bmiHeader.biHeight;
  int placedWidth = 0, placedHeight = 0;
  FitToBox(place, width, height, &placedWidth, &placedHeight);
  if (StretchDIBits(dc, place.x, place.y, placedWidth, placedHeight, 0, 0, width, height, picture.rows.data(),
                    &picture.info, DIB_RGB_COLORS, SRCCOPY) != height)
    return "StretchDIBits failed";
  return {};
}

}  // namespace tarnprint
