// The per-job decision record of the graphics driver (JobSettings): the
// settings of the job and the model's feature words turned into the facts
// the job and page pipeline branch on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarncore/setting_ranges.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnplat/windows.h"

struct DriverPdev;

namespace tarndraw {
// PCL XL protocol versions, packed 0xMMmmrr00: the ones a setting may ask for.
inline constexpr std::uint32_t kXlProtocol20 = tarncore::fid::kProtocolVersionFirst;
inline constexpr std::uint32_t kXlProtocol21 = tarncore::fid::kProtocolVersionLast;
inline constexpr std::size_t kDocumentNameChars = 261;  // 260 characters and the terminator
// JobSettings::coverMode: no cover, the first page printed on the cover
// paper, or a blank cover sheet.
inline constexpr std::int32_t kCoverModeFirstPage = 1;
inline constexpr std::int32_t kCoverModeBlankSheet = 2;


// The model features the job's decisions test (utl_TestFeatureBit).
namespace jobfeature {
inline constexpr DWORD kDriverCollates = kFeatureDriverCollates;  // see pjl_DriverCollatesCopies
inline constexpr DWORD kJobInfoTrailer = 0x40000;
inline constexpr DWORD kBookletSheetsInHeader = 0x4000000;
inline constexpr DWORD kCoversAndInserts = FeatureBit(38);
inline constexpr DWORD kManualDuplex = FeatureBit(55);
inline constexpr DWORD kTotalPagesInHeader = FeatureBit(62);
inline constexpr DWORD kCollateByJobType = kFeatureCollateByJobType;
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
  std::uint64_t storedJobValue;  // kept for the job as the UI plug-in sent it; not read by the driver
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
