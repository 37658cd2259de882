// The per-job decision record of the graphics driver (JobSettings): the
// settings of the job and the model's feature words turned into the facts
// the job and page pipeline branch on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarnmodel/ddd_caps.h"
#include "tarnplat/windows.h"

struct DriverPdev;

namespace tarndraw {
// PCL XL protocol versions, packed 0xMMmmrr00.
inline constexpr std::uint32_t kXlProtocol20 = 0x02000000;
inline constexpr std::uint32_t kXlProtocol21 = 0x02010000;
inline constexpr std::size_t kDocumentNameChars = 261;  // 260 characters and the terminator

// The settings the job's decisions are made of (FunctionIDs).
namespace jobfid {
inline constexpr std::uint16_t kCopies = 12;
inline constexpr std::uint16_t kDuplex = 16;   // 1 simplex, 2 long edge, 3 short edge
inline constexpr std::uint16_t kCollate = 18;  // 1: collated copies asked for
inline constexpr std::uint16_t kPaperSelection = 262;  // 267: each page takes its own paper
inline constexpr std::uint16_t kColourMode = 270;  // 0 per page, 1 gray, 2 colour, 3 automatic
inline constexpr std::uint16_t kPagesPerSheet = 295;
inline constexpr std::uint16_t kPosterTiles = 296;
inline constexpr std::uint16_t kAnnotationText = 297;
inline constexpr std::uint16_t kAnnotationFont = 299;
inline constexpr std::uint16_t kLayout = 321;  // 0 normal, 1 poster, 2 booklet
inline constexpr std::uint16_t kBookletSubsetSheets = 323;
inline constexpr std::uint16_t kFeedCodeFirst = 326;
inline constexpr std::uint16_t kCoverChoice = 332;  // 0 none, 1 first page on cover paper, 2 blank cover
inline constexpr std::uint16_t kCoverChoiceTray = 333;
inline constexpr std::uint16_t kJobType = 334;
inline constexpr std::uint16_t kFormMode = 339;  // 0 printing, 1 form store, other: form overlay
inline constexpr std::uint16_t kFeedCodeSecond = 344;
inline constexpr std::uint16_t kAnnotationValueFirst = 351;  // six values
inline constexpr std::uint16_t kEdgeToEdge = 383;
inline constexpr std::uint16_t kCustomMargins = 387;
inline constexpr std::uint16_t kCoverSheets = 404;
inline constexpr std::uint16_t kBackCover = 405;
inline constexpr std::uint16_t kInsertSheets = 406;
inline constexpr std::uint16_t kCoverSheetsTray = 407;
inline constexpr std::uint16_t kBackCoverTray = 408;
inline constexpr std::uint16_t kInsertTray = 409;
inline constexpr std::uint16_t kSlipSheetKind = 441;
inline constexpr std::uint16_t kBookletSubsetMode = 446;  // 0 one booklet, 1 at most N sheets, 2 exactly N
inline constexpr std::uint16_t kPosterCutMarks = 1285;
inline constexpr std::uint16_t kAnnotateFirstOnly = 1286;
inline constexpr std::uint16_t kAnnotateTextTwice = 1287;
inline constexpr std::uint16_t kAnnotatePerSheet = 1288;
inline constexpr std::uint16_t kAutoColourDetect = 1289;
inline constexpr std::uint16_t kSheetHintFirst = 1293;
inline constexpr std::uint16_t kSheetHintSecond = 1294;
inline constexpr std::uint16_t kAnnotationValueTakenFirst = 1296;  // six flags
inline constexpr std::uint16_t kReverseOrder = 1312;
inline constexpr std::uint16_t kSlipSheet = 1313;
inline constexpr std::uint16_t kTonerSave = 1320;
inline constexpr std::uint16_t kBookletSheetsInHeader = 1328;
inline constexpr std::uint16_t kExtensionEscapes = 1332;
inline constexpr std::uint16_t kDropEmptyPages = 1334;
inline constexpr std::uint16_t kCoverFirstPage = 1340;
inline constexpr std::uint16_t kCollateOptionC = 1344;
inline constexpr std::uint16_t kManualDuplex = 1365;
inline constexpr std::uint16_t kInsertBeforeFirst = 1834;  // twenty page numbers
inline constexpr std::uint16_t kAnnotationFontAlternate = 1857;
// Whether the driver collates: word-0 feature 0x10000, and option C off or
// options A and B both off; option A is replaced by "by job type is not 1"
// for the job types the printer cannot collate (feature bit 64).
inline constexpr std::uint16_t kCollateOptionB = 4099;
inline constexpr std::uint16_t kCollateOptionA = 4123;
inline constexpr std::uint16_t kCollateByJobType = 4355;
inline constexpr std::uint16_t kColourTableDetectOption = 4129;
inline constexpr std::uint16_t kTotalPagesOption = 4359;
inline constexpr std::uint16_t kBookletSubsetMaxSheets = 4364;
inline constexpr std::uint16_t kColourTableSettings = 5126;  // capacity in the low byte, mode in 0x0F00
inline constexpr std::uint16_t kInformOrientation = 5149;
inline constexpr std::uint16_t kColourTableDetectDevice = 5153;
inline constexpr std::uint16_t kProtocolVersion = 8205;
}  // namespace jobfid

// The model features the job's decisions test (utl_TestFeatureBit).
namespace jobfeature {
inline constexpr DWORD kDriverCollates = 0x10000;
inline constexpr DWORD kJobInfoTrailer = 0x40000;
inline constexpr DWORD kBookletSheetsInHeader = 0x4000000;
inline constexpr DWORD kCoversAndInserts = FeatureBit(38);
inline constexpr DWORD kManualDuplex = FeatureBit(55);
inline constexpr DWORD kTotalPagesInHeader = FeatureBit(62);
inline constexpr DWORD kCollateByJobType = FeatureBit(64);
}  // namespace jobfeature
}  // namespace tarndraw

