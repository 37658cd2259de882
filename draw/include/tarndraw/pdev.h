// The graphics driver's private state for one device context (DriverPdev):
// allocated zero-filled on a private heap of its own when the engine enables
// the PDEV, it holds the settings of the device context, the per-printer
// settings block, the open model database, the paper geometry, the device
// surface and palette, and every piece of job and page state of the print
// job that runs on the device context. Everything it points to is owned by
// it, except printerHandle and engineDevice.
#pragma once

#include <cstddef>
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

// One paper as the page placement sees it, in tenths of a millimetre. Also
// kept with every stored page of the page store.
struct PaperRecord {
  std::int16_t code;  // paper size code
  std::int16_t width;
  std::int16_t length;
  std::int16_t printableWidth;
  std::int16_t printableLength;
  std::int16_t printableLeft;  // left edge of the printable area
  std::int16_t printableTop;   // top edge of the printable area
  std::int16_t unused[2];      // always 0
  std::int16_t marginLeft;
  std::int16_t marginRight;
  std::int16_t marginTop;
  std::int16_t marginBottom;
  std::uint8_t reserved[2];
  std::int32_t duplex;  // 1: the paper can be printed on both sides
};
static_assert(sizeof(PaperRecord) == 32, "PaperRecord layout");
static_assert(offsetof(PaperRecord, unused) == 14, "PaperRecord layout");
static_assert(offsetof(PaperRecord, marginLeft) == 18, "PaperRecord layout");
static_assert(offsetof(PaperRecord, reserved) == 26, "PaperRecord layout");
static_assert(offsetof(PaperRecord, duplex) == 28, "PaperRecord layout");

// The job's page record: the paper GDI draws on, the paper in the printer and
// the placement settings (N-up, zoom, gutter, booklet, poster, alignment,
// offsets). Cleared at StartDoc; filled by the page placement code when the
// job header is prepared and again after a ResetPDEV (tarndraw/page_place.h).
struct PageRecord {
  PaperRecord docPaper;        // the paper GDI draws on
  std::uint32_t landscape;     // 1: the document is printed in landscape
  PaperRecord mediaPaper;      // the paper in the printer
  PaperRecord prevMediaPaper;  // the media of the previous page
  // Placement settings.
  std::uint8_t rotate180;      // 0 never, 1 landscape only, 2 portrait only, 3 always
  std::uint32_t binding;       // 0 none, 1 short edge, 2 long edge
  std::uint32_t gutterEdge;    // 0 none, 1 left, 2 right, 3 bottom, 4 top
  std::int16_t gutterWidth1;   // front sides
  std::int16_t gutterWidth2;   // back sides
  std::uint32_t zoomOn;
  std::int16_t zoomPercent;    // 25-400
  std::uint32_t fitGutter;     // the gutter shrinks the page instead of moving it
  std::uint32_t nupOrder;      // 0-6
  std::int16_t nupCount;       // logical pages per side: 1, 2, 4, 8, 16, 32
  std::uint32_t nupRotated;    // 1 for 2, 8 and 32 pages per side
  std::int16_t nupColumns;
  std::int16_t nupRows;
  std::uint32_t docLandscape;  // orientation of the document for the layout
  std::uint32_t cellsTurned;   // the pages stand turned in their cells
  std::uint16_t resolutionX;   // dots per inch
  std::uint16_t resolutionY;
  std::uint32_t bookletGutterOn;
  std::uint32_t bookletFitGutter;
  std::int16_t bookletGutter;
  std::uint32_t bookletDirection;  // 0 no booklet, 1 left to right, 2 right to left
  std::int16_t posterTilesX;
  std::int16_t posterTilesY;
  std::uint32_t alignment;     // 0 none, 1-3 corners, 4 centred
  std::uint32_t offsetMode;    // 0, 1 or 2; offsetX and offsetY are read in mode 1 only
  std::int16_t offsetX;
  std::int16_t offsetY;
  // Set with the document paper: its model paper record marks a size that
  // changes from page to page, so media changes are told by the media records.
  std::uint32_t sizeChanged;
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
  std::int32_t clipIgnoredAtStart;  // 1: the sheet's page was begun while the clip was ignored
  std::uint32_t formLength;         // bytes of the job's form overlay (0: none)
  std::uint32_t formColourMode;     // the form's colour mode (2: colour)
  // The page store's replay.
  std::uint16_t pageStoreFirst;     // sidesWritten when the store was opened
  std::uint16_t duplexSideCount;    // sides the count-only manual-duplex replay counted
  std::uint32_t duplexMediaKept;    // 1 once duplexMedia holds the first sheet's media
  PaperRecord duplexMedia;          // media of manual duplex's first sheet
  std::uint32_t formDefined;        // 1: the job's form stream is defined
};

