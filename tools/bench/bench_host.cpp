/*
 * Sets up a sample printer in a temporary root, prints benchmark jobs through it and measures what
 * they leave in the spooler. Start has to succeed first, since it opens the printer handle that
 * Devmode passes on and makes the work folder. The bytes from Devmode then go into PrintJob, which
 * creates a device context of its own for each call. Separately, gs is looked up on the search
 * path and run as a child process, and the size of its output file is taken. Start, PrintJob and
 * the gs run report failures as text, an empty string meaning success.
 */
#include "bench_host.h"

#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "bench_page.h"
#include "tarncore/core_base.h"
#include "tarndevmode/dc_devmode.h"
#include "tarndm/dm_core.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winspool.h"

extern char** environ;

namespace tarnbench {

DriverHost::DriverHost() : driver_(root_, {.resourceFile = true}) {}

// The handle is still null when Start was not called or stopped before opening the printer. It is
// closed while the driver is still installed. root_ is declared before driver_, so it is destroyed
// after it.
DriverHost::~DriverHost() {
  if (printer_ != nullptr) ClosePrinter(printer_);
  driver_.Remove();
}

// Stops at the first step that fails without undoing the earlier ones; the destructor does the
// clearing up.
std::string DriverHost::Start() {
  utl_SetModuleHandle(GetModuleHandleW(nullptr));  // this program names the resource file
  if (std::string error = driver_.Install(); !error.empty()) return "driver install: " + error;
  for (const char* module : {"libtarndraw.so", "libtarndm64.so", "libtarnjob.so"})
    if (!driver_.CopyIn(std::string(TARN_MODULE_DIR "/") + module, module))
      return std::string("cannot copy ") + module + " from " TARN_MODULE_DIR;
  if (!OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer_, nullptr))
    return "OpenPrinterW failed";
  // mkdir also fails when the folder exists, so a second Start on the same host ends in an error
  // here at the latest.
  if (mkdir(WorkDir().c_str(), 0700) != 0) return "cannot make " + WorkDir();
  return InstallPageFonts();
}

// Each override is copied into the request, so `o` can be refilled for the next setting. The
// printer handle must already be open.
std::vector<std::uint8_t> DriverHost::Devmode(int compression) {
  tarndevmode::DcDevmodeRequest request;
  tarndevmode::DcOverride o{};
  if (!tarndevmode::dm_OverrideFor(tarndraw::fid::kImageCompression, compression, &o)) return {};
  request.overrides.push_back(o);
  // The text in its two TrueType faces, downloaded (an application's DEVMODE
  // asking for that): the page measures font download, which the model's
  // default of printer fonts standing in would skip.
  if (!tarndevmode::dm_OverrideFor(tarndraw::fid::kTrueTypeOption, DMTT_DOWNLOAD, &o)) return {};
  request.overrides.push_back(o);
  // A colour job, like the reference page: the photo keeps its colours.
  if (!tarndevmode::dm_OverrideFor(tarndraw::fid::kColourMode, tarndraw::fid::kColourModeColour, &o)) return {};
  request.overrides.push_back(o);
  std::vector<std::uint8_t> dm = tarndevmode::dm_BuildDcDevmode(printer_, request);
  // Callers get either a block of exactly kDcDevmodeSize bytes or an empty vector; PrintJob hands
  // these bytes to CreateDCW as a DEVMODEW.
  if (dm.size() != tarndm::kDcDevmodeSize) return {};
  return dm;
}

