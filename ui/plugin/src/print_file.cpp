// Stored print files sent again as spooler jobs: the file scanned for the
// end of its header and its last universal exit, a fresh header, the page
// data copied in pieces, and a trailer when the file's own end does not fit
// the model.
#include "tarnui/print_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "plugin_internal.h"
#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/utils.h"
#include "tarndevmode/devmode.h"
#include "tarndm/dm_core.h"
#include "tarndraw/draw_strings.h"
#include "tarndraw/job_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnpjl/jobinfo.h"
#include "tarnpjl/ovm.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/resource.h"
#include "tarnplat/winspool.h"
#include "tarnui/doc_events.h"

namespace tarnui {
namespace {

namespace fid = tarndraw::fid;

// Characters of the form file extension and of the stored file's name.
constexpr int kExtensionChars = 3;
constexpr std::size_t kFileNameChars = 8;
// ANSI fields of the document monitor's request.
constexpr std::size_t kPortNameBytes = 260, kDocumentNameBytes = 260, kJobTextBytes = 80, kPrinterNameBytes = 256,
                      kOwnerBytes = 64;
constexpr std::uint16_t kMonitorJobKindStoredFile = 8;
constexpr DWORD kUserNameChars = 257;

// unique_ptr skips the deleter only for null, so INVALID_HANDLE_VALUE must be sorted out before a
// handle is put in a FileHolder.
struct FileCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using FileHolder = std::unique_ptr<void, FileCloser>;

// 0xFFFFFFFF can be a valid low half as well as the error mark, so the last error is cleared first
// and decides. Position 0x1FFFFFFFF, for one, succeeds with that low half and high 1.
bool SetPosition(HANDLE file, std::uint64_t at) {
  LONG high = static_cast<LONG>(at >> 32);
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(file, static_cast<LONG>(at & 0xFFFFFFFFu), &high, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

// Reads up to `size` bytes; false on a read error.
bool ReadSome(HANDLE file, void* buffer, DWORD size, DWORD* read) {
  *read = 0;
  // Reaching the file's end is a success with *read at 0, so callers that need data must test the
  // count too.
  return ReadFile(file, buffer, size, read, nullptr) != FALSE;
}

// The length is tested first because the line has no closing NUL and may be shorter than the
// prefix.
bool StartsWith(const char* line, std::size_t length, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  return length >= n && std::memcmp(line, prefix, n) == 0;
}

// A short write counts as a failure; the rest is not tried again.
bool WriteAll(HANDLE printer, const void* data, DWORD size) {
  DWORD written = 0;
  return WritePrinter(printer, const_cast<void*>(data), size, &written) && written == size;
}

// The header's end: the first line that starts the page data. Lines are
// read from the file's start; a line may hold at most kPrintFileLineMax
// bytes before its LF (or CR LF).
bool FindHeaderEnd(HANDLE file, std::uint64_t fileSize, std::uint64_t* dataStart, int* kind) {
  if (!SetPosition(file, 0)) return false;
  std::vector<char> buffer(tarnui::kPrintFileCopyPiece * 16);
  std::vector<char> line;
  std::uint64_t at = 0;
  while (at < fileSize) {
    DWORD read = 0;
    // Reading nothing before fileSize is reached means the file is shorter than measured; without
    // this test the loop would not end.
    if (!ReadSome(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read) || read == 0) return false;
    for (DWORD i = 0; i < read; ++i, ++at) {
      const char c = buffer[i];
      if (c != '\n') {
        // Room for the line and a CR before its LF.
        if (line.size() > kPrintFileLineMax) return false;
        line.push_back(c);
        continue;
      }
      std::size_t length = line.size();
      if (length > 0 && line[length - 1] == '\r') --length;
      // Up to kPrintFileLineMax + 1 bytes may have been gathered; the extra one is allowed only if
      // it was the CR just taken off.
      if (length > kPrintFileLineMax) return false;
      const int found = StartsWith(line.data(), length, kOverlayHeaderLine)    ? kFormFileOverlay
                        : StartsWith(line.data(), length, kLanguageHeaderLine) ? kFormFileLanguage
                                                                                : kFormFileUnusable;
      // `at` still stands on the LF here, so the data starts one byte later. With the LF at offset
      // 299, dataStart is 300.
      if (found != kFormFileUnusable) {
        *kind = found;
        *dataStart = at + 1;
        return true;
      }
      // The line is emptied only at an LF, so one that spans two reads is still compared whole.
      line.clear();
    }
  }
  // A last line without an LF is never compared, so a header line must be ended to count.
  return false;
}

}  // namespace
}  // namespace tarnui

using namespace tarnui;

// Joins the form folder, the stored name and the extension from the resources. The path is cleared
// first and filled only after the checks pass, so it is empty whenever the answer is false.
bool evt_BuildStoredFilePath(void* devmode, void* printerData, std::u16string* path) {
  if (!path) return false;
  path->clear();
  std::u16string folder, name;
  if (!ReadSettingText(fid::kFormFile, devmode, printerData, &folder) ||
      !ReadSettingText(kFidSubmitFileName, devmode, printerData, &name))
    return false;
  // The name must be a single path component: a separator or colon would let it point outside the
  // folder.
  if (name.empty() || name.size() > kFileNameChars || name == u"." || name == u"..") return false;
  for (char16_t c : name)
    if (c < 0x20 || c == 0x7F || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
        c == u'<' || c == u'>' || c == u'|')
      return false;
  WCHAR extension[kExtensionChars + 1] = {};
  HMODULE resources = utl_GetResourceModule();
  if (!resources || LoadStringW(resources, tarndraw::kIdsFormFileExtension, extension, kExtensionChars + 1) <= 0)
    return false;
  *path = folder;
  // The folder setting may or may not end in a backslash: "C:\Forms" and "C:\Forms\" give the same
  // path.
  if (path->empty() || path->back() != u'\\') *path += u'\\';
  *path += name + u"." + std::u16string(extension);
  return true;
}

// Finds the page data between the header and the last universal exit. The outputs are written only
// when the answer is 1. The file position is left in the tail, so a caller must seek before it
// copies.
int evt_ScanPrintFile(HANDLE file, std::uint64_t* fileSize, std::uint64_t* dataStart, std::uint64_t* dataEnd,
                      int* kind) {
  if (!file || file == INVALID_HANDLE_VALUE || !fileSize || !dataStart || !dataEnd || !kind) return 0;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0) return 0;
  const auto total = static_cast<std::uint64_t>(size.QuadPart);
  std::uint64_t start = 0;
  int found = kFormFileUnusable;
  if (!FindHeaderEnd(file, total, &start, &found)) return 0;

