// The job's header and trailer: the PJL job header (a stored per-copy header
// with its placeholders filled in, or one built here), the PCL XL stream
// header line, the session, and at the end the session's close and the PJL
// trailer with the job-info block.
#include <cstdio>
#include <cstring>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarndraw/fax.h"
#include "tarndraw/job.h"
#include "tarndraw/job_errors.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/page_place.h"
#include "tarndraw/page_replay.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_ctm_cache.h"
#include "tarndraw/xl_writer.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnpjl/ovm.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/winlocale.h"

namespace fid = tarndraw::fid;

namespace {

// Settings the header and trailer read.
constexpr std::int16_t kFormStore = 1;               // setting 339: the job stores forms

// The stream header line: protocol class, then the driver's own marks.
constexpr char kStreamHeaderFormat[] = ") HP-PCL XL;2;1;QVTQL2-%d.%d.%d,";
constexpr char kOsMark[] = "WINNT-";
constexpr char kDriverMark[] = "TQL2DRV-";
constexpr int kDriverVersion[4] = {2, 6, 23, 0};
constexpr DWORD kFallbackOsMajor = 5, kFallbackOsMinor = 0;

// The header-build flag of the job context: the graphics driver builds.
constexpr std::uint32_t kBuildByDriver = 1;
// The second-side start of a job that gave manual duplex up.
constexpr std::uint16_t kDuplexStartGivenUp = 0xFFFF;

bool FormStore(DriverPdev* pdev) { return gd_GetSettingShort(pdev, tarndraw::fid::kFormMode) == kFormStore; }
bool Flag(DriverPdev* pdev, std::uint16_t id) { return gd_GetSettingInt(pdev, id) != 0; }

int PutText(DriverPdev* pdev, const char* text) {
  return xl_PutBytes(pdev, static_cast<std::uint32_t>(std::strlen(text)), text);
}

// A buffer on the PDEV's private heap, freed when it goes.
class HeapBuffer {
 public:
  HeapBuffer(HANDLE heap, std::size_t size)
      : heap_(heap), data_(static_cast<char*>(heap != nullptr ? HeapAlloc(heap, HEAP_ZERO_MEMORY, size) : nullptr)),
        size_(size) {}
  ~HeapBuffer() {
    if (data_ != nullptr) HeapFree(heap_, 0, data_);
  }
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;
  char* get() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  HANDLE heap_;
  char* data_;
  std::size_t size_;
};

int WriteBuilt(DriverPdev* pdev, const HeapBuffer& buffer, int length) {
  if (length < 0) return -1;
  return xl_PutBytes(pdev, static_cast<std::uint32_t>(length), buffer.get());
}

// The header of the stored header set's entry, its placeholders filled in.
int WriteStoredHeader(DriverPdev* pdev, std::uint32_t copyIndex) {
  const auto* set = static_cast<const std::uint8_t*>(pdev->pjlHeaderSet);
  const SIZE_T setBytes = GlobalSize(pdev->pjlHeaderSet);
  PjlHeaderView view;
  if (!pjl_HeaderSetEntry(set, setBytes, copyIndex, &view)) return -1;
  HeapBuffer header(pdev->heap, view.length + 1);
  if (header.get() == nullptr) return -1;
  std::memcpy(header.get(), view.text, view.length);
  const JobSettings& js = pdev->jobSettings;
  DddFile* model = pdev->modelFile;
  if (js.manualDuplex == 1) {
    const int sides = job_CountManualDuplexSides(pdev);
    if (sides < 0 || job_PatchDuplexStart(job_ManualDuplexStart(pdev, static_cast<std::uint32_t>(sides)),
                                          view.side2StartOffset, header.get(), view.length) < 0)
      return -1;
  }
  if (js.totalPagesInHeader == 1) {
    const int total = job_TotalPhysicalPages(pdev, {job_BookletSides, job_BackSidePending});
    if (total < 0 ||
        job_PatchTotalPages(model, static_cast<std::uint16_t>(total), view.hcpnOffset, header.get(), view.length) < 0)
      return -1;
  }
  if (js.bookletSheetsInHeader == 1) {
    const int sides = job_BookletSides(0, pdev->job.storedPages - 1, js.coverSimplex != 0);
    if (sides < 0 || job_PatchBookletSides(model, static_cast<std::uint16_t>(sides), view.bookletOffset,
                                           header.get(), view.length) < 0)
      return -1;
  }
  return xl_PutBytes(pdev, view.length, header.get());
}

// The header built here from the job's settings snapshot.
int WriteBuiltHeader(DriverPdev* pdev, std::uint32_t copyIndex) {
  const JobSettings& js = pdev->jobSettings;
  PjlJobContext context;
  context.settings = pdev->settingsSnapshot;
  context.printerData = pdev->printerData;
  context.documentName = js.documentName;
  context.attributeGroup = kBuildByDriver;
  context.printer = pdev->printerHandle;
  PjlFaxRange faxRange;
  if (fax_HeaderRange(pdev, copyIndex, &faxRange)) context.faxRange = &faxRange;
  if (js.manualDuplex == 1) {
    const int sides = job_CountManualDuplexSides(pdev);
    if (sides < 0) return -1;
    context.side2StartValue = job_ManualDuplexStart(pdev, static_cast<std::uint32_t>(sides));
  } else if ((pdev->job.manualDuplexPass & tarndraw::kDuplexGivenUp) != 0) {
    context.side2StartValue = kDuplexStartGivenUp;
  }
  if (js.totalPagesInHeader == 1) {
    const int total = job_TotalPhysicalPages(pdev, {job_BookletSides, job_BackSidePending});
    if (total < 0) return -1;
    context.hcpnValue = static_cast<std::uint16_t>(total);
  }
  if (js.bookletSheetsInHeader == 1) {
    const int sides = job_BookletSides(0, pdev->job.storedPages - 1, js.coverSimplex != 0);
    if (sides < 0) return -1;
    context.bookletValue = static_cast<std::uint16_t>(sides);
  }
  if (Flag(pdev, fid::kMonitorJob) && Flag(pdev, fid::kMonitorUse)) {
    const int probe = ovm_ProbePellic();
    if (probe != 0) {
      OvmEventContext event;
      event.printer = pdev->printerHandle;
      event.model = pdev->dddContext;
      event.settings = pdev->settingsSnapshot;
      event.printerData = pdev->printerData;
      event.resources = utl_GetResourceModule();
      event.documentName = js.documentName;
      pdev->monitorJobHandle = ovm_RegisterJob(&event, context.monitorJobId);
    }
    context.monitorFlag = static_cast<std::uint32_t>(probe);
  }
  const int size = pjl_HeaderBufferSize(pdev->dddContext);
  if (size <= 0) return -1;
  HeapBuffer buffer(pdev->heap, static_cast<std::size_t>(size));
  if (buffer.get() == nullptr) return -1;
  const int built = pjl_BuildJobHeader(pdev->dddContext, &context, buffer.get(), buffer.size());
  // The header is the driver's own step: its builder's result tells the
  // program printing why the job failed.
  if (built < 0) SetLastError(tarndraw::JobHeaderError(built));
  return WriteBuilt(pdev, buffer, built);
}

int WriteTrailer(DriverPdev* pdev) {
  DddContext* model = pdev->dddContext;
  if (pdev->jobSettings.jobInfoTrailer == 0) {
    HeapBuffer buffer(pdev->heap, static_cast<std::size_t>(pjl_TrailerSize(model)) + 1);
    if (buffer.get() == nullptr) return -1;
    return WriteBuilt(pdev, buffer, pjl_BuildTrailer(model, buffer.get(), buffer.size()));
  }
  {
    HeapBuffer uel(pdev->heap, static_cast<std::size_t>(pjl_UelSize()) + 1);
    if (uel.get() == nullptr || WriteBuilt(pdev, uel, pjl_BuildUel(uel.get(), uel.size())) != 0) return -1;
  }
  HeapBuffer piece(pdev->heap, job_JobInfoPieceSize());
  if (piece.get() == nullptr) return -1;
  for (int more = 1; more != 0;) {
    const int n = job_JobInfoPiece(pdev, piece.get(), &more);
    if (WriteBuilt(pdev, piece, n) != 0) return -1;
  }
  HeapBuffer eoj(pdev->heap, static_cast<std::size_t>(pjl_EojLineSize(model)) + 1);
  if (eoj.get() == nullptr) return -1;
  return WriteBuilt(pdev, eoj, pjl_BuildEojLine(model, eoj.get(), eoj.size()));
}

bool Started(const DriverPdev* pdev) { return (pdev->job.jobFlags & tarndraw::kJobStarted) != 0; }

}  // namespace

