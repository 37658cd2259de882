// JPEG pass-through: an application's JPEG data goes into the page as a
// PCL XL image with JPEG compression, its bytes in the pieces the
// application sends. Everything a piece says is checked before the image is
// begun or a byte of it written, and an image once begun is always ended
// with exactly the bytes it announced, so the stream stays readable.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tarndraw/ext_escape.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/page_place.h"
#include "tarndraw/pdev.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "tarnrender/render.h"

namespace {

using namespace tarndraw;

constexpr std::int16_t kQuarterTurns[] = {0, 90, 180, 270};
constexpr std::int32_t kFullTurn = 360;

bool IsQuarterTurn(std::int16_t rotation) {
  return std::find(std::begin(kQuarterTurns), std::end(kQuarterTurns), rotation) != std::end(kQuarterTurns);
}

// The image's position in the page turned by the rotation.
XlPoint Cursor(const PassThroughPiece& p) {
  const std::int32_t x = p.destX, y = p.destY, w = p.destWidth, h = p.destHeight;
  switch (p.rotation) {
    case 90:
      return {y, -x - h};
    case 180:
      return {-x - w, -y - h};
    case 270:
      return {-y - w, x};
    default:
      return {x, y};
  }
}

// The piece's clip rectangle, or the printable area of the page.
int ApplyClip(DriverPdev* pdev, const PassThroughPiece& p) {
  CLIPOBJ clip{};
  clip.iDComplexity = DC_RECT;
  if (p.hasClip) {
    clip.rclBounds = RECTL{p.clip[0], p.clip[1], p.clip[2], p.clip[3]};
  } else {
    if (path_ApplyClip(pdev, nullptr, nullptr) != 1) return -1;
    LayoutParams layout{};
    if (job_LayoutFromPageRecord(&pdev->pageRecord, &layout) != 0) return -1;
    clip.rclBounds = RECTL{0, 0, static_cast<LONG>(layout.printRight - layout.printLeft) + 1,
                           static_cast<LONG>(layout.printBottom - layout.printTop) + 1};
  }
  return path_ApplyClip(pdev, &clip, nullptr) == 1 ? 0 : -1;
}

int BeginImage(DriverPdev* pdev, const PassThroughPiece& p, std::uint32_t components) {
  const auto rop = static_cast<std::uint8_t>(p.rop >> 16);
  if (ApplyClip(pdev, p) != 0 || xl_SetFillMode(pdev, xlenum::kEvenOdd) != 0 ||
      xl_SetPaintTxMode(pdev, xlenum::kOpaque) != 0 || xl_SetSourceTxMode(pdev, xlenum::kOpaque) != 0 ||
      xl_SetRop(pdev, rop) != 0 || xl_SetColorSpace(pdev, components == 1 ? xlenum::kGray : xlenum::kSRGB) != 0)
    return -1;
  if (p.rotation != 0 && xl_SetPageRotation(pdev, kFullTurn - p.rotation) != 0) return -1;
  if (xl_SetCursor(pdev, Cursor(p)) != 0 ||
      xl_BeginImage(pdev, xlenum::kDirectPixel, xlenum::kColorDepth8Bit, p.sourceWidth, p.sourceHeight,
                    p.destWidth, p.destHeight) != 0)
    return -1;
  pdev->extState.passImageOpen = 1;
  pdev->extState.passRotation = p.rotation;
  return xl_ReadImageHeader(pdev, 0, p.sourceHeight, xlenum::kJPEGCompression, 0, p.imageLength);
}

// `length` bytes in runs of at most kPassDataChunk.
int WriteRuns(DriverPdev* pdev, const std::uint8_t* bytes, std::uint32_t length) {
  while (length != 0) {
    const std::uint32_t run = std::min(length, kPassDataChunk);
    if (xl_WriteData(pdev, run, bytes) != 0) return -1;
    bytes += run;
    length -= run;
  }
  return 0;
}

// The missing bytes of an image cut short or ended early, in a form a JPEG
// decoder reads to its end: comment segments (marker 0xFF 0xFE, a
// big-endian length that counts itself, zeros), up to three fill bytes
// (0xFF) where a segment does not fit, and an end-of-image marker last, so
// the decoder ends the image where the data stopped. A long run of fill
// bytes alone is legal JPEG, but printers' decoders give up on one of a
// kilobyte or so and print nothing more of the job.
int WritePadding(DriverPdev* pdev, std::uint32_t length) {
  static const std::uint8_t kEndOfImage[] = {0xFF, 0xD9};
  constexpr std::uint8_t kCommentMarker = 0xFE;
  constexpr std::uint32_t kMarkerLength = 2;
  constexpr std::uint32_t kSegmentHeader = kMarkerLength + 2;        // marker and length
  static const std::uint8_t kZeros[4096] = {};
  const std::uint32_t end = std::min<std::uint32_t>(length, sizeof kEndOfImage);
  std::uint32_t left = length - end;
  if (left < kSegmentHeader) {
    const std::uint8_t fill[kSegmentHeader] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (left != 0 && xl_WriteData(pdev, left, fill) != 0) return -1;
    left = 0;
  }
  while (left != 0) {
    std::uint32_t segment = std::min(left, kJpegLongestSegment);
    // What is left after this segment must hold a segment of its own.
    if (left - segment != 0 && left - segment < kSegmentHeader) segment = left - kSegmentHeader;
    const std::uint32_t counted = segment - kMarkerLength;
    const std::uint8_t header[kSegmentHeader] = {0xFF, kCommentMarker, static_cast<std::uint8_t>(counted >> 8),
                                                 static_cast<std::uint8_t>(counted & 0xFF)};
    if (xl_WriteData(pdev, kSegmentHeader, header) != 0) return -1;
    for (std::uint32_t body = segment - kSegmentHeader; body != 0;) {
      const std::uint32_t run = std::min<std::uint32_t>(body, sizeof kZeros);
      if (xl_WriteData(pdev, run, kZeros) != 0) return -1;
      body -= run;
    }
    left -= segment;
  }
  return end == 0 ? 0 : xl_WriteData(pdev, end, kEndOfImage + sizeof kEndOfImage - end);
}

// EndImage and the page turned back; the image is closed even when a write fails.
int EndImage(DriverPdev* pdev) {
  ExtEscapeState& s = pdev->extState;
  const std::int16_t rotation = s.passRotation;
  s.passImageOpen = 0;
  s.passRotation = 0;
  if (xl_EndImage(pdev) != 0) return -1;
  if (rotation != 0 && xl_SetPageRotation(pdev, rotation) != 0) return -1;
  return 0;
}

}  // namespace

