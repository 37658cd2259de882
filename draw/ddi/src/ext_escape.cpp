// The escapes the driver offers applications: switching the interface on
// and asking which functions exist (0x1071), JPEG pass-through (0x1072),
// page colour control (0x1073), duplex and pages per sheet (0x1074) and the
// application's data block (0x1078). Sizes are checked before any byte of
// the input or output is touched; a refused escape changes nothing.
#include <cstring>

#include "tarndraw/ext_escape.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/pdev.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/byte_order.h"
#include "tarnplat/windows.h"
#include "tarnrender/render.h"

namespace {

using namespace tarndraw;
using tarnplat::GetLe16;
using tarnplat::GetLe32;
using tarnplat::PutLe16;
using tarnplat::PutLe32;

// The function table, in the order rows are tried.
constexpr ExtFunctionRecord kFunctions[] = {
    {kExtFnControl, static_cast<std::int16_t>(kEscExtControl), kXlProtocol20, {15, static_cast<std::int32_t>(kPassDataChunk), static_cast<std::int32_t>(kPassDataChunk)}},
    {kExtFnPassThrough, static_cast<std::int16_t>(kEscExtPassThrough), kXlProtocol21, {16, 0, 0}},
    {kExtFnPassThrough, static_cast<std::int16_t>(kEscExtPassThrough), kXlProtocol20, {0, 0, 0}},
    {kExtFnPageColour, static_cast<std::int16_t>(kEscExtPageColour), kXlProtocol21, {31, 0, 0}},
    {kExtFnLayout, static_cast<std::int16_t>(kEscExtLayout), kXlProtocol20, {799, 139, 0}},
    {0x1105, 0x1075, kXlProtocol20, {0, 0, 0}},
    {0x1106, 0x1077, kXlProtocol20, {0, 0, 0}},
    {0x1107, 0x1077, kXlProtocol20, {0, 0, 0}},
};

// 0x1071: its input record and sub-commands.
// The record a query answers: u32 size, u16 escape, u32 flags, u32 value A, u32 value B.
constexpr std::uint32_t kQueryRecordSize = 18;

// 0x1073's values.
constexpr std::uint16_t kColourTakeControl = 0x1201, kColourGiveBack = 0x1202, kColourGray = 0x1203,
                        kColourColour = 0x1204, kColourPerPage = 0x1205;
// Stored in extVariant, which PageColour changes only while extMode is 1. Giving control back
// leaves the last variant in place, so code that reads it has to look at extMode first.
constexpr std::uint16_t kVariantPerPage = 0, kVariantGray = 1, kVariantColour = 2;

// 0x1074: its input record, sub-commands and values.
constexpr std::uint32_t kLayoutInputSize = 8;
constexpr std::uint16_t kLayoutGetDuplex = 0x1301, kLayoutSetDuplex = 0x1302, kLayoutGetNup = 0x1303,
                        kLayoutSetNup = 0x1304;
// The values an application sends and receives. They differ from the kSetting numbers below, which
// the driver's settings and ovDuplex use, so Layout translates in both directions: 0x1312 from the
// application is stored as 2, and a setting of 2 is answered as 0x1312.
constexpr std::uint16_t kDuplexSimplex = 0x1311, kDuplexLong = 0x1312, kDuplexShort = 0x1313, kDuplexNoOverride = 0x1314;
constexpr std::int16_t kSettingSimplex = 1, kSettingLongEdge = 2, kSettingShortEdge = 3;
// Marks an override field as unset. Zero cannot serve for this, because it is a real value for
// ovNupOrder (kNupOrderSingle) and ovPosterTiles.
constexpr std::int16_t kNoOverride = -1;
constexpr std::int16_t kNupOrderSingle = 0, kNupOrderTwo = 1, kNupOrderGrid = 3, kNupOrientOverride = 1;

// Takes 32 bits so that both callers' types widen without changing value: an unsigned 0xFFFF from
// the application arrives as 65535 and a setting of -1 as -1, and both are refused.
bool IsPagesPerSheet(std::int32_t n) { return n == 1 || n == 2 || n == 4 || n == 8 || n == 16 || n == 32; }

// Result codes and sequence ids share one unsigned return value. A negative code keeps its bit
// pattern, so -1 reaches the caller as 0xFFFFFFFF.
std::uint32_t Answer(int code) { return static_cast<std::uint32_t>(code); }

// Enabled and the function available: the escapes other than 0x1071 and 0x1078 act only then.
bool Usable(DriverPdev* pdev, std::int16_t function) {
  return pdev->extState.extEnabled == 1 && gd_ExtEscapeSupported(pdev, function, nullptr) == 0;
}

// Runs without asking Usable, since this is the escape that sets extEnabled in the first place.
int Control(DriverPdev* pdev, std::uint32_t inSize, const std::uint8_t* in, std::uint32_t outSize, std::uint8_t* out) {
  // The order matters: the pointer and the given size are tested before GetLe32 reads the record's
  // own size field, and both sizes must fit before the command and argument are read.
  if (in == nullptr || inSize < kExtControlRecordSize || GetLe32(in) != kExtControlRecordSize) return kExtBadSize;
  const std::uint16_t command = GetLe16(in + 4);
  const auto argument = static_cast<std::int16_t>(GetLe16(in + 6));
  ExtEscapeState& s = pdev->extState;
  switch (command) {
    case kExtControlOn:
      s.extEnabled = 1;
      return kExtOk;
    case kExtControlOff:
      // Only the flag is cleared. Colour mode, layout overrides and an open pass-through sequence
      // stay in extState and are found again when the interface is switched back on.
      s.extEnabled = 0;
      return kExtOk;
    case kExtControlQuery: {
      // The record is written whole only into an output that holds it.
      if (out == nullptr || outSize < kQueryRecordSize || (outSize != kQueryRecordSize && GetLe32(out) != kQueryRecordSize))
        return kExtBadSize;
      ExtFunctionRecord row{};
      // The row is looked up into a local copy before the output is written, so an unknown or
      // unavailable function leaves the caller's buffer as it was.
      if (gd_ExtEscapeSupported(pdev, argument, &row) != 0) return kExtUnknownValue;
      PutLe32(out, kQueryRecordSize);
      PutLe16(out + 4, static_cast<std::uint16_t>(row.escape));
      // The three values land at offsets 6, 10 and 14, so the last one ends at byte 18, which is
      // kQueryRecordSize. The first is the flags word, the others are values A and B.
      for (int i = 0; i < 3; ++i) PutLe32(out + 6 + 4 * i, static_cast<std::uint32_t>(row.values[i]));
      return kExtOk;
    }
    case kExtControlIdentify:
      if (out == nullptr || outSize < sizeof(std::uint32_t)) return kExtBadSize;
      PutLe32(out, kExtDriverIdentification);
      return kExtOk;
    default:
      return kExtUnknownCommand;
  }
}

// Availability is tested before the input, so a caller gets kExtOff even for a malformed block
// while the function is unavailable.
int PageColour(DriverPdev* pdev, std::uint32_t inSize, const std::uint8_t* in) {
  if (!Usable(pdev, kExtFnPageColour)) return kExtOff;
  if (in == nullptr || inSize < sizeof(std::uint16_t)) return kExtBadSize;
  const std::uint16_t value = GetLe16(in);
  ExtEscapeState& s = pdev->extState;
  const bool started = (pdev->ddiState & kDdiDocumentStarted) != 0;
  switch (value) {
    case kColourTakeControl:
      // Taking or giving back control is fixed once the document has started. The choice between
      // gray, colour and per page below has no such limit and may change within a document.
      if (started) return kExtNotNow;
      s.extMode = 1;
      // Taking control resets the variant, so a choice left from an earlier period of control does
      // not carry over.
      s.extVariant = kVariantPerPage;
      return kExtOk;
    case kColourGiveBack:
      if (started) return kExtNotNow;
      s.extMode = 0;
      return kExtOk;
    case kColourGray:
    case kColourColour:
    case kColourPerPage:
      // A variant may be chosen only after control was taken, otherwise extVariant would change
      // with no mode in force.
      if (s.extMode == 0) return kExtNotNow;
      s.extVariant = value == kColourGray ? kVariantGray : value == kColourColour ? kVariantColour : kVariantPerPage;
      return kExtOk;
    default:
      return kExtUnknownValue;
  }
}

int Layout(DriverPdev* pdev, std::uint32_t inSize, const std::uint8_t* in, std::uint32_t outSize, std::uint8_t* out) {
  if (!Usable(pdev, kExtFnLayout)) return kExtOff;
  if (in == nullptr || inSize < kLayoutInputSize || GetLe32(in) != kLayoutInputSize) return kExtBadSize;
  const std::uint16_t command = GetLe16(in + 4);
  const std::uint16_t value = GetLe16(in + 6);
  // The output is checked here once for both reading commands, so their cases below write two
  // bytes without a test of their own. The setting commands need no output buffer.
  const bool answers = command == kLayoutGetDuplex || command == kLayoutGetNup;
  if (answers && (out == nullptr || outSize < sizeof(std::uint16_t))) return kExtBadSize;
  ExtEscapeState& s = pdev->extState;
  switch (command) {
    case kLayoutGetDuplex:
      // Reads come from the driver's settings, while the set commands write only the ov fields in
      // extState. A setting outside the three known values is answered as a failure and nothing is
      // written.
      switch (gd_GetSettingShort(pdev, fid::kDuplex)) {
        case kSettingSimplex:
          PutLe16(out, kDuplexSimplex);
          return kExtOk;
        case kSettingLongEdge:
          PutLe16(out, kDuplexLong);
          return kExtOk;
        case kSettingShortEdge:
          PutLe16(out, kDuplexShort);
          return kExtOk;
        default:
          return kExtFailed;
      }
    case kLayoutSetDuplex:
      if (value == kDuplexSimplex) {
        s.ovDuplex = kSettingSimplex;
      } else if (value == kDuplexLong || value == kDuplexShort) {
        // Two-sided printing is accepted only when the settings' field mask carries DM_DUPLEX.
        // Simplex and removing the override skip this test.
        if ((static_cast<std::uint32_t>(gd_GetSettingInt(pdev, fid::kDevmodeFields)) & DM_DUPLEX) == 0) return kExtNotNow;
        s.ovDuplex = value == kDuplexLong ? kSettingLongEdge : kSettingShortEdge;
      } else if (value == kDuplexNoOverride) {
        s.ovDuplex = kNoOverride;
      } else {
        return kExtBadValue;
      }
      return kExtOk;
    case kLayoutGetNup: {
      // A nonzero layout setting is answered as 0 pages with success, so the caller must tell 0
      // apart from a real count.
      if (gd_GetSettingShort(pdev, fid::kLayout) != 0) {
        PutLe16(out, 0);
        return kExtOk;
      }
      const std::int16_t n = gd_GetSettingShort(pdev, fid::kPagesPerSheet);
      if (!IsPagesPerSheet(n)) return kExtFailed;
      PutLe16(out, static_cast<std::uint16_t>(n));
      return kExtOk;
    }
    case kLayoutSetNup:
      if (value == 0) {
        // Zero withdraws the whole group at once. These five fields are set together in both
        // branches, so a new one has to be added to each.
        s.ovNupCount = s.ovNupOrder = s.ovNupOrient = s.ovPoster = s.ovPosterTiles = kNoOverride;
        return kExtOk;
      }
      if (!IsPagesPerSheet(value)) return kExtBadValue;
      s.ovNupCount = static_cast<std::int16_t>(value);
      // For example, 8 pages gives count 8, order 3 and orientation 1, with the poster override
      // unset and its tiles 0.
      s.ovNupOrder = value == 1 ? kNupOrderSingle : value == 2 ? kNupOrderTwo : kNupOrderGrid;
      s.ovNupOrient = kNupOrientOverride;
      s.ovPoster = kNoOverride;
      s.ovPosterTiles = 0;
      return kExtOk;
    default:
      return kExtUnknownValue;
  }
}

// The block is a 32-bit length followed by that many bytes. The pdev owns its copy in blobB, and
// blobBSize is 0 whenever blobB is null. A length of zero clears the stored block and succeeds.
int DataBlock(DriverPdev* pdev, std::uint32_t inSize, const std::uint8_t* in) {
  std::uint32_t n = 0;
  const std::uint8_t* bytes = nullptr;
  if (ext_ParseDataBlock(in, inSize, &n, &bytes) != kPayloadOk) return kExtBadSize;
  const bool drop = n == 0 || n < kDataBlockMinSize;
  if (drop || n != pdev->blobBSize) {
    if (pdev->blobB != nullptr) GlobalFree(pdev->blobB);
    pdev->blobB = nullptr;
    pdev->blobBSize = 0;
  }
  if (n != 0 && n < kDataBlockMinSize) return kExtFailed;
  if (n == 0) return kExtOk;
  // Still set when the new block is as long as the old one, in which case the memory is reused and
  // overwritten.
  if (pdev->blobB == nullptr) {
    pdev->blobB = GlobalAlloc(GMEM_FIXED, n);
    if (pdev->blobB == nullptr) return kExtFailed;
    pdev->blobBSize = n;
  }
  std::memcpy(pdev->blobB, bytes, n);
  return kExtOk;
}

// Cancels the sequence in progress: its image is ended so that the stream
// stays readable.
int CancelSequence(DriverPdev* pdev) {
  // Its result is ignored because the piece is refused either way. The call pads the open image to
  // its announced length before closing it.
  job_EndOpenPassThrough(pdev);
  pdev->extState.passSeqId = 0;
  return kExtBadSize;
}

// Takes one piece of a JPEG and answers the sequence id, which the application must put into its
// following pieces. A first piece carries id 0 and offset 0.
int PassThrough(DriverPdev* pdev, std::uint32_t inSize, const void* in) {
  if (!Usable(pdev, kExtFnPassThrough)) return kExtOff;
  PassThroughPiece piece{};
  if (ext_ParsePassThrough(in, inSize, &piece) != kPayloadOk) return kExtBadSize;
  if (!piece.hasDescriptor || piece.rop != kPassRopSourceCopy) return kExtOff;
  // Either kExtNotHandled, for a placement or header the job cannot use, or -1 when the bitmap is
  // not JPEG.
  if (const int check = job_CheckJpegPiece(piece); check != 0) return check;

  ExtEscapeState& s = pdev->extState;
  const bool first = piece.sequenceId == 0 && piece.pieceOffset == 0;
  // An image the job cannot describe (CMYK, no height, not 8-bit) is left to
  // the application to draw, before anything of it is written.
  if (JpegFrame frame{}; first && job_JpegFrame(piece.data, piece.pieceLength, &frame) == 0 &&
                         !job_JpegFrameDescribable(frame))
    return kExtNotHandled;
  // A piece of no open sequence starts no page.
  if (!first && (piece.sequenceId == 0 || piece.sequenceId != s.passSeqId)) return CancelSequence(pdev);
  // Comes after the sequence check but before the image is begun, as the image's operators belong
  // inside a page.
  if (job_EnsurePageStarted(pdev) != 0) return kExtFailed;
  if (first) {
    // Excess bytes are refused before a new sequence replaces the old one.
    if (std::uint64_t{piece.pieceLength} > piece.imageLength) return kExtBadSize;
    // Must run before the new totals are stored: ending the old image computes its missing bytes
    // from passTotal and passWritten, and a new passTotal would pad it to the wrong length.
    if (job_EndOpenPassThrough(pdev) != 0) return kExtFailed;
    if (img_CacheFlush(pdev, tarnrender::kFlushInOrder) != 0) return kExtFailed;
    // The counter wraps to 1 rather than 0, because 0 in passSeqId means that no sequence is open
    // and 0 in a piece asks for a new one.
    s.passSeqCounter = s.passSeqCounter >= kPassSeqMax ? 1 : static_cast<std::uint16_t>(s.passSeqCounter + 1);
    s.passSeqId = s.passSeqCounter;
    s.passTotal = piece.imageLength;
    s.passReceived = 0;
    s.passDataEnded = 0;
  } else {
    // Pieces must follow each other without gap or overlap: after 4096 received bytes only offset
    // 4096 is taken. A refusal here leaves the sequence open, so the right piece can still follow.
    if (piece.pieceOffset != s.passReceived) return kExtBadSize;
    // Summed in 64 bits so that a large length cannot wrap. With 10000 bytes announced and 8192
    // received, at most 1808 more are accepted.
    if (std::uint64_t{piece.pieceOffset} + piece.pieceLength > s.passTotal) return kExtBadSize;
  }
  // This call also advances passReceived, which the offset check of the next piece and the
  // completion test below rely on.
  if (job_EmitJpegImage(pdev, piece) != 0) {
    // A first piece that could not begin its image leaves no sequence behind.
    if (s.passImageOpen == 0) s.passSeqId = 0;
    return kExtFailed;
  }
  clr_ColourTableStop(&pdev->job.pageColourTable);
  // Copied before the sequence may be closed, so the last piece is still answered with its id
  // instead of 0.
  const int id = s.passSeqId;
  // Complete once every announced byte came, also those after the image's end.
  if (s.passImageOpen == 0 && s.passReceived >= s.passTotal) s.passSeqId = 0;
  return id;
}

}  // namespace

