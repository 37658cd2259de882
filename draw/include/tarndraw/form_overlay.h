// Form overlays: a form file (PCL XL pages a form-store job wrote) is copied
// into the job as a stream ("MACRO", and "ROTBK" turned for rotated back
// sides of manual duplex), rescaled to the job's resolution, and executed at
// the start of every page.
//
// The form file is the stream header line, the three form header comments
// (ovl_CommentFormHeader) and the PCL XL tokens of a page body. The copier
// reads it token by token and writes every byte it consumes, so a stream
// declares exactly the bytes the copy of the same file writes: the measuring
// pass (no PDEV) counts the bytes consumed up to where the copy stops.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarnplat/windows.h"

struct DriverPdev;

namespace tarndraw {

// Names of the two form streams.
inline constexpr char kFormStreamName[] = "MACRO";
inline constexpr char kFormStreamRotatedName[] = "ROTBK";
// Keys of the three form header comments; each is followed by a decimal number.
inline constexpr char kFormKeyResolutionX[] = "FormResoX=";
inline constexpr char kFormKeyResolutionY[] = "FormResoY=";
inline constexpr char kFormKeyColourMode[] = "ColorMode=";
// Form colour modes (the ColorMode comment and JobState::formColourMode).
inline constexpr std::uint16_t kFormColourOther = 0;
inline constexpr std::uint16_t kFormColourGray = 1;
inline constexpr std::uint16_t kFormColourColour = 2;
// Longest comment whose text is looked at for a key.
inline constexpr std::uint32_t kFormMaxKeyedComment = 32;
// Size of each of the reader's two buffers and of the pieces it copies in.
inline constexpr std::uint32_t kFormReadBuffer = 4096;
// Longest form file name (characters, without the NUL) and its extension.
inline constexpr std::size_t kFormMaxPath = 259;
inline constexpr int kFormMaxExtension = 3;

// Token classes of the form copier.
enum class FormTokenClass : std::uint8_t {
  kNone = 0,       // not a token: the copy ends there
  kOperator = 1,   // one byte
  kValue = 2,      // a data-type tag and its elements, then an attribute identifier
  kArray = 3,      // an array tag, a scalar count, the elements, then an attribute identifier
  kIdentifier = 4, // an attribute identifier without a value: the copy fails
  kData = 5,       // embedded data: a length prefix and the bytes
  kTextLine = 6,   // a stream header line up to and including its line feed
};

}  // namespace tarndraw

// One row of the token table, by a token's first byte.
struct FormTokenClassRow {
  tarndraw::FormTokenClass tokenClass;
  std::uint8_t elementSize;   // bytes per element (values, arrays); length size (data)
  std::uint8_t elementCount;  // elements of a value (1 scalar, 2 xy, 4 box)
};

// The copier's view of one token.
struct FormToken {
  std::uint8_t tag = 0;
  tarndraw::FormTokenClass tokenClass = tarndraw::FormTokenClass::kNone;
  std::uint8_t elementSize = 0;
  std::uint64_t elementCount = 0;
  std::uint32_t headerBytes = 0;   // the bytes that identify the token, length fields included
  std::uint64_t payloadBytes = 0;  // the elements or data that follow the header
  std::uint32_t trailingBytes = 0; // the attribute identifier after a value (2)
};

// What the copier knows of the form and the job.
struct FormCopyState {
  std::uint16_t formResolutionX = 0;  // 0 until the header comments are read
  std::uint16_t formResolutionY = 0;
  std::uint16_t formColourMode = 0;
  std::uint16_t jobResolutionX = 0;   // 0: the form is not rescaled
  std::uint16_t jobResolutionY = 0;
  std::int32_t rotated = 0;           // 1: the stream for rotated back sides
  std::int32_t pageWidth = 0;         // device dots, for the rotated stream
  std::int32_t pageHeight = 0;
  std::uint8_t lastAttribute = 0;     // identifier of the last attribute copied
  std::uint64_t written = 0;          // bytes written (counted alone in the measuring pass)
  bool writeFailed = false;           // a write to the job failed
};

// The open form file, read in two buffers used alternately so that the last
// bytes consumed can still be written after the reader moved on.
struct FormReader {
  HANDLE file = nullptr;
  std::uint8_t buffers[2][tarndraw::kFormReadBuffer];
  std::uint32_t fill[2] = {0, 0};
  int current = 0;               // the buffer being consumed
  std::uint32_t position = 0;    // in the current buffer
  std::uint64_t consumed = 0;    // bytes consumed from the file
  std::uint64_t fileRead = 0;    // bytes read from the file into the buffers
  std::uint64_t limit = 0;       // consume no more than this (0: the whole file)
  bool endOfFile = false;        // the file has no more bytes to read
  bool allConsumed = false;      // every byte of the file was consumed
};

// The token table row of a first byte.
const FormTokenClassRow& ovl_TokenClassOf(std::uint8_t tag);

// The form file name: the text of the form-file setting resolved by
// ovl_ResolveFormPath, a dot and the form extension (resource file), in its
// short form. New (GlobalAlloc'ed) string, or null when the setting is empty,
// a part is missing, the name does not fit, or the file is not there.
WCHAR* ovl_GetFormFilePath(DriverPdev* pdev);
// A path with "\\" anywhere, or whose first backslash follows a colon, as it
// is; otherwise under the driver's form folder of the shared documents. New
// (GlobalAlloc'ed) string, or null when it does not fit kFormMaxPath.
WCHAR* ovl_ResolveFormPath(const WCHAR* text);

