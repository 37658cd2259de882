// Turning image rows for pages whose images are pre-rotated. Every turned
// image of a job is written into the job's one rotation buffer, which grows
// to the largest image and is kept until the job ends.
#include <cstring>
#include <new>

#include "tarnplat/winbase.h"
#include "tarnrender/image_cache.h"

// Turns images of 8, 16, 24 or 32 bits per pixel by copying whole pixels from the caller's rows to
// their new places in a reusable buffer. img_ImageTurnAngle reduces the page's angle to one of the
// three turns or 0, and img_RotateByAngle picks the routine for it. Each turn first checks its
// input, then reserves and clears the output, then copies pixel by pixel. The result handed out
// through `out` is the buffer's own memory, so it holds only until the next reservation or until
// the buffer is freed.
struct RotateBuffer {
  std::uint32_t capacity;  // bytes of `bytes`
  std::uint8_t* bytes;
};

namespace {

// Bytes of one pixel for the depths that can be turned, else 0.
std::uint32_t PixelBytes(std::uint32_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 8:
    case 16:
    case 24:
    case 32:
      return bitsPerPixel / 8;
    // Below 8 bits several pixels share a byte, and the turns copy whole bytes only.
    default:
      return 0;
  }
}

// The checks every turn makes: a buffer, a depth that can be turned, a
// non-empty image whose rows hold their pixels.
bool CanTurn(const RotateBuffer* buffer, std::uint32_t width, std::uint32_t height, std::uint32_t rowLength,
             std::uint32_t pixelBytes, const std::uint8_t* rows, std::uint8_t** out) {
  if (buffer == nullptr || rows == nullptr || out == nullptr || pixelBytes == 0) return false;
  if (width == 0 || height == 0) return false;
  // The product is taken in 64 bits; in 32 it could wrap to a small number and seem to fit. A row
  // may be longer than its pixels: the padding is not copied.
  return static_cast<std::uint64_t>(width) * pixelBytes <= rowLength;
}

// Length of a turned row of `pixels` pixels, rounded up to the alignment;
// 0 when it would not fit 32 bits.
std::uint32_t TurnedRowLength(std::uint32_t pixels, std::uint32_t pixelBytes, std::uint32_t alignment) {
  if (alignment == 0) alignment = 1;
  const std::uint64_t raw = static_cast<std::uint64_t>(pixels) * pixelBytes;
  // Five 24-bit pixels are 15 bytes; aligned to 4 they take (15 + 3) / 4 * 4 = 16.
  const std::uint64_t aligned = (raw + alignment - 1) / alignment * alignment;
  return aligned > UINT32_MAX ? 0 : static_cast<std::uint32_t>(aligned);
}

// Reserves rows x rowLength bytes; false when it does not fit 32 bits or memory.
bool ReserveRows(RotateBuffer* buffer, std::uint32_t rows, std::uint32_t rowLength) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(rows) * rowLength;
  // A row length of 0 is how TurnedRowLength reports an overflow, so it must not pass as an empty
  // reservation.
  if (rowLength == 0 || bytes > UINT32_MAX) return false;
  return img_RotateBufferReserve(buffer, static_cast<std::uint32_t>(bytes)) == 0;
}

// Turns by 90 (clockwise) or 270 degrees.
int TurnQuarter(RotateBuffer* buffer, std::uint32_t width, std::uint32_t height, std::uint32_t rowLength,
                std::uint32_t bitsPerPixel, const std::uint8_t* rows, std::uint32_t alignment, std::uint8_t** out,
                bool clockwise) {
  const std::uint32_t b = PixelBytes(bitsPerPixel);
  if (!CanTurn(buffer, width, height, rowLength, b, rows, out)) return tarnrender::kRotateRefused;
  const std::uint32_t outLength = TurnedRowLength(height, b, alignment);
  // Width and height change places: the result has `width` rows of `height` pixels each.
  if (!ReserveRows(buffer, width, outLength)) return tarnrender::kRotateRefused;
  for (std::uint32_t j = 0; j < height; ++j) {
    const std::uint8_t* in = rows + static_cast<std::size_t>(j) * rowLength;
    for (std::uint32_t i = 0; i < width; ++i) {
      const std::uint32_t outRow = clockwise ? i : width - 1 - i;
      // In an image 3 wide and 2 high, the top left pixel (i = 0, j = 0) goes clockwise to row 0,
      // column 1, the top right; the other way it goes to row 2, column 0, the bottom left.
      const std::uint32_t outColumn = clockwise ? height - 1 - j : j;
      std::memcpy(buffer->bytes + static_cast<std::size_t>(outRow) * outLength + static_cast<std::size_t>(outColumn) * b,
                  in + static_cast<std::size_t>(i) * b, b);
    }
  }
  *out = buffer->bytes;
  return tarnrender::kRotateDone;
}

}  // namespace

