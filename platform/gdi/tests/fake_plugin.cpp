// A small printer-interface plug-in for the front's tests (libfakeui.so,
// the fake printer's configuration file, beside the fake driver). It links
// its own copy of the platform, notes every document event it gets, fails
// the event a test names, and at ENDDOCPRE, when asked, sends an escape on
// the event's device context, as a plug-in asks its graphics driver things.
#include <mutex>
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
}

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
