// The end of a print job inside the driver: freeing the per-job objects,
// freeing the job's state, the abort, and the checks other steps make of the
// job's flags.
#include "tarndraw/driver_only.h"
#include "tarndraw/fax.h"
#include "tarndraw/job.h"
#include "tarndraw/xl_ctm_cache.h"
#include "tarndraw/xl_stream.h"
#include "tarnpjl/jobinfo.h"
#include "tarnpjl/ovm.h"
#include "tarnpjl/pjl.h"
#include "tarnrender/render.h"

namespace {

// 0, or -1 when a free answered anything but its success.
int Failed(bool ok) { return ok ? 0 : -1; }

// The blocks the private escapes keep for the job (GlobalAlloc'ed; the
// annotation parts are a block of part pointers, each part a block of its own).
constexpr int kAnnotationParts = 5;

int FreeEscapeBlocks(DriverPdev* pdev) {
  int rc = 0;
  if (pdev->annotationParts != nullptr) {
    auto** parts = static_cast<void**>(pdev->annotationParts);
    for (int i = 0; i < kAnnotationParts; ++i)
      if (parts[i] != nullptr && GlobalFree(parts[i]) != nullptr) rc = -1;
    if (GlobalFree(pdev->annotationParts) != nullptr) rc = -1;
    pdev->annotationParts = nullptr;
  }
  if (pdev->pjlHeaderSet != nullptr && GlobalFree(pdev->pjlHeaderSet) != nullptr) rc = -1;
  pdev->pjlHeaderSet = nullptr;
  if (pdev->blobA != nullptr && GlobalFree(pdev->blobA) != nullptr) rc = -1;
  pdev->blobA = nullptr;
  pdev->blobASize = 0;
  if (pdev->blobB != nullptr && GlobalFree(pdev->blobB) != nullptr) rc = -1;
  pdev->blobB = nullptr;
  pdev->blobBSize = 0;
  // A pass-through sequence does not outlive the stream its image was begun in.
  pdev->extState.passSeqId = 0;
  pdev->extState.passImageOpen = 0;
  pdev->openImageEnd = nullptr;
  if (pdev->extState.passHeld != nullptr && GlobalFree(pdev->extState.passHeld) != nullptr) rc = -1;
  pdev->extState.passHeld = nullptr;
  pdev->extState.passHeldSize = pdev->extState.passHeldRoom = pdev->extState.passHolding = 0;
  if (pdev->extState.passSegment != nullptr && GlobalFree(pdev->extState.passSegment) != nullptr) rc = -1;
  pdev->extState.passSegment = nullptr;
  pdev->extState.passSegmentSize = pdev->extState.passSegmentRoom = 0;
  pdev->extState.passRotation = 0;
  pdev->extState.passDataEnded = 0;
  return rc;
}

}  // namespace

int job_FreeJobObjects(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  int rc = 0;
  rc |= Failed(clr_ColourStateFree(&pdev->render.colourState) == 0);
  rc |= Failed(clr_PageColourFlagFree(&pdev->render.pageColourFlag) == 0);
  rc |= Failed(img_CacheFree(&pdev->render.imageCache, &pdev->render.imageCacheCompanion) == 0);
  if (pdev->monitorJobHandle != nullptr) {
    // A job that did not end normally is not executed.
    rc |= Failed(ovm_ReleaseOnly(pdev->monitorJobHandle) == 1);
    pdev->monitorJobHandle = nullptr;
  }
  rc |= Failed(img_RotateBufferFree(pdev->rotateBuffer) == 0);
  pdev->rotateBuffer = nullptr;
  rc |= Failed(xl_CtmCacheFree(pdev->pageCtmCache) == 0);
  pdev->pageCtmCache = nullptr;
  for (void*& module : pdev->filterModules) {
    if (module != nullptr) img_UnloadFilterModule(static_cast<FilterModule*>(module));
    module = nullptr;
  }
  rc |= FreeEscapeBlocks(pdev);
  // The settings get back the job's own values of what the overrides changed.
  rc |= Failed(gd_ExtStateRestore(pdev) == 0);
  rc |= fax_ReleaseSendList(pdev);
  jinf_Destroy(pdev->jobInfo);
  pdev->jobInfo = nullptr;
  pdev->startDocPreSeen = 0;
  return rc;
}

int job_FreeJobState(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  pdev->jobSettings.jobData = nullptr;
  pdev->job.jobFlags = 0;
  pdev->job.storeFlags = 0;
  pdev->job.manualDuplexPass = 0;
  spl_StreamFree(pdev->stream);
  pdev->stream = nullptr;
  job_FreeJobObjects(pdev);
  return 0;
}

int job_AbortJob(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  std::int32_t& flags = pdev->job.jobFlags;
  if ((flags & tarndraw::kJobAborted) != 0 || (flags & tarndraw::kJobStarted) == 0) return -1;
  flags |= tarndraw::kJobAborted;
  // What is buffered still reaches the spooler: the job is cut short, never torn.
  int rc = spl_StreamClose(pdev->stream);
  rc |= job_FreeJobObjects(pdev);
  flags &= ~(tarndraw::kJobStarted | tarndraw::kJobHeaderPrepared);
  return rc;
}

bool job_IsJobOpen(const DriverPdev* pdev) {
  constexpr std::int32_t kOpen = tarndraw::kJobStarted | tarndraw::kJobHeaderPrepared;
  return pdev != nullptr && (pdev->job.jobFlags & kOpen) == kOpen;
}

int job_MarkResetPdev(DriverPdev* newPdev, DriverPdev* oldPdev) {
  if (newPdev == nullptr || oldPdev == nullptr) return -1;
  if ((newPdev->job.jobFlags & tarndraw::kJobAborted) != 0 || (oldPdev->job.jobFlags & tarndraw::kJobAborted) != 0 ||
      (newPdev->job.jobFlags & tarndraw::kJobPageOpen) != 0)
    return -1;
  newPdev->job.jobFlags |= tarndraw::kJobGeometryStale;
  return 0;
}
