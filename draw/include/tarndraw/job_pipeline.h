// The job and page pipeline: what a print job writes into its output stream
// from the first page to the trailer. The job header (PJL, the PCL XL stream
// header line, the session and the job-start trace comment) is written
// lazily, at the first page or the first drawing call; sheets and logical
// pages are opened and closed here (N-up, duplex back sides, inserted and
// blank sheets); the trailer closes the session and hands the job-info block
// to the printer. Jobs whose pages must be stored and replayed are not run
// here yet: the steps that would store answer -1.
//
// Every step answers 0 or -1; a failing header, sheet or page start aborts
// the job (job_AbortJob), after which every step answers -1.
#pragma once

#include <cstdint>

#include "tarndraw/job_info.h"
#include "tarndraw/pdev.h"

namespace tarndraw {

// Tray values (setting 265 codes) the pipeline tells apart.
inline constexpr std::int16_t kTrayBypass = 4;
inline constexpr std::int16_t kTrayAutomatic = 7;

// Page colour codes of a page begin (low nibble).
inline constexpr std::uint8_t kPageCodeGray = 1;
inline constexpr std::uint8_t kPageCodeColour = 2;
inline constexpr std::uint8_t kPageCodeBlank = 3;  // a blank page of a job that is not per-page colour

// The media-size code of a paper given by its size (CustomMediaSize).
inline constexpr std::uint8_t kMediaSizeCustom = 'Q';

// Kinds of job_BackSidePending.
inline constexpr int kPendingOnSheetChange = 0;  // the sheet changes: its back stays blank
inline constexpr int kPendingAtJobEnd = 1;       // the job ends on a front
inline constexpr int kPendingCoverBack = 2;      // a sheet from the cover tray takes a blank back

}  // namespace tarndraw

// --- the job header and trailer --------------------------------------------------------
// The PCL XL stream header line: the protocol version of setting 8205 and
// the operating system's version.
int xl_WriteStreamHeader(DriverPdev* pdev);
// BeginSession (units of settings 20 and 21, error report of setting 1336)
// and OpenDataSource.
int job_OpenSession(DriverPdev* pdev);
// job_OpenSession unless the job stores forms (setting 339 is 1): then 0.
int job_OpenSessionUnlessStore(DriverPdev* pdev);
// CloseDataSource and EndSession; nothing in form-store mode.
int job_CloseSession(DriverPdev* pdev);
// The PJL header (header true; from the stored header set's entry
// `copyIndex`, patched, or built here) or the PJL trailer (with the
// job-info block when the model takes one).
int job_WritePjlBlock(DriverPdev* pdev, bool header, std::uint32_t copyIndex);
// Settings, page record and counters of the job, made when its header is due.
int job_PrepareJobHeader(DriverPdev* pdev);
// The first page's step: prepares the header, keeps the settings snapshot,
// writes the job header (and a blank cover sheet) unless the job's pages are
// stored. A failure aborts the job.
int job_WriteJobHeaderOnce(DriverPdev* pdev);
// PJL header, stream header line, session and job-start comment.
int job_WriteJobHeader(DriverPdev* pdev, std::uint32_t copyIndex);
// "EndJob" comment, session end, job-info totals and the PJL trailer.
int job_WriteJobTrailer(DriverPdev* pdev);
// Executes and releases the registered document-monitor job; 0, or -1 when
// it did not run (the handle is cleared either way). 0 without one.
int job_ReleaseMonitorJob(DriverPdev* pdev);
// Forgets what the printer holds (state cache, held page matrix) before a
// job (job true) or a sheet.
int job_ResetWriterState(DriverPdev* pdev, bool job);
// The job-info values of the page record.
JobInfoLayout job_JobInfoLayout(const DriverPdev* pdev);

// --- pages of a job ---------------------------------------------------------------------
// Called by every drawing body: makes sure a page is open; -1 when the
// drawing is to be skipped (the PDEV is marked failed when the job failed).
int job_EnsurePageStarted(DriverPdev* pdev);
// The header once, then the logical page (and its sheet when none is open).
int job_BeginPageOutput(DriverPdev* pdev);
// DrvSendPage's step: the logical page's end. A failure aborts the job.
int job_EndPageOutput(DriverPdev* pdev);
// DrvEndDoc's normal end: open page and sheet closed, blank back side, back
// cover, trailer, stream closed, document-monitor job executed.
int job_FinishJob(DriverPdev* pdev);
// The page being stored gets what was drawn; 0 while nothing is stored.
int job_FlushStoredPage(DriverPdev* pdev);

// --- what the rendering code asks ----------------------------------------------------------
int job_IsAnnotationPass(const DriverPdev* pdev);
int job_IsClipIgnored(const DriverPdev* pdev);
int job_AnnotationSecondPass(const DriverPdev* pdev);
// The tail of the annotation and overlay escapes.
int gd_SetAnnotationMode(DriverPdev* pdev, int bracket, int overlay);

// --- sheets and pages -------------------------------------------------------------------------
// The tray of the sheet to start (settings 13 and 265, covers); 7 when no
// tray can be told.
std::int16_t job_TrayForPage(DriverPdev* pdev);
// 1 when paper of `media` can go through duplex from `tray`.
int job_TrayCanDuplex(DriverPdev* pdev, const PaperRecord& media, std::int16_t tray);
// 1 when a blank back side is due (tarndraw::kPending*).
int job_BackSidePending(DriverPdev* pdev, int kind);
// 1 when the sheet to start changes tray or paper.
int job_DetectSheetChange(DriverPdev* pdev);
int job_PreparePage(DriverPdev* pdev);
int job_StartSheetCell(DriverPdev* pdev);
int job_EmitPageStart(DriverPdev* pdev);
// The logical page's end; 0 even when the sheet's end failed (the sheet stays
// open then).
int job_EndLogicalPage(DriverPdev* pdev);
int job_EndPhysicalPage(DriverPdev* pdev);
int job_EndPageCopies(DriverPdev* pdev);
// A blank back side when the sheet's front is its last side.
int job_BlankBackSide(DriverPdev* pdev, bool force);
int job_EmitBlankPage(DriverPdev* pdev, std::int16_t tray);
int job_BlankBackIfPending(DriverPdev* pdev);
int job_BlankBackIfCoverDuplex(DriverPdev* pdev, std::int16_t tray);

// The page begin's values.
struct PageBegin {
  std::uint8_t colourCode = 0;
  std::uint8_t mediaSource = 0;
  std::uint8_t sizeCode = 0;
  bool customSize = false;
  float customWidth = 0, customLength = 0;  // millimetres
  bool blank = false;
};
// Colour code of a document page (from the colour mode and the page's
// colour) or of a blank page; -1 for a page colour that is not known.
int job_PageColourCode(DriverPdev* pdev, bool blank, std::uint8_t* code);
// The media source of a tray (its model record's value); -1 without a record.
int job_MediaSourceOf(DriverPdev* pdev, std::int16_t tray, std::uint8_t* source);
// The media size code of the output paper and its custom size; -1 when the
// paper's model record cannot give one.
int job_MediaSizeOf(DriverPdev* pdev, PageBegin* begin);
// Written or (while pages are stored) recorded page begin.
int job_BeginPage(DriverPdev* pdev, const PageBegin& begin);
int job_EmitBeginPage(DriverPdev* pdev, const PageBegin& begin);