namespace {

// The size of the spool file at the Windows path `file`; 0 when it cannot be
// opened.
std::uint64_t SpoolFileSize(const std::u16string& file) {
  // Sharing read, write and delete lets the open succeed while another handle to the spool file is
  // still in use.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size{};
  const bool known = GetFileSizeEx(h, &size) != 0;
  CloseHandle(h);
  return known && size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

}  // namespace

// The first error is the one reported: later steps set `error` only when it is still empty. Once
// StartDocW has given a job number, the cleanup below runs even for a failed job, so its spool
// file is removed too.
DriverJob DriverHost::PrintJob(const std::vector<std::uint8_t>& devmode, int pages, bool keepData) {
  DriverJob out;
  // Objects still selected into a device context cannot be deleted: the
  // objects outlive the device context.
  PageObjects objects;
  if (!objects.Ok()) {
    out.error = "the page's GDI objects could not be made";
    return out;
  }
  HDC dc = CreateDCW(nullptr, tarn::testing::kSamplePrinterName, nullptr,
                     reinterpret_cast<const DEVMODEW*>(devmode.data()));
  if (dc == nullptr) {
    out.error = "CreateDCW: error " + std::to_string(GetLastError());
    return out;
  }
  DOCINFOW doc{sizeof(DOCINFOW), u"Benchmark page", nullptr, nullptr, 0};
  const int job = StartDocW(dc, &doc);
  if (job <= 0) out.error = "StartDocW";
  // With no job number the error is already set and no page is started. Otherwise the loop ends
  // after the first page that fails.
  for (int p = 0; p < pages && out.error.empty(); ++p) {
    bool photo = false;
    if (StartPage(dc) <= 0) {
      out.error = "StartPage";
    } else if (std::string failed = DrawPage(dc, objects, &photo); !failed.empty()) {
      out.error = failed;
    } else if (EndPage(dc) <= 0) {
      out.error = "EndPage";
    }
    out.photosDrawn += photo ? 1 : 0;
  }
  // A job is ended in one of two ways: aborted after a page error, or closed with EndDoc, whose
  // own failure is then recorded.
  if (job > 0 && !out.error.empty()) {
    AbortDoc(dc);
  } else if (job > 0 && EndDoc(dc) <= 0) {
    out.error = "EndDoc";
  }
  DeleteDC(dc);
  if (job <= 0) return out;
  tarnplat::SpoolJob record;
  if (!tarnplat::ReadSpoolJob(static_cast<DWORD>(job), &record)) {
    if (out.error.empty()) out.error = "no record of spooler job " + std::to_string(job);
    return out;
  }
  if (keepData) {
    out.data = tarnplat::SpoolJobBytes(static_cast<DWORD>(job));
    out.bytes = out.data.size();
  } else {
    // Only the size is wanted: reading the job back is no part of printing it.
    out.bytes = SpoolFileSize(record.spoolFile);
  }
  // Many jobs are printed: their spool files would fill the disk.
  if (!record.spoolFile.empty()) DeleteFileW(record.spoolFile.c_str());
  // SpoolFileSize gives 0 for a file it cannot open or measure, so that case is reported here as
  // well.
  if (out.error.empty() && out.bytes == 0) out.error = "the spooled job is empty";
  return out;
}

std::string FindGhostscript() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // The test is <= so that the last entry is handled like the others. For "/usr/bin:/bin" (13
  // characters) the entries start at 0 and 9, then start becomes 14 and the loop ends. Empty
  // entries are skipped.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      const std::string candidate = dir + "/gs";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return "";
}

GhostscriptRun RunGhostscript(const std::string& gs, const std::string& input, const std::string& output) {
  GhostscriptRun run;
  const std::string outputArg = "-sOutputFile=" + output;
  // The array only points into gs, outputArg and input, so these strings must live until the child
  // has been spawned.
  const char* argv[] = {gs.c_str(), "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pxlcolor", "-r600",
                        outputArg.c_str(), input.c_str(), nullptr};
  // Its messages would land between the benchmark's lines.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, gs.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number and does not set pid on failure, so there is no child to
  // wait for.
  if (rc != 0) {
    run.error = "cannot start " + gs;
    return run;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // This is the raw wait status, not the exit code: on Linux an exit code of 1 shows as 256.
    run.error = gs + " failed (status " + std::to_string(status) + ")";
    return run;
  }
  struct stat st {};
  if (stat(output.c_str(), &st) != 0) {
    run.error = gs + " wrote no " + output;
    return run;
  }
  run.bytes = static_cast<std::uint64_t>(st.st_size);
  return run;
}

// Replaces an existing file. When the open fails the stream is already in a failed state, so the
// write does nothing and the result is false.
bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace tarnbench
