// The main page's ways to the printer's status tools: the printer-status
// button, the status-link picture (shown while the printer utility offers a
// bidirectional link, checked every 5 s) and the linked picture that opens
// the model's information page.
//
// The tools themselves (status monitor, printer utility, the utility's key)
// live above the document sheet; the property-sheet entry installs them
// with mp_SetStatusTools. Until then nothing is offered and nothing starts.
//
// Sheet thread only.
#pragma once

#include <cstdint>
#include <string>

#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"
#include "tarnui/page_tables.h"

namespace tarnui {

// Models whose status is a page of their own (the status button opens the
// status monitor or the printer's web page; no utility, no key).
inline constexpr DWORD kFeatureStatusWebPage = FeatureBit(50);

// The status-link picture's polling timer.
inline constexpr UINT_PTR kBidiLinkTimerId = 1;
inline constexpr UINT kBidiLinkTimerMs = 5000;

// Model sections: the information page opened by the linked picture, and
// the picture record (its ID) whose picture and size the linked picture
// takes.
inline constexpr int kSectionInfoLink = 29;
inline constexpr int kSectionLinkPictureSize = 40;

struct MainPageStatusTools {
  // True when the page's settings offer the printer utility.
  bool (*utilityOffered)(HWND page) = nullptr;
  // Starts the utility for the queue (with its update switch when asked);
  // 1 when started.
  int (*launchUtility)(HANDLE printer, HWND owner, bool withUpdateFlag) = nullptr;
  // Opens the status monitor or the printer's web page; 1 when one opened.
  int (*openStatusMonitor)(HWND page, DddContext* model) = nullptr;
  // The utility's "BidiLink" value of the queue's key; false when unread.
  bool (*readBidiLink)(HANDLE printer, DWORD* value) = nullptr;
};

// Installs the tools (copied); null removes them.
void mp_SetStatusTools(const MainPageStatusTools* tools);

// What the linked picture opens for the model's link `target`: an http or
// https address as it stands, or an existing file under `driverDirectory`
// (a bare name is taken there; no parent steps). False, and nothing to
// open, for anything else.
bool mp_ResolveInfoLink(LPCWSTR target, LPCWSTR driverDirectory, std::u16string* out);

}  // namespace tarnui

// Row handlers of the status button (3831), the linked picture (3852) and
// the status-link picture (3856).
std::int32_t dlg_PrinterStatusButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                            const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_StatusMonitorButtonProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                         const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_UtilityButtonProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_LinkPictureSizeHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_BidiLinkHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const tarnui::ControlRow* row, const void* extra);
// Subclass procedures of the three pictures.
LRESULT CALLBACK dlg_OpenLinkProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK dlg_UtilityPictureProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK dlg_BidiLinkPictureProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
// Shows the status-link picture when the utility is offered and its
// "BidiLink" value is 1, else hides it.
int dlg_ShowBidiLinkState(HWND page, HWND control);
