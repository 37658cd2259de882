// The job-info record of a job: created at StartDoc, one entry per written
// page, the totals at the job's end, and the block handed out in pieces.
#include "tarndraw/job_info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"

namespace fid = tarndraw::fid;

namespace {

// Settings the totals read.

// Job types of JobSettings::jobType.
constexpr std::int32_t kJobTypeNormal = 0;
constexpr std::int32_t kJobTypeSecured = 1;
constexpr std::int32_t kJobTypeProof = 2;
constexpr std::int32_t kJobTypeMailbox = 3;
constexpr std::int32_t kJobTypeFax = 4;

// Booklet subset modes of JobSettings::bookletSubsetMode: one booklet,
// subsets of at most N sheets, subsets of exactly N sheets.
constexpr std::int32_t kSubsetsAtMost = 1;
constexpr std::int32_t kSubsetsExactly = 2;

// Bindings of the page record.
constexpr std::uint32_t kBindingShortEdge = 1;
constexpr std::uint32_t kBindingLongEdge = 2;

// Colour modes of JobSettings::colourMode.
using tarndraw::fid::kColourModeGray;
using tarndraw::fid::kColourModeColour;

// The number each tray value (setting 265 codes) has in the job info.
struct TrayNumber {
  std::int32_t tray;
  std::uint32_t number;
};
constexpr TrayNumber kTrayNumbers[] = {
    {7, 0},     // automatic selection
    {1, 1},     {272, 1}, {3, 2},     {271, 2}, {2, 3},     {261, 3}, {257, 4},
    {262, 4},   {4, 5},   {260, 5},   {265, 201}, {266, 202}, {267, 203},
};

void Mark(JobInfoRecord* r, int item) { r->present[item] = 1; }

// DUPLEX of a page and DUPLEXTYPE of the job: a booklet is turned on its short edge.
std::int32_t DuplexOf(std::uint32_t booklet, std::uint32_t binding) {
  if (booklet != 0 || binding == kBindingShortEdge) return kJinfTumble;
  return binding == kBindingLongEdge ? kJinfDuplexLong : kJinfSimplex;
}

bool IsFaxMode(const DriverPdev* pdev) { return pdev->fax.faxMode != 0; }
bool IsCoverOnly(DriverPdev* pdev) { return gd_GetSettingShort(pdev, fid::kFaxCoverOnly) == 1; }

}  // namespace

int job_CreateJobInfo(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  if (pdev->jobInfo != nullptr) return 0;
  pdev->jobInfo = jinf_Create(tarndraw::kJobInfoPageCapacity, tarndraw::kJobInfoPageGrowth);
  if (pdev->jobInfo == nullptr) return -1;
  jinf_SetLineEnd(pdev->jobInfo, 0);
  return 0;
}

std::uint32_t job_JobInfoPieceSize() { return tarndraw::kJobInfoPieceSize; }

int job_JobInfoPiece(DriverPdev* pdev, char* buffer, int* more) {
  if (more != nullptr) *more = 0;
  if (pdev == nullptr || pdev->jobInfo == nullptr || buffer == nullptr) return -1;
  int next = 0;
  const std::uint32_t n = jinf_BuildBlock(pdev->jobInfo, buffer, tarndraw::kJobInfoPieceSize, &next, nullptr);
  if (n == 0 && next != 0) return -1;
  if (more != nullptr) *more = next;
  return static_cast<int>(n);
}

void job_JobInfoPaperText(std::int32_t width, std::int32_t length, bool customSize, char* out) {
  const std::int32_t shorter = std::min(width, length), longer = std::max(width, length);
  char text[64];
  std::snprintf(text, sizeof text, "%s%d.%dX%d.%d", customSize ? "*" : "", shorter / 10, shorter % 10, longer / 10,
                longer % 10);
  const std::size_t n = std::min(std::strlen(text), tarndraw::kJobInfoPaperChars);
  std::memcpy(out, text, n);
  out[n] = 0;
}

