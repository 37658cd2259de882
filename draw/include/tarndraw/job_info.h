// What the graphics driver knows only while and after it renders a job:
// the values of the job-info block (one entry per written page, the totals
// at the job's end), the three numbers written over the placeholders of a
// stored PJL header, and the trace comments that mark job and page events
// in the PCL XL stream.
#pragma once

#include <cstdint>

#include "tarndraw/pdev.h"
#include "tarnpjl/jobinfo.h"

struct DddFile;

namespace tarndraw {

// The job-info block goes out in pieces of at most this many bytes.
inline constexpr std::uint32_t kJobInfoPieceSize = 513;
// Page list of a new job-info record: first capacity and growth step (entries).
inline constexpr std::uint16_t kJobInfoPageCapacity = 10;
inline constexpr std::uint32_t kJobInfoPageGrowth = 10;
// A paper size text of the job info holds at most this many characters.
inline constexpr std::size_t kJobInfoPaperChars = 15;

// Flags of xl_CommentTrace.
inline constexpr std::uint32_t kTraceStartTick = 0x1;  // remember the tick count as the job's start
inline constexpr std::uint32_t kTraceElapsed = 0x2;    // "[<n>ms]" since the job's start
inline constexpr std::uint32_t kTraceTimeAndNames = 0x4;  // local time, document and port name
// Room of the names part and of the text of a trace comment, NUL included.
inline constexpr std::size_t kTraceTextBytes = 261;

// Events of job_TraceEvent.
enum TraceEvent : int {
  kTraceStartPage = 1,
  kTraceEndPhysicalPage = 2,
  kTraceEndLogicalPage = 3,
  kTraceEndJob = 4,
  kTraceEndJobWithoutEndPage = 6,
  kTraceEndJobWithLeftNup = 7,
  kTraceSkipBackface = 8,
};

}  // namespace tarndraw

// What the job-info values read of the page record: the media paper (tenths
// of a millimetre), the binding (0 none, 1 short edge, 2 long edge) and the
// logical pages per side.
struct JobInfoLayout {
  std::int16_t mediaWidth = 0;
  std::int16_t mediaLength = 0;
  std::uint32_t binding = 0;
  std::int16_t nupCount = 1;
};

// --- the job-info record --------------------------------------------------------------
// At StartDoc: the PDEV's job-info record when it has none (LF line ends).
// 0, or -1 when it cannot be created.
int job_CreateJobInfo(DriverPdev* pdev);
// tarndraw::kJobInfoPieceSize.
std::uint32_t job_JobInfoPieceSize();
// The next piece of the job-info block into `buffer` (job_JobInfoPieceSize
// bytes); `more` is 1 when another piece follows. The piece's length, or -1
// without a record or buffer, or when no line fits a piece (a caller that
// repeats until `more` is 0 would never end).
int job_JobInfoPiece(DriverPdev* pdev, char* buffer, int* more);
// At every written page begin: the page's entry (size, colour mode, colours,
// input tray, duplex). In form-store mode only the first page gets one
// (0 for the others). 0, or -1 without a record or when the entry cannot
// be added.
int job_AddJobInfoPage(DriverPdev* pdev, int customSize, const JobInfoLayout& layout);
// At the job's trailer, before the PJL trailer: the job's totals. 0, or -1
// without a record.
int job_SetJobInfoTotals(DriverPdev* pdev, const JobInfoLayout& layout);

// The parts of an entry, for the ones who need them alone.
// "<short>.<d>X<long>.<d>" in millimetres, '*' in front for a custom size;
// `out` holds kJobInfoPaperChars + 1 bytes.
void job_JobInfoPaperText(std::int32_t width, std::int32_t length, bool customSize, char* out);
// INTRAY for a tray value (kJinfTrayUnknown for a tray without a number).
std::uint32_t job_JobInfoInTray(std::int32_t trayValue);

// --- header values and their placeholders -----------------------------------------------
// The header's values when it comes from a stored header set, written over
// the placeholders of the current copy's header (`header`, `length` bytes;
// `offset` 0: the header has no such placeholder). The text is the one the
// PJL builder writes for a known value, converted as it converts its text.
// Bytes written (0 when nothing was to be written), or a negative PJL
// error code (the placeholder is not there or too narrow: nothing written).
// The booklet side count, in the command set of the model.
int job_PatchBookletSides(DddFile* model, std::uint16_t value, std::uint32_t offset, char* header,
                          std::uint32_t length);
// The first page of the second manual-duplex pass (job_ManualDuplexStart).
int job_PatchDuplexStart(std::uint16_t value, std::uint32_t offset, char* header, std::uint32_t length);
// The total page count; only for a model with the total-page attribute.
int job_PatchTotalPages(DddFile* model, std::uint16_t value, std::uint32_t offset, char* header,
                        std::uint32_t length);

// The first side of the second manual-duplex pass for `countedSides` sides
// of the count-only replay: k·⌊sides / 2⌋ + 1, k being the copies when the
// driver collates them, else 1.
std::uint16_t job_ManualDuplexStart(const DriverPdev* pdev, std::uint32_t countedSides);

// What the physical page count asks of the page placement and the page
// pipeline: job_BookletSides (first, last, cover alone) and
// job_BackSidePending (PDEV, kind). The caller passes them; a count that
// needs one that is missing fails.
struct PhysicalPageQueries {
  int (*bookletSides)(int first, int last, bool coverAlone) = nullptr;
  int (*backSidePending)(DriverPdev* pdev, int kind) = nullptr;
};
// The physical pages of the job (covers, back cover and inserted sheets
// included), for the total page count of the header; -1 for a cover kind
// outside its list or a missing query.
int job_TotalPhysicalPages(DriverPdev* pdev, const PhysicalPageQueries& queries);

// --- trace comments -----------------------------------------------------------------------
// A trace comment: flags tarndraw::kTrace*; with kTraceStartTick only the
// start tick is taken when `text` is null. 0, or the writer's -1.
int xl_CommentTrace(DriverPdev* pdev, const WCHAR* text, std::uint32_t flags);
// The trace comment of a job or page event (tarndraw::TraceEvent); -1 and
// nothing written for any other number.
int job_TraceEvent(DriverPdev* pdev, int event);
