// Colour adjustment: one matrix per slider setting, applied with integer
// arithmetic only because it runs over whole images.
#include "tarncore/color_adjust.h"

#include <cstring>

#include "tarnplat/windows.h"

using tarncore::ColorAdjustMatrix;

namespace {

// Builds a 3x3 matrix plus offset from three slider values, applies it to packed three-byte
// pixels, and separately checks the header of an ICC profile file. The builder clamps each slider
// to -100..100, works in double and stores 16.16 fixed point; the pixel loop then needs integers
// only. Matrix rows and columns run red, green, blue while pixels lie in memory blue first, so the
// loop swaps the order on reading and again on writing. The narrow-path profile check converts its
// path and leaves the rest to the wide one.
std::int16_t Clamp100(std::int16_t v) {
  if (v < -100) return -100;
  if (v > 100) return 100;
  return v;
}

// 16.16 fixed point, truncated towards zero.
std::int32_t Fixed(double v) { return static_cast<std::int32_t>(v * 65536.0); }

std::uint8_t ClampByte(std::int32_t v) {
  if (v < 1) return 0;
  if (v > 255) return 255;
  return static_cast<std::uint8_t>(v);
}

}  // namespace

std::int32_t adj_BuildColorMatrix(ColorAdjustMatrix* matrix, std::int16_t brightness,
                                  std::int16_t saturation, std::int16_t contrast) {
  if (matrix == nullptr) return -1;
  brightness = Clamp100(brightness);
  saturation = Clamp100(saturation);
  contrast = Clamp100(contrast);

  // Saturation 100 gives s = 2.0 and -100 gives 0.5, so the lower half of the slider is gentler
  // and never reaches plain grey.
  const double s = saturation >= 0 ? 1.0 + saturation * 0.01 : 1.0 + saturation * 0.005;
  const double k = 1.0 + contrast * 0.003;
  // Contrast pivots on white: at contrast 100, k is 1.3 and the offset -76.5, so 255 maps to 331.5
  // - 76.5 = 255. Brightness adds at most 50 either way.
  const double o = brightness * 0.5 + (1.0 - k) * 255.0;
  const double wr = 0.3, wg = 0.59, wb = 0.11;

  // The three weights sum to 1, so each row sums to k whatever s is. Greys therefore keep equal
  // channels, and saturation moves only coloured pixels.
  const double v[9] = {
      wr * k + (1 - wr) * s, wg * (k - s),           wb * (k - s),
      wr * (k - s),           wg * k + (1 - wg) * s, wb * (k - s),
      wr * (k - s),           wg * (k - s),           wb * k + (1 - wb) * s,
  };
  for (int i = 0; i < 9; ++i) matrix->m[i] = Fixed(v[i]);
  for (int i = 0; i < 3; ++i) matrix->offset[i] = Fixed(o);
  return 0;
}

void adj_ApplyColorMatrix(const ColorAdjustMatrix* matrix, const std::uint8_t* input,
                          std::uint8_t* output, std::uint32_t count) {
  if (input == nullptr || output == nullptr || count == 0) return;
  if (matrix == nullptr) {
    // Without a matrix the pixels are copied unchanged; memmove allows the two buffers to overlap.
    std::memmove(output, input, static_cast<std::size_t>(count) * 3);
    return;
  }
  std::int32_t c[9];
  // Leaves 14 fraction bits. With bytes widened by 257 to 16 bits, the final shift by 22 drops
  // those 14 and 8 more: 255 under a factor of 1.0 is 65535 * 16384 >> 22 = 255.
  for (int i = 0; i < 9; ++i) c[i] = matrix->m[i] >> 2;
  std::int32_t off[3];
  // The shift rounds down, so an offset of -76.5 becomes -77.
  for (int i = 0; i < 3; ++i) off[i] = matrix->offset[i] >> 16;

  for (std::uint32_t p = 0; p < count; ++p) {
    const std::uint8_t* in = input + static_cast<std::size_t>(p) * 3;
    // Read the whole pixel first so that input and output may be the same buffer.
    const std::int32_t b = in[0] * 257, g = in[1] * 257, r = in[2] * 257;
    std::int32_t out[3];
    for (int row = 0; row < 3; ++row) {
      // The products stay inside 32 bits for every matrix the builder makes;
      // sum in 64 bits all the same so that a hand-made matrix cannot overflow.
      const std::int64_t sum = static_cast<std::int64_t>(c[row * 3]) * r +
                               static_cast<std::int64_t>(c[row * 3 + 1]) * g +
                               static_cast<std::int64_t>(c[row * 3 + 2]) * b;
      out[row] = static_cast<std::int32_t>(sum >> 22) + off[row];
    }
    std::uint8_t* o = output + static_cast<std::size_t>(p) * 3;
    o[0] = ClampByte(out[2]);
    o[1] = ClampByte(out[1]);
    o[2] = ClampByte(out[0]);
  }
}

std::int32_t adj_CheckIccProfileHeader(const char* path) {
  using namespace tarncore;
  if (path == nullptr) return kIccNoPath;
  WCHAR wide[MAX_PATH + 1] = {};
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH + 1) == 0) return kIccCannotOpen;
  return adj_CheckIccProfileHeaderW(wide);
}

std::int32_t adj_CheckIccProfileHeaderW(const WCHAR* path) {
  using namespace tarncore;
  if (path == nullptr) return kIccNoPath;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kIccCannotOpen;

  std::uint8_t header[132];
  DWORD total = 0;
  // ReadFile may deliver less than asked for, so reading goes on until the buffer is full. An
  // error or the end of the file leaves total short, which is reported as a short header.
  while (total < sizeof header) {
    DWORD got = 0;
    if (!ReadFile(file, header + total, static_cast<DWORD>(sizeof header - total), &got, nullptr) ||
        got == 0)
      break;
    total += got;
  }
  std::int32_t result = kIccAccepted;
  auto is = [&](int at, const char* text) { return std::memcmp(header + at, text, 4) == 0; };
  if (total < sizeof header) {
    result = kIccShortHeader;
  } else if (!is(36, "acsp")) {
    result = kIccNoSignature;
  } else if (!is(16, "RGB ")) {
    result = kIccWrongClassOrSpace;
  } else if (!is(20, "XYZ ") && !is(20, "Lab ")) {
    result = kIccWrongConnectionSpace;
  } else if (!is(12, "mntr") && !is(12, "scnr")) {
    result = kIccWrongClassOrSpace;
  }
  // The handle is closed on every outcome, but a failed close is reported only if the header
  // passed; otherwise the earlier reason is kept.
  const BOOL closed = CloseHandle(file);
  if (result == kIccAccepted && !closed) return kIccCloseFailed;
  return result;
}
