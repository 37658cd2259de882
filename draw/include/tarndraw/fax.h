// Fax recipients and cover sheets. On a fax model the user interface hands
// the driver its recipient list (a DFAX001 block) through a private escape;
// the PDEV's fax state keeps it with the fax settings of the moment. A cover
// sheet is a page of its own in front of the document: an optional cover
// image kept in the printer (named by an "Eg" record), an optional cover
// template file shipped with the driver (copied raw), and the cover texts
// (recipient, sender, subject, comment) laid out from fixed tables and
// written as big-endian cover-sheet records with the widths of the model's
// fonts. The records are raw bytes inside the PCL XL data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tarndm/dma_c.h"
#include "tarndraw/pdev.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/windows.h"

namespace tarndraw::fax {

// Cover kinds (FaxState::coverKind).
inline constexpr std::uint32_t kCoverNone = 0;
inline constexpr std::uint32_t kCoverTemplate = 1;  // the cover template file
inline constexpr std::uint32_t kCoverImage = 2;     // a cover image kept in the printer

// Text lengths in wide characters, the terminator included.
inline constexpr std::size_t kSubjectChars = 41;
inline constexpr std::size_t kCommentChars = 671;
inline constexpr std::size_t kDateChars = 5;
inline constexpr std::size_t kCommonRecipientChars = 29;
inline constexpr std::size_t kSenderNameChars = 41;
inline constexpr std::size_t kSenderAddressChars = 209;
inline constexpr std::size_t kSenderPhoneChars = 31;
inline constexpr std::size_t kPrefixChars = 6;
// A label from the resource file is read up to this many characters.
inline constexpr int kMaxLabelChars = 49;

// One laid-out line: at most this many characters (a longer line is cut to
// kMaxLineBytes, which a single-line text such as a destination with its
// dialling prefix may need).
inline constexpr std::size_t kLineChars = 128;
inline constexpr std::size_t kMaxLineBytes = 127;
// Laid-out lines per cover sheet; the tables allow no more.
inline constexpr std::size_t kMaxCoverLines = 40;
// ANSI bytes of one prepared line.
inline constexpr std::size_t kMaxPreparedBytes = 258;

// The A4 paper of a cover sheet: the model's paper record 9.
inline constexpr std::uint16_t kCoverPaperCode = 9;
// The neutral layout of a cover page is laid out at this resolution.
inline constexpr std::uint16_t kCoverResolution = 600;
// The page begin of a cover sheet: gray, default media source.
inline constexpr std::uint8_t kCoverColourCode = 1;
inline constexpr std::uint8_t kCoverMediaSource = 0;

// The cover template file is read in pieces into chunks, each written raw.
inline constexpr DWORD kTemplateReadPiece = 512;
// The one-time file is kept in pieces of this size.
inline constexpr DWORD kOneTimeReadPiece = 512;
inline constexpr DWORD kTemplateChunk = 16 * 1024;

// Layout row kinds.
enum RowKind : std::int16_t {
  kRowDate = 0,
  kRowLabel = 1,
  kRowName = 2,          // recipient (or common recipient) name; sender name
  kRowHonorific = 3,     // the recipient's title after the name
  kRowSecondText = 4,    // recipient's second text; sender address
  kRowSecondSuffix = 5,  // the suffix after the second text
  kRowPhone = 6,         // sender telephone
  kRowFaxLabel = 7,      // the fax-number label of a recipient
  kRowFaxNumber = 8,     // the recipient's destination; sender fax
  kRowSubject = 9,
  kRowComment = 10,
  kRowEnd = 11,
};

// One row of a layout table: what text it takes and where it goes.
struct CoverLayoutRow {
  std::int16_t kind;
  std::int16_t label;        // resource string of a label row
  std::int16_t style;        // 1 regular, 2 the second font
  std::int16_t rightAligned; // 1: x is the right edge
  std::int16_t baseline;     // 2: y is shifted up by the ascent
  std::int16_t size;         // tenths of a point
  std::int16_t x, y;         // tenths of a millimetre on the A4 page
  std::int16_t lineBytes;    // bytes per line of a wrapped text
  std::int16_t maxLines;
  std::int16_t pitch;        // tenths of a millimetre between lines
};
inline constexpr std::int16_t kStyleRegular = 1;
inline constexpr std::int16_t kStyleSecond = 2;
inline constexpr std::int16_t kBaselineShift = 2;

// The four tables (title, recipient, sender, message) of a layout variant
// (0 or 1), each ending with a row of kind kRowEnd.
const CoverLayoutRow* fax_LayoutTable(int table, int variant);
inline constexpr int kLayoutTables = 4;

}  // namespace tarndraw::fax

