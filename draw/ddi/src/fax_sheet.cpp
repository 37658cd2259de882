// The cover sheet as a page of the job: A4 in a neutral layout, the cover
// image record or the template, then the cover texts; and the job's step
// that puts the first recipient's cover behind the job header.
#include "page_place_internal.h"
#include "tarndraw/fax.h"
#include "tarndraw/job.h"
#include "tarndraw/job_info.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/page_place.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_writer.h"

namespace fid = tarndraw::fid;
namespace fx = tarndraw::fax;

namespace {

// The page record of a cover: the A4 paper laid out as it is (the neutral
// layout of the frames and overlays), portrait, without binding, one cell,
// at the cover resolution.
PageRecord NeutralRecord(const PageRecord& current, const PaperRecord& a4) {
  PageRecord base = current;
  base.mediaPaper = a4;
  PageRecord r = pageplace::NeutralRecord(base);
  r.landscape = r.docLandscape = r.cellsTurned = 0;
  r.binding = 0;
  r.gutterWidth1 = r.gutterWidth2 = 0;
  r.fitGutter = 0;
  r.nupColumns = r.nupRows = 1;
  r.resolutionX = r.resolutionY = fx::kCoverResolution;
  return r;
}

int CoverPage(DriverPdev* pdev, const FaxRecipient& recipient) {
  FaxState& f = pdev->fax;
  JobState& job = pdev->job;
  PaperRecord a4;
  std::uint8_t a4Code = 0;
  float a4Custom[2] = {};
  if (fax_CoverPaperRecord(pdev, &a4, &a4Code, a4Custom) != 0) return -1;
  const PageRecord kept = pdev->pageRecord;
  PageRecord neutral = NeutralRecord(kept, a4);
  job.jobFlags |= tarndraw::kJobSheetOpen;

  PageBegin begin;
  begin.colourCode = fx::kCoverColourCode;
  begin.mediaSource = fx::kCoverMediaSource;
  if (f.coverOnlyMode != 0 || f.coverKind == fx::kCoverImage) {
    neutral.mediaPaper = a4;
    begin.sizeCode = a4Code;
  } else if (f.perRecipientJobs != 0) {
    neutral.mediaPaper = f.coverPaper;
    begin.sizeCode = f.coverSizeCode;
    begin.customSize = f.coverCustomSize[0] != 0 || f.coverCustomSize[1] != 0;
    begin.customWidth = f.coverCustomSize[0];
    begin.customLength = f.coverCustomSize[1];
  } else {
    if (job_BuildMediaPaper(pdev) != 0 || job_MediaSizeOf(pdev, &begin) != 0) return -1;
    neutral.mediaPaper = pdev->pageRecord.mediaPaper;
  }

  if (job_BeginPage(pdev, begin) != 0 ||
      xl_CommentSheetHints(pdev, pdev->jobSettings.sheetHintFirst, pdev->jobSettings.sheetHintSecond) != 0)
    return -1;
  job.jobFlags |= tarndraw::kJobPageOpen;
  if (job_TraceEvent(pdev, tarndraw::kTraceStartPage) != 0) return -1;
  if (f.coverKind == fx::kCoverImage && fax_WriteCoverImageRecord(pdev) != 0) return -1;

  pdev->pageRecord = neutral;
  int rc = job_SetupPageMatrix(pdev, job.currentTray);
  if (rc == 0 && f.coverKind == fx::kCoverTemplate) rc = fax_CopyCoverTemplate(pdev);
  if (rc == 0) {
    // The texts are placed at the job's resolution.
    pdev->pageRecord.resolutionX = kept.resolutionX;
    pdev->pageRecord.resolutionY = kept.resolutionY;
    rc = job_SetupPageMatrix(pdev, job.currentTray);
  }
  if (rc == 0) rc = fax_WriteCoverText(pdev, recipient);
  if (rc == 0) rc = job_TraceEvent(pdev, tarndraw::kTraceEndLogicalPage);
  job.jobFlags &= ~tarndraw::kJobPageOpen;
  if (rc == 0) rc = job_EndPageCopies(pdev);
  if (rc == 0) rc = job_TraceEvent(pdev, tarndraw::kTraceEndPhysicalPage);
  pdev->pageRecord = kept;
  job.jobFlags &= ~tarndraw::kJobSheetOpen;
  return rc != 0 ? -1 : 0;
}

}  // namespace

int fax_PrepareCoverPaper(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  const PaperRecord kept = pdev->pageRecord.mediaPaper;
  PageBegin begin;
  int rc = job_BuildMediaPaper(pdev);
  if (rc == 0) rc = job_MediaSizeOf(pdev, &begin);
  if (rc == 0) {
    FaxState& f = pdev->fax;
    f.coverPaper = pdev->pageRecord.mediaPaper;
    f.coverSizeCode = begin.sizeCode;
    f.coverCustomSize[0] = begin.customSize ? begin.customWidth : 0;
    f.coverCustomSize[1] = begin.customSize ? begin.customLength : 0;
  }
  pdev->pageRecord.mediaPaper = kept;
  return rc != 0 ? -1 : 0;
}

int fax_WriteCoverPage(DriverPdev* pdev, const FaxRecipient& recipient) {
  if (pdev == nullptr || (pdev->job.jobFlags & tarndraw::kJobPageOpen) != 0) return -1;
  return CoverPage(pdev, recipient);
}

int fax_WriteCoverSheet(DriverPdev* pdev, const FaxRecipient& recipient) {
  if (pdev == nullptr) return -1;
  if (fax_WriteCoverPage(pdev, recipient) != 0) {
    job_AbortJob(pdev);
    return -1;
  }
  return 0;
}

int fax_WriteJobCover(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  if (pdev->fax.faxMode == 0 || gd_GetSettingShort(pdev, fid::kFaxCoverSheet) != 1) return 0;
  FaxRecipient recipient;
  if (fax_GetRecipient(pdev, 0, &recipient) != 0 || fax_WriteCoverSheet(pdev, recipient) != 0) return -1;
  // Sent alone, the cover is the job's page.
  if (pdev->fax.coverOnlyMode != 0) ++pdev->job.logicalPages;
  return 0;
}