struct JobSettings {
  std::uint32_t protocolVersion;
  std::int16_t osMajorVersion, osMinorVersion;
  std::int32_t colourMode;
  std::uint32_t autoColourDetect;
  std::int32_t colourTableDetect;
  std::int16_t colourTableCapacity;
  std::int32_t colourTableMode;
  std::uint16_t sidesPerSheet;
  std::uint16_t pagesPerSheet;
  std::int32_t dropEmptyPages;
  std::int32_t poster;
  std::int16_t posterTilesX, posterTilesY;
  std::int32_t posterCutMarks;
  std::uint32_t booklet;
  std::int32_t bookletSubsetMode;
  std::int16_t bookletSubsetSheets;
  std::int32_t bookletOuterFirst;
  std::int32_t coverSimplex;
  std::int32_t bookletSheetsInHeader;
  std::int32_t annotatePerSheet, annotatePerPage;
  std::int32_t annotateFirstOnly;
  std::int32_t annotateTextTwice;
  std::int32_t followDocumentPaper;
  std::int32_t perPageTray;
  std::uint32_t sheetHintFirst, sheetHintSecond;
  std::int32_t formStoreMode;
  std::int32_t formOverlayMode;
  std::int32_t coverMode;
  std::int32_t annotationValuesSet;
  std::int16_t annotationValues[6];
  std::int16_t feedCodes[2];
  std::uint32_t edgeToEdge;
  std::uint32_t customMargins;
  std::uint16_t copies;
  std::uint32_t driverReplay;
  std::int32_t collateByDriver;
  std::int32_t reverseOrder;
  std::uint32_t manualDuplex;
  std::int32_t totalPagesInHeader;
  std::int16_t coverTray;
  std::int16_t firstTray;
  std::int32_t informOrientation;
  std::uint16_t escapeBatchState;
  std::uint32_t skipFormFileWrite;
  std::uint32_t jobInfoTrailer;
  std::uint32_t collateRequested;
  std::uint32_t tonerSave;
  std::int32_t jobType;
  std::int32_t slipSheet;
  WCHAR documentName[tarndraw::kDocumentNameChars];
  WCHAR outputName[tarndraw::kDocumentNameChars];
  HANDLE jobData;
  void* jobDataAux;
  std::uint32_t backCover;
  std::uint32_t insertSheets;
  std::int16_t backCoverTray;
  std::int16_t insertTray;
  std::uint16_t insertBefore[20];
};

// Fills `settings` from the DEVMODE copy, the PrinterData block and the
// model's feature words. Fields the job and its escapes own (names, job data,
// first tray, escape states, values set once the pages are known) are left as
// they are. 0, or -1 for a missing argument, a version outside 2.0 .. 2.1 or
// a setting outside its list (fields before the failing one assigned).
int job_BuildJobSettings(JobSettings* settings, std::uint32_t protocolVersion, void* devmode, void* printerData,
                         const ModelFeatureBits* features);
// Setting 8205 clamped to 2.0 .. 2.1; 2.0 without a PDEV, DEVMODE or PrinterData.
std::uint32_t job_GetProtocolVersion(DriverPdev* pdev, void* devmode, void* printerData);
// The clamped version when setting 1332 is non-zero, else 2.0.
std::uint32_t job_GetExtensionProtocolVersion(std::uint32_t version, void* devmode, void* printerData);