int xl_WriteStreamHeader(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  const std::uint32_t version = job_GetProtocolVersion(pdev, pdev->devmode, pdev->printerData);
  char text[96];
  std::snprintf(text, sizeof text, kStreamHeaderFormat, static_cast<int>((version >> 24) & 0xFF),
                static_cast<int>((version >> 16) & 0xFF), static_cast<int>((version >> 8) & 0xFF));
  if (PutText(pdev, text) != 0) return -1;
  OSVERSIONINFOW os{};
  os.dwOSVersionInfoSize = sizeof os;
  if (!GetVersionExW(&os)) {
    os.dwMajorVersion = kFallbackOsMajor;
    os.dwMinorVersion = kFallbackOsMinor;
  }
  std::snprintf(text, sizeof text, "%s%x.%x,%s%d.%d.%d.%d%c", kOsMark, static_cast<unsigned>(os.dwMajorVersion),
                static_cast<unsigned>(os.dwMinorVersion), kDriverMark, kDriverVersion[0], kDriverVersion[1],
                kDriverVersion[2], kDriverVersion[3], '\n');
  return PutText(pdev, text);
}

int job_OpenSession(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  const auto unitsX = static_cast<std::uint16_t>(gd_GetSettingShort(pdev, fid::kResolution));
  const auto unitsY = static_cast<std::uint16_t>(gd_GetSettingShort(pdev, fid::kResolutionY));
  const std::uint8_t report = Flag(pdev, fid::kErrorReport) ? xlenum::kBackChAndErrPage : xlenum::kNoReporting;
  if (xl_BeginSession(pdev, unitsX, unitsY, xlenum::kInch, report) != 0) return -1;
  return xl_OpenDataSource(pdev, xlenum::kDefaultDataSource, xlenum::kBinaryLowByteFirst);
}

