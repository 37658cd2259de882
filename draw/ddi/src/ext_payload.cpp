// The extension escapes' payloads read without a PDEV. All arithmetic on
// offsets and lengths is done in 64 bits, so that no value an application
// puts into a block can wrap a check.
#include "tarndraw/ext_payload.h"

#include <cstring>

namespace {

using namespace tarndraw;

constexpr auto U16 = PayloadU16;
constexpr auto S16 = PayloadS16;
constexpr auto U32 = PayloadU32;

// Where the piece header's fields lie in the block.
constexpr std::size_t kAtDescriptor = 8, kAtImageLength = 12, kAtPieceOffset = 16, kAtPieceLength = 20,
                      kAtSequenceId = 24, kAtRotation = 26, kAtClip = 36;
// And the descriptor's.
constexpr std::size_t kDescDest = 4, kDescSource = 12, kDescData = 20, kDescBitmapHeader = 24, kDescRop = 28;
// And the bitmap header's.
constexpr std::size_t kBmWidth = 4, kBmHeight = 8, kBmCompression = 16;

// A part at `offset` of `partSize` bytes: absent (false) for offset 0 or an
// offset at or beyond the block's end; kPayloadBadSize when it starts inside
// the block but does not end there.
int LocatePart(std::uint32_t offset, std::uint32_t partSize, std::uint32_t blockSize, bool* present) {
  *present = offset != 0 && offset < blockSize;
  if (*present && std::uint64_t{offset} + partSize > blockSize) return kPayloadBadSize;
  return kPayloadOk;
}

}  // namespace

int ext_ParsePassThrough(const void* input, std::uint64_t size, PassThroughPiece* out) {
  if (input == nullptr || out == nullptr || size < kPassPieceHeaderSize) return kPayloadBadSize;
  const auto* block = static_cast<const std::uint8_t*>(input);
  PassThroughPiece p{};
  p.blockSize = U32(block);
  if (p.blockSize < kPassPieceHeaderSize || p.blockSize > size) return kPayloadBadSize;
  p.imageLength = U32(block + kAtImageLength);
  p.pieceOffset = U32(block + kAtPieceOffset);
  p.pieceLength = U32(block + kAtPieceLength);
  p.sequenceId = U16(block + kAtSequenceId);
  p.rotation = S16(block + kAtRotation);

  const std::uint32_t clipAt = U32(block + kAtClip);
  if (LocatePart(clipAt, kPassClipSize, p.blockSize, &p.hasClip) != kPayloadOk) return kPayloadBadSize;
  if (p.hasClip)
    for (int i = 0; i < 4; ++i) p.clip[i] = S16(block + clipAt + 2 * i);

  const std::uint32_t descAt = U32(block + kAtDescriptor);
  if (LocatePart(descAt, kPassDescriptorSize, p.blockSize, &p.hasDescriptor) != kPayloadOk) return kPayloadBadSize;
  std::uint32_t dataAt = 0;
  if (p.hasDescriptor) {
    const std::uint8_t* d = block + descAt;
    p.destX = S16(d + kDescDest);
    p.destY = S16(d + kDescDest + 2);
    p.destWidth = U16(d + kDescDest + 4);
    p.destHeight = U16(d + kDescDest + 6);
    p.sourceX = S16(d + kDescSource);
    p.sourceY = S16(d + kDescSource + 2);
    p.sourceWidth = U16(d + kDescSource + 4);
    p.sourceHeight = U16(d + kDescSource + 6);
    dataAt = U32(d + kDescData);
    p.rop = U32(d + kDescRop);
    const std::uint32_t bmAt = U32(d + kDescBitmapHeader);
    if (LocatePart(bmAt, kPassBitmapHeaderSize, p.blockSize, &p.hasBitmapHeader) != kPayloadOk)
      return kPayloadBadSize;
    if (p.hasBitmapHeader) {
      const std::uint8_t* bm = block + bmAt;
      p.bitmapWidth = static_cast<std::int32_t>(U32(bm + kBmWidth));
      p.bitmapHeight = static_cast<std::int32_t>(U32(bm + kBmHeight));
      p.bitmapCompression = U32(bm + kBmCompression);
    }
  }
  // The piece's bytes must all lie inside the block; without a descriptor
  // the piece is not used.
  if (p.hasDescriptor && p.pieceLength != 0) {
    bool hasData = false;
    if (LocatePart(dataAt, p.pieceLength, p.blockSize, &hasData) != kPayloadOk || !hasData) return kPayloadBadSize;
    p.data = block + dataAt;
  }
  *out = p;
  return kPayloadOk;
}

int ext_ParseDataBlock(const void* input, std::uint64_t size, std::uint32_t* length, const std::uint8_t** bytes) {
  if (input == nullptr || length == nullptr || bytes == nullptr || size < sizeof(std::uint32_t))
    return kPayloadBadSize;
  const auto* block = static_cast<const std::uint8_t*>(input);
  const std::uint32_t n = U32(block);
  if (n > kDataBlockMaxSize || sizeof(std::uint32_t) + std::uint64_t{n} > size) return kPayloadBadSize;
  *length = n;
  *bytes = block + sizeof(std::uint32_t);
  return kPayloadOk;
}

// --- JPEG marker walk -----------------------------------------------------------------------

namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kSoi = 0xD8, kEoi = 0xD9, kRstFirst = 0xD0, kRstLast = 0xD7;
// Offset of the component count from the frame header's 0xFF, and the
// frame header's least segment length (length field, precision, height,
// width, count).
constexpr std::uint64_t kFrameComponentsAt = 9;
constexpr std::uint32_t kFrameMinSegment = 8;

// SOF0-3, 5-7, 9-11, 13-15: every frame header; 0xC4 (DHT), 0xC8 (JPG) and
// 0xCC (DAC) are not.
bool IsFrameHeader(std::uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

}  // namespace

int job_JpegComponents(const std::uint8_t* data, std::uint32_t length, std::uint32_t* components) {
  if (data == nullptr || components == nullptr || length < 2 || data[0] != kMarker || data[1] != kSoi) return -1;
  const std::uint64_t end = length;
  std::uint64_t pos = 2;
  for (;;) {
    // The next marker: an 0xFF that is neither stuffing (0xFF 0x00) nor fill
    // before another 0xFF.
    while (pos + 1 < end && !(data[pos] == kMarker && data[pos + 1] != 0x00 && data[pos + 1] != kMarker)) ++pos;
    if (pos + 1 >= end) return -1;
    const std::uint8_t m = data[pos + 1];
    if (m == kSoi || m == kEoi) return 1;
    if (m >= kRstFirst && m <= kRstLast) {
      pos += 2;
      continue;
    }
    if (pos + 4 > end) return -1;
    const std::uint32_t segment = static_cast<std::uint32_t>(data[pos + 2]) << 8 | data[pos + 3];
    if (IsFrameHeader(m)) {
      if (segment < kFrameMinSegment || pos + kFrameComponentsAt >= end) return -1;
      *components = data[pos + kFrameComponentsAt];
      return 0;
    }
    if (segment < 2) return -1;
    pos += 2 + std::uint64_t{segment};
  }
}
