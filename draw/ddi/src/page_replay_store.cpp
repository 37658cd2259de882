// The page store as the page pipeline uses it: opening and closing it,
// storing a physical page with what the replay needs (its paper, landscape
// flag, colour table and colour state), which sheets are stored, how a
// stored page ends, and the colour buffering of a page whose colour is
// decided only once it is drawn.
#include "tarndraw/job_pipeline.h"
#include "tarndraw/page_replay.h"
#include "tarndraw/xl_stream.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnrender/render.h"

namespace {

using namespace tarndraw;

constexpr std::int32_t kColourPerPage = 0;
constexpr std::int32_t kSubsetExactly = 2;  // bookletSubsetMode: subsets of exactly N sheets

bool StoreOpen(const DriverPdev* p) { return (p->job.storeFlags & kStoreOpen) != 0; }

// The sheet's page goes to the store for its colour.
bool BuffersColour(const DriverPdev* p) {
  return p->jobSettings.colourMode == kColourPerPage || p->jobSettings.colourTableDetect != 0;
}

// Stored pages so far follow on from the sides written: a new one may be added.
bool StoreContinues(const DriverPdev* p) {
  return std::uint32_t{p->job.pageStoreFirst} + p->job.storedPages == p->job.sidesWritten;
}

int OpenIfClosed(DriverPdev* pdev, std::uint16_t capacity) {
  return StoreOpen(pdev) ? 0 : job_OpenPageStore(pdev, pdev->job.sidesWritten, capacity);
}

int InfoGet(DriverPdev* pdev, std::uint16_t page, StoredPageInfo* info) {
  return spl_PageInfoGet(pdev->stream, page, sizeof *info, info);
}
int InfoSet(DriverPdev* pdev, std::uint16_t page, const StoredPageInfo& info) {
  return spl_PageInfoSet(pdev->stream, page, sizeof info, &info);
}

// Begins the sheet's stored page with its paper and orientation.
int BeginSheetPage(DriverPdev* pdev, std::uint32_t kind) {
  JobState& job = pdev->job;
  if (job_BeginStoredPage(pdev, job.sidesWritten, job.pageColourState, kind) != 0) return -1;
  StoredPageInfo info{};
  if (InfoGet(pdev, job.sidesWritten, &info) != 0) return -1;
  info.docPaper = pdev->pageRecord.docPaper;
  info.landscape = pdev->pageRecord.landscape;
  return InfoSet(pdev, job.sidesWritten, info);
}

}  // namespace

bool job_StoringPage(const DriverPdev* pdev) {
  return pdev != nullptr && (pdev->job.storeFlags & (kStoreOpen | kStorePageActive)) == (kStoreOpen | kStorePageActive);
}

int job_OpenPageStore(DriverPdev* pdev, std::uint16_t firstPage, std::uint16_t capacity) {
  if (pdev == nullptr || !job_HasFlag(pdev, kJobHeaderPrepared) || pdev->job.storeFlags != 0) return -1;
  if (spl_PageStoreOpen(pdev->stream, firstPage, sizeof(StoredPageInfo), capacity) != 0) return -1;
  pdev->job.storeFlags = kStoreOpen;
  pdev->job.pageStoreFirst = firstPage;
  pdev->job.storedPages = 0;
  return 0;
}

int job_BeginStoredPage(DriverPdev* pdev, std::uint16_t page, std::int32_t colourState, std::uint32_t kind) {
  if (pdev == nullptr || pdev->job.storeFlags != kStoreOpen) return -1;
  if (kind == 0 || (kind & ~kStoreKindMask) != 0) return -1;
  const JobSettings& js = pdev->jobSettings;
  JobState& job = pdev->job;
  job.pageColourState = colourState;
  if (clr_ColourTableInit(&job.pageColourTable, js.colourTableDetect != 0 ? 1 : 0,
                          static_cast<std::uint16_t>(js.colourTableCapacity),
                          static_cast<std::uint32_t>(js.colourTableMode)) != 0)
    return -1;
  if (spl_PageStoreBegin(pdev->stream, page) != 0) return -1;
  job.storeFlags = kind | kStoreOpen | kStorePageActive;
  return 0;
}

int job_EndStoredPage(DriverPdev* pdev, std::uint16_t page) {
  if (!job_StoringPage(pdev)) return -1;
  JobState& job = pdev->job;
  StoredPageInfo info{};
  int rc = InfoGet(pdev, page, &info);
  if (rc == 0) {
    info.colourTable = job.pageColourTable;
    info.pageColourState = job.pageColourState;
    rc = InfoSet(pdev, page, info);
  }
  // The stream goes back to the spooler whatever happened to the entry.
  if (spl_PageStoreEnd(pdev->stream) != 0) rc = -1;
  job.storeFlags = kStoreOpen;
  ++job.storedPages;
  return rc;
}

