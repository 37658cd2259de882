// The PDEV: its creation from the plug-in's DEVMODE, the hand-over of a
// running job to a new PDEV when the application resets its device context,
// the device surface, and the destruction.
#include <cstring>
#include <new>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/trace.h"
#include "tarndevmode/caps.h"
#include "tarndevmode/device_blocks.h"
#include "tarndevmode/printer_data.h"
#include "tarndraw/data_model_binding.h"
#include "tarndraw/ddi.h"
#include "tarndraw/fax.h"
#include "tarndraw/job.h"
#include "tarndraw/page_geometry.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/temp_file.h"
#include "tarndraw/xl_ctm_cache.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnrender/device_fonts.h"
#include "tarnrender/render.h"

namespace fid = tarndraw::fid;

namespace {

using tarndm::kDocumentPartSize;
using tarndm::kDriverDevmodeSize;

// Settings the PDEV code reads by FunctionID.
constexpr std::uint32_t kOneJobTextBytes = 49;

// Model kind of the fax models.
constexpr int kModelKindFax = 2;

// Trace categories of the DEVMODE dumps.
constexpr std::int32_t kDumpEnable = 0x10000;
constexpr std::int32_t kDumpReset = 0x20000;

// Undoes enable's steps 4 and 5 as far as they were passed.
struct EnableGuard {
  bool library = false;
  bool resourceFile = false;
  void Release() {
    if (resourceFile) utl_ReleaseResourceFile();
    if (library) dml_FreeLibrary();
    resourceFile = library = false;
  }
};

// The DEVMODE must be the plug-in's 5920-byte DcDevmode: anything else is
// not read beyond its public part.
bool IsDcDevmode(const DEVMODEW* dm) {
  if (dm == nullptr || dm->dmSize != tarndm::kPublicDevmodeSize) return false;
  if (static_cast<std::uint32_t>(dm->dmDriverExtra) + tarndm::kPublicDevmodeSize != tarndm::kDcDevmodeSize) return false;
  std::uint16_t marker = 0;
  std::memcpy(&marker, reinterpret_cast<const std::uint8_t*>(dm) + tarndm::kDcMarkerOffset, sizeof marker);
  return marker == tarndm::kDcDevmodeMarker;
}

// Undoes a failed enable and says why: `reason`, or, when `ownFirst`, the
// error the failing step set itself (a caller never reads error 0 after a
// failure).
void FailEnable(DriverPdev* pdev, EnableGuard* guard, DWORD reason, bool ownFirst = false) {
  const DWORD own = GetLastError();
  gd_FreePdev(pdev);
  guard->Release();
  SetLastError(ownFirst && own != ERROR_SUCCESS ? own : reason);
}

// A setting's value as the data model hands it out (value slot, type, size).
struct SettingValue {
  tarncore::FidValueHolder holder;
  std::uint16_t type = 0;
  std::int32_t size = 0;
};

bool ReadSetting(void* devmode, void* printerData, std::uint16_t id, SettingValue* out) {
  return dml_GetValue(id, devmode, printerData, &out->type, &out->size, &out->holder) == 0;
}

bool WriteSetting(void* devmode, void* printerData, std::uint16_t id, const SettingValue& v) {
  if (v.type == tarndm::kTypeString || v.type == tarndm::kTypeLogFont) {
    const void* p = v.holder.Pointer();
    return dml_SetValue(id, devmode, printerData, v.type, v.size, &p) == 0;
  }
  return dml_SetValue(id, devmode, printerData, v.type, v.size, v.holder.bytes) == 0;
}

// The byte offset of a text setting inside a DEVMODE, when `length` bytes
// from there lie inside it.
bool TextOffset(DriverPdev* pdev, std::uint16_t id, std::uint32_t length, std::size_t* offset) {
  const auto* text = reinterpret_cast<const std::uint8_t*>(gd_GetSettingString(pdev, id));
  if (text == nullptr || text < pdev->devmode || text >= pdev->devmode + kDriverDevmodeSize) return false;
  *offset = static_cast<std::size_t>(text - pdev->devmode);
  return *offset + length <= kDriverDevmodeSize;
}

// A resolution the model does not offer (a raw setting of 0, a pair the
// printer has no mode for) would reach the session's units, which a
// printer refuses, and GDI's coordinates. It is corrected before either is
// made: a vertical resolution the model does not pair with the horizontal
// one takes the pair's; a horizontal one the model does not offer takes its
// first resolution. A model without a list is taken at its word.
void CorrectResolution(DriverPdev* pdev) {
  const int count = cap_EnumResolutions(pdev->dddContext, nullptr);
  if (count <= 0) return;
  // Each option: its vertical resolution, then its horizontal one.
  std::vector<std::int32_t> pairs(2 * static_cast<std::size_t>(count));
  if (cap_EnumResolutions(pdev->dddContext, pairs.data()) != count) return;
  const std::int32_t x = gd_GetSettingShort(pdev, fid::kResolution);
  const std::int32_t y = gd_GetSettingShort(pdev, fid::kResolutionY);
  const std::int32_t* chosen = nullptr;
  for (int n = 0; n < count; ++n) {
    const std::int32_t* pair = &pairs[2 * static_cast<std::size_t>(n)];
    if (pair[1] != x) continue;
    if (pair[0] == y) return;
    if (chosen == nullptr) chosen = pair;
  }
  if (chosen == nullptr) chosen = pairs.data();
  trc_Printf(u"Resolution %d x %d is not offered: %d x %d used", x, y, chosen[1], chosen[0]);
  gd_SetSettingShort(pdev, fid::kResolution, static_cast<std::int16_t>(chosen[1]));
  gd_SetSettingShort(pdev, fid::kResolutionY, static_cast<std::int16_t>(chosen[0]));
}

// A booklet's sheets are printed on both sides and folded across their
// long sides: asked for one-sided, the sheets would carry half a spread
// each. Such a booklet turns its sheets over the short edge.
void CorrectBookletDuplex(DriverPdev* pdev) {
  if (gd_GetSettingShort(pdev, fid::kLayout) != fid::kLayoutValueBooklet ||
      gd_GetSettingShort(pdev, fid::kDuplex) != fid::kDuplexValueSimplex)
    return;
  trc_Printf(u"A booklet is printed on both sides: short-edge duplex used");
  gd_SetSettingShort(pdev, fid::kDuplex, fid::kDuplexValueShortEdge);
}

void MovePageGeometry(PageGeometry* to, PageGeometry* from) {
  gd_FreePageGeometry(to);
  *to = *from;
  from->paperRecord = nullptr;
}

// The running job's settings at a reset: the job keeps its own; only the
// page set-up (orientation, paper, source and, when the settings say so,
// duplex) comes from the application's new DEVMODE. False when one of them
// cannot be read or written.
bool ResetJobSettings(DriverPdev* oldPdev, DriverPdev* newPdev, std::vector<std::uint8_t>* settings) {
  settings->assign(oldPdev->devmode, oldPdev->devmode + kDriverDevmodeSize);
  std::vector<std::uint16_t> ids = {fid::kOrientation, fid::kPaperSize, fid::kPaperLength,
                                    fid::kPaperWidth,  fid::kFormName,  fid::kDefaultSource};
  if (gd_GetSettingInt(oldPdev, fid::kDuplexFollowsReset) != 0) ids.push_back(fid::kDuplex);
  for (std::uint16_t id : ids) {
    SettingValue v;
    if (!ReadSetting(newPdev->devmode, newPdev->printerData, id, &v) ||
        !WriteSetting(settings->data(), newPdev->printerData, id, v))
      return false;
  }
  return true;
}

// What a started document keeps across a reset: the printer's state, the
// fonts downloaded for it and the page's transformation cache.
void MoveDocumentState(DriverPdev* oldPdev, DriverPdev* newPdev) {
  newPdev->stateCache = oldPdev->stateCache;
  newPdev->downloadBudget = oldPdev->downloadBudget;
  oldPdev->downloadBudget.fonts = nullptr;
  newPdev->pageCtmCache = oldPdev->pageCtmCache;
  newPdev->pageCtmCache->owner = newPdev;
  oldPdev->pageCtmCache = nullptr;
}

// The job's state and the objects it owns move to the new PDEV; the old one
// keeps none of them, so that disabling it frees nothing the job uses.
void MoveJobObjects(DriverPdev* oldPdev, DriverPdev* newPdev) {
  newPdev->jobId = oldPdev->jobId;
  newPdev->jobSettings = oldPdev->jobSettings;
  newPdev->pageRecord = oldPdev->pageRecord;
  newPdev->job = oldPdev->job;
  newPdev->pageBaseRotation = oldPdev->pageBaseRotation;
  newPdev->stream = oldPdev->stream;
  oldPdev->stream = nullptr;
  newPdev->openImageEnd = oldPdev->openImageEnd;
  oldPdev->openImageEnd = nullptr;
  newPdev->fax = oldPdev->fax;
  oldPdev->fax.recipients = nullptr;
  newPdev->marginRecord = oldPdev->marginRecord;
  newPdev->pageMargins = oldPdev->pageMargins;
  newPdev->pageMarginsSet = oldPdev->pageMarginsSet;
  newPdev->extState = oldPdev->extState;
  oldPdev->extState.passHeld = nullptr;
  oldPdev->extState.passHeldSize = oldPdev->extState.passHeldRoom = oldPdev->extState.passHolding = 0;
  oldPdev->extState.passSegment = nullptr;
  oldPdev->extState.passSegmentSize = oldPdev->extState.passSegmentRoom = 0;
  newPdev->blobASize = oldPdev->blobASize;
  newPdev->blobA = oldPdev->blobA;
  newPdev->blobBSize = oldPdev->blobBSize;
  newPdev->blobB = oldPdev->blobB;
  oldPdev->blobA = oldPdev->blobB = nullptr;
  oldPdev->blobASize = oldPdev->blobBSize = 0;
  newPdev->render = oldPdev->render;
  oldPdev->render = RenderObjects{};
  newPdev->monitorJobId = oldPdev->monitorJobId;
  newPdev->monitorJobHandle = oldPdev->monitorJobHandle;
  oldPdev->monitorJobHandle = nullptr;
  newPdev->filterModules[0] = oldPdev->filterModules[0];
  newPdev->filterModules[1] = oldPdev->filterModules[1];
  oldPdev->filterModules[0] = oldPdev->filterModules[1] = nullptr;
  newPdev->rotateBuffer = oldPdev->rotateBuffer;
  oldPdev->rotateBuffer = nullptr;
  newPdev->pjlHeaderSet = oldPdev->pjlHeaderSet;
  oldPdev->pjlHeaderSet = nullptr;
  newPdev->annotationParts = oldPdev->annotationParts;
  oldPdev->annotationParts = nullptr;
  newPdev->jobInfo = oldPdev->jobInfo;
  oldPdev->jobInfo = nullptr;
}

}  // namespace

