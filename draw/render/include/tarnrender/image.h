// Image data of PCL XL images: the ReadImage blocks of one image (rows
// padded to four bytes, cut into bounded blocks, PackBits or delta-row
// compressed when that pays off on the first block) and the whole-image JPEG
// path through libjpeg into the image cache's temporary file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarndraw/pdev.h"
#include "tarndraw/temp_file.h"

namespace tarnrender {
// Rows are padded with zero bytes to a multiple of this.
inline constexpr std::uint32_t kImageRowPadMultiple = 4;
// Most padded-row bytes in one ReadImage block (always at least one row).
inline constexpr std::uint32_t kImageBlockBytes = 350000;
// Most rows of one image (its line numbers are 16-bit).
inline constexpr std::uint32_t kImageMaxRows = 0xFFFF;
// A compressed row carries its length in 16 bits.
inline constexpr std::uint32_t kImageMaxCompressedRow = 0xFFFF;
// PackBits: longest run, and longest literal.
inline constexpr std::uint32_t kPackBitsMaxRun = 127;
// Delta row: longest replacement, and the offset that needs extension bytes.
inline constexpr std::uint32_t kDeltaRowMaxReplace = 8;
inline constexpr std::uint32_t kDeltaRowOffsetInline = 31;
inline constexpr std::uint32_t kDeltaRowOffsetStep = 255;

// Compression methods chosen by the emitter.
inline constexpr std::uint16_t kImageMethodNone = 0;
inline constexpr std::uint16_t kImageMethodDeltaRow = 1;
inline constexpr std::uint16_t kImageMethodPackBits = 2;

// ImageRecord pixel format codes.
inline constexpr std::uint8_t kImageFormatGray = 3;
inline constexpr std::uint8_t kImageFormatRgb = 4;
inline constexpr std::uint8_t kImageFormatJpeg = 5;
inline constexpr std::uint8_t kImageFormatIndexedGray = 10;
inline constexpr std::uint8_t kImageFormatIndexedRgb = 11;
// ImageRecord JPEG results.
inline constexpr std::uint8_t kJpegNotUsed = 1;
inline constexpr std::uint8_t kJpegSent = 4;

// JPEG parameters and limits.
inline constexpr int kJpegQuality = 83;
inline constexpr std::uint32_t kJpegMinimumBytes = 1024;
inline constexpr std::uint32_t kJpegBufferBytes = 4096;
inline constexpr std::uint8_t kJpegPadMultiple = 3;
// img_JpegCompress answers.
inline constexpr int kJpegDone = 0;
inline constexpr int kJpegNotSmaller = 3;
inline constexpr int kJpegTempFileFailed = 5;
inline constexpr int kJpegBadArguments = 16;
inline constexpr int kJpegReadBackFailed = 0x1005;
// Any failure the library reported (a write of the temporary file among
// them): that image goes without JPEG.
inline constexpr int kJpegLibraryFailed = 0x1006;
}  // namespace tarnrender

// One image as the emitter describes it (the fields the data writers use).
struct ImageRecord {
  float x = 0, y = 0;
  float matrix[6] = {};
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t sourceKind = 0;
  std::uint8_t format = 0;  // tarnrender::kImageFormat*
  std::uint8_t paletteDepth = 0;
  std::uint16_t paletteEntries = 0;
  std::uint16_t paletteSize = 0;
  std::uint8_t* palette = nullptr;
  std::uint8_t bitsPerComponent = 0;
  std::uint8_t jpegResult = tarnrender::kJpegNotUsed;
  std::uint32_t dataSize = 0;
  std::int32_t destinationWidth = 0;
  std::int32_t destinationHeight = 0;
};

// One image's output state.
struct ImageBlockState {
  std::int32_t cursorX = 0, cursorY = 0;
  std::uint8_t colorMapping = 0;  // xlenum::kDirectPixel / kIndexedPixel
  std::uint8_t colorSpace = 0;    // xlenum::kGray / kRGB
  std::uint8_t colorDepth = 0;    // xlenum::kColorDepth*
  std::uint16_t method = 0;       // tarnrender::kImageMethod*
};

// What the JPEG compressor is given and hands back.
struct JpegJob {
  bool sourcePresent = false;
  std::uint8_t bitsPerPixel = 0;  // 24 for RGB, else the component bits
  std::uint32_t width = 0;
  std::uint32_t rows = 0;
  std::uint8_t format = 0;         // in; kImageFormatJpeg after success
  std::uint8_t resultKind = 0;     // kJpegSent after success
  std::uint32_t rawSize = 0;       // in: raw bytes; out: JPEG bytes
};

// PackBits of n bytes into `output` (img_CompressedRowBound(n) bytes); the
// output length.
// Room that either compressed form of an n-byte row may need.
inline constexpr std::uint64_t img_CompressedRowBound(std::uint32_t n) {
  return 2 * static_cast<std::uint64_t>(n) + 4;
}
std::uint32_t img_PackBits(std::uint8_t* output, const std::uint8_t* input, std::uint32_t n);
// Delta-row form of `row` against `seed` (both n bytes): the 16-bit command
// length, low byte first, then the commands, into `output`
// (img_CompressedRowBound(n) bytes). The bytes written.
std::uint32_t img_DeltaRowEncode(std::uint8_t* output, const std::uint8_t* row,
                                 const std::uint8_t* seed, std::uint32_t n);

// All ReadImage blocks of one image: `rowCount` rows of `rowBytes` bytes
// back to back. A row whose compressed form would not fit its 16-bit length
// sends the whole image uncompressed. 1, or 0 when a write failed or no
// block buffer could be had.
int img_WriteImageBlocks(DriverPdev* pdev, std::uint32_t rowBytes, std::uint32_t rowCount,
                         ImageBlockState* state, const std::uint8_t* rows);

// The whole image as one JPEG when it may and pays off: 1 when sent as JPEG
// (record->jpegResult kJpegSent; the caller writes EndImage) or not used
// (nothing written), 0 when writing the JPEG data failed. The rows are only
// read, where they are.
int img_WriteJpegImage(DriverPdev* pdev, ImageRecord* record, ImageBlockState* state,
                       const std::uint8_t* rows);
// The same for rows `stride` bytes apart (negative for rows stored bottom
// up), such as an application's bitmap read where it is.
int img_WriteJpegImageRows(DriverPdev* pdev, ImageRecord* record, ImageBlockState* state,
                           const std::uint8_t* rows, std::ptrdiff_t stride);

// Compresses job->rows rows (RGB held blue, green, red; or 8-bit gray) into
// `file` from offset 0 and reads the JPEG back into `buffer` (job->rawSize
// bytes at least). tarnrender::kJpeg* answers.
int img_JpegCompress(TempFile* file, JpegJob* job, std::uint8_t* buffer);
