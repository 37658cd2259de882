// Print jobs: StartDocPrinterW ... EndDocPrinter, the job records tests read
// and the WritePrinter fault they set.
//
// A job lives in two files of the spool directory, so that every process
// (and every copy of the platform) sees it: <id>.SPL holds the bytes written,
// <id>.SHD is the job record, one line per event, appended as calls come:
//   printer <name> / document <name> / output <file> / datatype <type>
//   startpage / endpage / write <asked> <written> <1|0> / complete / aborted
// Texts are UTF-8 with '\' and line ends escaped ("\\", "\n", "\r").
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "spool_internal.h"
#include "tarnplat/tarnspool.h"

namespace tarn::spool {
namespace {

constexpr DWORD kMaxJobId = 99999;  // ids are five decimal digits in the file names
constexpr const char* kFaultVariable = "TARN_WRITEPRINTER_FAULT";
constexpr const char16_t* kRawDatatype = u"RAW";

struct OpenJob {
  DWORD id = 0;
  HANDLE spool = INVALID_HANDLE_VALUE;
  HANDLE record = INVALID_HANDLE_VALUE;
  DWORD writeCalls = 0;
  std::u16string spoolPath, outputFile;
};

std::mutex g_jobsLock;
std::unordered_map<uintptr_t, OpenJob> g_jobs;  // by printer handle
DWORD g_nextJobId = 1;

// The fault set by tarn_SetWritePrinterFault; unset: the environment's.
struct Fault {
  DWORD call = 0;  // 0: none
  bool fail = false;
  DWORD limit = 0;  // bytes a short call takes
};
std::mutex g_faultLock;
std::optional<Fault> g_faultOverride;

std::optional<Fault> ParseFault(const char* text) {
  Fault f;
  if (text == nullptr || *text == 0) return f;
  std::string_view s(text);
  auto number = [](std::string_view part, DWORD* out) {
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), *out);
    return ec == std::errc() && end == part.data() + part.size();
  };
  size_t colon = s.find(':');
  if (colon == std::string_view::npos || !number(s.substr(0, colon), &f.call) || f.call == 0) return std::nullopt;
  std::string_view kind = s.substr(colon + 1);
  if (kind == "fail") {
    f.fail = true;
    return f;
  }
  if (kind.substr(0, 6) == "short:" && number(kind.substr(6), &f.limit)) return f;
  return std::nullopt;
}

Fault CurrentFault() {
  {
    std::lock_guard<std::mutex> lock(g_faultLock);
    if (g_faultOverride) return *g_faultOverride;
  }
  return ParseFault(std::getenv(kFaultVariable)).value_or(Fault{});
}

std::u16string JobFilePath(DWORD id, const char16_t* extension) {
  char16_t name[16];
  int n = 0;
  for (DWORD v = id, div = 10000; div > 0; div /= 10) name[n++] = static_cast<char16_t>(u'0' + (v / div) % 10);
  name[n] = 0;
  return std::u16string(kSpoolDirectory) + u"\\" + name + extension;
}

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

bool AppendRecord(HANDLE record, const std::string& line) {
  std::string l = line + "\n";
  DWORD done = 0;
  return WriteFile(record, l.data(), static_cast<DWORD>(l.size()), &done, nullptr) && done == l.size();
}

void CloseJobFiles(OpenJob& job) {
  if (job.spool != INVALID_HANDLE_VALUE) CloseHandle(job.spool);
  if (job.record != INVALID_HANDLE_VALUE) CloseHandle(job.record);
  job.spool = job.record = INVALID_HANDLE_VALUE;
}

