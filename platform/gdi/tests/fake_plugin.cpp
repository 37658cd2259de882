// A small printer-interface plug-in for the front's tests (libfakeui.so,
// the fake printer's configuration file, beside the fake driver). It links
// its own copy of the platform, notes every document event it gets, fails
// the event a test names, and at ENDDOCPRE, when asked, sends an escape on
// the event's device context, as a plug-in asks its graphics driver things,
// or draws a page of its own there, as a plug-in draws a watermark.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "fake_plugin.h"
#include "tarnplat/winddiui.h"
#include "tarnplat/wingdi.h"

namespace {

// GDI calls the plug-in from every thread that has a device context.
std::mutex g_lock;
std::vector<FakePluginEvent> g_events;
int g_failEvent = 0;
int g_escapeAnswer = 0;
bool g_escapeAtEndDoc = false;
bool g_drawAtEndDoc = false;
std::vector<int> g_drawResults;

// A page drawn as a plug-in draws a watermark: every object made here, in
// this copy of the platform, on a device context the host's copy made.
std::vector<int> DrawPage(HDC dc) {
  std::vector<int> ok;
  ok.push_back(StartPage(dc) > 0);
  ok.push_back(SaveDC(dc) > 0);
  LOGFONTW lf{};
  lf.lfHeight = -40;
  const std::u16string face = u"DejaVu Sans";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  ok.push_back(font != nullptr);
  ok.push_back(SelectObject(dc, font) != nullptr);
  RECT box{0, 0, 0, 0};
  ok.push_back(DrawTextW(dc, u"Plug-in", -1, &box, DT_CALCRECT | DT_NOCLIP) > 0 && box.right > 0);
  ok.push_back(TextOutW(dc, 100, 100, u"Plug-in", 7));
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
  ok.push_back(pen != nullptr);
  ok.push_back(SelectObject(dc, pen) != nullptr);
  ok.push_back(SelectObject(dc, GetStockObject(NULL_BRUSH)) != nullptr);
  const POINT frame[] = {{90, 90}, {90 + box.right + 20, 90}, {90 + box.right + 20, 90 + box.bottom + 20}};
  ok.push_back(Polygon(dc, frame, 3));
  ok.push_back(RestoreDC(dc, -1));
  ok.push_back(DeleteObject(font));
  ok.push_back(DeleteObject(pen));
  ok.push_back(EndPage(dc) > 0);
  return ok;
}

}  // namespace

extern "C" {

TARN_EXPORT int WINAPI DrvDocumentEvent(HANDLE printer, void* hdc, int event, ULONG, PVOID in, ULONG, PVOID) {
  FakePluginEvent note{event, printer, hdc != nullptr, 0};
  if (event == DOCUMENTEVENT_STARTDOCPOST && in) note.value = *static_cast<DWORD*>(in);
  if (event == DOCUMENTEVENT_ENDDOCPRE && hdc && g_escapeAtEndDoc) {
    const int answer = ExtEscape(static_cast<HDC>(hdc), kFakePluginEscape, 0, nullptr, 0, nullptr);
    std::lock_guard<std::mutex> hold(g_lock);
    g_escapeAnswer = answer;
  }
  bool draw = false;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    draw = g_drawAtEndDoc;
  }
  if (event == DOCUMENTEVENT_ENDDOCPRE && hdc && draw) {
    std::vector<int> results = DrawPage(static_cast<HDC>(hdc));
    std::lock_guard<std::mutex> hold(g_lock);
    g_drawResults = std::move(results);
  }
  std::lock_guard<std::mutex> hold(g_lock);
  g_events.push_back(note);
  return event == g_failEvent ? DOCUMENTEVENT_FAILURE : DOCUMENTEVENT_SUCCESS;
}

TARN_EXPORT void FakeUi_Reset(int failEvent, int escapeAtEndDoc) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_events.clear();
  g_failEvent = failEvent;
  g_escapeAtEndDoc = escapeAtEndDoc != 0;
  g_escapeAnswer = 0;
  g_drawAtEndDoc = false;
  g_drawResults.clear();
}

TARN_EXPORT void FakeUi_DrawAtEndDoc(int draw) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_drawAtEndDoc = draw != 0;
}

TARN_EXPORT ULONG FakeUi_DrawResults(int* out, ULONG capacity) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (ULONG i = 0; out && i < capacity && i < g_drawResults.size(); ++i) out[i] = g_drawResults[i];
  return static_cast<ULONG>(g_drawResults.size());
}

TARN_EXPORT HGDIOBJ FakeUi_StockObject(int object) { return GetStockObject(object); }

TARN_EXPORT ULONG FakeUi_GetEvents(FakePluginEvent* out, ULONG capacity) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (ULONG i = 0; out && i < capacity && i < g_events.size(); ++i) out[i] = g_events[i];
  return static_cast<ULONG>(g_events.size());
}

TARN_EXPORT int FakeUi_EscapeAnswer() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_escapeAnswer;
}

}  // extern "C"
