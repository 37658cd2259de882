// Sheets and logical pages of a job: the tray and paper of each sheet, when a
// sheet and a page open and close, what is written for them (page begin with
// colour hint, media source and size, page matrix, page end), blank back
// sides and inserted sheets, and the annotation state the drawing code asks
// about.
#include <cstring>

#include "tarncore/fid.h"
#include "tarndraw/form_overlay.h"
#include "tarndraw/job.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/page_place.h"
#include "tarndraw/page_replay.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_stream.h"
#include "tarndraw/xl_writer.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"

namespace fid = tarndraw::fid;

namespace {

// Values of the settings that choose a sheet's tray.
constexpr std::int16_t kSourceFromTraySetting = 15;   // setting 13: take setting 265
constexpr std::int16_t kTrayFromDefaultSource = 258;  // setting 265: take setting 13
constexpr std::uint8_t kTraySelectionBySetting = 2;   // setting 457: setting 265 decides
// Word-0 feature: the DEVMODE's default source chooses the tray.
constexpr std::uint32_t kFeatureDefaultSource = 0x10;
// The model's list-record duplex byte exists from this file format on.
constexpr DWORD kFormatWithDuplexByte = 512;

using tarndraw::kCoverModeFirstPage;
constexpr std::int32_t kColourGray = 1, kColourColour = 2, kColourPerPage = 0;
// A size of a range paper that the printer knows as A4.
constexpr std::int16_t kA4Width = 2100, kA4Length = 2970;
constexpr float kTenthsPerMillimetre = 10.0f;

// Whether the page now being stored keeps records of this kind (a stored
// page holds marks that its replay turns into the real output).
bool StoredWith(const DriverPdev* p, std::uint32_t kind) {
  return job_StoringPage(p) && (p->job.storeFlags & kind) != 0;
}
// Stores the mark that follows a page end, when the stored page keeps such
// marks; nothing otherwise.
int MarkPageEnd(DriverPdev* p) {
  if (!StoredWith(p, tarndraw::kStoreKindEndMark)) return 0;
  return spl_PageStoreMark(p->stream, tarndraw::kRecordEndAfterEndPage, 0, nullptr);
}
bool InBracket(const DriverPdev* p) { return p->job.annotationBracket != 0; }
bool Annotates(const DriverPdev* p) {
  return p->jobSettings.annotatePerPage != 0 || p->jobSettings.annotatePerSheet != 0;
}
bool Duplex(const DriverPdev* p) { return p->jobSettings.sidesPerSheet == 2; }

// A model list record (tray kind 5, media-type kind 6) or group record (kind
// 19) by its id; null when it cannot be read.
template <typename Record>
Record* LoadRecord(DriverPdev* pdev, int kind, std::int32_t id) {
  if (pdev->modelFile == nullptr || id < 0 || id > 0xFFFF) return nullptr;
  DddRecord* r = nullptr;
  if (ddd_LoadRecordAt(0, pdev->modelFile, pdev->modelFile2, kind, static_cast<WORD>(id), 0, &r) != kDddOk ||
      r == nullptr)
    return nullptr;
  if (r->type != kind) {
    ddd_FreeRecord(r);
    return nullptr;
  }
  return static_cast<Record*>(r);
}

bool FormatHasDuplexByte(const DddRecord* r) { return r->file != nullptr && r->file->formatNumber >= kFormatWithDuplexByte; }

// 0 when the record says the paper goes through simplex only; a record that
// cannot be read counts as duplex-capable.
bool ListSaysNoDuplex(DriverPdev* pdev, int kind, std::int32_t id) {
  auto* r = LoadRecord<DddListRecord>(pdev, kind, id);
  if (r == nullptr) return false;
  const bool no = FormatHasDuplexByte(r) && r->flag == 0;
  ddd_FreeRecord(r);
  return no;
}

bool GroupSaysNoDuplex(DriverPdev* pdev, std::int32_t id) {
  auto* r = LoadRecord<DddGroupRecord>(pdev, tarnmodel::kKindGroup, id);
  if (r == nullptr) return false;
  const bool no = FormatHasDuplexByte(r) && r->flag == 0;
  ddd_FreeRecord(r);
  return no;
}

const DddPaperRecord* ModelPaper(const PageGeometry& g) {
  const DddRecord* r = g.paperRecord;
  return r != nullptr && r->type == tarnmodel::kKindPaper ? static_cast<const DddPaperRecord*>(r) : nullptr;
}

// Copies one page geometry over another (the sheet's paper becomes the
// output paper). Each geometry owns its model paper record, so the copy
// loads a record of its own instead of sharing the source's.
void CopyGeometry(DriverPdev* pdev, PageGeometry* to, const PageGeometry& from) {
  gd_FreePageGeometry(to);
  *to = from;
  const DddPaperRecord* paper = ModelPaper(from);
  to->paperRecord = paper != nullptr ? LoadRecord<DddPaperRecord>(pdev, tarnmodel::kKindPaper, paper->id) : nullptr;
}

std::int16_t ShortSetting(DriverPdev* pdev, std::uint16_t id) { return gd_GetSettingShort(pdev, id); }

// Counts a written side: the sheet moves on to its next side and the list
// of cells drawn on the side is emptied.
void SideDone(DriverPdev* pdev, bool annotationSheet) {
  JobState& job = pdev->job;
  ++job.sidesWritten;
  ++job.sideOnSheet;
  if (annotationSheet) ++job.annotationSheetNo;
  job.cellOnSheet = 0;
  job.clipIgnoredAtStart = 0;
  job.jobFlags &= ~tarndraw::kJobSheetOpen;
}

// The sheet's page begin: orientation hint, colour, tray and size.
int EmitSheetBegin(DriverPdev* pdev) {
  if (pdev->jobSettings.informOrientation != 0 && xl_Comment(pdev, "InformOrientation") != 0) return -1;
  PageBegin begin;
  if (job_PageColourCode(pdev, false, &begin.colourCode) != 0) return -1;
  if (job_MediaSourceOf(pdev, pdev->job.currentTray, &begin.mediaSource) != 0) return -1;
  if (job_MediaSizeOf(pdev, &begin) != 0) return -1;
  return job_BeginPage(pdev, begin);
}

// The form is measured at every page begin; its stream is defined once,
// before the job's first side (booklets and manual duplex define theirs when
// their pages are replayed).
int FormBeforePage(DriverPdev* pdev) {
  const JobSettings& js = pdev->jobSettings;
  JobState& job = pdev->job;
  const bool define = job.formDefined == 0 && job.sidesWritten == 0 && js.booklet == 0 && js.manualDuplex == 0;
  if (ovl_DefineFormStreams(pdev, define ? 1 : 0, &job.formLength, &job.formColourMode, 0) != 0) return -1;
  if (define && job.formLength != 0) job.formDefined = 1;
  return 0;
}

// The form under the page, once the page is begun.
int FormOnPage(DriverPdev* pdev, const PageBegin& begin) {
  const JobSettings& js = pdev->jobSettings;
  if (js.booklet != 0 || js.formOverlayMode == 0 || begin.blank || pdev->job.formLength == 0) return 0;
  return ovl_ExecFormStream(pdev) != 0 ? -1 : 0;
}

}  // namespace