int job_OpenSessionUnlessStore(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  return FormStore(pdev) ? 0 : job_OpenSession(pdev);
}

int job_CloseSession(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  if (pdev->jobSettings.formStoreMode) return 0;
  if (xl_CloseDataSource(pdev) != 0) return -1;
  return xl_EndSession(pdev);
}

int job_WritePjlBlock(DriverPdev* pdev, bool header, std::uint32_t copyIndex) {
  if (pdev == nullptr) return -1;
  if (!header) return WriteTrailer(pdev);
  // A fax job must still have its one-time file: without it the header is
  // written and the job then fails.
  const WCHAR* oneTimeFile = nullptr;
  const bool oneTimeMissing =
      fax_OneTimeFileExpected(pdev, &oneTimeFile) && fax_CheckOneTimeFile(oneTimeFile) != 0;
  const int rc =
      pdev->pjlHeaderSet != nullptr ? WriteStoredHeader(pdev, copyIndex) : WriteBuiltHeader(pdev, copyIndex);
  return oneTimeMissing ? -1 : rc;
}

int job_ResetWriterState(DriverPdev* pdev, bool /*job*/) {
  if (pdev == nullptr) return -1;
  // The job and every sheet start from what a fresh printer holds, and the
  // first page matrix is written in full.
  int rc = xl_InvalidateStateCache(pdev);
  if (pdev->pageCtmCache != nullptr) rc |= xl_CtmCacheResetPage(pdev->pageCtmCache);
  return rc != 0 ? -1 : 0;
}

int job_PrepareJobHeader(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  ModelFeatureBits features{};
  if (!utl_GetModelFeatureBits(pdev->modelFile, &features)) return -1;
  // The application's layout and page colour overrides hold for this job.
  if (gd_ExtStateApply(pdev) != 0) return -1;
  const std::uint32_t version = job_GetProtocolVersion(pdev, pdev->devmode, pdev->printerData);
  if (job_BuildJobSettings(&pdev->jobSettings, version, pdev->devmode, pdev->printerData, &features) != 0) return -1;
  if (job_BuildDocumentPaper(pdev) != 0 || job_BuildMediaPaper(pdev) != 0 || job_BuildLayoutSettings(pdev) != 0)
    return -1;
  JobState& job = pdev->job;
  job.sheetsDone = job.sidesWritten = job.logicalPages = job.cellOnSheet = job.sideOnSheet = 0;
  job.storedPages = job.pageStoreFirst = 0;
  job.duplexSideCount = 0;
  job.duplexMediaKept = 0;
  job.annotationBracket = job.overlayFlag = job.pageRotated = 0;
  job.pageRotationAngle = 0;
  job.clipIgnoredAtStart = 0;
  job.annotationSheetNo = 1;
  job.pageColourState = 0;
  // The first sheet's tray; a job whose tray does not change per page keeps it.
  job.currentTray = job_TrayForPage(pdev);
  return job_SetBaseRotation(pdev) != 0 ? -1 : 0;
}

