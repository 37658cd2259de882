// What the spooler tells about print jobs: GetJobW, EnumJobsW, and the job
// commands of SetJobW, all read from and kept in the jobs' records.
#include "spool_internal.h"
#include "tarnplat/tarnspool.h"

using tarnplat::PortOutcome;
using tarnplat::SpoolJob;

namespace tarn::spool {
namespace {

constexpr DWORD kDefaultJobPriority = 1;

// A job is gone once aborted, or once cancelled when nothing is being
// done with it any more.
bool Listed(const SpoolJob& job) {
  if (job.state == SpoolJob::State::kAborted) return false;
  // A deleted job is gone once it ended (spooled whole, or ended by the
  // delete itself), unless its port is still sending it.
  const bool ended = job.state == SpoolJob::State::kComplete || job.state == SpoolJob::State::kFailed;
  return !(JobCancelled(job) && ended && job.port != PortOutcome::kSending);
}

DWORD StatusOf(const SpoolJob& job) {
  DWORD status = 0;
  if (job.state == SpoolJob::State::kSpooling) status |= JOB_STATUS_SPOOLING;
  else if (job.port == PortOutcome::kSending) status |= JOB_STATUS_PRINTING;
  else if (job.port == PortOutcome::kFailed || job.state == SpoolJob::State::kFailed) status |= JOB_STATUS_ERROR;
  else status |= JOB_STATUS_PRINTED;
  bool paused = false;
  for (DWORD c : job.controls) {
    if (c == JOB_CONTROL_PAUSE) paused = true;
    if (c == JOB_CONTROL_RESUME) paused = false;
  }
  if (paused) status |= JOB_STATUS_PAUSED;
  if (JobCancelled(job)) status |= JOB_STATUS_DELETING;
  return status;
}

// The printer a handle stands for; false with the last error set.
bool PrinterOfHandle(HANDLE h, std::u16string* printer) {
  PrinterHandleInfo info;
  if (LookupHandle(h, &info) != ERROR_SUCCESS || IsXcvHandleName(info.printerName)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  *printer = info.printerName;
  return true;
}

// The listed jobs of a printer, in id order.
std::vector<SpoolJob> QueueOf(const std::u16string& printer) {
  std::vector<SpoolJob> out;
  for (DWORD id : tarnplat::SpoolJobIds(printer.c_str())) {
    SpoolJob job;
    if (tarnplat::ReadSpoolJob(id, &job) && Listed(job)) out.push_back(std::move(job));
  }
  return out;
}

// Lays out JOB_INFO_1W records for jobs (each with its queue position) in
// the caller's buffer.
BOOL PackJobs(const std::vector<std::pair<SpoolJob, DWORD>>& jobs, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded) {
  Packer pk(sizeof(JOB_INFO_1W) * jobs.size());
  struct Offsets {
    size_t printer, machine, user, document, datatype, status;
  };
  std::vector<Offsets> offsets;
  const std::u16string empty;
  for (const auto& [job, position] : jobs)
    offsets.push_back({pk.AddString(job.printer), pk.AddString(empty), pk.AddString(empty),
                       pk.AddString(job.document), pk.AddString(job.datatype), pk.AddString(job.statusText)});
  if (!CheckAnswerBuffer(buf, cbBuf, pk.size(), pcbNeeded)) return FALSE;
  if (pk.size()) std::memset(buf, 0, pk.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    const SpoolJob& job = jobs[i].first;
    auto& r = reinterpret_cast<JOB_INFO_1W*>(buf)[i];
    r.JobId = job.id;
    r.pPrinterName = PutString(buf, offsets[i].printer, job.printer);
    r.pMachineName = PutString(buf, offsets[i].machine, empty);
    r.pUserName = PutString(buf, offsets[i].user, empty);
    r.pDocument = PutString(buf, offsets[i].document, job.document);
    r.pDatatype = PutString(buf, offsets[i].datatype, job.datatype);
    r.pStatus = job.statusText.empty() ? nullptr : PutString(buf, offsets[i].status, job.statusText);
    r.Status = StatusOf(job);
    r.Priority = kDefaultJobPriority;
    r.Position = jobs[i].second;
    r.TotalPages = job.pagesStarted;
    r.PagesPrinted = job.port == PortOutcome::kSent ? job.pagesStarted : 0;
    FILETIME ft{static_cast<DWORD>(job.submitted), static_cast<DWORD>(job.submitted >> 32)};
    if (job.submitted) FileTimeToSystemTime(&ft, &r.Submitted);
  }
  return TRUE;
}

}  // namespace

bool JobCancelled(const SpoolJob& job) {
  for (DWORD c : job.controls)
    if (c == JOB_CONTROL_DELETE || c == JOB_CONTROL_CANCEL) return true;
  return false;
}

bool JobCancelled(DWORD jobId) {
  SpoolJob job;
  return tarnplat::ReadSpoolJob(jobId, &job) && JobCancelled(job);
}

}  // namespace tarn::spool

using namespace tarn::spool;

extern "C" {

BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  std::u16string printer;
  if (!PrinterOfHandle(hPrinter, &printer)) return FALSE;
  if (!pcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  std::vector<SpoolJob> queue = QueueOf(printer);
  for (size_t i = 0; i < queue.size(); ++i)
    if (queue[i].id == JobId) return PackJobs({{queue[i], static_cast<DWORD>(i + 1)}}, pJob, cbBuf, pcbNeeded);
  return Fail(ERROR_INVALID_PARAMETER);
}

BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                      LPDWORD pcbNeeded, LPDWORD pcReturned) {
  std::u16string printer;
  if (!PrinterOfHandle(hPrinter, &printer)) return FALSE;
  if (!pcbNeeded || !pcReturned) return Fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  std::vector<SpoolJob> queue = QueueOf(printer);
  std::vector<std::pair<SpoolJob, DWORD>> slice;
  for (size_t i = FirstJob; i < queue.size() && i - FirstJob < NoJobs; ++i)
    slice.emplace_back(queue[i], static_cast<DWORD>(i + 1));
  if (!PackJobs(slice, pJob, cbBuf, pcbNeeded)) return FALSE;
  *pcReturned = static_cast<DWORD>(slice.size());
  return TRUE;
}

BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  std::u16string printer;
  if (!PrinterOfHandle(hPrinter, &printer)) return FALSE;
  // Level 1 sets the job's status text (pStatus; null clears it), as a
  // monitor tells why a job waits; its other fields are not taken.
  if (Level != 0 && Level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (Level == 1 && (!pJob || Command != 0)) return Fail(ERROR_INVALID_PARAMETER);
  if (Level == 0 && (Command < JOB_CONTROL_PAUSE || Command > JOB_CONTROL_LAST_PAGE_EJECTED))
    return Fail(ERROR_INVALID_PARAMETER);
  // The job is looked at and its record written where its number cannot
  // pass to another job between the two.
  SpoolFolderLock folder;
  SpoolJob job;
  if (!tarnplat::ReadSpoolJob(JobId, &job) || !Listed(job) || !NameEquals(job.printer, printer))
    return Fail(ERROR_INVALID_PARAMETER);
  if (Level == 1) {
    const LPCWSTR status = reinterpret_cast<const JOB_INFO_1W*>(pJob)->pStatus;
    if (!SetJobStatusText(JobId, status ? std::u16string(status) : std::u16string())) return Fail(ERROR_WRITE_FAULT);
    return TRUE;
  }
  if (!AppendJobRecordLine(JobId, "control " + std::to_string(Command))) return Fail(ERROR_WRITE_FAULT);
  // A job nothing holds any more goes at once; one being sent goes when
  // its port lets go of it.
  if (Command == JOB_CONTROL_DELETE || Command == JOB_CONTROL_CANCEL) DropDeletedJob(JobId);
  return TRUE;
}

}  // extern "C"