// --- what the rendering code asks -------------------------------------------------------------

int job_IsAnnotationPass(const DriverPdev* pdev) {
  if (pdev == nullptr) return 0;
  if (InBracket(pdev)) return Annotates(pdev) ? 1 : 0;
  return pdev->job.overlayFlag != 0 ? 1 : 0;
}

int job_IsClipIgnored(const DriverPdev* pdev) {
  if (pdev == nullptr) return 0;
  if (!InBracket(pdev)) return pdev->job.overlayFlag != 0 ? 1 : 0;
  if (!Annotates(pdev)) return 0;
  if (pdev->job.overlayFlag != 0) return 1;
  return pdev->jobSettings.annotatePerSheet != 0 ? 1 : 0;
}

int job_AnnotationSecondPass(const DriverPdev* pdev) {
  if (pdev == nullptr || !InBracket(pdev) || !Annotates(pdev)) return 0;
  return pdev->jobSettings.annotateTextTwice != 0 ? 1 : 0;
}

int gd_SetAnnotationMode(DriverPdev* pdev, int bracket, int overlay) {
  if (pdev == nullptr) return -1;
  constexpr std::int32_t kOpen = tarndraw::kJobStarted | tarndraw::kJobHeaderPrepared | tarndraw::kJobSheetOpen;
  if ((pdev->job.jobFlags & kOpen) != kOpen) return -1;
  if (bracket == 1) {
    pdev->job.annotationBracket = 1;
    if (!Annotates(pdev)) return -1;
  } else {
    pdev->job.annotationBracket = 0;
  }
  pdev->job.overlayFlag = overlay == 1 ? 1 : 0;
  return 0;
}

