// The payloads applications hand to the driver's extension escapes, read
// without a PDEV: the pass-through image block and the data block, and the
// marker walk that finds a JPEG's component count. Every offset, count and
// length is checked against the bytes received before anything is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarnplat/byte_order.h"

namespace tarndraw {

// Sizes of the pass-through block's parts.
inline constexpr std::uint32_t kPassPieceHeaderSize = 40;  // total size and the piece header
inline constexpr std::uint32_t kPassDescriptorSize = 32;
inline constexpr std::uint32_t kPassBitmapHeaderSize = 40;  // BITMAPINFOHEADER
inline constexpr std::uint32_t kPassClipSize = 8;           // four sint16
// The only raster operation a pass-through image may carry (SRCCOPY).
inline constexpr std::uint32_t kPassRopSourceCopy = 0xCC0020;
// BITMAPINFOHEADER compression of JPEG data (BI_JPEG).
inline constexpr std::uint32_t kBitmapCompressionJpeg = 4;
// Longest data block escape 0x1078 takes.
inline constexpr std::uint32_t kDataBlockMaxSize = 0xFFFC;
// Data blocks of 1 to 3 bytes drop the stored block.
inline constexpr std::uint32_t kDataBlockMinSize = 4;

// Where the pass-through block's fields lie: the piece header (from the
// block's start), the descriptor (from its offset) and the bitmap header.
inline constexpr std::size_t kPassAtDescriptor = 8, kPassAtImageLength = 12, kPassAtPieceOffset = 16,
                             kPassAtPieceLength = 20, kPassAtSequenceId = 24, kPassAtRotation = 26,
                             kPassAtClip = 36;
inline constexpr std::size_t kPassDescDest = 4, kPassDescSource = 12, kPassDescData = 20,
                             kPassDescBitmapHeader = 24, kPassDescRop = 28;
inline constexpr std::size_t kPassBmWidth = 4, kPassBmHeight = 8, kPassBmCompression = 16;

// Results of the payload checks.
inline constexpr int kPayloadOk = 0;
inline constexpr int kPayloadBadSize = -4;

// A signed little-endian 16-bit field of a payload.
inline std::int16_t PayloadS16(const std::uint8_t* p) { return static_cast<std::int16_t>(tarnplat::GetLe16(p)); }

}  // namespace tarndraw

// One piece of a pass-through image as received. Parts that are absent
// (offset 0, or an offset at or beyond the block's total size) are marked so.
struct PassThroughPiece {
  std::uint32_t blockSize;     // the block's total size, within the bytes received
  std::uint32_t imageLength;   // total data length of the image
  std::uint32_t pieceOffset;   // where this piece lies in the image data
  std::uint32_t pieceLength;
  std::uint16_t sequenceId;
  std::int16_t rotation;       // degrees, as given
  bool hasClip;
  std::int16_t clip[4];        // left, top, right, bottom
  bool hasDescriptor;
  std::int16_t destX, destY;
  std::uint16_t destWidth, destHeight;
  std::int16_t sourceX, sourceY;
  std::uint16_t sourceWidth, sourceHeight;
  std::uint32_t rop;           // the descriptor's 32-bit raster operation
  bool hasBitmapHeader;
  std::int32_t bitmapWidth, bitmapHeight;
  std::uint32_t bitmapCompression;
  const std::uint8_t* data;    // pieceLength bytes inside the block (null for none or without a descriptor)
};

// Reads a pass-through block of `size` received bytes: kPayloadOk, or
// kPayloadBadSize when the block's total size exceeds what was received or
// is too short for the piece header, a present part crosses the block's end,
// or the piece's bytes do not lie inside the block. Nothing is kept.
int ext_ParsePassThrough(const void* input, std::uint64_t size, PassThroughPiece* out);

// Reads a data block (u32 length n, then n bytes) of `size` received bytes:
// kPayloadOk with the length and the bytes, or kPayloadBadSize when the
// length is above kDataBlockMaxSize or its bytes were not all received.
int ext_ParseDataBlock(const void* input, std::uint64_t size, std::uint32_t* length, const std::uint8_t** bytes);