int job_ClosePageStore(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  if (!StoreOpen(pdev)) return 0;
  if (job_StoringPage(pdev)) return -1;
  const int rc = spl_PageStoreClose(pdev->stream);
  pdev->job.storeFlags = 0;
  pdev->job.storedPages = 0;
  return rc;
}

bool job_BuffersOrReplays(const DriverPdev* pdev) {
  const JobSettings& js = pdev->jobSettings;
  return js.poster == 0 && js.booklet == 0 && (BuffersColour(pdev) || js.driverReplay != 0);
}

int job_StartStoredSheet(DriverPdev* pdev, bool colourOrReplayDone) {
  if (pdev == nullptr || !job_HasFlag(pdev, kJobHeaderPrepared)) return -1;
  JobSettings& js = pdev->jobSettings;
  const std::uint16_t sides = pdev->job.sidesWritten;
  if (js.poster != 0 && js.booklet == 0 && js.pagesPerSheet == 1 && !job_StoringPage(pdev)) {
    const int opened = js.driverReplay != 0 ? OpenIfClosed(pdev, kStoreCapacityJob)
                                            : job_OpenPageStore(pdev, sides, kStoreCapacityPage);
    return opened != 0 ? -1 : BeginSheetPage(pdev, kStorePoster);
  }
  if (js.booklet != 0) {
    if (!StoreOpen(pdev)) {
      if (job_OpenPageStore(pdev, sides, kStoreCapacityJob) != 0) return -1;
      ModelFeatureBits features{};
      const bool innerFirst = utl_GetModelFeatureBits(pdev->modelFile, &features) != 0 &&
                              utl_TestFeatureBit(&features, kFeatureBookletInnerFirst);
      js.bookletOuterFirst = innerFirst ? 0 : 1;
    }
    if (!StoreContinues(pdev)) return -1;
    return BeginSheetPage(pdev, kStoreBooklet);
  }
  if (colourOrReplayDone) return 0;
  if (BuffersColour(pdev)) {
    if (js.driverReplay != 0)
      return OpenIfClosed(pdev, kStoreCapacityJob) != 0 ? -1 : BeginSheetPage(pdev, kStoreReplay);
    return job_OpenPageStore(pdev, sides, kStoreCapacityPage) != 0 ? -1 : BeginSheetPage(pdev, kStoreColourBuffer);
  }
  if (js.driverReplay != 0) {
    if (OpenIfClosed(pdev, kStoreCapacityJob) != 0 || !StoreContinues(pdev)) return -1;
    return BeginSheetPage(pdev, kStoreReplay);
  }
  return 0;
}

int job_EndStoredSheet(DriverPdev* pdev) {
  if (!job_StoringPage(pdev)) return -1;
  const JobSettings& js = pdev->jobSettings;
  JobState& job = pdev->job;
  if (js.driverReplay != 0) return job_EndStoredPage(pdev, job.sidesWritten);
  if (js.booklet != 0) {
    if (job_EndStoredPage(pdev, job.sidesWritten) != 0) return -1;
    if (js.bookletSubsetMode != kSubsetExactly ||
        !job_BookletSubsetFull(job.pageStoreFirst, job.pageStoreFirst + job.storedPages - 1, js.bookletSubsetSheets,
                               js.coverSimplex != 0))
      return 0;
    const int rc = job_ReplayBooklet(pdev);
    return (job_ClosePageStore(pdev) | rc) != 0 ? -1 : 0;
  }
  if (js.poster != 0) {
    if (job_EndStoredPage(pdev, job.sidesWritten) != 0) return -1;
    const int rc = job_ReplayPoster(pdev, job.pageStoreFirst);
    return (job_ClosePageStore(pdev) | rc) != 0 ? -1 : 0;
  }
  return job_ReplayStoredPage(pdev);
}

int job_ReplayStoredPage(DriverPdev* pdev) {
  if (pdev == nullptr || pdev->job.storedPages != 0) return -1;
  JobState& job = pdev->job;
  if (job_EndStoredPage(pdev, job.pageStoreFirst) != 0) {
    job_ClosePageStore(pdev);
    return -1;
  }
  const int rc = job_ReplayPages(pdev, job.pageStoreFirst, kReplayBegin, nullptr, kNoStoredPage,
                                 pdev->jobSettings.colourMode, kRecordedSource);
  return (job_ClosePageStore(pdev) | rc) != 0 ? -1 : 0;
}

int job_FlushStoredPage(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  if (!job_HasAllFlags(pdev, kJobStarted | kJobHeaderPrepared | kJobSheetOpen | kJobPageOpen)) return -1;
  const JobState& job = pdev->job;
  // A page buffered for its colour is written as soon as its colour is
  // known and no colour table is still counting; the rest of the page then
  // goes out directly.
  if (job_StoringPage(pdev) && (job.storeFlags & kStoreKindKeep) == 0 &&
      job.pageColourState != kPageColourUnset && job.pageColourTable.enabled == 0)
    return job_ReplayStoredPage(pdev);
  return 0;
}
