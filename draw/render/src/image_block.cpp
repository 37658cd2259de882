// The ReadImage blocks of one image: rows padded to four bytes, cut into
// blocks of at most kImageBlockBytes, PackBits or delta-row compressed while
// that pays off on the first block.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "tarnrender/image.h"

using namespace tarnrender;

namespace {

using Buffer = std::unique_ptr<std::uint8_t[]>;

Buffer Allocate(std::uint64_t bytes) {
  // Zero-filled, and no allocation at all when the size cannot be held.
  if (bytes > 0xFFFFFFFFull) return nullptr;
  return Buffer(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]());
}

// Appends a delta-row command for k replacement bytes `offset` bytes after
// the end of the previous replacement.
std::uint8_t* DeltaRowCommand(std::uint8_t* out, std::uint32_t k, std::uint32_t offset,
                              const std::uint8_t* bytes) {
  const auto countBits = static_cast<std::uint8_t>((k - 1) << 5);
  if (offset < kDeltaRowOffsetInline) {
    *out++ = static_cast<std::uint8_t>(countBits | offset);
  } else {
    *out++ = static_cast<std::uint8_t>(countBits | kDeltaRowOffsetInline);
    std::uint32_t rest = offset - kDeltaRowOffsetInline;
    for (; rest >= kDeltaRowOffsetStep; rest -= kDeltaRowOffsetStep) *out++ = kDeltaRowOffsetStep;
    *out++ = static_cast<std::uint8_t>(rest);
  }
  std::memcpy(out, bytes, k);
  return out + k;
}

// The image's rows compressed one by one; false when a row's form would not
// fit its 16-bit length (only rows this wide can do that), or when there is
// no memory to find out: either way the image goes uncompressed.
bool RowsFitSixteenBits(std::uint16_t method, std::uint32_t rowBytes, std::uint32_t rowCount,
                        const std::uint8_t* rows) {
  if (method == kImageMethodNone || img_CompressedRowBound(rowBytes) <= kImageMaxCompressedRow)
    return true;
  Buffer scratch = Allocate(img_CompressedRowBound(rowBytes));
  Buffer seed = Allocate(rowBytes);
  if (!scratch || !seed) return false;
  for (std::uint32_t r = 0; r < rowCount; ++r) {
    const std::uint8_t* row = rows + static_cast<std::size_t>(r) * rowBytes;
    std::uint32_t size;
    if (method == kImageMethodDeltaRow) {
      size = img_DeltaRowEncode(scratch.get(), row, seed.get(), rowBytes) - 2;
      std::memcpy(seed.get(), row, rowBytes);
    } else {
      size = img_PackBits(scratch.get(), row, rowBytes);
    }
    if (size > kImageMaxCompressedRow) return false;
  }
  return true;
}

}  // namespace

std::uint32_t img_PackBits(std::uint8_t* output, const std::uint8_t* input, std::uint32_t n) {
  if (n == 0 || input == nullptr || output == nullptr) return 0;
  std::uint8_t* out = output;
  std::uint32_t j = 0;
  while (j < n) {
    if (n - j == 1) {  // a lone last byte
      *out++ = 0x00;
      *out++ = input[j++];
      break;
    }
    if (input[j] == input[j + 1]) {
      std::uint32_t run = 2;
      while (j + run < n && run < kPackBitsMaxRun && input[j + run] == input[j]) ++run;
      *out++ = static_cast<std::uint8_t>(1 - static_cast<int>(run));
      *out++ = input[j];
      j += run;
      continue;
    }
    // A literal, up to the next pair of equal bytes; the input's last two
    // bytes join it whole, so a final literal may reach one byte more.
    std::uint32_t length = 1;
    while (j + length < n && length < kPackBitsMaxRun) {
      if (j + length + 1 < n && input[j + length] == input[j + length + 1]) break;
      if (n - (j + length) == 2) {
        length += 2;
        break;
      }
      ++length;
    }
    *out++ = static_cast<std::uint8_t>(length - 1);
    std::memcpy(out, input + j, length);
    out += length;
    j += length;
  }
  return static_cast<std::uint32_t>(out - output);
}