// --- tray, duplex and sheet change ----------------------------------------------------------

std::int16_t job_TrayForPage(DriverPdev* pdev) {
  if (pdev == nullptr) return tarndraw::kTrayAutomatic;
  JobSettings& js = pdev->jobSettings;
  ModelFeatureBits features{};
  const bool byDefaultSource =
      utl_GetModelFeatureBits(pdev->modelFile, &features) && (features.words[0] & kFeatureDefaultSource) != 0 &&
      (fid_GetEffectiveInt(pdev->devmode, pdev->printerData, fid::kTraySelection) & 0xFF) != kTraySelectionBySetting;
  std::int16_t tray;
  if (byDefaultSource) {
    tray = ShortSetting(pdev, fid::kDefaultSource);
    if (tray == kSourceFromTraySetting) {
      tray = ShortSetting(pdev, fid::kTray);
    } else if (js.coverMode == kCoverModeFirstPage) {
      js.coverMode = 0;
    }
  } else {
    tray = ShortSetting(pdev, fid::kTray);
    if (tray == kTrayFromDefaultSource) {
      tray = ShortSetting(pdev, fid::kDefaultSource);
      if (js.coverMode == kCoverModeFirstPage) js.coverMode = 0;
    }
  }
  const JobState& job = pdev->job;
  if (job.sidesWritten == 0) {
    js.firstTray = tray;
    if (js.coverMode == kCoverModeFirstPage && !job_TrayCanDuplex(pdev, pdev->pageRecord.mediaPaper, js.coverTray))
      js.coverSimplex = 1;
  }
  if (js.booklet) return js.firstTray;
  if (pdev->pageRecord.nupCount > 1) tray = js.firstTray;
  if (js.coverMode == kCoverModeFirstPage) {
    const bool coverSide =
        job.sidesWritten == 0 || (js.sidesPerSheet == 2 && job.sidesWritten == 1 && js.coverSimplex == 0);
    if (coverSide) return js.coverTray;
    js.coverMode = 0;  // the cover is done
  }
  return tray;
}

int job_TrayCanDuplex(DriverPdev* pdev, const PaperRecord& media, std::int16_t tray) {
  if (pdev == nullptr) return 0;
  if (tray == tarndraw::kTrayAutomatic && media.duplex == 0) return 0;
  if (ListSaysNoDuplex(pdev, tarnmodel::kKindSourceList, tray)) return 0;
  if (tray == tarndraw::kTrayBypass) {
    if (media.duplex == 0) return 0;
    if (GroupSaysNoDuplex(pdev, ShortSetting(pdev, fid::kBypassGroup))) return 0;
  }
  // The output bin must take turned sheets too.
  const std::int16_t bin = ShortSetting(pdev, fid::kOutputTray);
  if (bin != 0 && ListSaysNoDuplex(pdev, tarnmodel::kKindBinList, bin)) return 0;
  return 1;
}

int job_BackSidePending(DriverPdev* pdev, int kind) {
  if (pdev == nullptr || !Duplex(pdev)) return 0;
  const JobSettings& js = pdev->jobSettings;
  const PageRecord& record = pdev->pageRecord;
  if (kind == tarndraw::kPendingCoverBack) return job_TrayCanDuplex(pdev, record.mediaPaper, js.coverTray);
  if (pdev->job.sideOnSheet != 1 || js.booklet != 0) return 0;
  // The job asked the printer for duplex: a copy that ends on a front gets
  // its blank back even on media the model says cannot take both sides,
  // since a printer that duplexes it anyway would put the next copy's first
  // page on that back. At worst a sheet goes through with an empty back.
  if (kind == tarndraw::kPendingAtJobEnd && js.collateByDriver != 0) return 1;
  if (!job_TrayCanDuplex(pdev, record.mediaPaper, pdev->job.currentTray)) return 0;
  if (js.reverseOrder != 0 || js.manualDuplex != 0) return 1;
  if (kind == tarndraw::kPendingAtJobEnd) return 0;
  return js.collateByDriver != 0 && !job_SamePaper(record.mediaPaper, record.prevMediaPaper) ? 1 : 0;
}