// Whether the `length` bytes start as a JPEG does, with its start-of-image marker.
bool job_JpegStarts(const std::uint8_t* data, std::uint32_t length);
// The component count of the JPEG data (`length` bytes): 0 with the count
// taken from the first frame header, -1 when the data does not start with
// SOI or the walk runs past the data (a frame header cut short included), 1
// when the image ends (EOI or a second SOI) before a frame header.
int job_JpegComponents(const std::uint8_t* data, std::uint32_t length, std::uint32_t* components);
// The first frame header's size, component count and sample precision,
// with the answers of job_JpegComponents.
struct JpegFrame {
  std::uint16_t width;
  std::uint16_t height;
  std::uint8_t components;
  std::uint8_t precision;  // bits per sample
  std::uint8_t kind;       // the frame header's marker code (0xC0-0xCF): how the image is coded
};
int job_JpegFrame(const std::uint8_t* data, std::uint32_t length, JpegFrame* frame);
// Whether a print job can describe the image of the frame: Huffman-coded
// DCT (baseline, extended or progressive) with 8-bit samples in one
// component (gray) or three (sRGB), at least one column and one row. A
// printer decodes no arithmetic-coded, lossless or hierarchical JPEG; a
// CMYK image has no colour space there; a height of 0 (the rows given later
// in the data) leaves the image without a size.
bool job_JpegFrameDescribable(const JpegFrame& frame);
// Whether the `length` bytes hold a whole JPEG image: a start of image, a
// frame header, at least one scan with its coded data, and an end of image
// after them (bytes after the end are not read). False for data cut short
// anywhere, a scan before the frame or a marker segment that overruns.
bool job_JpegWhole(const std::uint8_t* data, std::uint32_t length);

// Where the coded data of the JPEG's first scan starts: the offset just
// after its first start-of-scan segment, 0 while the `length` bytes do not
// reach it (or the image ends, or is no JPEG, before it).
std::uint32_t job_JpegCodedDataStart(const std::uint8_t* data, std::uint32_t length);

// Where a JPEG's end-of-image marker lies in data that arrives in parts:
// the marker walk kept between the parts. All zero at the image's start.
struct JpegEndScan {
  std::uint8_t state;
  std::uint8_t lengthHigh;  // a segment length's first byte, while its second is awaited
  std::uint32_t skip;       // bytes of a marker segment still to pass over
};
// Feeds the next `length` bytes of the image (the first part from its start
// of image): how many of them lie up to and including the end-of-image
// marker, with *ended true; `length` with *ended false when the marker is
// not among them. Bytes after the marker are not read.
std::uint32_t job_JpegScanEnd(JpegEndScan* scan, const std::uint8_t* data, std::uint32_t length, bool* ended);

// What the next bytes of a JPEG that arrives in parts are to a writer that
// must be able to end the image validly wherever its data stops.
enum class JpegRun : std::uint8_t {
  // Image data as it stands: coded data, a whole marker, or the last byte
  // of a marker segment. The bytes held before it are whole with it.
  kWrite,
  // Bytes whose meaning the bytes to come decide: an 0xFF (stuffing, a
  // marker or fill), a marker with a segment, the segment up to its last
  // byte. Data that stops among them leaves them out, as a decoder would
  // read whatever ends the image after them as the rest of the segment.
  kHold,
  // Fill bytes: 0xFF after the 0xFF held for a marker to come (JPEG lets
  // any number stand before a marker). No data.
  kFill,
  // The end-of-image marker's code (its 0xFF was held); 0 bytes once the
  // walk has ended.
  kEnd,
};
// Feeds the JPEG's next bytes (`length`, the first part from its start of
// image) to the walk: how many of them, at least one while any are left and
// the image has not ended, form the next run, and *run what they are.
std::uint32_t job_JpegNextRun(JpegEndScan* scan, const std::uint8_t* data, std::uint32_t length, JpegRun* run);
// The longest marker segment: the marker and a length that counts its own two bytes.
inline constexpr std::uint32_t kJpegLongestSegment = 2 + 0xFFFF;
// The length of the JPEG image at the start of the `length` bytes: up to and
// including its end-of-image marker; `length` when it has none.
std::uint32_t job_JpegImageLength(const std::uint8_t* data, std::uint32_t length);

// What an application says of a pass-through image when it sends a piece:
// the whole image's length, its sequence, turn, source and destination
// sizes and place (device pixels) and an optional clip.
struct PassThroughImage {
  std::uint32_t imageLength = 0;
  std::uint16_t sequenceId = 0;  // 0 for the first piece of an image
  std::int16_t rotation = 0;
  std::uint16_t sourceWidth = 0, sourceHeight = 0;
  std::uint16_t destWidth = 0, destHeight = 0;
  std::int16_t destX = 0, destY = 0;
  bool hasClip = false;
  std::int16_t clip[4] = {};  // left, top, right, bottom
};
// The pass-through block of one piece (`length` bytes at `pieceOffset` of
// the image data): piece header, descriptor (SRCCOPY), JPEG bitmap header,
// the clip when given, then the bytes.
std::vector<std::uint8_t> ext_BuildPassThroughPiece(const PassThroughImage& image, std::uint32_t pieceOffset,
                                                    const std::uint8_t* bytes, std::uint32_t length);
