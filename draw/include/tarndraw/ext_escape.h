// The escapes the driver offers applications: their state (ExtEscapeState),
// kept in the PDEV and moved with the job on a reset, the table of the
// functions they carry, the escapes themselves and the JPEG pass-through.
#pragma once

#include <cstdint>

#include "tarndraw/ext_payload.h"

struct DriverPdev;

struct ExtEscapeState {
  std::uint32_t extEnabled;
  std::uint32_t extVersion;
  std::uint32_t extLayoutFlags;
  std::uint32_t extModeAllowed;
  std::uint16_t passSeqCounter;
  std::uint16_t passSeqId;
  std::uint32_t passTotal;
  std::uint32_t passReceived;
  std::int16_t ovNupCount, ovNupOrder, ovNupOrient, ovPoster, ovPosterTiles, ovDuplex;  // -1: no override
  std::uint16_t extVariant;
  std::uint32_t extMode;
  std::uint32_t savedValid;
  std::uint16_t savedNupCount, savedNupOrder, savedNupOrient, savedPoster, savedPosterTiles, savedDuplex,
      savedColourMode;
  // The pass-through image of the sequence in progress: 1 once its
  // BeginImage is written, until its EndImage; and the rotation it was begun
  // with, turned back at its end.
  std::uint32_t passImageOpen;
  std::int16_t passRotation;
  // Where the sequence's JPEG ends: the walk to its end-of-image marker, and
  // 1 once the image is ended there although the application announced more
  // bytes (those are taken and counted, never written).
  JpegEndScan passEndScan;
  std::uint32_t passDataEnded;
  // Bytes of the image's data block written so far: the bytes received
  // less the fill bytes dropped (a decoder reads the image without them,
  // and some give up on a long run) and the segment held back
  // (passSegment), the rest of the announced length being made up at the
  // image's end.
  std::uint32_t passWritten;
  // The image's first bytes, held back until its coded data starts
  // (GlobalAlloc'ed, passHeldSize of passHeldRoom bytes used; null when
  // none): an image cut short before it has no picture to show, and is then
  // left out whole instead of being begun with a header no decoder can end.
  std::uint8_t* passHeld;
  std::uint32_t passHeldSize;
  std::uint32_t passHeldRoom;
  std::uint32_t passHolding;  // 1 from the first piece until the image is begun or dropped
  // The marker segment of the open image that its bytes have begun and not
  // yet ended (from its 0xFF on), held back until it is whole: an image cut
  // inside it is ended without it, since a decoder would read the bytes
  // that end the image as the segment's rest (GlobalAlloc'ed, reused for
  // the job's images, passSegmentSize of passSegmentRoom bytes used).
  std::uint8_t* passSegment;
  std::uint32_t passSegmentSize;
  std::uint32_t passSegmentRoom;
  PassThroughPiece passFirst;  // the first piece's placement (its data pointer not kept)
};

namespace tarndraw {

// The escape codes.
inline constexpr std::uint32_t kEscExtControl = 0x1071;
inline constexpr std::uint32_t kEscExtPassThrough = 0x1072;
inline constexpr std::uint32_t kEscExtPageColour = 0x1073;
inline constexpr std::uint32_t kEscExtLayout = 0x1074;
inline constexpr std::uint32_t kEscExtDataBlock = 0x1078;

// The control escape's input record: u32 size (8), u16 command, s16 argument.
inline constexpr std::uint32_t kExtControlRecordSize = 8;
inline constexpr std::uint16_t kExtControlOn = 1, kExtControlOff = 2, kExtControlQuery = 3,
                               kExtControlIdentify = 0x6585;

// Answers of the escapes.
inline constexpr int kExtOk = 1;
inline constexpr int kExtOff = 0;  // switched off, or the function is not available
inline constexpr int kExtFailed = -1;
inline constexpr int kExtUnknownCommand = -2;
inline constexpr int kExtUnknownValue = -3;
inline constexpr int kExtBadSize = -4;  // also a piece out of sequence
inline constexpr int kExtBadValue = -5;
inline constexpr int kExtNotNow = -6;
// A pass-through image the driver does not handle (source not at 0, 0,
// sizes that differ, a rotation other than a quarter turn, a JPEG kind the
// job cannot carry); nothing written, the application draws it itself.
// Negative like every refusal: a first piece that is taken answers its
// sequence id, and no id may ever read as a refusal (nor a refusal as an id).
inline constexpr int kExtNotHandled = -7;

// The extension functions.
inline constexpr std::int16_t kExtFnControl = 0x1101;
inline constexpr std::int16_t kExtFnPassThrough = 0x1102;
inline constexpr std::int16_t kExtFnPageColour = 0x1103;
inline constexpr std::int16_t kExtFnLayout = 0x1104;
// Bits of function 0x1104's first value kept only with the layout flags.
inline constexpr std::int32_t kExtLayoutFlagBits = 0x4 | 0x8;

// Longest run of image data written at once: longer pieces go in parts.
inline constexpr std::uint32_t kPassDataChunk = 65280;
// Pass-through sequence ids run from 1 to this value and wrap to 1.
inline constexpr std::uint16_t kPassSeqMax = 0x3FFF;
// The answers a pass-through piece can give: sequence ids above 0, the
// switched-off answer 0, refusals below it.
static_assert(kExtNotHandled < 0 && kExtFailed < 0 && kExtBadSize < 0 && kExtOff == 0,
              "a pass-through answer must not be mistaken for a sequence id");

// The identification value escape 0x1071 sub-command 0x6585 answers.
inline constexpr std::uint32_t kExtDriverIdentification = 0x54514458;  // "XDQT"

}  // namespace tarndraw