int job_DetectSheetChange(DriverPdev* pdev) {
  if (pdev == nullptr) return 0;
  JobSettings& js = pdev->jobSettings;
  PageRecord& record = pdev->pageRecord;
  JobState& job = pdev->job;
  int changed = 0;
  if (js.perPageTray != 0 || js.coverMode == kCoverModeFirstPage) {
    const std::int16_t tray = job_TrayForPage(pdev);
    if (tray != job.currentTray) {
      job.currentTray = tray;
      changed = 1;
    }
  }
  if (js.followDocumentPaper != 0) {
    const bool sizeChanged = record.sizeChanged != 0;
    const PaperRecord& other = sizeChanged ? record.prevMediaPaper : record.docPaper;
    if (!job_SamePaper(other, record.mediaPaper)) {
      if (!sizeChanged) record.mediaPaper = record.docPaper;
      if (js.coverMode == kCoverModeFirstPage && Duplex(pdev) && job.sidesWritten == 1 &&
          ShortSetting(pdev, fid::kTray) == tarndraw::kTrayAutomatic)
        job.currentTray = tarndraw::kTrayAutomatic;
      if (job.currentTray == tarndraw::kTrayAutomatic) changed = 1;
    }
  }
  if (js.manualDuplex != 0) {
    // Both passes go through the printer on the first sheet's paper: a
    // sheet of other paper gives manual duplex up for the rest of the job.
    if (job.duplexMediaKept == 0) {
      job.duplexMedia = record.mediaPaper;
      job.duplexMediaKept = 1;
    } else if (!job_SamePaper(job.duplexMedia, record.mediaPaper)) {
      js.manualDuplex = 0;
      job.manualDuplexPass |= tarndraw::kDuplexGivenUp;
    }
  }
  return changed;
}

// --- sheets ----------------------------------------------------------------------------------

int job_PreparePage(DriverPdev* pdev) {
  if (pdev == nullptr || job_HasFlag(pdev, tarndraw::kJobPageOpen)) return -1;
  PageRecord& record = pdev->pageRecord;
  record.prevMediaPaper = record.mediaPaper;
  if (job_HasFlag(pdev, tarndraw::kJobGeometryStale)) {
    const PaperRecord before = record.docPaper;
    if (job_BuildDocumentPaper(pdev) != 0) return -1;
    if (!job_SamePaper(before, record.docPaper) && pdev->jobSettings.followDocumentPaper != 0 &&
        job_BuildMediaPaper(pdev) != 0)
      return -1;
  }
  return 0;
}

int job_StartSheetCell(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  if (job_HasFlag(pdev, tarndraw::kJobSheetOpen | tarndraw::kJobPageOpen)) return -1;
  JobSettings& js = pdev->jobSettings;
  JobState& job = pdev->job;
  job.jobFlags |= tarndraw::kJobSheetOpen;

  // The extension escapes' forced colour mode is not received yet: the
  // job's colour mode decides.
  job.pageColourState = js.colourMode;
  if (job_ResetWriterState(pdev, false) != 0) return -1;
  if (js.booklet == 0 && pdev->pageRecord.nupCount < 2 && job_SetSheetBaseRotation(pdev) != 0) return -1;

  const int changed = job_DetectSheetChange(pdev);
  if (changed && Duplex(pdev) && job.sidesWritten > 0) {
    // The sheet before ends on its front: its back stays blank, on its paper.
    const bool pending = job_BackSidePending(pdev, tarndraw::kPendingOnSheetChange) != 0;
    int rc;
    if (pending) {
      std::swap(pdev->outputPaper, pdev->sheetPaper);
      rc = job_BlankBackSide(pdev, true);
      std::swap(pdev->outputPaper, pdev->sheetPaper);
    } else {
      rc = job_BlankBackSide(pdev, false);
    }
    if (rc != 0) return -1;
    job.jobFlags |= tarndraw::kJobSheetOpen;  // the blank side closed the sheet before
  }
  CopyGeometry(pdev, &pdev->sheetPaper, pdev->outputPaper);

  if (job.sidesWritten > 0) {
    if (changed) {
      ++job.sheetsDone;
      if (job.sideOnSheet >= js.sidesPerSheet) job.sideOnSheet = 0;
    } else if (job.sideOnSheet >= js.sidesPerSheet) {
      ++job.sheetsDone;
      job.sideOnSheet = 0;
    }
  }

  bool storeStarted = false;
  if (js.insertSheets != 0) {
    for (std::uint16_t& before : js.insertBefore) {
      if (before == 0 || before != job.sheetsDone + 1) continue;
      // The inserted sheets go where the sheet's own page goes.
      if (!storeStarted && job_BuffersOrReplays(pdev)) {
        if (job_StartStoredSheet(pdev, false) != 0) return -1;
        storeStarted = true;
      }
      if (job_ResetWriterState(pdev, false) != 0 || job_EmitBlankPage(pdev, js.insertTray) != 0) return -1;
      if (job_BackSidePending(pdev, tarndraw::kPendingCoverBack) && job_EmitBlankPage(pdev, js.insertTray) != 0)
        return -1;
      before = 0;  // each inserted sheet once
    }
  }

  if (job_StartStoredSheet(pdev, storeStarted) != 0) return -1;
  return EmitSheetBegin(pdev);
}

