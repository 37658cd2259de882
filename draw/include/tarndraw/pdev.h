// The graphics driver's private state for one device context (DriverPdev):
// allocated zero-filled on a private heap of its own when the engine enables
// the PDEV, it holds the settings of the device context, the per-printer
// settings block, the open model database, the paper geometry, the device
// surface and palette, and every piece of job and page state of the print
// job that runs on the device context. Everything it points to is owned by
// it, except printerHandle and engineDevice.
#pragma once

#include <cstdint>

#include "tarndm/dm_core.h"
#include "tarndraw/ext_escape.h"
#include "tarndraw/job_settings.h"
#include "tarndraw/page_geometry.h"
#include "tarndraw/render_state.h"
#include "tarndraw/xl_state.h"
#include "tarnplat/winddi.h"
#include "tarnplat/windows.h"

struct PageCtmCache;
struct XlOutputStream;
struct DddContext;
struct DddFile;
struct JobInfoRecord;

// Base rotation codes of the current sheet (pageBaseRotation).
inline constexpr std::int32_t kBaseRotationNone = 1;
inline constexpr std::int32_t kBaseRotation180 = 2;
inline constexpr std::int32_t kBaseRotation90 = 3;
inline constexpr std::int32_t kBaseRotation270 = 4;

namespace tarndraw {

// Both copies of the PDEV's signature ("TQPD").
inline constexpr std::uint32_t kPdevSignature = 0x44505154;
// Initial size of the PDEV's private heap; it grows as needed.
inline constexpr SIZE_T kPdevHeapInitialSize = 8192;

// DDI state bits (DriverPdev::ddiState).
inline constexpr std::uint32_t kDdiDocumentStarted = 0x4;
inline constexpr std::uint32_t kDdiJobFailed = 0x8;
inline constexpr std::uint32_t kDdiPageStarted = 0x4000;
inline constexpr std::uint32_t kDdiPageOpen = 0x8000;
inline constexpr std::uint32_t kDdiResetContinues = 0x100000;

// Job flags (DriverPdev::job.jobFlags).
inline constexpr std::int32_t kJobStarted = 0x1;
inline constexpr std::int32_t kJobHeaderPrepared = 0x2;
inline constexpr std::int32_t kJobSheetOpen = 0x4;
inline constexpr std::int32_t kJobPageOpen = 0x8;
inline constexpr std::int32_t kJobGeometryStale = 0x40;  // set on the new PDEV by ResetPDEV
inline constexpr std::int32_t kJobAborted = 0x8000;

// Page colour state of the current page (DriverPdev::job.pageColourState).
inline constexpr std::int32_t kPageColourUnset = 0;
inline constexpr std::int32_t kPageColourGray = 1;
inline constexpr std::int32_t kPageColourColour = 2;

}  // namespace tarndraw

using DevmodeMarginRecord = tarndm::DevmodeMarginRecord;

// Paper, media and layout parameters of the current page; filled by the
// page placement code when the job header is prepared.
struct PageRecord {
  std::int32_t resolutionX;
  std::int32_t resolutionY;
};

// The job's state besides JobSettings and the page record: flags, counters
// and what the page pipeline keeps between calls.
struct JobState {
  std::int32_t jobFlags;          // tarndraw::kJob*
  std::uint32_t storeFlags;       // page-store flags
  std::uint32_t manualDuplexPass; // manual-duplex pass state
  std::int32_t pageColourState;   // tarndraw::kPageColour*
  ColourTable pageColourTable;    // colours seen on the page
  std::int16_t currentTray;       // tray value (setting 265 codes; 7 automatic) of the current sheet
  std::int16_t pageTrayValue;     // tray value of the last page begin
  std::int32_t jobInfoColourCode; // 2 for a document page, 0 for a blank page
  std::uint16_t storedPages;      // pages in the page store
  std::uint16_t sheetsDone;
  std::uint16_t sidesWritten;
  std::uint16_t logicalPages;
  std::uint16_t cellOnSheet;
  std::uint16_t sideOnSheet;
  std::uint16_t annotationSheetNo;
  std::uint32_t annotationBracket;
  std::uint32_t overlayFlag;
  std::uint32_t pageRotated;
  std::int32_t pageRotationAngle;
  std::uint32_t traceStartTick;
};

// The fax part of the PDEV: recipients and fax mode.
struct FaxState {
  void* recipients;        // fax recipient list, owned
  std::uint32_t faxModel;  // 1 when the model kind is 2
  std::uint32_t faxMode;
};

struct DriverPdev {
  std::uint32_t signature;
  std::uint32_t jobId;  // spooler job id given by DrvStartDoc
  std::uint8_t devmode[tarndm::kDriverDevmodeSize];
  std::uint8_t* printerData;  // the PrinterData block on the PDEV heap
  HANDLE heap;
  HANDLE printerHandle;  // not owned
  std::uint32_t logPixels;
  std::uint32_t copyCount;
  HDEV engineDevice;  // not owned
  HSURF surface;
  HPALETTE palette;
  std::uint32_t ddiState;  // tarndraw::kDdi*
  PageGeometry documentPaper;
  PageGeometry outputPaper;
  PageGeometry sheetPaper;
  DddContext* dddContext;
  DddFile* modelFile;
  DddFile* modelFile2;
  DeviceFontData deviceFonts;
  WCHAR* fontSubTable;  // GlobalAlloc'ed font substitution table
  // The job's output stream: every byte the writer produces goes through
  // spl_Write. Null (or a closed stream) fails every write.
  XlOutputStream* stream;
  JobSettings jobSettings;
  PageRecord pageRecord;
  JobState job;
  // Base rotation code of the current sheet; read by xl_SetPageCtm.
  std::int32_t pageBaseRotation = kBaseRotationNone;
  DevmodeMarginRecord marginRecord;
  std::uint32_t catalogueSelector;
  std::uint32_t colourModeLock;
  void* annotationParts;
  FaxState fax;
  std::uint32_t startDocPreSeen;
  ExtEscapeState extState;
  JobInfoRecord* jobInfo;
  PageCtmCache* pageCtmCache;
  RenderObjects render;
  std::int32_t monitorJobId;
  void* monitorJobHandle;
  void* filterModules[2];
  void* rotateBuffer;
  void* pjlHeaderSet;
  std::uint8_t settingsSnapshot[tarndm::kDriverDevmodeSize];
  std::uint8_t destinationBlock[2112];
  std::uint32_t blobASize;
  void* blobA;
  std::uint32_t blobBSize;
  void* blobB;
  void* blobC;
  ClipState clip;
  // What the printer holds; copied whole when the PDEV is reset during a job.
  XlStateCache stateCache{};
  DownloadBudget downloadBudget;
  std::uint32_t signature2;
};
