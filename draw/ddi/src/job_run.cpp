// The job from the first page to its end: the page started lazily by the
// first drawing call (or by the page end of a page without drawing), the
// page end of DrvSendPage, and the normal end of DrvEndDoc.
#include "tarndraw/fax.h"
#include "tarndraw/job.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/page_replay.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_stream.h"

namespace fid = tarndraw::fid;

namespace {

bool CoverOnlyFax(DriverPdev* p) {
  return p->fax.faxMode != 0 && gd_GetSettingShort(p, fid::kFaxCoverOnly) == 1;
}

}  // namespace

int job_BeginPageOutput(DriverPdev* pdev) {
  if (pdev == nullptr || job_IsAborted(pdev) || !job_HasFlag(pdev, tarndraw::kJobStarted) ||
      job_HasFlag(pdev, tarndraw::kJobPageOpen))
    return -1;
  if (!job_HasFlag(pdev, tarndraw::kJobHeaderPrepared)) {
    const int rc = job_WriteJobHeaderOnce(pdev);
    if (job_IsAborted(pdev)) return -1;
    if (CoverOnlyFax(pdev)) return rc;
  }
  if (CoverOnlyFax(pdev)) return 0;
  int rc = job_PreparePage(pdev);
  if (rc == 0 && !job_HasFlag(pdev, tarndraw::kJobSheetOpen)) rc = job_StartSheetCell(pdev);
  if (rc == 0) rc = job_EmitPageStart(pdev);
  if (rc != 0) {
    job_AbortJob(pdev);
    return -1;
  }
  return 0;
}

int job_EnsurePageStarted(DriverPdev* pdev) {
  if (pdev == nullptr || job_IsAborted(pdev)) return -1;
  if (!job_HasFlag(pdev, tarndraw::kJobStarted)) {
    pdev->ddiState |= tarndraw::kDdiJobFailed;
    return -1;
  }
  if (job_IsAnnotationPass(pdev)) return 0;
  if (job_HasFlag(pdev, tarndraw::kJobPageOpen)) return job_FlushStoredPage(pdev);
  if (job_BeginPageOutput(pdev) != 0) {
    pdev->ddiState |= tarndraw::kDdiJobFailed;
    return -1;
  }
  // A fax that sends only its cover opens no page: the drawing is skipped.
  if (!job_HasFlag(pdev, tarndraw::kJobPageOpen)) return -1;
  return job_FlushStoredPage(pdev);
}

int job_EndPageOutput(DriverPdev* pdev) {
  if (pdev == nullptr || job_IsAborted(pdev)) return -1;
  int rc;
  if (CoverOnlyFax(pdev)) {
    // The document's pages are left out; only the header is due.
    rc = pdev->job.logicalPages == 0 && !job_HasFlag(pdev, tarndraw::kJobHeaderPrepared) ? job_WriteJobHeaderOnce(pdev)
                                                                                       : 0;
  } else {
    rc = job_EndLogicalPage(pdev);
  }
  if (rc != 0) {
    job_AbortJob(pdev);
    return -1;
  }
  return 0;
}

int job_FinishJob(DriverPdev* pdev) {
  if (pdev == nullptr || job_IsAborted(pdev) || !job_HasFlag(pdev, tarndraw::kJobStarted)) return -1;
  JobState& job = pdev->job;
  const JobSettings& js = pdev->jobSettings;
  int rc = 0;
  if (job_HasFlag(pdev, tarndraw::kJobPageOpen)) {
    rc |= job_TraceEvent(pdev, tarndraw::kTraceEndJobWithoutEndPage);
    rc |= job_EndLogicalPage(pdev);
    if (job_HasFlag(pdev, tarndraw::kJobPageOpen)) rc = -1;
  }
  if (rc == 0 && job_HasFlag(pdev, tarndraw::kJobSheetOpen)) {
    rc |= job_TraceEvent(pdev, tarndraw::kTraceEndJobWithLeftNup);
    rc |= job_EndPhysicalPage(pdev);
    if (job_HasFlag(pdev, tarndraw::kJobSheetOpen)) rc = -1;
  }
  // Every replayed copy ends on a back side (job_BackSidePending says when).
  if (rc == 0 && job_BackSidePending(pdev, tarndraw::kPendingAtJobEnd)) rc |= job_BlankBackSide(pdev, true);
  ++job.sheetsDone;

  if (job.logicalPages > 0 && rc == 0 && (job.storeFlags & tarndraw::kStoreOpen) != 0) {
    // The stored pages are written now, with the header they held back.
    rc = job_FinishStoredJob(pdev);
  } else if (job.logicalPages > 0 && rc == 0) {
    if (js.backCover != 0) {
      rc |= job_ResetWriterState(pdev, false);
      const bool coverWithBack =
          js.backCoverTray == job.currentTray ||
          (js.collateByDriver == 1 && gd_GetSettingShort(pdev, tarndraw::fid::kCoverSheets) == 1 &&
           js.backCoverTray == js.coverTray);
      if (rc == 0 && coverWithBack && js.sidesPerSheet == 2 &&
          job_TrayCanDuplex(pdev, pdev->pageRecord.mediaPaper, js.coverTray))
        rc |= job_EmitBlankPage(pdev, js.backCoverTray);
      if (rc == 0) rc |= job_EmitBlankPage(pdev, js.backCoverTray);
    }
    if (rc == 0) rc |= job_WriteJobTrailer(pdev);
    if (pdev->fax.faxMode != 0) rc |= fax_DeleteOneTimeFile(pdev);
  }
  // The same close whether or not a step failed: what is buffered goes out.
  const int closed = spl_StreamClose(pdev->stream);
  if (job.logicalPages > 0 && rc == 0 && closed == 0) rc = job_ReleaseMonitorJob(pdev);
  rc |= closed;
  if ((job.storeFlags & tarndraw::kStoreOpen) != 0) rc |= job_ClosePageStore(pdev);
  job_FreeJobObjects(pdev);
  job.jobFlags &= ~(tarndraw::kJobStarted | tarndraw::kJobHeaderPrepared);
  return rc != 0 ? -1 : 0;
}