// Answers 0 when the function is available and -1 when not. A given row is filled only on success;
// null asks for availability alone, as Usable does.
int gd_ExtEscapeSupported(DriverPdev* pdev, std::int16_t functionId, ExtFunctionRecord* row) {
  if (pdev == nullptr) return -1;
  const ExtEscapeState& s = pdev->extState;
  if (functionId == kExtFnPassThrough && gd_GetSettingInt(pdev, fid::kAccountMode) != 0) return -1;
  if (s.extVersion < kXlProtocol20 || s.extVersion > kXlProtocol21) return -1;
  if (functionId == kExtFnPageColour &&
      (pdev->colourModeLock != 0 || s.extModeAllowed == 0 || (gd_GetSettingInt(pdev, fid::kColourModeFixed) & 0xFF) == 1))
    return -1;
  for (const ExtFunctionRecord& r : kFunctions) {
    // The first fitting row wins, so the newer protocol's row must stand before the older one. At
    // kXlProtocol21 pass-through reports 16; at kXlProtocol20 that row is skipped and the next
    // reports 0.
    if (r.functionId != functionId || s.extVersion < r.minVersion) continue;
    if (row != nullptr) {
      *row = r;
      // Changes the caller's copy only; the table itself is constant.
      if (functionId == kExtFnLayout && s.extLayoutFlags == 0) row->values[0] &= ~kExtLayoutFlagBits;
    }
    return 0;
  }
  return -1;
}

