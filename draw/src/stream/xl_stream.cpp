#include "tarndraw/xl_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "stream_internal.h"
#include "tarncore/messages.h"
#include "tarndraw/draw_strings.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/resource.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winstr.h"

namespace {

using namespace tarndraw;

constexpr WCHAR kRawDatatype[] = u"RAW";

// Sends bytes to the spooler in pieces. Every piece but the last must be
// taken whole; what the last leaves is sent again until all of it is taken.
// A failing call, or one that takes nothing, fails the send, and the stream
// sends nothing after it.
bool Send(XlOutputStream* s, const std::uint8_t* bytes, std::uint32_t length) {
  if (s->sendFailed) return false;
  std::uint32_t done = 0;
  while (done < length) {
    const std::uint32_t piece = std::min(length - done, kSpoolerPieceMax);
    const bool last = done + piece == length;
    DWORD wrote = 0;
    if (!WritePrinter(s->destination, const_cast<std::uint8_t*>(bytes + done), piece, &wrote) || wrote == 0 ||
        wrote > piece || (!last && wrote != piece)) {
      s->sendFailed = 1;
      return false;
    }
    done += wrote;
  }
  return true;
}

// Asks whether a failed write to the output file should be tried again;
// the write's error stays the last error whatever the box did.
bool AskRetryFileWrite(const XlOutputStream* s) {
  const DWORD error = GetLastError();
  WCHAR title[kMaxErrorTitle + 1] = {};
  WCHAR text[kMaxErrorText + 1] = {};
  if (s->messageModule != nullptr) {
    LoadStringW(s->messageModule, kIdsErrorTitle, title, kMaxErrorTitle + 1);
    LoadStringW(s->messageModule, s->messageTextId, text, kMaxErrorText + 1);
  }
  const bool retry =
      utl_MessageBox(GetActiveWindow(), text, title, MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND) == IDOK;
  SetLastError(error);
  return retry;
}

// Writes bytes to the output file. When the file takes less than asked the
// user decides: OK goes on with the bytes not yet written (a bounded number
// of times where nobody can answer), Cancel fails.
bool WriteToFile(XlOutputStream* s, const std::uint8_t* bytes, std::uint32_t length) {
  std::uint32_t done = 0;
  int retries = 0;
  while (done < length) {
    DWORD wrote = 0;
    SetLastError(ERROR_SUCCESS);
    if (WriteFile(s->file, bytes + done, length - done, &wrote, nullptr)) done += std::min<DWORD>(wrote, length - done);
    if (done == length) break;
    // A write that took less without an error: the disk is full.
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_DISK_FULL);
    if (!tarndraw::MayAskToRetryWrite(retries++) || !AskRetryFileWrite(s)) return false;
  }
  return true;
}

// Writes bytes past the buffer to where the mode sends them.
bool WriteThrough(XlOutputStream* s, const std::uint8_t* bytes, std::uint32_t length) {
  switch (s->mode) {
    case kStreamSpooler:
      return Send(s, bytes, length);
    case kStreamPageStore:
      return tarndraw::detail::StoreAppend(s, bytes, length);
    case kStreamFile:
      return WriteToFile(s, bytes, length);
    default:
      return false;
  }
}

// Starts sending to a printer handle with an empty buffer.
void StartSending(XlOutputStream* s, HANDLE destination, bool owned) {
  s->destination = destination;
  s->ownsDestination = owned ? 1 : 0;
  s->sendFailed = 0;
  s->fill = 0;
  s->mode = kStreamSpooler;
}

}  // namespace

XlOutputStream* spl_StreamCreate(HMODULE messageModule) {
  auto* s = static_cast<XlOutputStream*>(std::calloc(1, sizeof(XlOutputStream)));
  if (s == nullptr) return nullptr;
  s->messageModule = messageModule;
  s->file = INVALID_HANDLE_VALUE;
  spl_TempFileInit(&s->storeFile, 0, messageModule);
  return s;
}