// The recipient data of one cover sheet: the destination entry and the
// list's subject and comment.
struct FaxRecipient {
  FaxAddressEntry entry;
  WCHAR subject[tarndraw::fax::kSubjectChars];
  WCHAR comment[tarndraw::fax::kCommentChars];
};
static_assert(sizeof(FaxRecipient) == 2166, "FaxRecipient layout");

// The cover texts and switches, read from the settings at each cover.
struct CoverSettings {
  std::uint32_t variant;  // layout variant: 0, or 1 for any other setting value
  WCHAR date[tarndraw::fax::kDateChars];
  std::uint32_t commonRecipient;  // 1: one common recipient text for all
  WCHAR commonText[tarndraw::fax::kCommonRecipientChars];
  std::int16_t honorificSwitch;   // 1 or 2: which title follows the name
  std::int16_t suffixSwitch;      // 1 or 2: which suffix follows the second text
  std::int16_t prefixSwitch;      // 1: dialling prefixes precede destinations
  WCHAR senderName[tarndraw::fax::kSenderNameChars];
  WCHAR senderAddress[tarndraw::fax::kSenderAddressChars];
  WCHAR senderPhone[tarndraw::fax::kSenderPhoneChars];
  WCHAR senderFax[tarndraw::fax::kSenderPhoneChars];
};

// The dialling prefixes and their flags.
struct PrefixSettings {
  std::int32_t mode;  // kept, not used by the layout
  WCHAR prefix1[tarndraw::fax::kPrefixChars];
  std::int16_t flag1;
  WCHAR prefix2[tarndraw::fax::kPrefixChars];
  std::int16_t flag2;
  std::int16_t flag3;
};

// One laid-out line of the cover.
struct CoverTextRecord {
  std::int16_t x, y;  // tenths of a millimetre
  std::int16_t size;  // tenths of a point
  std::int16_t style;
  WCHAR text[tarndraw::fax::kLineChars + 1];
};
static_assert(sizeof(CoverTextRecord) == 266, "CoverTextRecord layout");

// Lines produced by wrapping.
struct FaxLines {
  WCHAR text[tarndraw::fax::kMaxCoverLines][tarndraw::fax::kLineChars + 1];
  std::size_t count;
};

// A record made ready for the stream: font, ANSI text, advances, position.
struct FaxTextLine {
  std::uint16_t font;  // the model's font record number with bit 1 set
  char text[tarndraw::fax::kMaxPreparedBytes + 1];
  std::uint16_t bytes;
  std::uint16_t chars;
  float advances[tarndraw::fax::kMaxPreparedBytes];
  float x, y;  // device units
};

// The labels of the cover: resource strings by number. The driver's reader
// takes them from the resource file; tests install their own.
using FaxLabelReader = int (*)(int number, WCHAR* out, int capacity);
void fax_SetLabelReader(FaxLabelReader reader);

// --- the send list and the fax settings --------------------------------------------------
// Loads the recipient list of the escape (nothing unless the model is a fax
// model); reads the fax settings first and replaces the old list. 0, or -1
// when no list results.
int fax_SetSendList(DriverPdev* pdev, std::uint32_t length, const void* block);
// Cover-only mode, cover kind, recipient count and per-recipient jobs; 0.
int fax_ReadFaxSettings(DriverPdev* pdev);
// Frees the list and clears it (job reset).
void fax_FreeSendList(DriverPdev* pdev);
// As fax_FreeSendList; -1 when the free reports failure (job end).
int fax_ReleaseSendList(DriverPdev* pdev);
// Recipient `index` (0-based) of the list; -1 past the list or without one.
int fax_GetRecipient(DriverPdev* pdev, std::uint16_t index, FaxRecipient* out);
// Copies the settings of a fax job that hold for one job only from one
// settings block to another (a PDEV of a fax model being reset); 0, -1 when
// a copy fails.
int fax_CopyOneTimeSettings(void* destination, void* destinationPrinterData, void* source, void* sourcePrinterData);

// --- cover paper ---------------------------------------------------------------------------
// The A4 paper of the model; with the optional outs its media size code and
// a custom size of 0 by 0. -1 when the record cannot be read.
int fax_CoverPaperRecord(DriverPdev* pdev, PaperRecord* paper, std::uint8_t* sizeCode, float* customSize);
// The media of the per-recipient cover sheets from the current settings.
int fax_PrepareCoverPaper(DriverPdev* pdev);

// --- layout -----------------------------------------------------------------------------------
int fax_ReadCoverSettings(DriverPdev* pdev, CoverSettings* out);
int fax_ReadPrefixSettings(DriverPdev* pdev, PrefixSettings* out);
// Splits a text into lines of at most `lineBytes` ANSI bytes (a double-byte
// character counts two and is never split); CR LF ends a line; at most
// `maxLines`, the rest dropped. 0, -1 when the text cannot be converted.
int fax_WrapText(const WCHAR* text, int lineBytes, int maxLines, FaxLines* out);
// Appends one line of ANSI bytes, cut to kMaxLineBytes on a character edge.
int fax_AddLine(const char* bytes, std::size_t length, FaxLines* lines);
// Lays one text out by its row; 0, -1 when the records are full or the text
// cannot be converted.
int fax_LayoutItem(const WCHAR* text, const tarndraw::fax::CoverLayoutRow& row, CoverTextRecord* records,
                   std::size_t* count);
