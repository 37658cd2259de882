// The start of a print job inside the driver: the document-monitor slot, the
// reset of the job's settings and state at StartDoc, the per-job objects and
// the output stream, and the extension-escape state set up with GDIINFO.
#include <cstring>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarndraw/ext_escape.h"
#include "tarndraw/fax.h"
#include "tarndraw/job.h"
#include "tarndraw/job_info.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/temp_file.h"
#include "tarndraw/xl_ctm_cache.h"
#include "tarndraw/xl_stream.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_file.h"
#include "tarnpjl/jobinfo.h"
#include "tarnpjl/pjl.h"
#include "tarnrender/render.h"

namespace fid = tarndraw::fid;

namespace {

// Settings and model values the job objects are made from.
constexpr int kSectionPageMatrixCache = 6;  // value 0 (4 bytes): non-zero enables the page-CTM cache
constexpr int kSectionExtensionMode = 5;    // byte 0: the extension escapes' page colour mode
constexpr int kRegistryPathTempFiles = 0;   // model registry path of the temporary-file records
constexpr std::uint8_t kExtensionModeAllowed = 2;
constexpr std::uint8_t kExtensionModeRefused = 255;
// The job's face-substitution list.
constexpr int kJobFontSubstSet = 2;

std::uint16_t Word(DriverPdev* pdev, std::uint16_t id) {
  return static_cast<std::uint16_t>(fid_GetValueOfType(pdev->devmode, pdev->printerData, id, tarndm::kTypeWord));
}

// Copies at most the field's characters but one, always terminated; an
// absent text is empty.
void CopyName(WCHAR (&field)[tarndraw::kDocumentNameChars], LPCWSTR text) {
  field[0] = 0;
  if (text != nullptr) lstrcpynW(field, text, static_cast<int>(tarndraw::kDocumentNameChars));
}


}  // namespace

void job_UseModelTempFileRoot(DddFile* model) {
  WCHAR* root = nullptr;
  if (model != nullptr && ddd_GetRegistryPath(model, kRegistryPathTempFiles, &root) == kDddOk && root != nullptr)
    spl_TempFileSetRegistryRoot(root);
  ddd_FreeBuffer(root);
}

int job_SetJobId(DriverPdev* pdev, std::int32_t jobId) {
  if (pdev == nullptr) return -1;
  pdev->monitorJobId = jobId;
  pdev->monitorJobHandle = nullptr;
  return 0;
}

int job_InitMonitorJob(DriverPdev* pdev, HANDLE /*printer*/, std::int32_t jobId) { return job_SetJobId(pdev, jobId); }

int job_ResetJob(DriverPdev* pdev, HANDLE printer) {
  if (pdev == nullptr) return -1;
  std::memset(&pdev->jobSettings, 0, sizeof pdev->jobSettings);
  std::memset(&pdev->pageRecord, 0, sizeof pdev->pageRecord);
  std::memset(&pdev->job, 0, sizeof pdev->job);
  ModelFeatureBits features{};
  if (!utl_GetModelFeatureBits(pdev->modelFile, &features)) return -1;
  const std::uint32_t version = job_GetProtocolVersion(pdev, pdev->devmode, pdev->printerData);
  if (job_BuildJobSettings(&pdev->jobSettings, version, pdev->devmode, pdev->printerData, &features) != 0) return -1;
  pdev->job.jobFlags = 0;
  pdev->job.storeFlags = 0;
  pdev->job.manualDuplexPass = 0;
  pdev->jobSettings.jobData = printer;
  if (txt_SelectFontSubstSet(kJobFontSubstSet) != 1) return -1;
  // The fax recipients of a job come with it (after StartDoc); a list still
  // held is the previous job's.
  fax_FreeSendList(pdev);
  spl_StreamFree(pdev->stream);
  pdev->stream = spl_StreamCreate(utl_GetResourceModule());
  return pdev->stream != nullptr ? 0 : -1;
}

int job_CreateJobObjects(DriverPdev* pdev, LPCWSTR documentName, LPCWSTR outputName) {
  if (pdev == nullptr) return -1;
  pdev->job.jobFlags &= ~tarndraw::kJobAborted;
  const HMODULE resources = utl_GetResourceModule();

  // A job with the cache switched off still needs the page matrices: it gets
  // a cache that writes every matrix instead of none at all.
  const bool cacheEnabled = Word(pdev, fid::kPrintFileJob) != 1 && pdev->modelFile != nullptr &&
                            ddd_GetSectionValue(pdev->modelFile, kSectionPageMatrixCache, 4, 0) != 0;
  pdev->pageCtmCache = xl_CtmCacheCreate(pdev, 1);
  if (pdev->pageCtmCache != nullptr && !cacheEnabled) xl_CtmCacheSetCompare(pdev->pageCtmCache, 0);
  const bool colourState =
      clr_ColourStateCreate(&pdev->render.colourState, pdev->devmode, resources, pdev->printerHandle) == 0;
  const bool colourFlag = clr_PageColourFlagCreate(&pdev->render.pageColourFlag) == 0;
  const int compression =
      static_cast<std::int16_t>(fid_GetEffectiveInt(pdev->devmode, pdev->printerData, fid::kImageCompression));
  const bool imageCache =
      img_CacheCreate(&pdev->render.imageCache, &pdev->render.imageCacheCompanion, compression, resources) == 0;
  pdev->rotateBuffer = img_RotateBufferCreate();  // only jobs that turn images need it
  job_UseModelTempFileRoot(pdev->modelFile);
  pdev->job.traceStartTick = GetTickCount();
  pdev->job.jobFlags = tarndraw::kJobStarted;
  pdev->job.storeFlags = 0;
  CopyName(pdev->jobSettings.documentName, documentName);
  CopyName(pdev->jobSettings.outputName, outputName);
  const bool jobInfo = job_CreateJobInfo(pdev) == 0;
  if (pdev->pageCtmCache == nullptr || !colourState || !colourFlag || !imageCache || !jobInfo)
    return -1;
  return spl_StreamOpen(pdev->stream, pdev->jobSettings.jobData);
}

int job_InitExtensionState(DriverPdev* pdev) {
  if (pdev == nullptr || pdev->modelFile == nullptr) return -1;
  std::uint8_t mode = 0;
  if (ddd_ReadSectionItem(pdev->modelFile, kSectionExtensionMode, 1, 0, &mode) != kDddOk) mode = 0;
  if (mode == kExtensionModeRefused) return -1;
  const std::uint32_t version = job_GetExtensionProtocolVersion(
      job_GetProtocolVersion(pdev, pdev->devmode, pdev->printerData), pdev->devmode, pdev->printerData);
  const std::uint32_t layoutFlags =
      fid_GetValueOfType(pdev->devmode, pdev->printerData, fid::kExtensionLayoutFlags, tarndm::kTypeInt32) != 0 ? 1 : 0;
  gd_ExtStateInit(&pdev->extState, version, layoutFlags, mode == kExtensionModeAllowed ? 1 : 0);
  return 0;
}