// One row of the extension function table.
struct ExtFunctionRecord {
  std::int16_t functionId;
  std::int16_t escape;
  std::uint32_t minVersion;
  std::int32_t values[3];
};

// Sets the state up when GDIINFO is filled: switched off, no overrides.
void gd_ExtStateInit(ExtEscapeState* state, std::uint32_t version, std::uint32_t layoutFlags,
                     std::uint32_t modeAllowed);
// At the job header: puts back the job's own values when they were saved,
// saves settings 16, 295, 264, 294, 321, 296 and 270 of the PDEV's settings,
// writes every override in, and the per-page colour mode while the
// application controls the page colour. 0, or -1 when a setting cannot be
// written (the job's values stay saved).
int gd_ExtStateApply(DriverPdev* pdev);
// At the job end: the saved values go back into the seven settings. 0, or
// -1 when a setting cannot be written.
int gd_ExtStateRestore(DriverPdev* pdev);

// 0 with the applicable row copied to `row` (may be null) when the function
// is available now; -1 without a PDEV or when no row applies.
int gd_ExtEscapeSupported(DriverPdev* pdev, std::int16_t functionId, ExtFunctionRecord* row);

// 1 when `escape` is one of the extension escapes.
bool gd_IsExtEscape(std::uint32_t escape);
// QUERYESCSUPPORT of an extension escape: 1 for 0x1071, for the others 1
// while the escapes are switched on; 0 otherwise.
std::uint32_t gd_ExtEscapeQuery(DriverPdev* pdev, std::uint32_t escape);
// Runs an extension escape; the answer (tarndraw::kExt*, or a pass-through
// sequence id) as a signed value in the 32 bits. Input and output are read
// and written only within the sizes given. Unknown escapes answer 0.
std::uint32_t gd_ExtEscape(DriverPdev* pdev, std::uint32_t escape, std::uint32_t inputSize, const void* input,
                           std::uint32_t outputSize, void* output);

// --- JPEG pass-through ---------------------------------------------------------------------
// Whether the piece describes an image the driver handles: 0; kExtNotHandled
// for a source not at 0, 0, a bitmap header that is absent or of another
// size, or a rotation other than 0, 90, 180, 270; -1 for a compression other
// than JPEG.
int job_CheckJpegPiece(const PassThroughPiece& piece);
// 1 when the piece is the first of an acceptable image and its JPEG data has
// more than one component.
int job_JpegIsColour(const PassThroughPiece& piece);
// Writes one checked piece of the sequence in the PDEV's extension state:
// the first piece begins the image (clip, modes, colour space, rotation,
// cursor, BeginImage, ReadImage with the image's whole length); the bytes go
// in runs of at most kPassDataChunk; the last piece ends the image. Bytes
// announced after the JPEG's end-of-image marker are not sent: a printer's
// decoder fails on them. The image's end is written in their place (fill
// bytes ending in the marker, the announced length kept) and the rest of
// the sequence's pieces are only counted. 0, or -1 when a write fails or
// the first piece's JPEG has no frame header (then nothing is written).
int job_EmitJpegImage(DriverPdev* pdev, const PassThroughPiece& piece);
// Ends an image left open by a sequence cut short (cancelled, or the page
// ends): the missing bytes of its announced length as JPEG fill bytes
// ending in an end-of-image marker, EndImage and the rotation turned back,
// so the stream and the image stay readable; the sequence is closed. 0
// (also when no image is open), or -1 when a write fails.
int job_EndOpenPassThrough(DriverPdev* pdev);