int spl_StreamOpen(XlOutputStream* stream, HANDLE printer) {
  if (stream == nullptr || printer == nullptr || stream->mode != kStreamClosed) return -1;
  // A new job is a chance to remove what ended jobs left behind.
  if (stream->storeFile.handle == INVALID_HANDLE_VALUE) spl_TempFileInit(&stream->storeFile, 1, stream->messageModule);
  StartSending(stream, printer, false);
  return 0;
}

int spl_StreamOpenRawJob(XlOutputStream* stream, HANDLE printer, LPCWSTR documentName) {
  if (stream == nullptr || printer == nullptr || stream->mode != kStreamClosed) return -1;
  DWORD needed = 0;
  GetPrinterW(printer, 1, nullptr, 0, &needed);
  if (needed == 0) return -1;
  auto* info = static_cast<BYTE*>(std::calloc(1, needed));
  if (info == nullptr) return -1;
  HANDLE job = nullptr;
  const bool opened = GetPrinterW(printer, 1, info, needed, &needed) &&
                      OpenPrinterW(reinterpret_cast<PRINTER_INFO_1W*>(info)->pName, &job, nullptr);
  std::free(info);
  if (!opened) return -1;
  WCHAR name[kRawJobNameChars + 1] = {};
  if (documentName != nullptr) lstrcpynW(name, documentName, kRawJobNameChars + 1);
  DOC_INFO_1W doc{name, nullptr, const_cast<LPWSTR>(kRawDatatype)};
  // A job that did not start shows at the first send, which then fails.
  StartDocPrinterW(job, 1, reinterpret_cast<LPBYTE>(&doc));
  StartPagePrinter(job);
  StartSending(stream, job, true);
  return 0;
}

std::int32_t spl_Write(XlOutputStream* stream, std::uint32_t length, const void* bytes) {
  if (stream == nullptr || stream->mode == kStreamClosed) return -1;
  if (length == 0) return 0;
  if (bytes == nullptr || length > std::uint32_t(std::numeric_limits<std::int32_t>::max())) return -1;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  if (stream->fill + length <= kStreamBufferSize) {
    std::memcpy(stream->buffer + stream->fill, p, length);
    stream->fill += length;
    return static_cast<std::int32_t>(length);
  }
  const int flushed = spl_Flush(stream);
  const bool written = WriteThrough(stream, p, length);
  return flushed == 0 && written ? static_cast<std::int32_t>(length) : -1;
}

int spl_Flush(XlOutputStream* stream) {
  if (stream == nullptr || stream->mode == kStreamClosed) return -1;
  if (stream->fill == 0) return 0;
  const bool ok = WriteThrough(stream, stream->buffer, stream->fill);
  stream->fill = 0;
  return ok ? 0 : -1;
}

int spl_StreamClose(XlOutputStream* stream) {
  if (stream == nullptr) return -1;
  int rc = 0;
  if (stream->mode == kStreamFile) rc = spl_CloseFile(stream);
  if (stream->mode != kStreamClosed && spl_Flush(stream) != 0) rc = -1;
  stream->destination = nullptr;
  stream->ownsDestination = 0;
  stream->mode = kStreamClosed;
  return rc;
}

int spl_CloseRawJob(XlOutputStream* stream) {
  if (stream == nullptr) return -1;
  int rc = stream->mode == kStreamClosed ? 0 : spl_Flush(stream);
  HANDLE job = stream->destination;
  const bool ended = EndPagePrinter(job);
  const bool finished = EndDocPrinter(job);
  const bool closed = ClosePrinter(job);
  if (!ended || !finished || !closed) rc = -1;
  stream->destination = nullptr;
  stream->ownsDestination = 0;
  stream->mode = kStreamClosed;
  return rc;
}

