// Page replay: jobs whose physical pages cannot be written as they come (the
// driver collates copies, reverses the order, prints manual duplex in two
// passes, imposes a booklet, cuts a poster into tiles, or decides a page's
// colour only once it is drawn) keep them in the page store of the output
// stream and write them later, rewriting the page begin and the page matrix
// on the way.
//
// While a page is stored the store flags are kStoreOpen | kStorePageActive
// and the page's kind bits; between pages kStoreOpen alone. Every function
// answers 0 or -1 unless it says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarndraw/page_place.h"
#include "tarndraw/pdev.h"

namespace tarndraw {

// Kind bits of a stored page (with kStoreKindPageMatrices of page_place.h).
inline constexpr std::uint32_t kStoreKindKeep = 0x02;         // kept for the replay at the job end
inline constexpr std::uint32_t kStoreKindBeginRecord = 0x04;  // page begin recorded, PushGS written
inline constexpr std::uint32_t kStoreKindEndRecord = 0x08;    // page end as PopGS and a record
inline constexpr std::uint32_t kStoreKindEndMark = 0x10;      // a mark follows every page end
inline constexpr std::uint32_t kStoreKindMask = 0x3E;

// The kinds the pipeline stores its pages with.
inline constexpr std::uint32_t kStoreColourBuffer = kStoreKindBeginRecord;
inline constexpr std::uint32_t kStoreReplay = kStoreKindKeep | kStoreKindBeginRecord;
// A blank back is replayed like any page: its begin is written (with its
// job-info entry) each time a copy reaches it, not once when it is stored.
inline constexpr std::uint32_t kStoreBlankBack = kStoreKindKeep | kStoreKindBeginRecord;
inline constexpr std::uint32_t kStorePoster = kStoreReplay | kStoreKindPageMatrices;
inline constexpr std::uint32_t kStoreBooklet = kStoreKindMask;

// Store capacities: a store kept for the job end, one that holds one page.
inline constexpr std::uint16_t kStoreCapacityJob = 80;
inline constexpr std::uint16_t kStoreCapacityPage = 1;

// No page: a page index or partner with this bit is none.
inline constexpr std::uint16_t kNoStoredPage = 0x8000;
// Source override of job_ReplayPages: the recorded media source.
inline constexpr std::int32_t kRecordedSource = -1;

// Mode bits of job_ReplayPages.
inline constexpr std::uint32_t kReplayBegin = 1;     // the page begin is written again
inline constexpr std::uint32_t kReplayEndPage = 2;   // EndPage at the page-end records
inline constexpr std::uint32_t kReplayMatrices = 8;  // the recorded page matrices are applied

// Manual-duplex pass state (JobState::manualDuplexPass).
inline constexpr std::uint32_t kDuplexPassFirst = 1;
inline constexpr std::uint32_t kDuplexPassSecond = 2;
inline constexpr std::uint32_t kDuplexPassCount = 4;      // sides are counted, nothing written
inline constexpr std::uint32_t kDuplexGivenUp = 0x100;    // the media changed: manual duplex was given up

// The largest piece of stored data copied at once: large pieces keep a
// replay close to the cost of a plain copy of its bytes.
inline constexpr std::uint32_t kReplayPiece = 64 * 1024;

// Word-0 feature of the model: a booklet starts with its inner sheet.
inline constexpr DWORD kFeatureBookletInnerFirst = 0x400;

}  // namespace tarndraw

// The page-begin record of a stored page (52 bytes).
struct PageBeginRecord {
  std::uint8_t colourCode;
  std::uint8_t mediaSource;
  std::uint8_t sizeCode;
  std::uint8_t reserved1;
  float customWidth, customLength;  // millimetres
  PaperRecord media;
  std::int16_t trayValue;
  std::uint8_t reserved2[2];
  std::int32_t jobInfoColourCode;
};
static_assert(sizeof(PageBeginRecord) == 52, "PageBeginRecord layout");
static_assert(offsetof(PageBeginRecord, media) == 12, "PageBeginRecord layout");
static_assert(offsetof(PageBeginRecord, trayValue) == 44, "PageBeginRecord layout");

// What the store keeps per stored page (116 bytes).
struct StoredPageInfo {
  PaperRecord docPaper;
  std::uint32_t landscape;
  ColourTable colourTable;
  std::int32_t pageColourState;
};
static_assert(sizeof(StoredPageInfo) == 116, "StoredPageInfo layout");

// --- the store -------------------------------------------------------------------------
// -1 before the header or when the store is not closed.
int job_OpenPageStore(DriverPdev* pdev, std::uint16_t firstPage, std::uint16_t capacity);
// -1 unless the store is open with no page being stored and `kind` is a
// non-empty subset of kStoreKindMask.
int job_BeginStoredPage(DriverPdev* pdev, std::uint16_t page, std::int32_t colourState, std::uint32_t kind);
// -1 when no page is being stored.
int job_EndStoredPage(DriverPdev* pdev, std::uint16_t page);
// -1 while a page is being stored; 0 for a closed store.
int job_ClosePageStore(DriverPdev* pdev);
// 1 while a page is being stored.
bool job_StoringPage(const DriverPdev* pdev);

// --- the pipeline's steps ----------------------------------------------------------------
// At a sheet's start: opens the store and begins the stored page when the
// job stores its pages (poster, booklet, colour buffering, replay).
// `colourOrReplayDone`: the inserted sheets of the sheet began it already.
int job_StartStoredSheet(DriverPdev* pdev, bool colourOrReplayDone);
// Whether the sheet's pages are buffered for their colour or replayed.
bool job_BuffersOrReplays(const DriverPdev* pdev);
// At a physical page end while a page is stored: its end by the job's mode.
int job_EndStoredSheet(DriverPdev* pdev);
// Colour buffering: ends the stored page, writes it and closes the store;
// -1 when the store holds completed pages.
int job_ReplayStoredPage(DriverPdev* pdev);

// --- replay --------------------------------------------------------------------------------
// Writes stored page `page` (kReplay* mode bits), its recorded page
// matrices followed by `placement` (may be null), its colour merged with
// `partner`'s (kNoStoredPage: none), the media source `sourceOverride` or
// the recorded one (kRecordedSource).
int job_ReplayPages(DriverPdev* pdev, std::uint16_t page, std::uint32_t mode, const AffineMatrix* placement,
                    std::uint16_t partner, std::int32_t colourMode, std::int32_t sourceOverride);
// The replay at the job end: copies, passes, covers, pages.
int job_ReplayAll(DriverPdev* pdev);
// The booklet of the stored pages (or its subsets).
int job_ReplayBooklet(DriverPdev* pdev);
// Every tile of stored page `page`.
int job_ReplayPoster(DriverPdev* pdev, std::uint16_t page);
// The sides the manual-duplex replay writes, counted without writing
// anything (each booklet its sides, each page sequence its pages). Clears
// the pass state and the remembered media; -1 when the count fails.
int job_CountManualDuplexSides(DriverPdev* pdev);
// A fax job of one spooler job per recipient: for each recipient its job
// (the first is the application's, each further one a RAW job of its own)
// with the header naming that recipient, the cover sheet, every stored page
// and the trailer; the job ended and its document-monitor job released. A
// recipient's own job that fails is cancelled; -1 at the first failure.
int job_ReplayPerRecipient(DriverPdev* pdev);
// The page store's part of the job end: the header when it was held back,
// the replay, the trailer, the store closed.
int job_FinishStoredJob(DriverPdev* pdev);
