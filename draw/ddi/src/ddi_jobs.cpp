// The job bodies of DrvStartDoc, DrvStartPage, DrvSendPage and DrvEndDoc:
// the checks every one makes, the DDI state bits, and the calls into the job
// pipeline and the rendering code.
#include "tarncore/trace.h"
#include "tarndraw/ddi.h"
#include "tarndraw/job.h"
#include "tarndraw/job_pipeline.h"
#include "tarnrender/render.h"

namespace {

// Trace categories of the settings dumps at the job entries.
constexpr std::int32_t kDumpStartDoc = 0x80000;
constexpr std::int32_t kDumpStartPage = 0x100000;

// The PDEV behind a surface, or null (last error set for a bad PDEV).
DriverPdev* PdevOf(SURFOBJ* surface) {
  if (surface == nullptr) return nullptr;
  auto* pdev = static_cast<DriverPdev*>(surface->dhpdev);
  if (!gd_IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return pdev;
}

void DumpSettings(SURFOBJ* surface, std::int32_t category) {
  if (surface == nullptr) return;
  auto* pdev = static_cast<DriverPdev*>(surface->dhpdev);
  if (!gd_IsValidPdev(pdev)) return;
  trc_DumpSettingIds(category, u"<INPUT  DEVMODE>", pdev->devmode, pdev->printerData);
}

}  // namespace

BOOL job_StartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId) {
  DumpSettings(surface, kDumpStartDoc);
  DriverPdev* pdev = PdevOf(surface);
  if (pdev == nullptr) return FALSE;
  pdev->ddiState |= tarndraw::kDdiDocumentStarted;
  if (jobId != 0) pdev->jobId = jobId;
  // The job lives on from the PDEV this one replaced.
  if ((pdev->ddiState & tarndraw::kDdiResetContinues) != 0) return TRUE;

  const int reset = job_ResetJob(pdev, pdev->printerHandle);
  const int objects = job_CreateJobObjects(pdev, documentName, nullptr);
  const int id = job_SetJobId(pdev, static_cast<std::int32_t>(jobId));
  pdev->ddiState &= ~(tarndraw::kDdiPageStarted | tarndraw::kDdiPageOpen);
  if (reset != 0 || objects != 0 || id != 0) {
    pdev->ddiState |= tarndraw::kDdiJobFailed;
    // The caller learns why: settings the job cannot be printed with are a
    // bad parameter; another failure keeps its own error, or gets a general one.
    if (reset != 0) SetLastError(ERROR_INVALID_PARAMETER);
    else if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  return TRUE;
}

BOOL job_StartPage(SURFOBJ* surface) {
  DumpSettings(surface, kDumpStartPage);
  DriverPdev* pdev = PdevOf(surface);
  if (pdev == nullptr) return FALSE;
  if ((pdev->ddiState & tarndraw::kDdiJobFailed) != 0) return FALSE;
  if ((pdev->ddiState & tarndraw::kDdiPageOpen) != 0) return TRUE;
  if (!job_IsJobOpen(pdev)) {
    txt_ResetPageDownloadBudget(pdev);
    pdev->ddiState |= tarndraw::kDdiPageStarted;
  }
  path_ResetPageState(pdev);
  pdev->ddiState |= tarndraw::kDdiPageOpen;
  pdev->ddiState &= ~tarndraw::kDdiResetContinues;
  return TRUE;
}

BOOL job_SendPage(SURFOBJ* surface) {
  DriverPdev* pdev = PdevOf(surface);
  if (pdev == nullptr) return FALSE;
  bool flushed = true;
  if ((pdev->job.jobFlags & tarndraw::kJobAborted) == 0)
    flushed = img_CacheFlush(pdev, tarnrender::kFlushInOrder) == 0;
  txt_RemoveAllDownloadedFonts(pdev);
  pdev->ddiState &= ~tarndraw::kDdiPageOpen;
  // A page that could not be put out is not sent: the job is aborted then,
  // what was buffered still reaching the spooler.
  if (!flushed) job_AbortJob(pdev);
  const bool ended = flushed && job_EndPageOutput(pdev) == 0;
  if (!ended) {
    pdev->ddiState |= tarndraw::kDdiJobFailed;
    return FALSE;
  }
  return TRUE;
}

BOOL job_EndDoc(SURFOBJ* surface, FLONG flags) {
  DriverPdev* pdev = PdevOf(surface);
  if (pdev == nullptr) return FALSE;
  txt_RemoveAllDownloadedFonts(pdev);
  bool ok = true;
  if (flags == ED_ABORTDOC) {
    job_AbortJob(pdev);
  } else if ((pdev->job.jobFlags & tarndraw::kJobHeaderPrepared) != 0 ||
             (pdev->job.jobFlags & tarndraw::kJobAborted) != 0) {
    // Only a job that began a page has output to finish; an aborted one
    // reports its failure.
    ok = job_FinishJob(pdev) == 0;
  }
  job_FreeJobState(pdev);
  pdev->ddiState &= ~(tarndraw::kDdiDocumentStarted | tarndraw::kDdiPageStarted | tarndraw::kDdiResetContinues);
  return ok ? TRUE : FALSE;
}