int job_WriteJobHeader(DriverPdev* pdev, std::uint32_t copyIndex) {
  if (pdev == nullptr) return -1;
  const bool store = FormStore(pdev);
  if (!store && job_WritePjlBlock(pdev, true, copyIndex) != 0) return -1;
  if (xl_WriteStreamHeader(pdev) != 0) return -1;
  if (store) return 0;
  if (job_OpenSession(pdev) != 0) return -1;
  return xl_CommentTrace(pdev, u"", tarndraw::kTraceTimeAndNames);
}

int job_WriteJobHeaderOnce(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  if (job_IsAborted(pdev) || !Started(pdev) || job_StoringPage(pdev)) return -1;
  pdev->job.jobFlags |= tarndraw::kJobHeaderPrepared;
  int rc = job_PrepareJobHeader(pdev);
  if (rc == 0) {
    std::memcpy(pdev->settingsSnapshot, pdev->devmode, sizeof pdev->settingsSnapshot);
    rc = job_ResetWriterState(pdev, true);
  }
  JobSettings& js = pdev->jobSettings;
  // Every page of a form-store job is stored; the form is written at the end.
  if (rc == 0 && js.formStoreMode) js.driverReplay = 1;
  // One job per fax recipient: every page is stored, and each recipient's
  // job gets its header, cover sheet, pages and trailer at the job end.
  const bool perRecipient = pdev->fax.faxMode != 0 && pdev->fax.perRecipientJobs != 0;
  if (rc == 0 && perRecipient) {
    rc = fax_PrepareCoverPaper(pdev);
    js.driverReplay = 1;
  }
  // The header now, unless it waits for the job's totals; a fax cover sheet
  // follows the header.
  const bool headerNow =
      !js.formStoreMode && !perRecipient && js.manualDuplex == 0 && js.totalPagesInHeader == 0;
  if (rc == 0 && headerNow) rc = job_WriteJobHeader(pdev, 0);
  if (rc == 0 && headerNow) rc = fax_WriteJobCover(pdev);
  if (rc == 0 && js.coverMode == 2 && js.driverReplay == 0) {
    // A blank cover sheet, with its back when it goes through duplex.
    if (job_EmitBlankPage(pdev, js.coverTray) != 0) rc = -1;
    if (rc == 0 && job_BlankBackIfCoverDuplex(pdev, js.coverTray) != 0) rc = -1;
  }
  if (rc != 0) {
    // Closing the aborted job's stream says nothing of why it failed: a
    // header that could not be built stays the cause.
    const DWORD error = GetLastError();
    job_AbortJob(pdev);
    if (tarndraw::IsJobHeaderError(error)) SetLastError(error);
    return -1;
  }
  return 0;
}

JobInfoLayout job_JobInfoLayout(const DriverPdev* pdev) {
  JobInfoLayout layout;
  if (pdev == nullptr) return layout;
  layout.mediaWidth = pdev->pageRecord.mediaPaper.width;
  layout.mediaLength = pdev->pageRecord.mediaPaper.length;
  layout.binding = pdev->pageRecord.binding;
  layout.nupCount = pdev->pageRecord.nupCount;
  return layout;
}

int job_WriteJobTrailer(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  int rc = 0;
  if (!FormStore(pdev)) rc |= job_TraceEvent(pdev, tarndraw::kTraceEndJob);
  rc |= job_CloseSession(pdev);
  rc |= job_SetJobInfoTotals(pdev, job_JobInfoLayout(pdev));
  if (!FormStore(pdev)) rc |= job_WritePjlBlock(pdev, false, 0);
  return rc != 0 ? -1 : 0;
}

int job_ReleaseMonitorJob(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  if (pdev->monitorJobHandle == nullptr) return 0;
  const int rc = ovm_ExecPellicAndRelease(pdev->monitorJobHandle);
  pdev->monitorJobHandle = nullptr;
  return rc == kOvmOk ? 0 : -1;
}