int spl_AbortRawJob(XlOutputStream* stream) {
  if (stream == nullptr || stream->ownsDestination == 0) return -1;
  HANDLE job = stream->destination;
  stream->fill = 0;
  const bool aborted = AbortPrinter(job);
  const bool closed = ClosePrinter(job);
  stream->destination = nullptr;
  stream->ownsDestination = 0;
  stream->mode = kStreamClosed;
  return aborted && closed ? 0 : -1;
}

void spl_StreamFree(XlOutputStream* stream) {
  if (stream == nullptr) return;
  if (stream->ownsDestination)
    spl_CloseRawJob(stream);
  else if (stream->mode != kStreamClosed)
    spl_StreamClose(stream);
  stream->storeIndex.state = kIndexIdle;
  spl_PageStoreClose(stream);
  std::free(stream);
}

int spl_OpenFile(XlOutputStream* stream, LPCWSTR path, std::uint32_t flags) {
  if (stream == nullptr || path == nullptr || stream->file != INVALID_HANDLE_VALUE) return -1;
  // What is buffered belongs to the current destination, not to the file.
  if (stream->mode != kStreamClosed && spl_Flush(stream) != 0) return -1;
  const DWORD access = (flags & kFileReadOnly) ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  const DWORD disposition = (flags & kFileCreateAlways) ? CREATE_ALWAYS : OPEN_ALWAYS;
  HANDLE f = CreateFileW(path, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(f, zero, nullptr, FILE_END)) {
    CloseHandle(f);
    return -1;
  }
  stream->file = f;
  stream->mode = kStreamFile;
  return 0;
}

int spl_CloseFile(XlOutputStream* stream) {
  if (stream == nullptr) return -1;
  const int rc = spl_Flush(stream);
  stream->mode = kStreamSpooler;
  if (stream->file != INVALID_HANDLE_VALUE) CloseHandle(stream->file);
  stream->file = INVALID_HANDLE_VALUE;
  return rc;
}

int spl_SwitchToFile(XlOutputStream* stream, LPCWSTR path) {
  if (stream == nullptr || stream->mode != kStreamSpooler) return -1;
  return spl_OpenFile(stream, path, kFileCreateAlways);
}

int spl_SetMode(XlOutputStream* stream, std::uint16_t mode) {
  if (stream == nullptr || mode > kStreamFile) return -1;
  const int rc = spl_Flush(stream);
  stream->mode = mode;
  return rc;
}

namespace {

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/' || c == u'\u00A5'; }

}  // namespace

int spl_CreatePathDirectories(HMODULE messageModule, LPCWSTR path) {
  if (path == nullptr) return 0;
  const std::size_t n = static_cast<std::size_t>(lstrlenW(path));
  std::size_t at = 0;
  if (n >= 2 && path[1] == u':') {
    at = 2;
  } else if (n >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // "\\server\share": neither the server nor the share is a folder to make.
    at = 2;
    for (int part = 0; part < 2; ++part) {
      while (at < n && !IsSeparator(path[at])) ++at;
      if (part == 0 && at < n) ++at;
    }
  }
  std::u16string level(path, path + at);
  for (std::size_t i = at; i <= n; ++i) {
    if (i < n && !IsSeparator(path[i])) {
      level.push_back(path[i]);
      continue;
    }
    // A level is made once it reaches past the drive or share it starts on.
    const bool isLevel = level.size() > at && !IsSeparator(level.back());
    if (isLevel && !CreateDirectoryW(level.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      WCHAR title[kMaxErrorTitle + 1] = {};
      WCHAR text[kMaxErrorText + 1] = {};
      if (messageModule != nullptr) {
        LoadStringW(messageModule, kIdsErrorTitle, title, kMaxErrorTitle + 1);
        LoadStringW(messageModule, kIdsDirectoryNotCreated, text, kMaxErrorText + 1);
      }
      const int answer =
          utl_MessageBox(GetActiveWindow(), text, title, MB_OKCANCEL | MB_ICONWARNING | MB_SETFOREGROUND);
      return answer == IDOK ? -1 : -2;
    }
    if (i < n) level.push_back(path[i]);
  }
  return 0;
}
