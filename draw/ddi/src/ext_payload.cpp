// The extension escapes' payloads read without a PDEV. All arithmetic on
// offsets and lengths is done in 64 bits, so that no value an application
// puts into a block can wrap a check.
#include "tarndraw/ext_payload.h"

#include <algorithm>
#include <cstring>

#include "tarnplat/byte_order.h"

namespace {

using namespace tarndraw;
using tarnplat::PutLe16;
using tarnplat::PutLe32;

constexpr auto U16 = tarnplat::GetLe16;
constexpr auto S16 = PayloadS16;
constexpr auto U32 = tarnplat::GetLe32;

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
  p.imageLength = U32(block + kPassAtImageLength);
  p.pieceOffset = U32(block + kPassAtPieceOffset);
  p.pieceLength = U32(block + kPassAtPieceLength);
  p.sequenceId = U16(block + kPassAtSequenceId);
  p.rotation = S16(block + kPassAtRotation);

  const std::uint32_t clipAt = U32(block + kPassAtClip);
  if (LocatePart(clipAt, kPassClipSize, p.blockSize, &p.hasClip) != kPayloadOk) return kPayloadBadSize;
  if (p.hasClip)
    for (int i = 0; i < 4; ++i) p.clip[i] = S16(block + clipAt + 2 * i);