// The braces zero both fields, so the first reservation sees no memory and allocates. Null when
// memory runs out.
void* img_RotateBufferCreate() { return new (std::nothrow) RotateBuffer{}; }

int img_RotateBufferFree(void* buffer) {
  auto* rotate = static_cast<RotateBuffer*>(buffer);
  if (rotate == nullptr) return 0;
  // 1 reports a buffer that claims a capacity but has no memory; the struct is deleted all the
  // same.
  const int rc = rotate->capacity != 0 && rotate->bytes == nullptr ? 1 : 0;
  if (rotate->bytes != nullptr) GlobalFree(rotate->bytes);
  delete rotate;
  return rc;
}

std::uint32_t img_RotateBufferCapacity(const RotateBuffer* buffer) {
  return buffer != nullptr ? buffer->capacity : 0;
}

int img_RotateBufferReserve(RotateBuffer* buffer, std::uint32_t bytes) {
  if (buffer == nullptr) return 1;
  if (buffer->capacity < bytes || buffer->bytes == nullptr) {
    // The new block is obtained before the old one is freed, so a failure leaves the buffer as it
    // was. Old contents are not carried over.
    auto* grown = static_cast<std::uint8_t*>(GlobalAlloc(GMEM_FIXED, bytes == 0 ? 1 : bytes));
    if (grown == nullptr) return 1;
    if (buffer->bytes != nullptr) GlobalFree(buffer->bytes);
    buffer->bytes = grown;
    buffer->capacity = bytes;
  }
  // Clearing gives the padding at the end of turned rows a fixed value of zero. It also wipes the
  // last result, so the rows to turn must not lie in this buffer.
  std::memset(buffer->bytes, 0, bytes);
  return 0;
}

int img_Rotate180(RotateBuffer* buffer, std::uint32_t width, std::uint32_t height, std::uint32_t rowLength,
                  std::uint32_t bitsPerPixel, const std::uint8_t* rows, std::uint32_t /*alignment*/,
                  std::uint8_t** out) {
  const std::uint32_t b = PixelBytes(bitsPerPixel);
  if (!CanTurn(buffer, width, height, rowLength, b, rows, out)) return tarnrender::kRotateRefused;
  // A half turn keeps the row's width, so the output takes over the input's row length and the
  // alignment is not applied.
  if (!ReserveRows(buffer, height, rowLength)) return tarnrender::kRotateRefused;
  for (std::uint32_t j = 0; j < height; ++j) {
    const std::uint8_t* in = rows + static_cast<std::size_t>(j) * rowLength;
    std::uint8_t* turned = buffer->bytes + static_cast<std::size_t>(height - 1 - j) * rowLength;
    for (std::uint32_t i = 0; i < width; ++i)
      std::memcpy(turned + static_cast<std::size_t>(width - 1 - i) * b, in + static_cast<std::size_t>(i) * b, b);
  }
  *out = buffer->bytes;
  return tarnrender::kRotateDone;
}

int img_Rotate90(RotateBuffer* buffer, std::uint32_t width, std::uint32_t height, std::uint32_t rowLength,
                 std::uint32_t bitsPerPixel, const std::uint8_t* rows, std::uint32_t alignment, std::uint8_t** out) {
  return TurnQuarter(buffer, width, height, rowLength, bitsPerPixel, rows, alignment, out, true);
}

int img_Rotate270(RotateBuffer* buffer, std::uint32_t width, std::uint32_t height, std::uint32_t rowLength,
                  std::uint32_t bitsPerPixel, const std::uint8_t* rows, std::uint32_t alignment,
                  std::uint8_t** out) {
  return TurnQuarter(buffer, width, height, rowLength, bitsPerPixel, rows, alignment, out, false);
}

int img_ImageTurnAngle(const DriverPdev* pdev) {
  if (pdev == nullptr) return 0;
  const std::int32_t angle = pdev->job.pageRotationAngle;
  // Any other angle becomes 0, which means that nothing is to be turned.
  return angle == tarnrender::kTurn90 || angle == tarnrender::kTurn180 || angle == tarnrender::kTurn270 ? angle : 0;
}

int img_RotateByAngle(RotateBuffer* buffer, int angle, std::uint32_t width, std::uint32_t height,
                      std::uint32_t rowLength, std::uint32_t bitsPerPixel, const std::uint8_t* rows,
                      std::uint32_t alignment, std::uint8_t** out) {
  switch (angle) {
    case tarnrender::kTurn90:
      return img_Rotate90(buffer, width, height, rowLength, bitsPerPixel, rows, alignment, out);
    case tarnrender::kTurn180:
      return img_Rotate180(buffer, width, height, rowLength, bitsPerPixel, rows, alignment, out);
    case tarnrender::kTurn270:
      return img_Rotate270(buffer, width, height, rowLength, bitsPerPixel, rows, alignment, out);
    default:
      return tarnrender::kRotateRefused;
  }
}