// --- page begin ------------------------------------------------------------------------------

int job_PageColourCode(DriverPdev* pdev, bool blank, std::uint8_t* code) {
  if (pdev == nullptr || code == nullptr) return -1;
  const std::int32_t mode = pdev->jobSettings.colourMode;
  if (blank) {
    *code = mode != kColourPerPage ? tarndraw::kPageCodeBlank : tarndraw::kPageCodeGray;
    pdev->job.jobInfoColourCode = 0;
    return 0;
  }
  std::int32_t colour = mode;
  if (mode == kColourPerPage) {
    const std::int32_t state = pdev->job.pageColourState;
    if (state == tarndraw::kPageColourUnset || state == tarndraw::kPageColourGray) colour = kColourGray;
    else if (state == tarndraw::kPageColourColour) colour = kColourColour;
    else return -1;
  }
  if (colour == kColourGray) *code = tarndraw::kPageCodeGray;
  else if (colour == kColourColour) *code = tarndraw::kPageCodeColour;
  else return -1;
  pdev->job.jobInfoColourCode = 2;
  return 0;
}

int job_MediaSourceOf(DriverPdev* pdev, std::int16_t tray, std::uint8_t* source) {
  if (pdev == nullptr || source == nullptr) return -1;
  auto* r = LoadRecord<DddListRecord>(pdev, tarnmodel::kKindSourceList, tray);
  if (r == nullptr) return -1;
  *source = static_cast<std::uint8_t>(r->value);
  ddd_FreeRecord(r);
  pdev->job.pageTrayValue = tray;
  return 0;
}

int job_MediaSizeOf(DriverPdev* pdev, PageBegin* begin) {
  if (pdev == nullptr || begin == nullptr) return -1;
  const DddPaperRecord* paper = ModelPaper(pdev->outputPaper);
  if (paper == nullptr) return -1;
  const PaperRecord& media = pdev->pageRecord.mediaPaper;
  begin->sizeCode = paper->paperClass;
  begin->customSize = false;
  const bool range = paper->size.x != paper->sizeSecond.x || paper->size.y != paper->sizeSecond.y;
  if (range) {
    if (begin->sizeCode != tarndraw::kMediaSizeCustom) return -1;
    if (media.width == kA4Width && media.length == kA4Length) {
      begin->sizeCode = xlenum::kA4Paper;
      return 0;
    }
  } else if (begin->sizeCode != tarndraw::kMediaSizeCustom) {
    return 0;
  }
  begin->customSize = true;
  begin->customWidth = static_cast<float>(media.width) / kTenthsPerMillimetre;
  begin->customLength = static_cast<float>(media.length) / kTenthsPerMillimetre;
  return 0;
}