  const std::uint32_t descAt = U32(block + kPassAtDescriptor);
  if (LocatePart(descAt, kPassDescriptorSize, p.blockSize, &p.hasDescriptor) != kPayloadOk) return kPayloadBadSize;
  std::uint32_t dataAt = 0;
  if (p.hasDescriptor) {
    const std::uint8_t* d = block + descAt;
    p.destX = S16(d + kPassDescDest);
    p.destY = S16(d + kPassDescDest + 2);
    p.destWidth = U16(d + kPassDescDest + 4);
    p.destHeight = U16(d + kPassDescDest + 6);
    p.sourceX = S16(d + kPassDescSource);
    p.sourceY = S16(d + kPassDescSource + 2);
    p.sourceWidth = U16(d + kPassDescSource + 4);
    p.sourceHeight = U16(d + kPassDescSource + 6);
    dataAt = U32(d + kPassDescData);
    p.rop = U32(d + kPassDescRop);
    const std::uint32_t bmAt = U32(d + kPassDescBitmapHeader);
    if (LocatePart(bmAt, kPassBitmapHeaderSize, p.blockSize, &p.hasBitmapHeader) != kPayloadOk)
      return kPayloadBadSize;
    if (p.hasBitmapHeader) {
      const std::uint8_t* bm = block + bmAt;
      p.bitmapWidth = static_cast<std::int32_t>(U32(bm + kPassBmWidth));
      p.bitmapHeight = static_cast<std::int32_t>(U32(bm + kPassBmHeight));
      p.bitmapCompression = U32(bm + kPassBmCompression);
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
// Offsets of the height, width and component count from the frame
// header's 0xFF (big-endian), and the
// frame header's least segment length (length field, precision, height,
// width, count).
constexpr std::uint64_t kFramePrecisionAt = 4, kFrameHeightAt = 5, kFrameWidthAt = 7, kFrameComponentsAt = 9;
constexpr std::uint32_t kFrameMinSegment = 8;
constexpr std::uint8_t kSos = 0xDA;
// What a print job's image can be: 8-bit samples, gray or RGB.
constexpr std::uint8_t kDescribablePrecision = 8;
constexpr std::uint8_t kGrayComponents = 1, kRgbComponents = 3;

// SOF0-3, 5-7, 9-11, 13-15: every frame header; 0xC4 (DHT), 0xC8 (JPG) and
// 0xCC (DAC) are not.
bool IsFrameHeader(std::uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool IsRestart(std::uint8_t m) { return m >= kRstFirst && m <= kRstLast; }

// The frame kinds a printer's JPEG decoder takes: Huffman-coded DCT, baseline
// (SOF0), extended (SOF1) and progressive (SOF2). Not lossless (SOF3), the
// hierarchical kinds (SOF5-7) nor any arithmetic-coded one (SOF9-15).
constexpr std::uint8_t kCarriedKinds[] = {0xC0, 0xC1, 0xC2};
bool IsCarriedKind(std::uint8_t m) {
  for (const std::uint8_t k : kCarriedKinds)
    if (m == k) return true;
  return false;
}

// Markers that stand alone, without a length: TEM, RSTn, SOI, EOI.
constexpr std::uint8_t kTem = 0x01;
bool IsStandalone(std::uint8_t m) { return m == kTem || IsRestart(m) || m == kSoi || m == kEoi; }

// States of the end-of-image walk over parts.
enum EndScanState : std::uint8_t { kScanData = 0, kScanMarker, kScanLengthHigh, kScanLengthLow, kScanSkip, kScanEnded };

// Where the next marker's 0xFF lies from `pos`: past stuffing (0xFF 0x00)
// and fill (0xFF before another 0xFF); `end` - 1 or beyond when none.
std::uint64_t NextMarker(const std::uint8_t* data, std::uint64_t pos, std::uint64_t end) {
  while (pos + 1 < end && !(data[pos] == kMarker && data[pos + 1] != 0x00 && data[pos + 1] != kMarker)) ++pos;
  return pos;
}

}  // namespace

bool job_JpegStarts(const std::uint8_t* data, std::uint32_t length) {
  return data != nullptr && length >= 2 && data[0] == kMarker && data[1] == kSoi;
}

int job_JpegFrame(const std::uint8_t* data, std::uint32_t length, JpegFrame* frame) {
  if (frame == nullptr || !job_JpegStarts(data, length)) return -1;
  const std::uint64_t end = length;
  std::uint64_t pos = 2;
  for (;;) {
    pos = NextMarker(data, pos, end);
    if (pos + 1 >= end) return -1;
    const std::uint8_t m = data[pos + 1];
    if (m == kSoi || m == kEoi) return 1;
    if (IsRestart(m)) {
      pos += 2;
      continue;
    }
    if (pos + 4 > end) return -1;
    const std::uint32_t segment = tarnplat::GetBe16(data + pos + 2);
    if (IsFrameHeader(m)) {
      if (segment < kFrameMinSegment || pos + kFrameComponentsAt >= end) return -1;
      const std::uint8_t* f = data + pos;
      frame->height = tarnplat::GetBe16(f + kFrameHeightAt);
      frame->width = tarnplat::GetBe16(f + kFrameWidthAt);
      frame->components = f[kFrameComponentsAt];
      frame->precision = f[kFramePrecisionAt];
      frame->kind = m;
      return 0;
    }
    if (segment < 2) return -1;
    pos += 2 + std::uint64_t{segment};
  }
}

bool job_JpegFrameDescribable(const JpegFrame& frame) {
  return IsCarriedKind(frame.kind) && frame.precision == kDescribablePrecision &&
         (frame.components == kGrayComponents || frame.components == kRgbComponents) && frame.width != 0 &&
         frame.height != 0;
}

std::uint32_t job_JpegCodedDataStart(const std::uint8_t* data, std::uint32_t length) {
  if (!job_JpegStarts(data, length)) return 0;
  const std::uint64_t end = length;
  for (std::uint64_t pos = 2;;) {
    pos = NextMarker(data, pos, end);
    if (pos + 4 > end) return 0;
    const std::uint8_t m = data[pos + 1];
    if (m == kEoi || m == kSoi || IsRestart(m)) return 0;
    const std::uint32_t segment = tarnplat::GetBe16(data + pos + 2);
    if (segment < 2) return 0;
    pos += 2 + std::uint64_t{segment};
    if (m == kSos) return pos <= end ? static_cast<std::uint32_t>(pos) : 0;
  }
}

bool job_JpegWhole(const std::uint8_t* data, std::uint32_t length) {
  if (!job_JpegStarts(data, length)) return false;
  const std::uint64_t end = length;
  bool frame = false, scan = false;
  for (std::uint64_t pos = 2;;) {
    pos = NextMarker(data, pos, end);
    if (pos + 1 >= end) return false;
    const std::uint8_t m = data[pos + 1];
    if (m == kEoi) return frame && scan;
    if (m == kSoi) return false;
    if (IsRestart(m)) {  // only inside a scan's data, which is passed over below
      pos += 2;
      continue;
    }
    if (pos + 4 > end) return false;
    const std::uint32_t segment = tarnplat::GetBe16(data + pos + 2);
    if (segment < 2 || pos + 2 + segment > end) return false;
    if (IsFrameHeader(m)) frame = true;
    pos += 2 + std::uint64_t{segment};
    if (m != kSos) continue;
    if (!frame) return false;
    scan = true;
    // The scan's coded data runs to the first marker that is no restart.
    for (;;) {
      pos = NextMarker(data, pos, end);
      if (pos + 1 >= end) return false;
      if (!IsRestart(data[pos + 1])) break;
      pos += 2;
    }
  }
}

namespace {

// What byte `b` is to the walk, which moves past it.
JpegRun StepRun(JpegEndScan* scan, std::uint8_t b) {
  switch (scan->state) {
    case kScanData:  // coded data or the gap between segments: up to the next 0xFF
      if (b != kMarker) return JpegRun::kWrite;
      scan->state = kScanMarker;
      return JpegRun::kHold;
    case kScanMarker:
      if (b == kMarker) return JpegRun::kFill;  // the 0xFF held stands for the marker's
      if (b == kEoi) {
        scan->state = kScanEnded;
        return JpegRun::kEnd;
      }
      if (b == 0x00 || IsStandalone(b)) {  // a stuffed 0xFF in coded data, or a marker without a segment
        scan->state = kScanData;
        return JpegRun::kWrite;
      }
      scan->state = kScanLengthHigh;
      return JpegRun::kHold;
    case kScanLengthHigh:
      scan->lengthHigh = b;
      scan->state = kScanLengthLow;
      return JpegRun::kHold;
    case kScanLengthLow: {
      const std::uint32_t segment = static_cast<std::uint32_t>(scan->lengthHigh) << 8 | b;
      scan->skip = segment > 2 ? segment - 2 : 0;
      scan->state = scan->skip != 0 ? kScanSkip : kScanData;
      return scan->skip != 0 ? JpegRun::kHold : JpegRun::kWrite;
    }
    case kScanSkip:
      if (--scan->skip != 0) return JpegRun::kHold;
      scan->state = kScanData;
      return JpegRun::kWrite;  // the segment's last byte
    default:
      return JpegRun::kEnd;
  }
}

}  // namespace

std::uint32_t job_JpegNextRun(JpegEndScan* scan, const std::uint8_t* data, std::uint32_t length, JpegRun* run) {
  *run = JpegRun::kEnd;
  if (scan == nullptr || data == nullptr || scan->state == kScanEnded) return 0;
  if (length == 0) {
    *run = JpegRun::kWrite;
    return 0;
  }
  *run = StepRun(scan, data[0]);
  if (*run == JpegRun::kEnd) return 1;
  std::uint32_t i = 1;
  while (i < length) {
    if (*run == JpegRun::kWrite && scan->state == kScanData) {
      // Coded data in one step, up to the next 0xFF.
      const void* next = std::memchr(data + i, kMarker, length - i);
      i = next == nullptr ? length : static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(next) - data);
      if (i == length) break;
    } else if (*run == JpegRun::kHold && scan->state == kScanSkip && scan->skip > 1) {
      // A segment's body in one step, up to its last byte.
      const std::uint32_t body = std::min(scan->skip - 1, length - i);
      scan->skip -= body;
      i += body;
      continue;
    }
    JpegEndScan next = *scan;
    if (StepRun(&next, data[i]) != *run) break;
    *scan = next;
    ++i;
  }
  return i;
}

std::uint32_t job_JpegScanEnd(JpegEndScan* scan, const std::uint8_t* data, std::uint32_t length, bool* ended) {
  *ended = false;
  if (scan == nullptr || data == nullptr) return length;
  for (std::uint32_t at = 0;;) {
    JpegRun run = JpegRun::kWrite;
    const std::uint32_t n = job_JpegNextRun(scan, data + at, length - at, &run);
    at += n;
    if (run == JpegRun::kEnd) {
      *ended = true;
      return at;
    }
    if (at == length) return length;
  }
}

std::uint32_t job_JpegImageLength(const std::uint8_t* data, std::uint32_t length) {
  JpegEndScan scan{};
  bool ended = false;
  return job_JpegScanEnd(&scan, data, length, &ended);
}

int job_JpegComponents(const std::uint8_t* data, std::uint32_t length, std::uint32_t* components) {
  if (components == nullptr) return -1;
  JpegFrame frame{};
  const int rc = job_JpegFrame(data, length, &frame);
  if (rc == 0) *components = frame.components;
  return rc;
}

// --- building a pass-through block (senders: tools and tests) ---------------------------

std::vector<std::uint8_t> ext_BuildPassThroughPiece(const PassThroughImage& image, std::uint32_t pieceOffset,
                                                    const std::uint8_t* bytes, std::uint32_t length) {
  using namespace tarndraw;
  // The parts in a row after the piece header.
  constexpr std::uint32_t descAt = kPassPieceHeaderSize;
  constexpr std::uint32_t bitmapAt = descAt + kPassDescriptorSize;
  constexpr std::uint32_t clipAt = bitmapAt + kPassBitmapHeaderSize;
  const std::uint32_t dataAt = clipAt + (image.hasClip ? kPassClipSize : 0);
  std::vector<std::uint8_t> b(dataAt + std::size_t{length}, 0);
  PutLe32(b.data(), static_cast<std::uint32_t>(b.size()));
  PutLe32(b.data() + kPassAtDescriptor, descAt);
  PutLe32(b.data() + kPassAtImageLength, image.imageLength);
  PutLe32(b.data() + kPassAtPieceOffset, pieceOffset);
  PutLe32(b.data() + kPassAtPieceLength, length);
  PutLe16(b.data() + kPassAtSequenceId, image.sequenceId);
  PutLe16(b.data() + kPassAtRotation, static_cast<std::uint16_t>(image.rotation));
  PutLe32(b.data() + kPassAtClip, image.hasClip ? clipAt : 0);
  PutLe16(b.data() + descAt + kPassDescDest, static_cast<std::uint16_t>(image.destX));
  PutLe16(b.data() + descAt + kPassDescDest + 2, static_cast<std::uint16_t>(image.destY));
  PutLe16(b.data() + descAt + kPassDescDest + 4, image.destWidth);
  PutLe16(b.data() + descAt + kPassDescDest + 6, image.destHeight);
  PutLe16(b.data() + descAt + kPassDescSource + 4, image.sourceWidth);
  PutLe16(b.data() + descAt + kPassDescSource + 6, image.sourceHeight);
  PutLe32(b.data() + descAt + kPassDescData, dataAt);
  PutLe32(b.data() + descAt + kPassDescBitmapHeader, bitmapAt);
  PutLe32(b.data() + descAt + kPassDescRop, kPassRopSourceCopy);
  PutLe32(b.data() + bitmapAt, kPassBitmapHeaderSize);
  PutLe32(b.data() + bitmapAt + kPassBmWidth, image.sourceWidth);
  PutLe32(b.data() + bitmapAt + kPassBmHeight, image.sourceHeight);
  PutLe32(b.data() + bitmapAt + kPassBmCompression, kBitmapCompressionJpeg);
  if (image.hasClip)
    for (int i = 0; i < 4; ++i) PutLe16(b.data() + clipAt + 2 * static_cast<std::size_t>(i), static_cast<std::uint16_t>(image.clip[i]));
  if (length != 0) std::memcpy(b.data() + dataAt, bytes, length);
  return b;
}