// Every text of the cover; records holds kMaxCoverLines.
int fax_LayoutCoverSheet(const FaxRecipient& recipient, const CoverSettings& cover, const PrefixSettings& prefixes,
                         CoverTextRecord* records, std::size_t* count);
// Upper bound of the encoded cover texts; -1 when the layout fails.
int fax_CoverTextSize(const FaxRecipient& recipient, const CoverSettings& cover, const PrefixSettings& prefixes);

// --- encoding -------------------------------------------------------------------------------
// Font, ANSI text, advances and device position of one record; 1, 0 on failure.
int fax_PrepareTextLine(DriverPdev* pdev, const CoverTextRecord& record, FaxTextLine* out);
// The six numbers of a size record.
void fax_FontMatrix(std::uint16_t resolutionX, std::uint16_t resolutionY, std::int16_t size, float out[6]);
// Writes the header, AM and the per-record font, size and text records into
// `out` (capacity bytes); bytes written, -1 on any failure.
int fax_EncodeCoverText(const FaxRecipient& recipient, const CoverSettings& cover, const PrefixSettings& prefixes,
                        DriverPdev* pdev, std::uint8_t* out, std::size_t capacity);
// The cover texts, raw into the stream; 0, -1 on failure.
int fax_WriteCoverText(DriverPdev* pdev, const FaxRecipient& recipient);

// --- cover image and template ---------------------------------------------------------------
// The image name: the file name of the cover image setting without directory
// and extension (empty when there is none).
int fax_GetCoverImageName(DriverPdev* pdev, WCHAR* out, std::size_t capacity);
// The Eg record's size (0 without a name), the record, its raw write
// (0 when there is nothing to write).
int fax_CoverImageRecordSize(DriverPdev* pdev);
int fax_BuildCoverImageRecord(DriverPdev* pdev, std::uint8_t* out, std::size_t capacity);
int fax_WriteCoverImageRecord(DriverPdev* pdev);
// The template file of the model, from the driver's folder, copied raw; -1
// when it cannot be opened or a write fails.
HANDLE fax_OpenCoverTemplate(DriverPdev* pdev);
int fax_CopyCoverTemplate(DriverPdev* pdev);

// --- the cover sheet page -----------------------------------------------------------------------
// The cover sheet of `recipient` as a page of its own; any failure aborts the
// job. 0 or -1.
int fax_WriteCoverSheet(DriverPdev* pdev, const FaxRecipient& recipient);
// The same page without the abort, for the job end, whose own steps end the
// job on a failure: 0 or -1 (also while a page is open).
int fax_WriteCoverPage(DriverPdev* pdev, const FaxRecipient& recipient);

// After the job header of a fax job with a cover sheet: the first
// recipient's cover (the job's page when the cover is sent alone). 0 when
// the job has none; -1 on failure (the job is aborted).
int fax_WriteJobCover(DriverPdev* pdev);
// The job's fax destinations for the PJL header (per-recipient jobs: the
// one of `copyIndex`); false when the header names none.
bool fax_HeaderRange(DriverPdev* pdev, std::uint32_t copyIndex, PjlFaxRange* range);

// --- the one-time file of a fax job ---------------------------------------------------------------
// 1 when the job is a fax job whose one-time file must exist (job type and
// the printer's fax option); the file's name in `name`.
bool fax_OneTimeFileExpected(DriverPdev* pdev, const WCHAR** name);
// 0 when the file is one of the driver's temporary files and can be opened
// for reading; -1 otherwise.
int fax_CheckOneTimeFile(const WCHAR* name);
// Deletes the job's one-time file (only a driver temporary file); 0, -1 when
// a named file cannot be deleted or is not the driver's.
int fax_DeleteOneTimeFile(DriverPdev* pdev);

// The one-time file's bytes, kept for the headers of one job per recipient:
// building a header reads the file and takes it away, and every
// recipient's header carries its text.
struct FaxOneTimeCopy {
  std::u16string name;  // empty: nothing kept
  std::string bytes;
};
// Reads the file the job expects (a driver temporary file only); a job that
// expects none, or whose file cannot be read, keeps nothing (the header's
// own check then decides). 0, -1 when the read fails part way.
int fax_KeepOneTimeFile(DriverPdev* pdev, FaxOneTimeCopy* copy);
// Puts the kept file back when it is gone; 0 (also with nothing kept), -1
// when it cannot be written.
int fax_RestoreOneTimeFile(const FaxOneTimeCopy& copy);
