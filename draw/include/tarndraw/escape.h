// The escapes the graphics driver receives on its device context: the
// codes and payload layouts of the private escapes the UI plug-in sends
// (settings, texts and data blocks before and during the job; watermark and
// annotation placement), and the checked readers of the payloads that carry
// offsets, counts or texts. Payloads are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarndm/dm_core.h"

namespace tarndraw::esc {

// --- the answers of the private escapes
inline constexpr std::uint32_t kDone = 1;             // done, or ignored while the batch is locked
inline constexpr std::uint32_t kRefused = 0xFFFFFFFF;  // -1: refused or failed
inline constexpr std::uint32_t kNotSupported = 0;

// --- the extension escapes of applications (answered by their own entry)
// (their codes in tarndraw/ext_escape.h); the range they lie in.
inline constexpr std::uint32_t kExtFirst = 0x1071;
inline constexpr std::uint32_t kExtLast = 0x1078;
// The answer of GETTECHNOLOGY and of QUERYESCSUPPORT for it.
inline constexpr char kTechnology[] = "PCL6";
inline constexpr std::uint32_t kTechnologySupport = 0x1071;
// Copies QUERYESCSUPPORT reports for SETCOPYCOUNT.
inline constexpr std::uint32_t kCopyCountSupport = 999;
// Model section whose first 16-bit item is the largest copy count (0: none).
inline constexpr int kSectionCopyLimit = 4;

// --- the private escapes
inline constexpr std::uint32_t kAnnotationPlacement = 0x5001;  // out AnnotationPlacement
inline constexpr std::uint32_t kGetSettings = 0x5002;          // out the settings block
inline constexpr std::uint32_t kAnnotationBracket = 0x5003;    // in/out u32
inline constexpr std::uint32_t kOverlayOffset = 0x5004;        // in two i32
inline constexpr std::uint32_t kSetSettings = 0x5005;          // in the settings block
inline constexpr std::uint32_t kGetAnnotationRecord = 0x5006;  // out AnnotationRecord
inline constexpr std::uint32_t kSetAnnotationRecord = 0x5007;  // in AnnotationRecord
inline constexpr std::uint32_t kOverlayBracket = 0x5008;       // in/out u32
inline constexpr std::uint32_t kFaxModel = 0x5009;             // out u32
inline constexpr std::uint32_t kSidesWritten = 0x500A;         // out u16
inline constexpr std::uint32_t kSetPrinterData = 0x500B;       // in the per-printer block
inline constexpr std::uint32_t kGetPrinterData = 0x500C;       // out the per-printer block
inline constexpr std::uint32_t kAnnotationSheetNo = 0x500D;    // out u16
inline constexpr std::uint32_t kPageMargins = 0x5010;          // in PageMarginRecord
inline constexpr std::uint32_t kStartDocPre = 0x5020;          // no payload
inline constexpr std::uint32_t kSettingsBatch = 0x5021;        // in u16: 0 opens, 1 closes
inline constexpr std::uint32_t kDocumentName = 0x5023;         // in wide text
inline constexpr std::uint32_t kFaxSendList = 0x5024;          // in a fax destination block
inline constexpr std::uint32_t kPjlHeaderSet = 0x5025;         // in PjlHeaderSet
inline constexpr std::uint32_t kGetExtState = 0x5028;          // out the extension state image
inline constexpr std::uint32_t kSetExtState = 0x5029;          // in the extension state image
inline constexpr std::uint32_t kJobStartState = 0x502A;        // out u32
inline constexpr std::uint32_t kSkipFormFileWrite = 0x502B;    // in u32
inline constexpr std::uint32_t kDestinationBlock = 0x502C;     // in the destination block
inline constexpr std::uint32_t kSetBlobA = 0x502D;             // in a block of any size
inline constexpr std::uint32_t kGetBlobB = 0x502E;             // in u16 sub-code; out size or block
inline constexpr std::uint32_t kSetBlobC = 0x502F;             // in a block of any size
inline constexpr std::uint32_t kStoredJobValue = 0x5030;       // in u64
inline constexpr std::uint32_t kSetBlobB = 0x5031;             // in a block of any size
inline constexpr std::uint32_t kJobId = 0x5043;                // out u32
inline constexpr std::uint32_t kPaperRegion = 0x5100;          // in byte

// Every private code, as QUERYESCSUPPORT reports them.
inline constexpr std::uint32_t kPrivateCodes[] = {
    kAnnotationPlacement, kGetSettings,       kAnnotationBracket, kOverlayOffset,     kSetSettings,
    kGetAnnotationRecord, kSetAnnotationRecord, kOverlayBracket,  kFaxModel,          kSidesWritten,
    kSetPrinterData,      kGetPrinterData,    kAnnotationSheetNo, kPageMargins,       kStartDocPre,
    kSettingsBatch,       kDocumentName,      kFaxSendList,       kPjlHeaderSet,      kGetExtState,
    kSetExtState,         kJobStartState,     kSkipFormFileWrite, kDestinationBlock,  kSetBlobA,
    kGetBlobB,            kSetBlobC,          kStoredJobValue,    kSetBlobB,          kJobId,
    kPaperRegion};

// --- payload sizes
inline constexpr std::uint32_t kU16Size = 2;
inline constexpr std::uint32_t kU32Size = 4;
inline constexpr std::uint32_t kU64Size = 8;
inline constexpr std::uint32_t kPlacementSize = 44;
inline constexpr std::uint32_t kOverlayOffsetSize = 8;
inline constexpr std::uint32_t kSettingsSize = tarndm::kDriverDevmodeSize;
inline constexpr std::uint32_t kPrinterDataSize = tarndm::kPrinterDataSize;
inline constexpr std::uint32_t kAnnotationRecordSize = 768;
inline constexpr std::uint32_t kPageMarginRecordSize = 10;
inline constexpr std::uint32_t kExtStateImageSize = 12;
inline constexpr std::uint32_t kDestinationBlockSize = 2112;
inline constexpr std::uint32_t kPaperRegionSize = 1;
// The document name: at most 260 characters are kept.
inline constexpr std::uint32_t kDocumentNameMaxChars = 260;

// Batch state bits (JobSettings::escapeBatchState).
inline constexpr std::uint16_t kBatchReceived = 0x1;
inline constexpr std::uint16_t kBatchLocked = 0x10;
inline constexpr std::uint16_t kBatchOpen = 0;   // 0x5021 values
inline constexpr std::uint16_t kBatchClose = 1;

// 0x502E sub-codes.
inline constexpr std::uint16_t kBlobBSize = 0;
inline constexpr std::uint16_t kBlobBCopy = 1;

// 0x5001: a page end asks 0, the document end 1.
inline constexpr std::uint32_t kPlacementAtDocumentEnd = 1;
// 0x5003 and 0x5008: 1 opens the bracket (0x5003) or sets the overlay flag (0x5008).
inline constexpr std::uint32_t kBracketOpen = 1;

// --- AnnotationPlacement (0x5001 out)
struct AnnotationPlacement {
  std::uint32_t sheetWatermark;  // the watermark of the sheet is due now
  std::uint32_t pageWatermark;   // the watermark of the current logical page is due
  std::uint32_t annotations;     // the annotation values set when the annotations are due, else 0
  float pageArea[4];             // dots: left, top, right, bottom
  float paperArea[4];            // dots: left, top, right, bottom (top, left, bottom, right on a landscape sheet)
};
static_assert(sizeof(AnnotationPlacement) == kPlacementSize, "AnnotationPlacement layout");

// --- AnnotationRecord (0x5006 out, 0x5007 in)
inline constexpr std::size_t kRecordValuesSetOffset = 0;  // u32
inline constexpr std::size_t kRecordValuesOffset = 4;     // 6 x i16; -1: that text is not printed
inline constexpr std::size_t kRecordValueCount = 6;
inline constexpr std::size_t kRecordSheetNoOffset = 730;  // u16
inline constexpr std::size_t kRecordReservedOffset = 766; // 2 bytes: 0 out, ignored in

// The five texts of a record (wide, terminated inside their part), in the
// order the PDEV keeps them (DriverPdev::annotationParts).
enum AnnotationPart : std::size_t { kPartUser, kPartHost, kPartDocument, kPartDate, kPartTime, kPartCount };
inline constexpr std::size_t kPartOffset[kPartCount] = {16, 144, 208, 732, 754};
inline constexpr std::size_t kPartSize[kPartCount] = {128, 64, 522, 22, 12};

// The texts of a received record: each part is null when the record leaves
// it out (its first 16-bit value is 0), else points at the part inside the
// record.
struct AnnotationTexts {
  const std::uint8_t* part[kPartCount] = {};
};

// Reads a received record: -1 unless `size` is the record's size and every
// text it sends ends (a 16-bit 0) inside its part; 0 with `out` filled.
int esc_ReadAnnotationRecord(const void* in, std::uint64_t size, AnnotationTexts* out);

// --- PageMarginRecord (0x5010 in): u16 paper code, four u16 margins (0.1 mm).
inline constexpr std::size_t kMarginCodeOffset = 0;
inline constexpr std::size_t kMarginsOffset = 2;

// --- ExtEscapeState image (0x5028 out, 0x5029 in): u32 extEnabled, u32 extMode, u16 extVariant, 2 bytes 0.
inline constexpr std::size_t kImageEnabledOffset = 0;
inline constexpr std::size_t kImageModeOffset = 4;
inline constexpr std::size_t kImageVariantOffset = 8;

// --- PjlHeaderSet (0x5025 in): u32 count n, u32 stride b, the offsets of
// block 0 and of tables A, B and C, then n blocks of b bytes and the three
// tables of n u32 entries.
inline constexpr std::size_t kHeaderSetHeadSize = 24;

// Checks a received header set: the head fits, 24 + (b + 12) x n bytes fit
// in `size` (64-bit arithmetic), and every header's length and placeholder
// offsets stay inside its block. -1 when not; else 0 and `setBytes` the
// bytes to keep (the head, the blocks and the tables).
int esc_CheckHeaderSet(const void* in, std::uint64_t size, std::size_t* setBytes);

// --- document name (0x5023 in): the number of characters kept, at most 260,
// read no further than `size` bytes and the first 0; -1 for an empty input.
int esc_DocumentNameLength(const void* in, std::uint64_t size);

}  // namespace tarndraw::esc