std::uint32_t img_DeltaRowEncode(std::uint8_t* output, const std::uint8_t* row,
                                 const std::uint8_t* seed, std::uint32_t n) {
  std::uint8_t* out = output + 2;
  std::uint32_t last = 0;  // end of the previous replacement
  std::uint32_t p = 0;
  while (p < n) {
    if (row[p] == seed[p]) {
      ++p;
      continue;
    }
    std::uint32_t k = 1;
    while (p + k < n && k < kDeltaRowMaxReplace && row[p + k] != seed[p + k]) ++k;
    out = DeltaRowCommand(out, k, p - last, row + p);
    p += k;
    last = p;
  }
  const auto commands = static_cast<std::uint32_t>(out - output - 2);
  // A length that does not fit is caught by the caller before anything is sent.
  output[0] = static_cast<std::uint8_t>(commands & 0xFF);
  output[1] = static_cast<std::uint8_t>((commands >> 8) & 0xFF);
  return commands + 2;
}

int img_WriteImageBlocks(DriverPdev* pdev, std::uint32_t rowBytes, std::uint32_t rowCount,
                         ImageBlockState* state, const std::uint8_t* rows) {
  // Start lines and block heights are 16-bit: a taller image cannot be
  // described, and is refused rather than sent with wrapped line numbers.
  if (pdev == nullptr || state == nullptr || rowBytes == 0 || (rowCount != 0 && rows == nullptr) ||
      rowCount > kImageMaxRows)
    return 0;
  const std::uint32_t pad = (kImageRowPadMultiple - rowBytes % kImageRowPadMultiple) % kImageRowPadMultiple;
  const std::uint64_t padded = static_cast<std::uint64_t>(rowBytes) + pad;

  std::uint16_t method = state->method;
  if (method != kImageMethodDeltaRow && method != kImageMethodPackBits) method = kImageMethodNone;
  if (!RowsFitSixteenBits(method, rowBytes, rowCount, rows)) method = kImageMethodNone;

  const std::uint32_t perBlock = static_cast<std::uint32_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(rowCount, kImageBlockBytes / padded)));
  Buffer raw = Allocate(padded * perBlock);
  if (!raw) return 0;

  static const std::uint8_t kZeros[kImageRowPadMultiple] = {};
  std::uint8_t padPacked[4] = {};
  const std::uint32_t padPackedSize =
      method == kImageMethodPackBits ? img_PackBits(padPacked, kZeros, pad) : 0;
  Buffer packed;
  Buffer seed;
  if (method != kImageMethodNone) {
    packed = Allocate((img_CompressedRowBound(rowBytes) + padPackedSize) * perBlock);
    seed = Allocate(rowBytes);
    if (!packed || !seed) method = kImageMethodNone;
  }

  std::uint32_t startLine = 0;
  const std::uint8_t* row = rows;
  while (startLine < rowCount) {
    const std::uint32_t n = std::min(perBlock, rowCount - startLine);
    const auto rawSize = static_cast<std::uint32_t>(padded * n);
    std::uint32_t packedSize = 0;
    for (std::uint32_t i = 0; i < n; ++i, row += rowBytes) {
      std::uint8_t* to = raw.get() + padded * i;
      std::memcpy(to, row, rowBytes);
      std::memset(to + rowBytes, 0, pad);
      if (method == kImageMethodDeltaRow) {
        packedSize += img_DeltaRowEncode(packed.get() + packedSize, row, seed.get(), rowBytes);
        std::memcpy(seed.get(), row, rowBytes);
      } else if (method == kImageMethodPackBits) {
        packedSize += img_PackBits(packed.get() + packedSize, row, rowBytes);
        std::memcpy(packed.get() + packedSize, padPacked, padPackedSize);
        packedSize += padPackedSize;
      }
    }
    if (startLine == 0 && method != kImageMethodNone && packedSize >= rawSize) method = kImageMethodNone;
    std::uint8_t mode = xlenum::kNoCompression;
    if (method == kImageMethodDeltaRow) mode = xlenum::kDeltaRowCompression;
    if (method == kImageMethodPackBits) mode = xlenum::kRLECompression;
    const std::uint8_t* block = mode == xlenum::kNoCompression ? raw.get() : packed.get();
    const std::uint32_t size = mode == xlenum::kNoCompression ? rawSize : packedSize;
    if (xl_ReadImageHeader(pdev, static_cast<std::uint16_t>(startLine), static_cast<std::uint16_t>(n), mode,
                           static_cast<std::uint8_t>(kImageRowPadMultiple), size) != 0 ||
        xl_WriteData(pdev, size, block) != 0)
      return 0;
    startLine += n;
  }
  return 1;
}