int job_BeginPage(DriverPdev* pdev, const PageBegin& begin) {
  if (pdev == nullptr || !job_HasFlag(pdev, tarndraw::kJobHeaderPrepared)) return -1;
  // Form streams and overlays come with the form code.
  if (StoredWith(pdev, tarndraw::kStoreKindBeginRecord)) {
    // The replay writes the page begin from its record.
    PageBeginRecord record{};
    record.colourCode = begin.colourCode;
    record.mediaSource = begin.mediaSource;
    record.sizeCode = begin.sizeCode;
    record.customWidth = begin.customWidth;
    record.customLength = begin.customLength;
    record.media = pdev->pageRecord.mediaPaper;
    record.trayValue = pdev->job.pageTrayValue;
    record.jobInfoColourCode = pdev->job.jobInfoColourCode;
    if (spl_PageStoreMark(pdev->stream, tarndraw::kRecordPageBegin, sizeof record, &record) != 0) return -1;
    return xl_PushGS(pdev);
  }
  if (pdev->jobSettings.formStoreMode != 0) return 0;
  if (FormBeforePage(pdev) != 0 || job_EmitBeginPage(pdev, begin) != 0) return -1;
  return FormOnPage(pdev, begin);
}

int job_EmitBeginPage(DriverPdev* pdev, const PageBegin& begin) {
  if (pdev == nullptr) return -1;
  // The printer's page colour hint: 01 gray, 03 colour.
  constexpr std::uint32_t kHintGray = 1, kHintColour = 3;
  const std::uint8_t nibble = begin.colourCode & 0x0F;
  if (nibble == tarndraw::kPageCodeGray && xl_CommentPageColour(pdev, kHintGray) != 0) return -1;
  if (nibble == tarndraw::kPageCodeColour && xl_CommentPageColour(pdev, kHintColour) != 0) return -1;
  const bool custom = begin.sizeCode == tarndraw::kMediaSizeCustom;
  if (xl_BeginPage(pdev, xlenum::kPortraitOrientation, begin.mediaSource, custom ? kXlOmit : begin.sizeCode,
                   custom ? begin.customWidth : 0, custom ? begin.customLength : 0,
                   custom ? xlenum::kMillimeter : 0, "", kXlOmit, kXlOmit, kXlOmit, kXlOmit) != 0)
    return -1;
  return job_AddJobInfoPage(pdev, begin.customSize ? 1 : 0, job_JobInfoLayout(pdev));
}

int job_EmitPageStart(DriverPdev* pdev) {
  if (pdev == nullptr || job_HasFlag(pdev, tarndraw::kJobPageOpen)) return -1;
  JobState& job = pdev->job;
  job.jobFlags |= tarndraw::kJobPageOpen;
  if (job_IsClipIgnored(pdev)) job.clipIgnoredAtStart = 1;
  if (job_TraceEvent(pdev, tarndraw::kTraceStartPage) != 0) return -1;
  if (job_SetupPageMatrix(pdev, job.currentTray) != 0) return -1;
  if (xl_CommentSheetHints(pdev, pdev->jobSettings.sheetHintFirst, pdev->jobSettings.sheetHintSecond) != 0)
    return -1;
  return job_PageRotation(pdev, job.currentTray) < 0 ? -1 : 0;
}

// --- page and sheet ends ------------------------------------------------------------------------

int job_EndLogicalPage(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  JobState& job = pdev->job;
  if (!job_HasFlag(pdev, tarndraw::kJobPageOpen)) {
    if (pdev->jobSettings.dropEmptyPages != 0) return 0;  // an empty page is dropped
    if (job_EnsurePageStarted(pdev) != 0) return -1;
  }
  // A pass-through image cut short by the page end is ended first.
  int rc = job_EndOpenPassThrough(pdev);
  rc |= job_TraceEvent(pdev, tarndraw::kTraceEndLogicalPage);
  job.jobFlags &= ~(tarndraw::kJobPageOpen | tarndraw::kJobGeometryStale);
  ++job.logicalPages;
  ++job.cellOnSheet;
  if (job.cellOnSheet >= pdev->jobSettings.pagesPerSheet) rc |= job_EndPhysicalPage(pdev);
  return rc != 0 ? -1 : 0;
}