int job_CheckJpegPiece(const PassThroughPiece& p) {
  if (p.sourceX != 0 || p.sourceY != 0 || !p.hasBitmapHeader || p.bitmapWidth != p.sourceWidth ||
      p.bitmapHeight != p.sourceHeight || !IsQuarterTurn(p.rotation))
    return kExtNotHandled;
  if (p.bitmapCompression != kBitmapCompressionJpeg) return -1;
  return 0;
}

int job_JpegIsColour(const PassThroughPiece& p) {
  std::uint32_t components = 0;
  return job_CheckJpegPiece(p) == 0 && p.pieceOffset == 0 &&
                 job_JpegComponents(p.data, p.pieceLength, &components) == 0 && components > 1
             ? 1
             : 0;
}

namespace {

// Adds `length` bytes to a held block (GlobalAlloc'ed, *size of *room bytes
// used, null when none): 0, or -1 when there is no memory.
int Hold(std::uint8_t** held, std::uint32_t* size, std::uint32_t* room, const std::uint8_t* bytes,
         std::uint32_t length) {
  constexpr std::uint64_t kFirstRoom = 4096;
  const std::uint64_t need = std::uint64_t{*size} + length;
  if (need > UINT32_MAX) return -1;
  if (need > *room) {
    const std::uint64_t grownRoom =
        std::min<std::uint64_t>(std::max({need, 2 * std::uint64_t{*room}, kFirstRoom}), UINT32_MAX);
    auto* grown = static_cast<std::uint8_t*>(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(grownRoom)));
    if (grown == nullptr) return -1;
    if (*size != 0) std::memcpy(grown, *held, *size);
    if (*held != nullptr) GlobalFree(*held);
    *held = grown;
    *room = static_cast<std::uint32_t>(grownRoom);
  }
  if (length != 0) std::memcpy(*held + *size, bytes, length);
  *size += length;
  return 0;
}

// Writes the open marker segment held back, now whole.
int WriteSegment(DriverPdev* pdev) {
  ExtEscapeState& s = pdev->extState;
  const std::uint32_t length = s.passSegmentSize;
  s.passSegmentSize = 0;
  if (length == 0) return 0;
  s.passWritten += length;
  return WriteRuns(pdev, s.passSegment, length);
}

// The piece's bytes up to the image's end-of-image marker (all of them when
// it is not among them), written without fill bytes, and each marker
// segment only once it is whole (until then it is held back). *ended: the
// marker was reached; its two bytes are left for the image's end to write.
// A segment that cannot be held ends the image there too.
int WriteImageBytes(DriverPdev* pdev, const PassThroughPiece& p, bool* ended) {
  ExtEscapeState& s = pdev->extState;
  const std::uint8_t* at = p.data;
  std::uint32_t left = p.pieceLength;
  *ended = false;
  while (left != 0 && !*ended) {
    JpegRun run = JpegRun::kWrite;
    const std::uint32_t span = job_JpegNextRun(&s.passEndScan, at, left, &run);
    switch (run) {
      case JpegRun::kWrite:
        if (WriteSegment(pdev) != 0 || WriteRuns(pdev, at, span) != 0) return -1;
        s.passWritten += span;
        break;
      case JpegRun::kHold:
        if (Hold(&s.passSegment, &s.passSegmentSize, &s.passSegmentRoom, at, span) != 0) {
          *ended = true;
          return -1;
        }
        break;
      case JpegRun::kFill:  // no data: passed over, not written
        break;
      case JpegRun::kEnd:  // the marker's 0xFF is all that is held
        *ended = true;
        break;
    }
    at += span;
    left -= span;
  }
  return 0;
}