// Creates the record and spool file of a new job under a free id.
DWORD CreateJobFiles(OpenJob* job) {
  std::string dir;
  DWORD rc = ERROR_PATH_NOT_FOUND;
  if (!tarn_MapPath(kSpoolDirectory, dir, &rc)) return rc;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // Ids are unique across processes: a record file is created only when no
  // other job has it.
  for (DWORD tries = 0; tries < kMaxJobId; ++tries) {
    DWORD id;
    {
      std::lock_guard<std::mutex> lock(g_jobsLock);
      id = g_nextJobId;
      g_nextJobId = g_nextJobId % kMaxJobId + 1;
    }
    std::u16string recordPath = JobFilePath(id, u".SHD");
    HANDLE record = CreateFileW(recordPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (record == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return GetLastError();
    }
    job->id = id;
    job->record = record;
    job->spoolPath = JobFilePath(id, u".SPL");
    job->spool = CreateFileW(job->spoolPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (job->spool == INVALID_HANDLE_VALUE) {
      rc = GetLastError();
      CloseJobFiles(*job);
      DeleteFileW(recordPath.c_str());
      return rc;
    }
    return ERROR_SUCCESS;
  }
  return ERROR_NO_MORE_FILES;
}

// Runs f on the handle's open job under the lock; false with the last error
// set when the handle has none.
template <class F>
bool WithJob(HANDLE h, F&& f) {
  if (LookupHandle(h, nullptr) != ERROR_SUCCESS) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  std::lock_guard<std::mutex> lock(g_jobsLock);
  auto it = g_jobs.find(reinterpret_cast<uintptr_t>(h));
  if (it == g_jobs.end()) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return false;
  }
  return f(it->second);
}

// Takes the job off its handle (to end it).
bool TakeJob(HANDLE h, OpenJob* job) {
  return WithJob(h, [&](OpenJob& open) {
    *job = std::move(open);
    g_jobs.erase(reinterpret_cast<uintptr_t>(h));
    return true;
  });
}

BOOL CompleteJob(OpenJob& job) {
  CloseHandle(job.spool);
  job.spool = INVALID_HANDLE_VALUE;
  DWORD rc = ERROR_SUCCESS;
  // The job "prints" to its output file.
  if (!job.outputFile.empty() && !CopyFileW(job.spoolPath.c_str(), job.outputFile.c_str(), FALSE)) rc = GetLastError();
  AppendRecord(job.record, "complete");
  CloseJobFiles(job);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

void EndJobOfClosingHandle(HANDLE h) {
  OpenJob job;
  DWORD saved = GetLastError();
  if (TakeJob(h, &job)) CompleteJob(job);
  SetLastError(saved);
}

}  // namespace tarn::spool

using namespace tarn::spool;

extern "C" {

BOOL tarn_SetWritePrinterFault(LPCSTR fault) {
  std::lock_guard<std::mutex> lock(g_faultLock);
  if (fault == nullptr) {
    g_faultOverride.reset();
    return TRUE;
  }
  auto parsed = ParseFault(fault);
  if (!parsed) return FALSE;
  g_faultOverride = parsed;
  return TRUE;
}

DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  PrinterHandleInfo info;
  if (LookupHandle(hPrinter, &info) != ERROR_SUCCESS) {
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
    std::lock_guard<std::mutex> lock(g_jobsLock);
    if (g_jobs.count(reinterpret_cast<uintptr_t>(hPrinter))) {
      SetLastError(ERROR_INVALID_PRINTER_STATE);
      return 0;
    }
  }
  OpenJob job;
  job.outputFile = ToU16(doc->pOutputFile);
  DWORD rc = CreateJobFiles(&job);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return 0;
  }
  bool written = AppendRecord(job.record, "printer " + Escape(info.printerName)) &&
                 AppendRecord(job.record, "document " + Escape(ToU16(doc->pDocName))) &&
                 AppendRecord(job.record, "output " + Escape(job.outputFile)) &&
                 AppendRecord(job.record, "datatype " + Escape(datatype));
  if (!written) {
    rc = GetLastError();
    CloseJobFiles(job);
    DeleteFileW(job.spoolPath.c_str());
    DeleteFileW(JobFilePath(job.id, u".SHD").c_str());
    SetLastError(rc ? rc : ERROR_WRITE_FAULT);
    return 0;
  }
  DWORD id = job.id;
  std::lock_guard<std::mutex> lock(g_jobsLock);
  g_jobs.emplace(reinterpret_cast<uintptr_t>(hPrinter), std::move(job));
  return id;
}

BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
  return WithJob(hPrinter, [](OpenJob& job) { return AppendRecord(job.record, "startpage"); });
}

BOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
  return WithJob(hPrinter, [](OpenJob& job) { return AppendRecord(job.record, "endpage"); });
}

BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  if (pcWritten == nullptr || (pBuf == nullptr && cbBuf != 0)) {
    if (pcWritten) *pcWritten = 0;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcWritten = 0;
  const Fault fault = CurrentFault();
  return WithJob(hPrinter, [&](OpenJob& job) {
    const DWORD call = ++job.writeCalls;
    DWORD take = cbBuf;
    bool ok = true;
    DWORD error = ERROR_SUCCESS;
    if (call == fault.call) {
      if (fault.fail) {
        ok = false;
        take = 0;
        error = ERROR_PRINT_CANCELLED;
      } else {
        take = std::min(take, fault.limit);
      }
    }
    DWORD done = 0;
    if (ok && take > 0 && !WriteFile(job.spool, pBuf, take, &done, nullptr)) {
      ok = false;
      error = GetLastError();
    }
    *pcWritten = done;
    AppendRecord(job.record, "write " + std::to_string(cbBuf) + " " + std::to_string(done) + (ok ? " 1" : " 0"));
    if (!ok) SetLastError(error);
    return ok;
  });
}

BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
  OpenJob job;
  if (!TakeJob(hPrinter, &job)) return FALSE;
  return CompleteJob(job);
}

BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
  OpenJob job;
  if (!TakeJob(hPrinter, &job)) return FALSE;
  CloseHandle(job.spool);
  job.spool = INVALID_HANDLE_VALUE;
  DeleteFileW(job.spoolPath.c_str());
  AppendRecord(job.record, "aborted");
  CloseJobFiles(job);
  return TRUE;
}

}  // extern "C"

namespace tarnplat {
namespace {

std::string LinuxJobPath(DWORD id, const char16_t* extension) {
  std::string path;
  if (id == 0 || id > kMaxJobId || !tarn_MapPath(JobFilePath(id, extension), path)) return {};
  return path;
}

}  // namespace

bool ReadSpoolJob(DWORD id, SpoolJob* job) {
  std::string path = LinuxJobPath(id, u".SHD");
  std::ifstream in(path);
  if (path.empty() || !in || job == nullptr) return false;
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
    else if (key == "startpage") ++job->pagesStarted;
    else if (key == "endpage") ++job->pagesEnded;
    else if (key == "complete") job->state = SpoolJob::State::kComplete;
    else if (key == "aborted") job->state = SpoolJob::State::kAborted;
    else if (key == "write") {
      SpoolWriteCall call;
      int ok = 0;
      std::istringstream(std::string(rest)) >> call.asked >> call.written >> ok;
      call.ok = ok != 0;
      job->writes.push_back(call);
    }
  }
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
    auto [end, err] = std::from_chars(name.data(), name.data() + 5, id);
    if (err != std::errc() || end != name.data() + 5) continue;
    SpoolJob job;
    if (printer != nullptr && (!ReadSpoolJob(id, &job) || !NameEquals(job.printer, printer))) continue;
    ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<BYTE> SpoolJobBytes(DWORD id) {
  std::string path = LinuxJobPath(id, u".SPL");
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) return {};
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace tarnplat