std::uint32_t job_JobInfoInTray(std::int32_t trayValue) {
  for (const TrayNumber& t : kTrayNumbers)
    if (t.tray == trayValue) return t.number;
  return kJinfTrayUnknown;
}

int job_AddJobInfoPage(DriverPdev* pdev, int customSize, const JobInfoLayout& layout) {
  if (pdev == nullptr || pdev->jobInfo == nullptr) return -1;
  JobInfoRecord* r = pdev->jobInfo;
  if (pdev->jobSettings.formStoreMode && jinf_PageCount(r->pages) > 0) return 0;
  if (!jinf_AppendPage(r->pages)) return -1;
  auto* page = static_cast<JobInfoPage*>(jinf_CurrentPage(r->pages));
  if (page == nullptr) return -1;
  const JobSettings& js = pdev->jobSettings;
  const JobState& job = pdev->job;

  job_JobInfoPaperText(layout.mediaWidth, layout.mediaLength, customSize != 0, page->paperSize);

  if (job.jobInfoColourCode == 0)
    page->colourMode = kJinfModeEmpty;
  else if (js.colourMode == kColourModeColour)
    page->colourMode = kJinfModeColour;
  else if (js.colourMode == kColourModeGray)
    page->colourMode = kJinfModeMonochrome;
  else
    page->colourMode = job.pageColourState == tarndraw::kPageColourColour ? kJinfModeColour : kJinfModeMonochrome;

  page->colourCount =
      js.colourTableDetect != 0 && page->colourMode == kJinfModeColour ? job.pageColourTable.count : 0;
  page->inputTray = job_JobInfoInTray(job.pageTrayValue);
  page->duplex = DuplexOf(js.booklet, layout.binding);

  for (int item : {kJinfPageInfo, kJinfSize, kJinfMode, kJinfColors, kJinfInTray, kJinfDuplex}) Mark(r, item);
  return 0;
}