// The text of the form-file setting resolved by ovl_ResolveFormPath: new
// (GlobalAlloc'ed) string, or null when the setting is empty or too long.
WCHAR* ovl_ResolveFormSetting(DriverPdev* pdev);
// The form files' extension (resource file) into `extension`; 0 when the
// resource file or the string is missing.
int ovl_LoadFormExtension(WCHAR extension[tarndraw::kFormMaxExtension + 1]);

// Reader operations. ovl_OpenFormReader: 1 when the file opened.
int ovl_OpenFormReader(FormReader* reader, const WCHAR* fileName);
void ovl_CloseFormReader(FormReader* reader);
// Moves to the other buffer and fills it from the file; 0 when nothing more can be read.
int ovl_SwitchBuffer(FormReader* reader);
// Consumes n bytes (copied to `out` when given); 0 when fewer are left (or
// the limit would be passed), having consumed none.
int ovl_ReadBytes(FormReader* reader, std::uint32_t n, std::uint8_t* out);
// Copies up to n of the next bytes into `out` without consuming them; the
// number copied.
std::uint32_t ovl_PeekBytes(FormReader* reader, std::uint32_t n, std::uint8_t* out);
// Where the last n consumed bytes (n at most the buffer size) lie: one or two
// spans; the number of spans, 0 when they are no longer buffered.
int ovl_GetConsumedSpan(const FormReader* reader, std::uint32_t n, const std::uint8_t* spans[2],
                        std::uint32_t lengths[2]);
// Writes the last n consumed bytes to the job when a PDEV is given; 0, or -1.
int ovl_WriteConsumed(DriverPdev* pdev, const FormReader* reader, std::uint32_t n);
// Consumes n bytes and writes them when a PDEV is given, in pieces of at most
// the buffer size; 0, or -1 when the file ends first or a write fails.
int ovl_CopyThrough(DriverPdev* pdev, FormReader* reader, std::uint64_t n);

// Classifies the next token and consumes its header bytes: 1; 0 at the end
// of the file (or the reader's limit) or at a byte that is not a token; -1
// for an array whose count is no whole-number scalar or a header cut short.
int ovl_ReadToken(FormReader* reader, FormToken* token);
// Copies one value (or array) token's payload and its attribute identifier,
// adjusting the form's page origin, angle and scale, and reading the form
// header comments. 1, or 0 on an error (a malformed or cut-short token, a
// rescaled page origin outside sint16, a failed write).
int ovl_CopyFormAttribute(DriverPdev* pdev, FormReader* reader, const FormToken& token, FormCopyState* state);

// What one copy of a form file found.
struct FormCopyResult {
  std::uint64_t bytesWritten = 0;  // bytes written (without a PDEV: that would be written)
  std::uint16_t colourMode = 0;
  std::uint16_t resolutionX = 0;
  std::uint16_t resolutionY = 0;
  bool writeFailed = false;        // the output stream failed
};
// Copies the file token by token (without a PDEV nothing is written: the
// measuring pass). `limit` (0: none) stops the copy after that many bytes.
// 1 when the copy ended at the end of the file, at the limit or at a byte
// that is not a token; 0 on an error or when the file cannot be opened. The
// result is filled whatever the outcome.
int ovl_CopyFormFile(DriverPdev* pdev, const WCHAR* fileName, const FormCopyState& job, std::uint64_t limit,
                     FormCopyResult* result);

// Defines the form streams when the job's form-overlay mode is set: a
// measuring pass gives the form's length and colour mode; with `define` set
// and a usable form, "MACRO" (and "ROTBK" too with `twoStreams` set) is
// written. The form length (0: no usable form: no file, a malformed token, a
// page origin that does not fit the job's resolution) and its colour mode
// come back through the out values. -1 when a write to the job fails, else 0:
// a form that cannot be used is no error, the job prints without it.
int ovl_DefineFormStreams(DriverPdev* pdev, int define, std::uint32_t* formLength, std::uint32_t* formColourMode,
                          int twoStreams);
// One stream definition (BeginStream, ReadStream, the data, EndStream) of
// exactly `length` data bytes, copied from the form file (turned with
// `rotated` set). A copy that ends short (the file changed since it was
// measured) is filled up to the declared length so that the job stays
// readable; the stream is then not to be executed. 1 usable, 0 not usable,
// -1 when a write fails.
int ovl_DefineFormStream(DriverPdev* pdev, const char* streamName, const WCHAR* fileName, std::uint32_t length,
                         int rotated);
// 1 when the page is a rotated back side of manual duplex ("ROTBK").
int ovl_IsRotatedBackSide(const DriverPdev* pdev);
// Executes the page's form stream between PushGS and PopGS; the writer's
// results ORed.
int ovl_ExecFormStream(DriverPdev* pdev);
// Writes the three form header comments of a form file with the page's
// colour code; 1 when written, -1 when a write fails.
int ovl_CommentFormHeader(DriverPdev* pdev, std::int32_t colourCode);