DriverPdev* gd_EnablePdev(DEVMODEW* devmode, LPWSTR /*logicalAddress*/, ULONG patternCount, HSURF* patterns,
                          ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                          HDEV engineDevice, LPWSTR /*deviceName*/, HANDLE printer) {
  if (gdiInfo == nullptr || devInfo == nullptr || engineDevice == nullptr || printer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }

  HANDLE heap = HeapCreate(0, tarndraw::kPdevHeapInitialSize, 0);
  if (heap == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* memory = HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(DriverPdev));
  if (memory == nullptr) {
    HeapDestroy(heap);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* pdev = new (memory) DriverPdev{};
  pdev->heap = heap;
  pdev->printerHandle = printer;
  pdev->engineDevice = engineDevice;

  EnableGuard guard;
  if (!dml_LoadLibrary(utl_GetModuleHandle())) {
    FailEnable(pdev, &guard, ERROR_MOD_NOT_FOUND, true);
    return nullptr;
  }
  guard.library = true;
  utl_AcquireResourceFile();
  guard.resourceFile = true;

  if (!IsDcDevmode(devmode)) {
    FailEnable(pdev, &guard, ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A local copy of the settings block whose dmDriverExtra says what a
  // driver DEVMODE's document part holds.
  std::vector<std::uint8_t> local(kDriverDevmodeSize);
  std::memcpy(local.data(), devmode, kDriverDevmodeSize);
  dml_SetValueV(local.data(), nullptr, fid::kDriverExtra, tarndm::kTypeWord, sizeof(WORD),
                static_cast<WORD>(tarndm::kDriverExtraSize));
  const auto* dc = reinterpret_cast<const std::uint8_t*>(devmode);
  std::memcpy(&pdev->marginRecord, dc + tarndm::kDcMarginRecordOffset, sizeof pdev->marginRecord);
  std::memcpy(&pdev->catalogueSelector, dc + tarndm::kDcCatalogueSelectorOffset, sizeof pdev->catalogueSelector);
  std::memcpy(&pdev->colourModeLock, dc + tarndm::kDcColourModeLockOffset, sizeof pdev->colourModeLock);

  {
    tarncore::SlotLock lock(tarncore::kSlotModelDatabase);
    pdev->dddContext = ddd_OpenContext(printer);
  }
  if (pdev->dddContext == nullptr) {
    FailEnable(pdev, &guard, ERROR_INVALID_DATA, true);  // the printer's model cannot be read
    return nullptr;
  }
  pdev->modelFile = &pdev->dddContext->primary;
  pdev->modelFile2 = &pdev->dddContext->shared;

  pdev->ddiState = 0;
  pdev->signature = pdev->signature2 = tarndraw::kPdevSignature;
  pdev->printerData = static_cast<std::uint8_t*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, tarndm::kPrinterDataSize));
  if (pdev->printerData == nullptr) {
    FailEnable(pdev, &guard, ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!pd_LoadPrinterData(printer, pdev->printerData, pdev->dddContext)) {
    FailEnable(pdev, &guard, ERROR_INVALID_DATA, true);
    return nullptr;
  }
  // The device part stays zero until the plug-in sends it or a reset moves it.
  std::memcpy(pdev->devmode, local.data(), kDocumentPartSize);
  CorrectResolution(pdev);
  CorrectBookletDuplex(pdev);
  if (!gd_ComputePaperGeometry(pdev)) {
    FailEnable(pdev, &guard, ERROR_INVALID_PARAMETER);  // a paper the job cannot be laid out on
    return nullptr;
  }
  pdev->copyCount = static_cast<std::uint32_t>(gd_GetSettingShort(pdev, fid::kCopies));
  pdev->fontSubTable = pd_GetFontSubTable(printer, pdev->dddContext);
  if (pdev->fontSubTable == nullptr) {
    FailEnable(pdev, &guard, ERROR_NOT_ENOUGH_MEMORY, true);
    return nullptr;
  }
  // A scale of 0 (or below) means unscaled, as it does for GDIINFO's sizes.
  std::int32_t scale = gd_GetSettingShort(pdev, fid::kScale);
  if (scale <= 0) scale = 100;
  pdev->logPixels = static_cast<std::uint32_t>(gd_GetSettingShort(pdev, fid::kResolution) * scale / 100);
  // A PDEV whose device fonts cannot be built prints without them.
  txt_BuildDeviceFontList(pdev);
  pdev->fax.faxModel = utl_GetModelKind(pdev->modelFile) == kModelKindFax ? 1 : 0;
  pdev->startDocPreSeen = 0;

  if (!gd_FillGdiInfo(pdev, &pdev->marginRecord, gdiInfoSize, gdiInfo) ||
      !gd_FillDevInfo(pdev, devInfoSize, devInfo)) {
    if (pdev->palette != nullptr) EngDeletePalette(pdev->palette);
    FailEnable(pdev, &guard, ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The driver has no standard patterns.
  for (ULONG i = 0; patterns != nullptr && i < patternCount; ++i) patterns[i] = nullptr;

  job_UseModelTempFileRoot(pdev->modelFile);
  trc_DumpSettingIds(kDumpEnable, u"<INPUT  DEVMODE>", local.data(), pdev->printerData);
  trc_DumpSettingIds(kDumpEnable, u"<OUTPUT DEVMODE>", pdev->devmode, pdev->printerData);
  return pdev;
}

BOOL gd_ResetPdev(DriverPdev* oldPdev, DriverPdev* newPdev) {
  if (!gd_IsValidPdev(oldPdev) || !gd_IsValidPdev(newPdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool documentStarted = (oldPdev->ddiState & tarndraw::kDdiDocumentStarted) != 0;
  const bool jobMoves = documentStarted || oldPdev->startDocPreSeen != 0;
  if (documentStarted && oldPdev->pageCtmCache == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }

  // Everything that can fail is decided before anything moves: a refused
  // reset leaves the old PDEV with its job, the new one untouched.
  const bool jobOpen = jobMoves && job_IsJobOpen(oldPdev);
  std::vector<std::uint8_t> settings;
  if (jobMoves) {
    const std::int32_t flags = oldPdev->job.jobFlags;
    if ((flags & tarndraw::kJobAborted) != 0 || (flags & tarndraw::kJobPageOpen) != 0 ||
        (newPdev->job.jobFlags & tarndraw::kJobAborted) != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (jobOpen && !ResetJobSettings(oldPdev, newPdev, &settings)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  std::size_t stampOld = 0, stampNew = 0;
  const bool oneJobText = TextOffset(oldPdev, fid::kOneJobText, kOneJobTextBytes, &stampOld) &&
                          TextOffset(newPdev, fid::kOneJobText, kOneJobTextBytes, &stampNew);

  if (documentStarted) MoveDocumentState(oldPdev, newPdev);
  if (jobMoves) {
    MoveJobObjects(oldPdev, newPdev);
    if (jobOpen) {
      std::memcpy(newPdev->devmode, settings.data(), kDriverDevmodeSize);
      MovePageGeometry(&newPdev->sheetPaper, &oldPdev->sheetPaper);
      if (oldPdev->jobSettings.followDocumentPaper == 0)
        MovePageGeometry(&newPdev->outputPaper, &oldPdev->outputPaper);
    } else {
      std::memcpy(newPdev->devmode + kDocumentPartSize, oldPdev->devmode + kDocumentPartSize,
                  tarndm::kDevicePartSize);
      // The fax settings that hold for this one job stay with it.
      if (newPdev->fax.faxModel != 0)
        fax_CopyOneTimeSettings(newPdev->devmode, newPdev->printerData, oldPdev->devmode, oldPdev->printerData);
    }
    newPdev->ddiState |= tarndraw::kDdiResetContinues |
                         (oldPdev->ddiState & (tarndraw::kDdiDocumentStarted | tarndraw::kDdiPageStarted));
    job_MarkResetPdev(newPdev, oldPdev);
    newPdev->startDocPreSeen = oldPdev->startDocPreSeen;
  }
  std::memcpy(newPdev->settingsSnapshot, oldPdev->settingsSnapshot, kDriverDevmodeSize);
  if (oneJobText) std::memcpy(newPdev->devmode + stampNew, oldPdev->devmode + stampOld, kOneJobTextBytes);

  trc_DumpSettingIds(kDumpReset, u"<OLD DEVMODE>", oldPdev->devmode, oldPdev->printerData);
  trc_DumpSettingIds(kDumpReset, u"<NEW DEVMODE>", newPdev->devmode, newPdev->printerData);
  return TRUE;
}

void gd_CompletePdev(DriverPdev* pdev, HDEV engineDevice) {
  if (!gd_IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  pdev->engineDevice = engineDevice;
}

HSURF gd_EnableSurface(DriverPdev* pdev) {
  if (!gd_IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::int32_t dpi = gd_GetSettingShort(pdev, fid::kResolution);
  const PageGeometry& paper = pdev->documentPaper;
  SIZEL size{gd_UnitsToDots(paper.areaRight - paper.areaLeft, dpi),
             gd_UnitsToDots(paper.areaBottom - paper.areaTop, dpi)};
  HSURF surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), size, BMF_24BPP);
  if (surface == nullptr) return nullptr;
  if (!EngAssociateSurface(surface, pdev->engineDevice, tarndraw::kSurfaceHooks)) {
    EngDeleteSurface(surface);
    return nullptr;
  }
  pdev->surface = surface;
  return surface;
}

void gd_DisableSurface(DriverPdev* pdev) {
  if (!gd_IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  job_FreeJobState(pdev);
  if (pdev->surface != nullptr) EngDeleteSurface(pdev->surface);
  pdev->surface = nullptr;
}

void gd_DisablePdev(DriverPdev* pdev) {
  if (!gd_IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  job_FreeJobState(pdev);
  if (pdev->palette != nullptr) EngDeletePalette(pdev->palette);
  pdev->palette = nullptr;
  gd_FreePdev(pdev);
  utl_ReleaseResourceFile();
  dml_FreeLibrary();
}

void gd_FreePdev(DriverPdev* pdev) {
  if (pdev == nullptr) return;
  txt_FreeDeviceFontList(pdev);
  if (pdev->fontSubTable != nullptr) GlobalFree(pdev->fontSubTable);
  pdev->fontSubTable = nullptr;
  if (pdev->printerData != nullptr) HeapFree(pdev->heap, 0, pdev->printerData);
  pdev->printerData = nullptr;
  if (pdev->dddContext != nullptr) ddd_CloseContext(pdev->dddContext);
  pdev->dddContext = nullptr;
  pdev->modelFile = pdev->modelFile2 = nullptr;
  gd_FreePageGeometry(&pdev->documentPaper);
  gd_FreePageGeometry(&pdev->outputPaper);
  gd_FreePageGeometry(&pdev->sheetPaper);
  if (pdev->blobB != nullptr) GlobalFree(pdev->blobB);
  if (pdev->blobC != nullptr) GlobalFree(pdev->blobC);
  pdev->blobB = pdev->blobC = nullptr;
  pdev->blobBSize = 0;
  // Fonts of a page that was never sent (the job was left unfinished):
  // their records go, nothing is written.
  txt_ResetPageDownloadBudget(pdev);
  // The heap holds the PDEV itself: clear the signatures so that a stale
  // pointer is never taken for a live PDEV, then let the heap go.
  pdev->signature = pdev->signature2 = 0;
  HANDLE heap = pdev->heap;
  pdev->~DriverPdev();
  HeapDestroy(heap);
}
