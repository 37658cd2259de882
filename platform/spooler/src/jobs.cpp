// Print jobs: StartDocPrinterW ... EndDocPrinter, the job records tests read
// and the WritePrinter fault they set.
//
// A job lives in two files of the spool directory, so that every process
// (and every copy of the platform) sees it: <id>.SPL holds the bytes written,
// <id>.SHD is the job record, one line per event, appended as calls come:
//   process <id> / started <its start time> / printer <name> / document <name> / output <file> /
//   datatype <type> / submitted <FILETIME> / startpage / endpage / write <asked> <written> <1|0> /
//   complete / failed <error> / aborted / control <command> / printing /
//   portwrite <asked> <written> <1|0> / printed / portfailed <error>
// Texts are UTF-8 with '\' and line ends escaped ("\\", "\n", "\r").
// A record is born whole with its first lines (the process line first): they
// are written under a staging name of the process and linked into place
// only where no other job has the id, so a record without its process line
// belongs to no job that can still run.
// While a job is open it hangs on its printer handle in the process-wide
// table (spool_internal.h) and holds both files open as descriptors, so that
// whichever copy of the platform calls writes and ends it.
// A spool file goes once its job is delivered (copied to its output file or
// printed through its port) or aborted; a job on a port of no monitor keeps
// it, queued, and so does a job its port refused, unless it was deleted:
// a deleted job goes, files and id, once nothing holds it. A job that has ended
// (delivered or aborted) leaves the directory whole: its record moves into
// the process that ran it (SpoolTableLock::KeepEndedRecord), which still
// reads how the job went, and its id comes free. What moves is what the
// job's status needs, not a line for every write: the page counts, the
// first write calls of each kind one by one and the others counted
// (kSpoolWriteCallsListed), so that what a process keeps does not grow with
// the length of its jobs:
//   pages <started> <ended> / morewrites <calls> <failed> / moreportwrites <calls> <failed>
// The first job a process starts sweeps the spool directory for files of
// jobs that no longer exist: spool files without a record, files of
// delivered, aborted or deleted jobs whose process is gone (it was killed
// before it took them out), files of jobs whose process ended before the job did,
// records that name no process, and staging files of records whose process
// was killed before it linked them.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>

#include "spool_internal.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/test_switch.h"