  // The tail, searched backwards for the last universal exit.
  const std::uint64_t tailBytes = std::min<std::uint64_t>(total, kPrintFileTailBytes);
  const std::uint64_t tailAt = total - tailBytes;
  std::vector<char> tail(static_cast<std::size_t>(tailBytes));
  DWORD read = 0;
  if (!SetPosition(file, tailAt) || !ReadSome(file, tail.data(), static_cast<DWORD>(tail.size()), &read) ||
      read != tail.size())
    return 0;
  const std::size_t exitLength = std::strlen(kUniversalExit);
  const std::size_t infoLength = std::strlen(kJobInfoEndLine);
  bool jobInfo = false;
  // Testing before the decrement lets the unsigned index reach 0 without wrapping.
  for (std::size_t i = tail.size(); i-- > 0;) {
    const char c = tail[i];
    // A NUL behind the last exit makes the file unusable. Binary page data before the exit does no
    // harm, since the walk returns at the exit.
    if (c == 0) return 0;
    // The job info line counts only behind the last exit and directly after an LF; it then
    // overrides the kind the header gave.
    if (c == '\n' && tail.size() - (i + 1) >= infoLength && std::memcmp(&tail[i + 1], kJobInfoEndLine, infoLength) == 0)
      jobInfo = true;
    if (c == '\x1B' && tail.size() - i >= exitLength && std::memcmp(&tail[i], kUniversalExit, exitLength) == 0) {
      // The offset is that of the exit's first byte, so a copy up to dataEnd leaves the exit out.
      const std::uint64_t end = tailAt + i;
      // An exit inside the header (a file with no page data after it) ends
      // nothing: the copy would run backwards.
      if (end < start) return 0;
      *fileSize = total;
      *dataStart = start;
      *dataEnd = end;
      *kind = jobInfo ? kFormFileJobInfo : found;
      return 1;
    }
  }
  // An exit that lies further from the end than kPrintFileTailBytes is not found, and the file is
  // refused.
  return 0;
}

// Writes the header when `part` is kFileJobHeader and the trailer for any other value. The header
// alone uses devmode and jobIdentity; the trailer alone uses trailerKind. On 0, part of the output
// may already be with the spooler, so the caller must abort the document.
int evt_WriteFileJobHeader(DddContext* model, void* devmode, void* printerData, HANDLE printer,
                           const char* jobIdentity, int part, int trailerKind) {
  if (!model || !printer) return 0;
  if (part == kFileJobHeader) {
    if (!devmode) return 0;
    const int size = pjl_HeaderBufferSize(model);
    if (size <= 0) return 0;
    // The overrides below go into a copy, so the caller's devmode keeps its own layout.
    std::vector<std::uint8_t> settings(dm_DevmodeSize(0));
    dm_CopyDevmode(settings.data(), devmode, 0);
    // The header marks the job as a stored file sent again, one page a side,
    // no poster or booklet layout.
    for (const auto& [id, value] :
         {std::pair{fid::kPrintFileJob, 1u}, std::pair{fid::kLayout, 0u}, std::pair{fid::kPagesPerSheet, 1u}}) {
      // The current value is read only to learn its type, which the setter is then given.
      std::uint16_t type = 0;
      std::int32_t valueSize = 0;
      tarncore::FidValueHolder holder;
      if (fid_GetValue(id, settings.data(), printerData, &type, &valueSize, &holder) != tarndm::kDmaOk ||
          fid_SetValueTypedV(settings.data(), printerData, id, type, value) != tarndm::kDmaOk)
        return 0;
    }
    PjlJobContext context;
    context.settings = settings.data();
    context.printerData = printerData;
    context.printer = printer;
    if (jobIdentity) {
      // A fixed number of bytes is copied, so the caller's buffer must hold kFileJobIdentityBytes;
      // the last byte is set to NUL whatever it held.
      std::memcpy(context.monitorJobId, jobIdentity, kFileJobIdentityBytes);
      context.monitorJobId[kFileJobIdentityBytes - 1] = 0;
      context.monitorFlag = 1;
    }
    std::vector<char> buffer(static_cast<std::size_t>(size));
    const int length = pjl_BuildJobHeader(model, &context, buffer.data(), buffer.size());
    if (length < 0) return 0;
    return WriteAll(printer, buffer.data(), static_cast<DWORD>(length)) ? 1 : 0;
  }
  if (trailerKind != kFormFileJobInfo) {
    // A negative size is raised to 0 before the cast, which would otherwise turn it into a huge
    // allocation.
    std::vector<char> trailer(static_cast<std::size_t>(std::max(pjl_TrailerSize(model), 0)) + 1);
    const int length = pjl_BuildTrailer(model, trailer.data(), trailer.size());
    return length >= 0 && WriteAll(printer, trailer.data(), static_cast<DWORD>(length)) ? 1 : 0;
  }
  // The job info trailer goes out in order: universal exit, job info block, end-of-job line.
  std::vector<char> uel(static_cast<std::size_t>(std::max(pjl_UelSize(), 0)) + 1);
  const int uelLength = pjl_BuildUel(uel.data(), uel.size());
  if (uelLength < 0 || !WriteAll(printer, uel.data(), static_cast<DWORD>(uelLength))) return 0;
  JobInfoRecord* info = jinf_Create(1, 1);
  if (!info) return 0;
  char version[16];
  std::snprintf(version, sizeof version, "%d.%d.%d", kFilePdlVersion[0], kFilePdlVersion[1], kFilePdlVersion[2]);
  jinf_SetLineEnd(info, 0);
  jinf_SetPdlType(info, kFilePdlKind, version);
  jinf_SetJobType(info, kJinfJobFormRegistration);
  std::vector<char> block(kFileJobInfoBlockBytes);
  // The record must be destroyed on failure too, so errors in the loop are kept in `ok` instead of
  // returning at once.
  bool ok = true;
  // The block goes whole, in as many pieces as it takes.
  for (int more = 1; ok && more != 0;) {
    std::uint32_t status = 0;
    const std::uint32_t n = jinf_BuildBlock(info, block.data(), kFileJobInfoBlockBytes, &more, &status);
    // No bytes while more are announced is a failure, else the loop could run forever. No bytes
    // with `more` at 0 is a normal end.
    ok = (n > 0 || more == 0) && WriteAll(printer, block.data(), n);
  }
  jinf_Destroy(info);
  if (!ok) return 0;
  std::vector<char> eoj(static_cast<std::size_t>(std::max(pjl_EojLineSize(model), 0)) + 1);
  const int eojLength = pjl_BuildEojLine(model, eoj.data(), eoj.size());
  return eojLength >= 0 && WriteAll(printer, eoj.data(), static_cast<DWORD>(eojLength)) ? 1 : 0;
}

namespace {

// The field is zeroed first and at most size - 1 bytes are copied, so it is always terminated;
// null, empty or unconvertible text leaves it empty.
void CopyAnsi(char* field, std::size_t size, const WCHAR* text) {
  std::memset(field, 0, size);
  if (!text || !*text) return;
  // The buffer is larger than the field so that a text somewhat too long is cut instead of failing
  // to convert. For an 80-byte field, up to 167 bytes convert and 79 are kept.
  std::vector<char> ansi(size * 2 + 8, 0);
  const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, ansi.data(), static_cast<int>(ansi.size()), nullptr, nullptr);
  if (n <= 0) return;
  std::memcpy(field, ansi.data(), std::min(std::strlen(ansi.data()), size - 1));
}

}  // namespace

