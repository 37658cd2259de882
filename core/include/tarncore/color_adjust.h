// Brightness, contrast and saturation of colour output as one 3x3 matrix with
// an offset, in 16.16 fixed point, and the check of ICC profile headers.
#pragma once

#include <cstdint>

namespace tarncore {

// Nine coefficients row by row (rows new red, new green, new blue; columns
// red, green, blue), then the three offsets (all the same value).
struct ColorAdjustMatrix {
  std::int32_t m[9];
  std::int32_t offset[3];
};

// Results of adj_CheckIccProfileHeader.
enum IccCheckResult : std::int32_t {
  kIccAccepted = 0,
  kIccNoPath = -1,
  kIccCannotOpen = -2,
  kIccShortHeader = -3,
  kIccCloseFailed = -4,
  kIccNoSignature = -5,
  kIccWrongClassOrSpace = -6,
  kIccWrongConnectionSpace = -7,  // also a missing, malformed or out-of-bounds tag
  kIccNoMemory = -8,
};

}  // namespace tarncore

// Builds the matrix from the three slider values (each clamped to -100..100).
// 0, or -1 for a null matrix.
std::int32_t adj_BuildColorMatrix(tarncore::ColorAdjustMatrix* matrix, std::int16_t brightness,
                                  std::int16_t saturation, std::int16_t contrast);

// Applies the matrix to `count` 3-byte pixels stored blue, green, red. A null
// matrix copies the pixels; null pixel pointers do nothing. Integer only.
void adj_ApplyColorMatrix(const tarncore::ColorAdjustMatrix* matrix, const std::uint8_t* input,
                          std::uint8_t* output, std::uint32_t count);

// Checks that the file (an ANSI Windows-style path) starts with the header of
// an RGB display or scanner profile with an XYZ or Lab connection space.
std::int32_t adj_CheckIccProfileHeader(const char* path);
// The same check of a wide path, as it is: no code-page conversion, so a
// name the ANSI code page cannot spell is still the file that is checked.
std::int32_t adj_CheckIccProfileHeaderW(const char16_t* path);
