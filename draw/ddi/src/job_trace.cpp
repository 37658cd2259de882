// Trace comments in the PCL XL stream: the job's start with its local time,
// document and port, and the job and page events with the milliseconds
// since StartDoc.
#include <cstdio>
#include <string>
#include <vector>

#include "tarncore/utils.h"
#include "tarndraw/job_info.h"
#include "tarndraw/xl_writer.h"
#include "tarnplat/winnls.h"
#include "tarnplat/winspool.h"

namespace {

struct EventText {
  int event;
  const char16_t* text;
};
constexpr EventText kEventTexts[] = {
    {tarndraw::kTraceStartPage, u"StartPage"},
    {tarndraw::kTraceEndPhysicalPage, u"EndPage of Physical"},
    {tarndraw::kTraceEndLogicalPage, u"EndPage of Logical"},
    {tarndraw::kTraceEndJob, u"EndJob"},
    {tarndraw::kTraceEndJobWithoutEndPage, u"EndJob without EndPage"},
    {tarndraw::kTraceEndJobWithLeftNup, u"EndJob with left Nup"},
    {tarndraw::kTraceSkipBackface, u"skip backface of duplex"},
};

// A wide text in the ANSI code page, cut at a whole character so that it
// takes at most `room` bytes.
std::string Ansi(const WCHAR* text, std::size_t room) {
  if (text == nullptr || room == 0) return {};
  std::vector<char> bytes(room + 1, '\0');
  utl_WideToMultiByteBuf(CP_ACP, text, bytes.data(), static_cast<int>(bytes.size()));
  return bytes.data();
}

// The port of the printer (its PRINTER_INFO_5), empty when it cannot be read.
std::u16string PortName(HANDLE printer) {
  if (printer == nullptr) return {};
  DWORD needed = 0;
  GetPrinterW(printer, 5, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_5W)) return {};
  std::vector<std::uint64_t> buffer((needed + 7) / 8);  // aligned for the record's pointers
  auto* bytes = reinterpret_cast<LPBYTE>(buffer.data());
  if (!GetPrinterW(printer, 5, bytes, needed, &needed)) return {};
  const auto* info = reinterpret_cast<const PRINTER_INFO_5W*>(bytes);
  return info->pPortName != nullptr ? std::u16string(info->pPortName) : std::u16string();
}

// "[<document>][<port>]" within kTraceTextBytes with its NUL; the port's
// part is left out when the port cannot be read.
std::string NamesPart(DriverPdev* pdev) {
  const std::size_t capacity = tarndraw::kTraceTextBytes - 1;
  std::string part;
  auto add = [&](const WCHAR* name) {
    if (part.size() + 2 > capacity) return;
    part += '[' + Ansi(name, capacity - part.size() - 2) + ']';
  };
  const WCHAR* document = pdev->jobSettings.documentName;
  std::size_t chars = 0;
  while (chars < tarndraw::kDocumentNameChars && document[chars] != 0) ++chars;
  add(std::u16string(document, chars).c_str());
  const std::u16string port = PortName(pdev->printerHandle);
  if (!port.empty()) add(port.c_str());
  return part;
}

}  // namespace

int xl_CommentTrace(DriverPdev* pdev, const WCHAR* text, std::uint32_t flags) {
  if (pdev == nullptr) return -1;
  if (flags & tarndraw::kTraceStartTick) {
    pdev->job.traceStartTick = GetTickCount();
    if (text == nullptr) return 0;
  }
  std::string time, names, elapsed;
  if (flags & tarndraw::kTraceTimeAndNames) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "[%04u,%02u/%02u,%02u:%02u:%02u]", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    time = stamp;
    names = NamesPart(pdev);
  }
  if (flags & tarndraw::kTraceElapsed) {
    // Unsigned, so that a tick count that wrapped since the start still counts up.
    const DWORD since = GetTickCount() - pdev->job.traceStartTick;
    char ms[24];
    std::snprintf(ms, sizeof ms, "[%lums]", static_cast<unsigned long>(since));
    elapsed = ms;
  }
  const std::string comment = '"' + time + names + elapsed + Ansi(text, tarndraw::kTraceTextBytes - 1) + '"';
  return xl_Comment(pdev, comment.c_str());
}

int job_TraceEvent(DriverPdev* pdev, int event) {
  for (const EventText& e : kEventTexts)
    if (e.event == event) return xl_CommentTrace(pdev, e.text, tarndraw::kTraceElapsed);
  return -1;
}