namespace {

// A whole text as a decimal number: nothing before or after it.
template <class T>
bool ParseNumber(std::string_view text, T* out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

namespace tarn::spool {
namespace {

constexpr DWORD kMaxJobId = 99999;  // ids are five decimal digits in the file names
constexpr const char* kFaultVariable = "TARN_WRITEPRINTER_FAULT";
constexpr const char16_t* kRawDatatype = u"RAW";
constexpr TarnDetachedFile kNoFile{-1, -1};
// A record's first lines are written beside it under this marker and the
// writer's process id.
constexpr std::string_view kRecordStaging = ".tarn-new-";

std::optional<WritePrinterFault> ParseFault(const char* text) {
  WritePrinterFault f{};
  if (text == nullptr || *text == 0) return f;
  std::string_view s(text);
  size_t colon = s.find(':');
  if (colon == std::string_view::npos || !ParseNumber(s.substr(0, colon), &f.call) || f.call == 0) return std::nullopt;
  std::string_view kind = s.substr(colon + 1);
  if (kind == "fail" || kind == "full") {
    f.fail = TRUE;
    f.error = kind == "full" ? ERROR_DISK_FULL : ERROR_PRINT_CANCELLED;
    return f;
  }
  if (kind.substr(0, 6) == "short:" && ParseNumber(kind.substr(6), &f.limit)) return f;
  return std::nullopt;
}

// The fault tarn_SetWritePrinterFault set, else the environment's.
WritePrinterFault CurrentFault(SpoolTableLock& lock) {
  if (const WritePrinterFault* set = lock.FaultOverride()) return *set;
  return ParseFault(tarn_TestSwitch(kFaultVariable)).value_or(WritePrinterFault{});
}

std::u16string JobFilePath(DWORD id, const char16_t* extension) {
  char16_t name[16];
  int n = 0;
  for (DWORD v = id, div = 10000; div > 0; div /= 10) name[n++] = static_cast<char16_t>(u'0' + (v / div) % 10);
  name[n] = 0;
  return std::u16string(kSpoolDirectory) + u"\\" + name + extension;
}

// The threads of this process waiting for a spool folder's lock.
std::atomic<int> g_folderLockWaiters{0};
// A thread's holds of the folder lock, which it may take again inside one.
thread_local int t_folderLockDepth = 0;
thread_local int t_folderLockFd = -1;
// What a test runs in the sweep between a decision and its deletes.
thread_local std::function<void()>* t_sweepHold = nullptr;

std::string SpoolFolder() {
  std::string dir;
  if (!tarn_MapPath(kSpoolDirectory, dir)) return {};
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

}  // namespace

SpoolFolderLock::SpoolFolderLock() {
  if (t_folderLockDepth++ > 0) return;
  const std::string dir = SpoolFolder();
  const int fd = dir.empty() ? -1 : open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // no folder: no files to keep apart
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    g_folderLockWaiters.fetch_add(1);
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    g_folderLockWaiters.fetch_sub(1);
  }
  t_folderLockFd = fd;
}

SpoolFolderLock::~SpoolFolderLock() {
  if (--t_folderLockDepth > 0 || t_folderLockFd < 0) return;
  close(t_folderLockFd);  // which lets the lock go
  t_folderLockFd = -1;
}

namespace {

std::string Escape(const std::u16string& text) {
  std::string out;
  for (char c : tarn_ToUtf8(text)) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::u16string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char c = text[++i];
      out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    } else {
      out += text[i];
    }
  }
  return tarn_FromUtf8(out);
}

ULONGLONG SystemTimeNow() {
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

bool AppendRecord(const TarnDetachedFile& record, const std::string& line) {
  std::string l = line + "\n";
  DWORD done = 0;
  return tarn_WriteDetachedFile(&record, l.data(), static_cast<DWORD>(l.size()), &done) && done == l.size();
}

// "<asked> <written> <1|0> [<error>]" of a write line: a failed call
// carries its last error, so that a job's failure can name its cause in
// any process that reads the record.
std::string WriteCallText(const tarnplat::SpoolWriteCall& call) {
  std::string text = std::to_string(call.asked) + " " + std::to_string(call.written) + (call.ok ? " 1" : " 0");
  if (!call.ok && call.error != 0) text += " " + std::to_string(call.error);
  return text;
}

// The lines of `calls` (listed, then counted) under `key` and `moreKey`.
void AppendWriteCalls(std::string* text, const char* key, const char* moreKey,
                      const std::vector<tarnplat::SpoolWriteCall>& listed, DWORD calls, DWORD failed) {
  for (const tarnplat::SpoolWriteCall& call : listed) *text += std::string(key) + " " + WriteCallText(call) + "\n";
  const auto listedFailed = static_cast<DWORD>(
      std::count_if(listed.begin(), listed.end(), [](const tarnplat::SpoolWriteCall& c) { return !c.ok; }));
  if (calls > listed.size())
    *text += std::string(moreKey) + " " + std::to_string(calls - listed.size()) + " " +
             std::to_string(failed - std::min(failed, listedFailed)) + "\n";
}

// A record that reads back as `job`, in as many lines as its status needs.
std::string RecordText(const tarnplat::SpoolJob& job) {
  using State = tarnplat::SpoolJob::State;
  using tarnplat::PortOutcome;
  std::string text = "process " + std::to_string(job.process) + "\n";
  if (job.processStarted != 0) text += "started " + std::to_string(job.processStarted) + "\n";
  text += "printer " + Escape(job.printer) +
                     "\ndocument " + Escape(job.document) + "\noutput " + Escape(job.outputFile) +
                     "\ndatatype " + Escape(job.datatype) + "\nsubmitted " + std::to_string(job.submitted) + "\n";
  if (job.pagesStarted != 0 || job.pagesEnded != 0)
    text += "pages " + std::to_string(job.pagesStarted) + " " + std::to_string(job.pagesEnded) + "\n";
  AppendWriteCalls(&text, "write", "morewrites", job.writes, job.writeCalls, job.failedWrites);
  if (job.writeError != 0) text += "writeerror " + std::to_string(job.writeError) + "\n";
  for (const DWORD command : job.controls) text += "control " + std::to_string(command) + "\n";
  if (job.state == State::kComplete) text += "complete\n";
  if (job.state == State::kAborted) text += "aborted\n";
  if (job.state == State::kFailed) text += "failed " + std::to_string(job.deliveryError) + "\n";
  if (job.port != PortOutcome::kNone) text += "printing\n";
  AppendWriteCalls(&text, "portwrite", "moreportwrites", job.portWrites, job.portWriteCalls, job.failedPortWrites);
  if (job.port == PortOutcome::kSent) text += "printed\n";
  if (job.port == PortOutcome::kFailed) text += "portfailed " + std::to_string(job.portError) + "\n";
  return text;
}

SharedJob* NewSharedJob(const std::u16string& outputFile) {
  auto* job = static_cast<SharedJob*>(std::calloc(1, sizeof(SharedJob)));
  if (!job) return nullptr;
  job->spool = job->record = kNoFile;
  job->outputFile = CopyText(outputFile);
  if (!job->outputFile) {
    std::free(job);
    return nullptr;
  }
  return job;
}

void CloseJobFiles(SharedJob& job) {
  if (job.spool.fd >= 0) tarn_CloseDetachedFile(&job.spool);
  if (job.record.fd >= 0) tarn_CloseDetachedFile(&job.record);
}

// Closes what is still open and frees the job.
void FreeSharedJob(SharedJob* job) {
  CloseJobFiles(*job);
  std::free(job->outputFile);
  std::free(job);
}

// Opens one of a job's files for writing (at its end) and takes it out of
// this copy's handle table, so that every copy of the platform reaches it.
// `access`: GENERIC_WRITE, or FILE_APPEND_DATA for a record, which others
// append to too (a delete, a status): each line goes to the end as it is
// then, never over another's.
DWORD OpenJobFile(const std::u16string& path, DWORD access, DWORD disposition, TarnDetachedFile* out) {
  HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  if (SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_END) && tarn_DetachFile(h, out)) return ERROR_SUCCESS;
  DWORD rc = GetLastError();
  CloseHandle(h);
  return rc;
}

// Whether nothing holds a job any more: its process has ended, or the job
// is spooled whole and its port is done with it (a job no port took is kept
// by its process until that ends: it may be about to send it).
bool LetGo(const tarnplat::SpoolJob& job, bool processEnded) {
  using tarnplat::PortOutcome;
  if (processEnded || job.state == tarnplat::SpoolJob::State::kFailed) return true;
  return job.state == tarnplat::SpoolJob::State::kComplete &&
         (job.port == PortOutcome::kSent || job.port == PortOutcome::kFailed);
}

// A test's hold of this thread's sweep, once, between a decision and its
// deletes.
void HoldSweep() {
  if (std::function<void()>* hold = t_sweepHold) {
    t_sweepHold = nullptr;
    (*hold)();
  }
}

// Removes the files of jobs that no longer exist (see the top of the file).
// A file another job holds refuses the delete and stays.
void SweepEndedJobs(const std::string& dir) {
  SpoolFolderLock folder;
  std::error_code ec;
  std::set<DWORD> ids;
  std::set<std::string> staged;  // records with staging files beside them
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 9 && name.compare(9, kRecordStaging.size(), kRecordStaging) == 0) staged.insert(name.substr(0, 9));
    if (name.size() != 9 || (name.substr(5) != ".SPL" && name.substr(5) != ".SHD")) continue;
    DWORD id = 0;
    if (!ParseNumber(std::string_view(name).substr(0, 5), &id) || id == 0 || id > kMaxJobId) continue;
    ids.insert(id);
  }
  for (DWORD id : ids) {
    const std::u16string spool = JobFilePath(id, u".SPL");
    tarnplat::SpoolJob job;
    if (!ReadSpoolJobInFolder(id, &job)) {
      DeleteFileW(spool.c_str());  // no record: no job
      continue;
    }
    const bool delivered = job.port == tarnplat::PortOutcome::kSent ||
                           (job.state == tarnplat::SpoolJob::State::kComplete && !job.outputFile.empty());
    // Every record is born with its process line: one without it was left
    // by no job (nothing appends to it any more).
    if (job.process == 0) {
      if (DeleteFileW(spool.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
        DeleteFileW(JobFilePath(id, u".SHD").c_str());
      continue;
    }
    const bool gone = tarn_ProcessEnded(job.process, job.processStarted);
    if (delivered || job.state == tarnplat::SpoolJob::State::kAborted ||
        job.state == tarnplat::SpoolJob::State::kFailed || (JobCancelled(job) && LetGo(job, gone))) {
      HoldSweep();
      DeleteFileW(spool.c_str());
      // Its process took the record out when the job ended, unless it was
      // killed first; a live one may still be about to.
      if (gone) DeleteFileW(JobFilePath(id, u".SHD").c_str());
    } else if (job.state == tarnplat::SpoolJob::State::kSpooling && gone) {
      HoldSweep();
      if (DeleteFileW(spool.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
        DeleteFileW(JobFilePath(id, u".SHD").c_str());
    }
  }
  for (const std::string& record : staged) tarn_RemoveEndedStaging(dir + "/" + record, kRecordStaging);
}

// Sweeps a spool directory once per process.
void SweepOnce(const std::string& dir) {
  static std::mutex mutex;
  // An object of the module, not a heap block: a copy of the spooler loaded
  // as a module frees it when it is unloaded.
  static std::set<std::string> sweptDirs;
  std::set<std::string>* swept = &sweptDirs;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!swept->insert(dir).second) return;
  }
  SweepEndedJobs(dir);
}

// Creates the record of a job holding `firstLines`, all at once: they are
// written under a staging name of this process, which is linked under the
// record's name only where no other job has it. ERROR_FILE_EXISTS when the
// id is taken.
DWORD CreateRecordFile(const std::u16string& recordPath, const std::string& firstLines) {
  std::string path;
  DWORD rc = ERROR_PATH_NOT_FOUND;
  if (!tarn_MapPath(recordPath, path, &rc)) return rc;
  const std::string staging = tarn_StagingName(path, kRecordStaging);
  {
    std::ofstream out(staging, std::ios::binary | std::ios::trunc);
    out << firstLines;
    out.flush();
    if (!out) {
      out.close();
      unlink(staging.c_str());
      return ERROR_WRITE_FAULT;
    }
  }
  const int linked = link(staging.c_str(), path.c_str());
  const int error = errno;
  unlink(staging.c_str());
  if (linked == 0) return ERROR_SUCCESS;
  return error == EEXIST ? ERROR_FILE_EXISTS : error == ENOSPC ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
}

// Creates the record (with `firstLines`) and spool file of a new job under a
// free id.
DWORD CreateJobFiles(SharedJob* job, const std::string& firstLines) {
  std::string dir;
  DWORD rc = ERROR_PATH_NOT_FOUND;
  if (!tarn_MapPath(kSpoolDirectory, dir, &rc)) return rc;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  SweepOnce(dir);
  // Ids are unique across processes: a record file is created only when no
  // other job has it.
  for (DWORD tries = 0; tries < kMaxJobId; ++tries) {
    // The number is taken, and the job's files made, where no sweep or
    // delete of another process is between a look and its delete.
    SpoolFolderLock folder;
    DWORD id;
    {
      SpoolTableLock lock;
      id = lock.NextJobId(kMaxJobId);
    }
    std::u16string recordPath = JobFilePath(id, u".SHD");
    rc = CreateRecordFile(recordPath, firstLines);
    if (rc == ERROR_FILE_EXISTS) continue;
    if (rc != ERROR_SUCCESS) return rc;
    rc = OpenJobFile(recordPath, FILE_APPEND_DATA, OPEN_EXISTING, &job->record);
    if (rc != ERROR_SUCCESS) {
      DeleteFileW(recordPath.c_str());
      return rc;
    }
    job->id = id;
    job->recordLooked = firstLines.size();
    std::string recordFile;
    if (tarn_MapPath(recordPath, recordFile)) {
      // An id that came free again: what this process kept of the job that
      // had it before is no longer its record.
      SpoolTableLock lock;
      lock.ForgetEndedRecord(recordFile);
    }
    rc = OpenJobFile(JobFilePath(id, u".SPL"), GENERIC_WRITE, CREATE_ALWAYS, &job->spool);
    if (rc != ERROR_SUCCESS) {
      CloseJobFiles(*job);
      DeleteFileW(recordPath.c_str());
    }
    return rc;
  }
  return ERROR_NO_MORE_FILES;
}

// A job that never got onto its handle: its files go, and the job with them.
void DiscardJob(SharedJob* job) {
  CloseJobFiles(*job);
  DeleteFileW(JobFilePath(job->id, u".SPL").c_str());
  DeleteFileW(JobFilePath(job->id, u".SHD").c_str());
  FreeSharedJob(job);
}

// Appends one of the job's own lines (a page, a write) to its record.
bool AppendOwnRecord(SharedJob& job, const std::string& line) {
  const bool ok = AppendRecord(job.record, line);
  if (ok) job.recordLooked += line.size() + 1;
  return ok;
}

// Whether the open job was deleted (or cancelled). A delete is a line
// another caller appended to its record, this process or another: the
// record is read again only when it grew by more than the job's own lines.
bool DeletedWhileOpen(SharedJob& job) {
  if (job.deleted) return true;
  struct stat st {};
  if (fstat(job.record.fd, &st) != 0 || static_cast<ULONGLONG>(st.st_size) == job.recordLooked) return false;
  job.recordLooked = static_cast<ULONGLONG>(st.st_size);
  tarnplat::SpoolJob record;
  job.deleted = ReadSpoolJobInFolder(job.id, &record) && JobCancelled(record);
  return job.deleted;
}

// The slot of the handle's open job; null with the last error set when the
// handle is not an open printer or has no job.
SharedJob** OpenJobSlot(SpoolTableLock& lock, HANDLE h) {
  SharedJob** slot = lock.JobOf(h);
  if (slot && *slot) return slot;
  SetLastError(slot ? ERROR_SPL_NO_STARTDOC : ERROR_INVALID_HANDLE);
  return nullptr;
}

// Runs f(job, lock) on the handle's open job under the table's lock.
template <class F>
BOOL WithJob(HANDLE h, F&& f) {
  SpoolTableLock lock;
  SharedJob** slot = OpenJobSlot(lock, h);
  return slot && f(**slot, lock);
}

// Takes the job off its handle (to end it); null with the last error set.
SharedJob* TakeJob(HANDLE h) {
  SpoolTableLock lock;
  SharedJob** slot = OpenJobSlot(lock, h);
  if (!slot) return nullptr;
  SharedJob* job = *slot;
  *slot = nullptr;
  return job;
}

// Copies a job taken off its handle to its output file, as a port prints
// it: a job deleted before its end is never copied, and one deleted while
// the copy waits (a named pipe nobody reads yet) or goes on stops there; a
// file it was to replace then stays as it was. ERROR_SUCCESS,
// ERROR_PRINT_CANCELLED or why the copy failed.
DWORD CopyToOutputFile(SharedJob& job) {
  {
    // Looked at under the lock a delete holds while it reads the job and
    // writes its record: a delete is either seen here or comes after the
    // copy began, which then looks for it before every piece it copies.
    SpoolFolderLock folder;
    if (DeletedWhileOpen(job)) return ERROR_PRINT_CANCELLED;
  }
  const DWORD rc = tarn_CopyFileWhile(JobFilePath(job.id, u".SPL").c_str(), job.outputFile,
                                      [&job] { return !DeletedWhileOpen(job); });
  return rc == ERROR_CANCELLED ? static_cast<DWORD>(ERROR_PRINT_CANCELLED) : rc;
}

// Ends a job taken off its handle and frees it.
BOOL CompleteJob(SharedJob* job) {
  tarn_CloseDetachedFile(&job->spool);
  DWORD rc = ERROR_SUCCESS;
  // The job "prints" to its output file, or else to its printer's port.
  const bool toFile = *job->outputFile != 0;
  if (toFile) {
    rc = CopyToOutputFile(*job);
  } else {
    // A job deleted before its end (by this process or another) is never
    // handed to its port, and its end says so, as it does for a job with an
    // output file.
    SpoolFolderLock folder;
    if (DeletedWhileOpen(*job)) rc = ERROR_PRINT_CANCELLED;
  }
  // A job its output file did not take is not done.
  AppendRecord(job->record, rc == ERROR_SUCCESS ? std::string("complete") : "failed " + std::to_string(rc));
  // Delivered to its file, or failed for good: nothing of it goes further.
  const bool endsHere = toFile || rc != ERROR_SUCCESS;
  if (endsHere) DeleteFileW(JobFilePath(job->id, u".SPL").c_str());
  const DWORD id = job->id;
  FreeSharedJob(job);
  if (endsHere) RetireEndedJob(id);
  // How the port took the job is the job's record's business: the
  // document was spooled whole, so EndDocPrinter succeeds either way.
  if (!endsHere) SendJobToPort(id);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

void RetireEndedJob(DWORD jobId) {
  SpoolFolderLock folder;
  std::string path;
  tarnplat::SpoolJob job;
  // Only a record still in the folder: once another process took it out,
  // its number may belong to a new job.
  if (!tarn_MapPath(JobFilePath(jobId, u".SHD"), path) || access(path.c_str(), F_OK) != 0 ||
      !ReadSpoolJobInFolder(jobId, &job))
    return;
  bool kept;
  {
    SpoolTableLock lock;
    kept = lock.KeepEndedRecord(jobId, path, RecordText(job));
  }
  // Without memory to keep it the record stays where it is; the next
  // process's sweep takes it.
  if (kept) DeleteFileW(JobFilePath(jobId, u".SHD").c_str());
}

void DropDeletedJob(DWORD jobId) {
  SpoolFolderLock folder;
  tarnplat::SpoolJob job;
  // Only a record still in the spool directory: one this process already
  // keeps has no files left.
  const std::u16string record = JobFilePath(jobId, u".SHD");
  if (GetFileAttributesW(record.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  if (!ReadSpoolJobInFolder(jobId, &job) || !JobCancelled(job) || job.process == 0) return;
  {
    // A job still open on a handle of this process is ended by its owner.
    SpoolTableLock lock;
    if (lock.OpenJob(jobId) != nullptr) return;
  }
  const bool gone = tarn_ProcessEnded(job.process, job.processStarted);
  if (!LetGo(job, gone)) return;
  const std::u16string spool = JobFilePath(jobId, u".SPL");
  if (!DeleteFileW(spool.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return;
  // The record goes into the process that ran the job, which still reads
  // how it went: a live one takes it out itself once its end let go of the
  // job (it is there already, or about to), another process leaves it.
  const DWORD self = GetCurrentProcessId();
  if (gone || (job.process == self && job.processStarted == tarn_ProcessStartTicks(self))) RetireEndedJob(jobId);
}

void DeletePrinterJobs(const std::u16string& printer) {
  SpoolFolderLock folder;
  for (DWORD id : tarnplat::SpoolJobIds(printer.c_str())) {
    // A job that ended already is only a record this process keeps.
    if (GetFileAttributesW(JobFilePath(id, u".SHD").c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    tarnplat::SpoolJob job;
    if (!ReadSpoolJobInFolder(id, &job)) continue;
    if (!JobCancelled(job)) AppendJobRecordLine(id, "control " + std::to_string(JOB_CONTROL_DELETE), /*inFolder=*/true);
    DropDeletedJob(id);
  }
}

void EndJobOfClosingHandle(SharedJob* job) {
  DWORD saved = GetLastError();
  CompleteJob(job);
  SetLastError(saved);
}

bool SetJobStatusText(DWORD jobId, const std::u16string& text) {
  return AppendJobRecordLine(jobId, "status " + Escape(text));
}

bool AppendJobRecordLine(DWORD jobId, const std::string& line, bool inFolder) {
  {
    SpoolTableLock lock;
    if (SharedJob* open = lock.OpenJob(jobId)) return AppendRecord(open->record, line);
  }
  std::string path;
  if (!tarn_MapPath(JobFilePath(jobId, u".SHD"), path)) return false;
  // An ended job of this process first, as ReadSpoolJob reads it: the
  // folder's record under its number may be another process's job.
  if (!inFolder) {
    SpoolTableLock lock;
    if (lock.AppendEndedRecord(path, line + "\n")) return true;
  }
  // Appended (O_APPEND) to the record of a job no handle holds any more,
  // only while it is there: a record that went meanwhile is not made anew.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return false;
  const std::string text = line + "\n";
  const bool ok = tarn_WriteAll(fd, text.data(), text.size()) == 0;
  close(fd);
  return ok;
}

}  // namespace tarn::spool

void tarn::testing::HoldNextSpoolSweepOfThisThread(std::function<void()>* hold) { tarn::spool::t_sweepHold = hold; }
int tarn::testing::SpoolFolderLockWaiters() { return tarn::spool::g_folderLockWaiters.load(); }

using namespace tarn::spool;

extern "C" {

BOOL tarn_SetWritePrinterFault(LPCSTR fault) {
  std::optional<WritePrinterFault> parsed;
  if (fault != nullptr) {
    parsed = ParseFault(fault);
    if (!parsed) return FALSE;
  }
  SpoolTableLock lock;
  lock.SetFaultOverride(parsed ? &*parsed : nullptr);
  return TRUE;
}

DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  PrinterHandleInfo info;
  if (LookupHandle(hPrinter, &info) != ERROR_SUCCESS || IsXcvHandleName(info.printerName)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  if (pDocInfo == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto* doc = reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
  std::u16string datatype = doc->pDatatype && *doc->pDatatype ? doc->pDatatype : kRawDatatype;
  if (!NameEquals(datatype, kRawDatatype)) {
    SetLastError(ERROR_INVALID_DATATYPE);
    return 0;
  }
  {
    SpoolTableLock lock;
    SharedJob** slot = lock.JobOf(hPrinter);
    if (slot && *slot) {
      SetLastError(ERROR_INVALID_PRINTER_STATE);
      return 0;
    }
  }
  const std::u16string outputFile = ToU16(doc->pOutputFile);
  // A job its output file cannot take fails now, before it is spooled.
  if (!outputFile.empty() && !tarn_CanReplaceFile(outputFile.c_str())) return 0;
  SharedJob* job = NewSharedJob(outputFile);
  if (!job) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  tarnplat::SpoolJob head;
  head.process = GetCurrentProcessId();
  head.processStarted = tarn_ProcessStartTicks(head.process);
  head.printer = info.printerName;
  head.document = ToU16(doc->pDocName);
  head.outputFile = outputFile;
  head.datatype = datatype;
  head.submitted = SystemTimeNow();
  DWORD rc = CreateJobFiles(job, RecordText(head));
  if (rc != ERROR_SUCCESS) {
    FreeSharedJob(job);
    SetLastError(rc);
    return 0;
  }
  const DWORD id = job->id;
  {
    SpoolTableLock lock;
    SharedJob** slot = lock.JobOf(hPrinter);
    rc = !slot ? ERROR_INVALID_HANDLE : *slot ? ERROR_INVALID_PRINTER_STATE : ERROR_SUCCESS;
    if (rc == ERROR_SUCCESS) {
      *slot = job;
      return id;
    }
  }
  // Meanwhile another thread closed the handle or started a job on it: this
  // job would belong to nobody.
  DiscardJob(job);
  SetLastError(rc);
  return 0;
}

BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
  return WithJob(hPrinter, [](SharedJob& job, SpoolTableLock&) { return AppendOwnRecord(job, "startpage"); });
}

BOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
  return WithJob(hPrinter, [](SharedJob& job, SpoolTableLock&) { return AppendOwnRecord(job, "endpage"); });
}

BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  if (pcWritten == nullptr || (pBuf == nullptr && cbBuf != 0)) {
    if (pcWritten) *pcWritten = 0;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcWritten = 0;
  return WithJob(hPrinter, [&](SharedJob& job, SpoolTableLock& lock) {
    const WritePrinterFault fault = CurrentFault(lock);
    const DWORD call = ++job.writeCalls;
    DWORD take = cbBuf;
    bool ok = true;
    DWORD error = ERROR_SUCCESS;
    if (DeletedWhileOpen(job)) {
      // A deleted job takes nothing more, as the system's spooler refuses it.
      ok = false;
      take = 0;
      error = ERROR_PRINT_CANCELLED;
    } else if (call == fault.call) {
      if (fault.fail) {
        ok = false;
        take = 0;
        error = fault.error;
      } else {
        take = std::min(take, fault.limit);
      }
    }
    DWORD done = 0;
    if (ok && take > 0 && !tarn_WriteDetachedFile(&job.spool, pBuf, take, &done)) {
      ok = false;
      error = GetLastError();
    }
    *pcWritten = done;
    AppendOwnRecord(job, "write " + WriteCallText({cbBuf, done, ok, ok ? 0 : error}));
    if (!ok) SetLastError(error);
    return ok;
  });
}

BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
  SharedJob* job = TakeJob(hPrinter);
  return job && CompleteJob(job);
}

DWORD tarn_DropDeletedJobsOfEndingProcess(void) {
  SpoolFolderLock folder;
  const DWORD self = GetCurrentProcessId();
  const ULONGLONG started = tarn_ProcessStartTicks(self);
  DWORD dropped = 0;
  for (DWORD id : tarnplat::SpoolJobIds(nullptr)) {
    tarnplat::SpoolJob job;
    if (!ReadSpoolJobInFolder(id, &job) || job.process != self || job.processStarted != started ||
        !JobCancelled(job))
      continue;
    // The spool file first: a record without it is still a job the sweep
    // knows, never the other way round.
    if (!DeleteFileW(JobFilePath(id, u".SPL").c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) continue;
    if (DeleteFileW(JobFilePath(id, u".SHD").c_str())) ++dropped;
  }
  return dropped;
}

BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
  SharedJob* job = TakeJob(hPrinter);
  if (!job) return FALSE;
  tarn_CloseDetachedFile(&job->spool);
  DeleteFileW(JobFilePath(job->id, u".SPL").c_str());
  AppendRecord(job->record, "aborted");
  const DWORD id = job->id;
  FreeSharedJob(job);
  RetireEndedJob(id);
  return TRUE;
}

}  // extern "C"

namespace tarnplat {
namespace {

// "<asked> <written> <1|0> [<error>]", as both kinds of write lines keep a
// call: it is counted, and listed while fewer than kSpoolWriteCallsListed
// are; the first failed call's error goes to *firstError (when given).
void AddWriteCall(std::string_view text, std::vector<SpoolWriteCall>* listed, DWORD* calls, DWORD* failed,
                  DWORD* firstError = nullptr) {
  SpoolWriteCall call;
  int ok = 0;
  std::istringstream(std::string(text)) >> call.asked >> call.written >> ok >> call.error;
  call.ok = ok != 0;
  ++*calls;
  if (!call.ok) ++*failed;
  if (!call.ok && firstError != nullptr && *firstError == 0) *firstError = call.error;
  if (listed->size() < kSpoolWriteCallsListed) listed->push_back(call);
}

// "<calls> <failed>": calls counted and not listed.
void AddUnlistedCalls(std::string_view text, DWORD* calls, DWORD* failed) {
  DWORD more = 0, moreFailed = 0;
  std::istringstream(std::string(text)) >> more >> moreFailed;
  *calls += more;
  *failed += moreFailed;
}

std::string LinuxJobPath(DWORD id, const char16_t* extension) {
  std::string path;
  if (id == 0 || id > kMaxJobId || !tarn_MapPath(JobFilePath(id, extension), path)) return {};
  return path;
}

// Reads a record's lines into *job.
void ParseRecord(std::istream& in, DWORD id, SpoolJob* job) {
  *job = SpoolJob{};
  job->id = id;
  job->spoolFile = JobFilePath(id, u".SPL");
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l(line);
    size_t space = l.find(' ');
    std::string_view key = l.substr(0, space);
    std::string_view rest = space == std::string_view::npos ? std::string_view() : l.substr(space + 1);
    if (key == "printer") job->printer = Unescape(rest);
    else if (key == "document") job->document = Unescape(rest);
    else if (key == "output") job->outputFile = Unescape(rest);
    else if (key == "datatype") job->datatype = Unescape(rest);
    else if (key == "status") job->statusText = Unescape(rest);
    else if (key == "startpage") ++job->pagesStarted;
    else if (key == "endpage") ++job->pagesEnded;
    else if (key == "pages") {
      DWORD started = 0, ended = 0;
      std::istringstream(std::string(rest)) >> started >> ended;
      job->pagesStarted += started;
      job->pagesEnded += ended;
    }
    else if (key == "complete") job->state = SpoolJob::State::kComplete;
    else if (key == "aborted") job->state = SpoolJob::State::kAborted;
    else if (key == "failed") {
      job->state = SpoolJob::State::kFailed;
      ParseNumber(rest, &job->deliveryError);
    }
    else if (key == "submitted") ParseNumber(rest, &job->submitted);
    else if (key == "process") ParseNumber(rest, &job->process);
    else if (key == "started") ParseNumber(rest, &job->processStarted);
    else if (key == "control") {
      DWORD command = 0;
      if (ParseNumber(rest, &command)) job->controls.push_back(command);
    } else if (key == "printing") job->port = PortOutcome::kSending;
    else if (key == "printed") job->port = PortOutcome::kSent;
    else if (key == "portfailed") {
      job->port = PortOutcome::kFailed;
      ParseNumber(rest, &job->portError);
    } else if (key == "portwrite") {
      AddWriteCall(rest, &job->portWrites, &job->portWriteCalls, &job->failedPortWrites);
    } else if (key == "moreportwrites") {
      AddUnlistedCalls(rest, &job->portWriteCalls, &job->failedPortWrites);
    } else if (key == "write") {
      AddWriteCall(rest, &job->writes, &job->writeCalls, &job->failedWrites, &job->writeError);
    } else if (key == "writeerror") {
      ParseNumber(rest, &job->writeError);
    } else if (key == "morewrites") {
      AddUnlistedCalls(rest, &job->writeCalls, &job->failedWrites);
    }
  }
}

}  // namespace

bool ReadSpoolJob(DWORD id, SpoolJob* job) {
  const std::string path = LinuxJobPath(id, u".SHD");
  if (path.empty() || job == nullptr) return false;
  // A job of this process that has ended is read from what the process
  // kept of it: its number came free when it ended, and the record in the
  // folder under that number may be another process's job by now.
  std::string text;
  {
    SpoolTableLock lock;
    if (lock.EndedRecordText(path, &text)) {
      std::istringstream ended(std::move(text));
      ParseRecord(ended, id, job);
      return true;
    }
  }
  std::ifstream file(path);
  if (!file) return false;
  ParseRecord(file, id, job);
  return true;
}

std::vector<DWORD> SpoolJobIds(const char16_t* printer) {
  std::vector<DWORD> ids;
  std::string dir;
  if (!tarn_MapPath(kSpoolDirectory, dir)) return ids;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    if (name.size() != 9 || name.substr(5) != ".SHD") continue;
    DWORD id = 0;
    if (!ParseNumber(std::string_view(name).substr(0, 5), &id)) continue;
    SpoolJob job;
    if (printer != nullptr && (!ReadSpoolJob(id, &job) || !NameEquals(job.printer, printer))) continue;
    ids.push_back(id);
  }
  // The kept records are known by their paths, mapped as a record's path is.
  const std::string anyRecord = LinuxJobPath(1, u".SHD");
  std::vector<DWORD> ended;
  if (!anyRecord.empty()) {
    SpoolTableLock lock;
    ended = lock.EndedJobIds(anyRecord.substr(0, anyRecord.rfind('/')));
  }
  for (DWORD id : ended) {
    SpoolJob job;
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
    if (printer != nullptr && (!ReadSpoolJob(id, &job) || !NameEquals(job.printer, printer))) continue;
    ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<BYTE> SpoolJobBytes(DWORD id) {
  std::string path = LinuxJobPath(id, u".SPL");
  if (path.empty()) return {};
  // One read of the file's size, not a byte at a time into a growing copy.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size <= 0) return {};
  std::vector<BYTE> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return {};
  return bytes;
}

}  // namespace tarnplat

namespace tarn::spool {

bool ReadSpoolJobInFolder(DWORD id, tarnplat::SpoolJob* job) {
  const std::string path = tarnplat::LinuxJobPath(id, u".SHD");
  if (path.empty() || job == nullptr) return false;
  std::ifstream file(path);
  if (!file) return false;
  tarnplat::ParseRecord(file, id, job);
  return true;
}

}  // namespace tarn::spool