bool gd_IsExtEscape(std::uint32_t escape) {
  return escape == kEscExtControl || escape == kEscExtPassThrough || escape == kEscExtPageColour ||
         escape == kEscExtLayout || escape == kEscExtDataBlock;
}

std::uint32_t gd_ExtEscapeQuery(DriverPdev* pdev, std::uint32_t escape) {
  if (pdev == nullptr || !gd_IsExtEscape(escape)) return 0;
  // Reported even while the interface is off, so that an application can find the escape that
  // switches it on.
  if (escape == kEscExtControl) return 1;
  return pdev->extState.extEnabled == 1 ? 1 : 0;
}

// Sends each escape to its handler and returns the handler's code as unsigned. The list of cases
// must match gd_IsExtEscape, or an escape would be announced and then answered with kExtOff.
std::uint32_t gd_ExtEscape(DriverPdev* pdev, std::uint32_t escape, std::uint32_t inputSize, const void* input,
                           std::uint32_t outputSize, void* output) {
  if (pdev == nullptr) return Answer(kExtFailed);
  const auto* in = static_cast<const std::uint8_t*>(input);
  auto* out = static_cast<std::uint8_t*>(output);
  switch (escape) {
    case kEscExtControl:
      return Answer(Control(pdev, inputSize, in, outputSize, out));
    case kEscExtPassThrough:
      return Answer(PassThrough(pdev, inputSize, input));
    case kEscExtPageColour:
      return Answer(PageColour(pdev, inputSize, in));
    case kEscExtLayout:
      return Answer(Layout(pdev, inputSize, in, outputSize, out));
    case kEscExtDataBlock:
      return Answer(DataBlock(pdev, inputSize, in));
    default:
      return Answer(kExtOff);
  }
}