// The rest of the announced length, ending in the end-of-image marker, then
// EndImage; the image is ended even when a write fails. A segment still
// open is left out: it is made up like the bytes that never came.
int CompleteImage(DriverPdev* pdev) {
  ExtEscapeState& s = pdev->extState;
  s.passSegmentSize = 0;
  const std::uint32_t missing = s.passTotal > s.passWritten ? s.passTotal - s.passWritten : 0;
  s.passWritten += missing;
  const int rc = WritePadding(pdev, missing);
  return (EndImage(pdev) != 0 || rc != 0) ? -1 : 0;
}

// Frees the held bytes of an image not begun.
void DropHeld(ExtEscapeState& s) {
  if (s.passHeld != nullptr) GlobalFree(s.passHeld);
  s.passHeld = nullptr;
  s.passHeldSize = s.passHeldRoom = 0;
  s.passHolding = 0;
}

int EmitPiece(DriverPdev* pdev, const PassThroughPiece& p) {
  ExtEscapeState& s = pdev->extState;
  if (s.passImageOpen == 0 && s.passDataEnded != 0) {
    // Bytes after the image's end: taken, not sent.
    s.passReceived += p.pieceLength;
    return 0;
  }
  PassThroughPiece bytes = p;  // what is written now
  if (s.passImageOpen == 0) {
    if (s.passHolding == 0) {
      // Only an image the job can describe is begun (see job_JpegFrameDescribable).
      JpegFrame frame{};
      if (p.pieceOffset != 0 || job_JpegFrame(p.data, p.pieceLength, &frame) != 0 ||
          !job_JpegFrameDescribable(frame))
        return -1;
      if (job_IsPageColourSettled(pdev) == 0 && frame.components > 1) job_MarkPageColour(pdev);
      s.passFirst = p;
      s.passFirst.data = nullptr;
      s.passHolding = 1;
    }
    if (Hold(&s.passHeld, &s.passHeldSize, &s.passHeldRoom, p.data, p.pieceLength) != 0) {
      DropHeld(s);
      return -1;
    }
    s.passReceived += p.pieceLength;
    if (job_JpegCodedDataStart(s.passHeld, s.passHeldSize) == 0) {
      // An image whose every byte came without a scan has nothing to print.
      if (s.passReceived >= s.passTotal) DropHeld(s);
      return 0;
    }
    JpegFrame frame{};
    s.passEndScan = JpegEndScan{};
    s.passWritten = 0;
    s.passSegmentSize = 0;
    if (job_JpegFrame(s.passHeld, s.passHeldSize, &frame) != 0 || BeginImage(pdev, s.passFirst, frame.components) != 0) {
      DropHeld(s);
      return -1;
    }
    bytes.data = s.passHeld;
    bytes.pieceLength = s.passHeldSize;
  } else {
    s.passReceived += p.pieceLength;
  }
  bool ended = false;
  const int rc = WriteImageBytes(pdev, bytes, &ended);
  DropHeld(s);
  if (ended) {
    // The image ends at its marker, however many bytes were announced: the
    // rest is made up before the marker, and what follows it is taken, not sent.
    s.passDataEnded = 1;
    return (CompleteImage(pdev) != 0 || rc != 0) ? -1 : 0;
  }
  if (rc != 0) return -1;
  if (s.passReceived >= s.passTotal) return CompleteImage(pdev);
  return 0;
}

// The open image's end as the writer calls it before anything else.
int EndImageCutShort(DriverPdev* pdev) { return job_EndOpenPassThrough(pdev); }

}  // namespace

int job_EmitJpegImage(DriverPdev* pdev, const PassThroughPiece& p) {
  if (pdev == nullptr || job_CheckJpegPiece(p) != 0) return -1;
  // The piece's own bytes go into the open image.
  pdev->openImageEnd = nullptr;
  const int rc = EmitPiece(pdev, p);
  // Whatever the application does before its next piece ends the image first.
  if (pdev->extState.passImageOpen != 0 || pdev->extState.passHolding != 0) pdev->openImageEnd = EndImageCutShort;
  return rc;
}

int job_EndOpenPassThrough(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  pdev->openImageEnd = nullptr;
  ExtEscapeState& s = pdev->extState;
  s.passSeqId = 0;
  s.passDataEnded = 0;
  DropHeld(s);
  if (s.passImageOpen == 0) return 0;
  s.passReceived = s.passTotal;
  return CompleteImage(pdev);
}