// Registers the stored file with the document monitor. The caller owns the handle and must end it
// with ovm_Release or ovm_ExecPellicAndRelease. On failure the answer is null and the identity is
// all zeros.
HANDLE evt_RegisterFileJob(char* jobIdentity, void* devmode, void* printerData, LPCWSTR printerName,
                           LPCWSTR portName) {
  if (!jobIdentity) return nullptr;
  std::memset(jobIdentity, 0, kFileJobIdentityBytes);
  std::u16string name;
  // The result is not tested: a missing name does not stop the registration.
  ReadSettingText(kFidSubmitFileName, devmode, printerData, &name);
  OvmJobRequest request;
  request.kind = kMonitorJobKindStoredFile;
  CopyAnsi(request.portName, kPortNameBytes, portName);
  CopyAnsi(request.documentName, kDocumentNameBytes, name.c_str());
  CopyAnsi(request.jobText, kJobTextBytes, name.c_str());
  CopyAnsi(request.printerName, kPrinterNameBytes, printerName);
  WCHAR user[kUserNameChars] = {};
  DWORD capacity = kUserNameChars;
  const WCHAR* owner = utl_GetUserName(user, &capacity);
  CopyAnsi(request.owner, kOwnerBytes, owner ? owner : user);
  HANDLE handle = nullptr;
  if (ovm_CreateJobAndSetData(&handle, jobIdentity, &request) != kOvmOk) {
    // Clears whatever a failed call may have written, so no partial identity is left.
    std::memset(jobIdentity, 0, kFileJobIdentityBytes);
    return nullptr;
  }
  return handle;
}