int job_EndPhysicalPage(DriverPdev* pdev) {
  if (pdev == nullptr || job_HasFlag(pdev, tarndraw::kJobPageOpen)) return -1;
  const JobSettings& js = pdev->jobSettings;
  JobState& job = pdev->job;
  if (js.poster != 0 && js.posterCutMarks != 0 && job_DrawPosterCropMarks(pdev, job.currentTray) != 0) return -1;
  if (gd_GetSettingInt(pdev, fid::kCellFrames) != 0) {
    AffineMatrix frame{};
    if (job_FrameMatrix(pdev, job.currentTray, &frame) != 0 || job_ApplyPageMatrix(pdev, &frame) != 0 ||
        job_DrawCellFrames(pdev, job.cellOnSheet, job.clipIgnoredAtStart) != 0)
      return -1;
  }
  if (js.formStoreMode == 0 && job_EndPageCopies(pdev) != 0) return -1;
  if (MarkPageEnd(pdev) != 0) return -1;
  if (job_TraceEvent(pdev, tarndraw::kTraceEndPhysicalPage) != 0) return -1;
  if (job_StoringPage(pdev) && job_EndStoredSheet(pdev) != 0) return -1;
  SideDone(pdev, true);
  return 0;
}

int job_EndPageCopies(DriverPdev* pdev) {
  if (pdev == nullptr || !job_HasFlag(pdev, tarndraw::kJobHeaderPrepared)) return -1;
  if (StoredWith(pdev, tarndraw::kStoreKindEndRecord)) {
    // The replay decides which stored page ends the sheet.
    if (xl_PopGS(pdev) != 0) return -1;
    return spl_PageStoreMark(pdev->stream, tarndraw::kRecordPageEnd, 0, nullptr);
  }
  return xl_EndPage(pdev, 0);
}

int job_BlankBackSide(DriverPdev* pdev, bool force) {
  if (pdev == nullptr) return -1;
  const JobSettings& js = pdev->jobSettings;
  if (pdev->job.sideOnSheet != 1) return 0;
  // A replayed job keeps the blank back as a stored page of its own.
  const bool stored = js.driverReplay != 0;
  if (stored && job_BeginStoredPage(pdev, pdev->job.sidesWritten, pdev->job.pageColourState,
                                    tarndraw::kStoreBlankBack) != 0)
    return -1;
  int rc = 0;
  if (js.manualDuplex != 0 || js.reverseOrder != 0 || force) rc = job_EmitBlankPage(pdev, pdev->job.currentTray);
  if (rc == 0) rc = job_TraceEvent(pdev, tarndraw::kTraceSkipBackface);
  if (stored && job_EndStoredPage(pdev, pdev->job.sidesWritten) != 0) rc = -1;
  if (rc != 0) return -1;
  SideDone(pdev, false);
  return 0;
}

int job_EmitBlankPage(DriverPdev* pdev, std::int16_t tray) {
  if (pdev == nullptr) return -1;
  JobState& job = pdev->job;
  // A blank page put in while a sheet is being started leaves that sheet open.
  const std::int32_t sheetWasOpen = job.jobFlags & tarndraw::kJobSheetOpen;
  job.jobFlags |= tarndraw::kJobSheetOpen;
  PageBegin begin;
  begin.blank = true;
  int rc = job_PageColourCode(pdev, true, &begin.colourCode);
  if (rc == 0) rc = job_MediaSourceOf(pdev, tray, &begin.mediaSource);
  if (rc == 0) rc = job_MediaSizeOf(pdev, &begin);
  if (rc == 0) rc = job_BeginPage(pdev, begin);
  if (rc == 0) {
    const AffineMatrix identity = job_MatrixIdentity();
    rc = job_ApplyPageMatrix(pdev, &identity);
  }
  if (rc == 0) rc = xl_CommentBlankPage(pdev);
  if (rc == 0) rc = xl_EndPage(pdev, 0);
  if (rc == 0) rc = MarkPageEnd(pdev);
  job.jobFlags = (job.jobFlags & ~tarndraw::kJobSheetOpen) | sheetWasOpen;
  return rc != 0 ? -1 : 0;
}

int job_BlankBackIfPending(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  if (!job_BackSidePending(pdev, tarndraw::kPendingAtJobEnd)) return 0;
  return job_EmitBlankPage(pdev, pdev->job.currentTray);
}

int job_BlankBackIfCoverDuplex(DriverPdev* pdev, std::int16_t tray) {
  if (pdev == nullptr) return -1;
  if (!job_BackSidePending(pdev, tarndraw::kPendingCoverBack)) return 0;
  return job_EmitBlankPage(pdev, tray);
}