namespace {

// The stream's language and protocol version, the kind of job and how the
// printer keeps it.
void SetJobKind(DriverPdev* pdev, JobInfoRecord* r, bool fax, bool coverOnly) {
  const JobSettings& js = pdev->jobSettings;
  char version[16];
  const std::uint32_t v = js.protocolVersion;
  std::snprintf(version, sizeof version, "%u.%u.%u", (v >> 24) & 0xFFu, (v >> 16) & 0xFFu, (v >> 8) & 0xFFu);
  jinf_SetPdlType(r, kJinfPdlPclXl, version);

  if (js.formStoreMode)
    jinf_SetJobType(r, kJinfJobFormRegistration);
  else if ((fax && !coverOnly) || js.jobType == kJobTypeFax)
    jinf_SetJobType(r, kJinfJobDirectFax);
  else
    jinf_SetJobType(r, kJinfJobPrint);

  if (fax && gd_GetSettingShort(pdev, fid::kFaxOptions) == 1)
    r->storedJobType = kJinfStoredDelay;
  else if (js.jobType == kJobTypeSecured)
    r->storedJobType = kJinfStoredSecurity;
  else if (js.jobType == kJobTypeProof)
    r->storedJobType = kJinfStoredProof;
  else if (js.jobType == kJobTypeMailbox)
    r->storedJobType = kJinfStoredPersonalBox;
  else if (js.jobType == kJobTypeNormal && gd_GetSettingShort(pdev, fid::kPrintAndKeep) == 1)
    // A normal job the printer also keeps (its header asks for a quick copy):
    // the block says the same of it.
    r->storedJobType = kJinfStoredQuickCopy;
  else
    r->storedJobType = kJinfStoredImmediate;
  Mark(r, kJinfStoredJobType);
}

// Who makes the copies: the driver (one of each), the printer per job
// (collated) or the printer per page.
void SetCopies(const JobSettings& js, JobInfoRecord* r) {
  const auto copies = static_cast<std::int32_t>(js.copies);
  if (js.collateByDriver) {
    r->jobCopies = 1;
    r->pageCopies = 1;
  } else if (js.collateRequested || js.jobType == kJobTypeProof) {
    r->jobCopies = copies;
    r->pageCopies = 1;
  } else {
    r->jobCopies = 1;
    r->pageCopies = copies;
  }
  Mark(r, kJinfJobCopies);
  Mark(r, kJinfPageCopies);
}

// How the pages sit on the sheets: duplex, pages per sheet, poster tiles,
// booklet and its subsets, order, slip sheets and toner saving.
void SetLayout(const JobSettings& js, const JobInfoLayout& layout, std::uint32_t tiles, JobInfoRecord* r) {
  r->duplexType = DuplexOf(js.booklet, layout.binding);
  Mark(r, kJinfDuplexType);
  r->nup = layout.nupCount;
  Mark(r, kJinfNup);
  r->poster = js.poster ? static_cast<std::int32_t>(tiles) : 1;
  Mark(r, kJinfPoster);

  if (!js.booklet) {
    r->bookletType = kJinfNoBooklet;
    r->bookletThreshold = 1;
  } else if (js.bookletSubsetMode == kSubsetsAtMost) {
    r->bookletType = kJinfBookletAutoDivide;
    r->bookletThreshold = js.bookletSubsetSheets;
  } else if (js.bookletSubsetMode == kSubsetsExactly) {
    r->bookletType = kJinfBookletManualDivide;
    r->bookletThreshold = js.bookletSubsetSheets;
  } else {
    r->bookletType = kJinfBookletNoDivide;
    r->bookletThreshold = 1;
  }
  Mark(r, kJinfBookletType);

  r->pageOrder = js.reverseOrder ? 1 : 0;
  Mark(r, kJinfPageOrder);
  r->slipSheet = js.slipSheet;
  Mark(r, kJinfSlipSheet);
  r->tonerSave = js.tonerSave ? 1 : 0;
  Mark(r, kJinfTonerSave);
}

// The sheets the job will take: a booklet folds four pages into a sheet, a
// poster takes a sheet per tile, a form registration none, a fax adds its
// cover sheet.
std::uint32_t EstimatedSheets(DriverPdev* pdev, bool fax, bool coverOnly, std::uint32_t tiles) {
  const JobSettings& js = pdev->jobSettings;
  const JobState& job = pdev->job;
  const std::uint32_t copies = js.copies;
  if (js.booklet) return copies * ((job.sidesWritten + 3u) / 4u);
  if (js.poster) return job.sheetsDone * copies * tiles;
  if (js.formStoreMode) return 0;
  if (fax && !coverOnly && gd_GetSettingShort(pdev, fid::kFaxCoverSheet) == 1) return job.sheetsDone + 1u;
  return job.sheetsDone * copies;
}

}  // namespace

int job_SetJobInfoTotals(DriverPdev* pdev, const JobInfoLayout& layout) {
  if (pdev == nullptr || pdev->jobInfo == nullptr) return -1;
  JobInfoRecord* r = pdev->jobInfo;
  const JobSettings& js = pdev->jobSettings;
  const bool fax = IsFaxMode(pdev);
  const bool coverOnly = fax && IsCoverOnly(pdev);
  const std::uint32_t tiles =
      static_cast<std::uint32_t>(std::max<std::int32_t>(js.posterTilesX, 0) * std::max<std::int32_t>(js.posterTilesY, 0));

  SetJobKind(pdev, r, fax, coverOnly);
  SetCopies(js, r);
  SetLayout(js, layout, tiles, r);
  r->logicalPages = pdev->job.logicalPages;
  Mark(r, kJinfLogicalPages);
  r->estimatedSheets = EstimatedSheets(pdev, fax, coverOnly, tiles);
  Mark(r, kJinfEstimatedSheets);
  return 0;
}