// Sends one stored file as a RAW spooler job: scan, optional monitor registration, new header,
// page data and, where needed, a new trailer. kSubmitNoFile means the path was empty or could not
// be opened; any later failure gives kSubmitFailed.
int evt_SubmitPrintFile(DddContext* model, void* devmode, void* printerData, LPCWSTR filePath, LPCWSTR printerName,
                        LPCWSTR portName) {
  if (!filePath || !*filePath) return kSubmitNoFile;
  HANDLE raw = CreateFileW(filePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (raw == INVALID_HANDLE_VALUE) return kSubmitNoFile;
  // From here on the file is closed on every return.
  FileHolder file(raw);
  if (!model || !devmode || !printerName) return kSubmitFailed;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr) || !printer) return kSubmitFailed;
  // The document's name is the file's own name.
  std::u16string document(filePath);
  const std::size_t slash = document.rfind(u'\\');
  if (slash != std::u16string::npos) document.erase(0, slash + 1);
  DOC_INFO_1W doc{};
  doc.pDocName = document.data();
  doc.pDatatype = const_cast<LPWSTR>(u"RAW");
  // No document has been started if this fails, so there is nothing to abort and only the printer
  // is closed.
  if (StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) {
    ClosePrinter(printer);
    return kSubmitFailed;
  }
  // Declared before `fail`, which captures it by reference and so also releases a job registered
  // later on.
  HANDLE client = nullptr;
  auto fail = [&] {
    AbortPrinter(printer);
    ClosePrinter(printer);
    // A registered job that is not sent is released without being run.
    if (client) ovm_Release(client);
    return kSubmitFailed;
  };
  if (!StartPagePrinter(printer)) return fail();
  // The model alone decides which trailer it needs; the file's kind is compared with this below.
  const int trailerKind =
      utl_HasModelFeature(&model->primary, tarndraw::jobfeature::kJobInfoTrailer) ? kFormFileJobInfo : kFormFileOverlay;
  std::uint64_t fileSize = 0, dataStart = 0, dataEnd = 0;
  int kind = kFormFileUnusable;
  if (!evt_ScanPrintFile(file.get(), &fileSize, &dataStart, &dataEnd, &kind)) return fail();

  char identity[kFileJobIdentityBytes] = {};
  bool registered = false;
  // The monitor is asked only when both settings are on. If registration fails, the file is still
  // sent, without an identity in its header.
  if (SettingNumber(fid::kMonitorJob, devmode, printerData) != 0 &&
      SettingNumber(fid::kMonitorUse, devmode, printerData) != 0 && ovm_ProbePellic()) {
    client = evt_RegisterFileJob(identity, devmode, printerData, printerName, portName);
    registered = client != nullptr;
  }
  if (!evt_WriteFileJobHeader(model, devmode, printerData, printer, registered ? identity : nullptr, kFileJobHeader,
                              0))
    return fail();

  // The page data: to the file's end when its own end fits the model, else
  // to its last universal exit, where the new trailer takes over.
  const std::uint64_t end = kind == trailerKind ? fileSize : dataEnd;
  if (!SetPosition(file.get(), dataStart)) return fail();
  std::vector<char> piece(kPrintFileCopyPiece);
  for (std::uint64_t at = dataStart; at < end;) {
    // The minimum is taken in 64 bits before the cast, so a large remainder is not cut off, and
    // the last piece stops exactly at `end`.
    const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(kPrintFileCopyPiece, end - at));
    DWORD read = 0;
    if (!ReadSome(file.get(), piece.data(), want, &read) || read == 0) return fail();
    if (!WriteAll(printer, piece.data(), read)) return fail();
    // A read may return less than was asked for, so the position moves by what was really copied.
    at += read;
  }
  if (kind != trailerKind &&
      !evt_WriteFileJobHeader(model, devmode, printerData, printer, nullptr, kFileJobTrailer, trailerKind))
    return fail();
  if (!EndPagePrinter(printer) || !EndDocPrinter(printer)) return fail();
  ClosePrinter(printer);
  // The monitor's job is run only after the spooler has accepted the whole document; until then
  // `fail` would release it unrun.
  if (client) ovm_ExecPellicAndRelease(client);
  return kSubmitSent;
}