// The fax part of the PDEV: recipients, fax mode and the fax settings read
// when the recipient list arrives (tarndraw/fax.h).
struct FaxState {
  void* recipients;        // fax recipient list (a DFAX001 block, pjl_FreeFaxDestinations), owned
  std::uint32_t faxModel;  // 1 when the model kind is 2
  std::uint32_t faxMode;
  std::uint32_t coverOnlyMode;     // only the cover sheet is sent
  std::uint32_t coverOn;           // a cover sheet is written
  std::uint32_t coverKind;         // tarndraw::fax::kCover*
  std::uint16_t recipientCount;
  std::uint32_t perRecipientJobs;  // one spooler job per recipient
  PaperRecord coverPaper;          // media of the per-recipient cover sheets
  std::uint8_t coverSizeCode;
  float coverCustomSize[2];        // width and length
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
  // Ends an image whose data block is still open between calls (a
  // pass-through image waiting for the application's next piece). The
  // writer calls it, once, before it writes any other byte, so that nothing
  // else lands inside the block; null when no such image is open.
  int (*openImageEnd)(DriverPdev* pdev);
  JobSettings jobSettings;
  PageRecord pageRecord;
  JobState job;
  // Base rotation code of the current sheet; read by xl_SetPageCtm.
  std::int32_t pageBaseRotation = kBaseRotationNone;
  DevmodeMarginRecord marginRecord;
  // The page-margin record of the current page (paper code and margins), sent
  // at each page start; the document paper takes marginRecord until one came.
  DevmodeMarginRecord pageMargins;
  std::uint32_t pageMarginsSet;
  std::uint32_t catalogueSelector;
  std::uint32_t colourModeLock;
  // Blocks the private escapes keep for the job, freed with the job's objects:
  // the annotation parts are a GlobalAlloc'ed block of five part pointers,
  // each part GlobalAlloc'ed (or null); pjlHeaderSet and blobA are
  // GlobalAlloc'ed blocks. blobB and blobC (GlobalAlloc'ed) live as long as
  // the PDEV.
  void* annotationParts;
  FaxState fax;
  std::uint32_t startDocPreSeen;
  ExtEscapeState extState;
  JobInfoRecord* jobInfo;
  PageCtmCache* pageCtmCache;
  RenderObjects render;
  std::int32_t monitorJobId;
  void* monitorJobHandle;
  void* filterModules[2];  // FilterModule records (tarnrender/render.h)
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

// Whether the PDEV's job carries any of the job flags (tarndraw::kJob*).
inline bool job_HasFlag(const DriverPdev* pdev, std::int32_t flags) { return (pdev->job.jobFlags & flags) != 0; }
// Whether the PDEV's job carries all of them.
inline bool job_HasAllFlags(const DriverPdev* pdev, std::int32_t flags) { return (pdev->job.jobFlags & flags) == flags; }
// Whether the PDEV's job was aborted.
inline bool job_IsAborted(const DriverPdev* pdev) { return job_HasFlag(pdev, tarndraw::kJobAborted); }
