// The main page's status button and the three pictures that lead to the
// printer's status tools.

#include "tarnui/row_support.h"
#include "tarnui/status_tools.h"

#include <string>
#include <vector>

#include "tarndevmode/printer_data.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodel/ddd_records.h"
#include "tarnplat/shellapi.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/winbase.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit.h"
#include "tarnui/picture_window.h"
#include "tarnui/pictures.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_units.h"

namespace tarnui {
namespace {

MainPageStatusTools g_tools;

bool IsNotify(UINT message, LPARAM lParam, UINT code) {
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == code;
}

bool OwnStatusPage(const SheetState* sheet) {
  return sheet && uiu_TestSheetFlag(sheet, kFeatureStatusWebPage);
}

bool UtilityOffered(HWND page) { return g_tools.utilityOffered && g_tools.utilityOffered(page); }

// Starts the utility with its update switch when the page offers it.
void LaunchUtility(HWND page) {
  const SheetState* sheet = pg_GetSheetState(page);
  if (!sheet || !UtilityOffered(page) || !g_tools.launchUtility) return;
  g_tools.launchUtility(sheet->printer, page, true);
}

LRESULT PictureDefault(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto* row = static_cast<const ControlRow*>(GetPropW(control, kPictureRowProperty));
  return prv_PictureSubclassProc(control, message, wParam, lParam, row);
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The path's components; false when one steps to a parent.
bool HasNoParentStep(const std::u16string& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (path.compare(start, end - start, u"..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

void mp_SetStatusTools(const MainPageStatusTools* tools) { g_tools = tools ? *tools : MainPageStatusTools{}; }

bool mp_ResolveInfoLink(LPCWSTR target, LPCWSTR driverDirectory, std::u16string* out) {
  if (out) out->clear();
  if (!target || !*target) return false;
  const std::u16string link(target);
  for (char16_t c : link)
    if (c < 0x20 || c == u'"') return false;
  for (const std::u16string scheme : {u"http://", u"https://"}) {
    if (tarn_StartsWithNoCase(link, scheme, TarnCaseRule::kAscii) && link.size() > scheme.size()) {
      if (out) *out = link;
      return true;
    }
  }
  // Anything else must be a file the driver installed: under its directory,
  // named without parent steps, and there.
  if (!driverDirectory || !*driverDirectory) return false;
  std::u16string base(driverDirectory);
  if (!IsSeparator(base.back())) base += u'\\';
  const bool absolute = IsSeparator(link[0]) || link.find(u':') != std::u16string::npos;
  const std::u16string path = absolute ? link : base + link;
  // Only ASCII letters meet their other case here: the file system may fold
  // the letters beyond ASCII otherwise than the platform's table, and a path
  // taken for one under the folder must never name one elsewhere.
  if (!tarn_StartsWithNoCase(path, base, TarnCaseRule::kAscii) || !HasNoParentStep(path) ||
      path.size() == base.size())
    return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (out) *out = path;
  return true;
}

}  // namespace tarnui

using namespace tarnui;

// --- the status button --------------------------------------------------------------------------

std::int32_t dlg_PrinterStatusButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                            const ControlRow* row, const void* extra) {
  if (OwnStatusPage(pg_GetSheetState(pg_GetCallWindow(context))))
    return dlg_StatusMonitorButtonProc(context, message, wParam, lParam, row, extra);
  return dlg_UtilityButtonProc(context, message, wParam, lParam, row, extra);
}

std::int32_t dlg_StatusMonitorButtonProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                         const ControlRow* row, const void* extra) {
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  if (message != WM_COMMAND) return result;
  const int opened =
      g_tools.openStatusMonitor ? g_tools.openStatusMonitor(pg_GetCallWindow(context), pg_GetCallModel(context)) : 0;
  return opened ? 0 : 1;
}

std::int32_t dlg_UtilityButtonProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const ControlRow* row, const void* extra) {
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  HWND page = pg_GetCallWindow(context);
  if (message == WM_COMMAND) {
    LaunchUtility(page);
  } else if ((IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE)) || message == UIM_REFRESH) && row &&
             !UtilityOffered(page)) {
    ctl_ShowByState(GetDlgItem(page, row->controlId), kStateHidden);
  }
  return result;
}

// --- the pictures -------------------------------------------------------------------------------

LRESULT CALLBACK dlg_OpenLinkProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_LBUTTONDOWN) return PictureDefault(control, message, wParam, lParam);
  HWND page = GetParent(control);
  const SheetState* sheet = pg_GetSheetState(page);
  DddContext* model = sheet ? sheet->model : nullptr;
  WCHAR* link = model ? ddd_GetSectionString(&model->primary, kSectionInfoLink, 0) : nullptr;
  WCHAR* directory = link ? utl_GetDriverDirectory(sheet->printer) : nullptr;
  // The model names a web address or a document the driver installed; the
  // shell opens nothing else from it (no programs, no files elsewhere).
  std::u16string target;
  if (link && mp_ResolveInfoLink(link, directory, &target))
    ShellExecuteW(page, u"open", target.c_str(), u"", u"", SW_SHOW);
  if (directory) GlobalFree(directory);
  if (link) ddd_FreeBuffer(link);
  return 0;
}

LRESULT CALLBACK dlg_UtilityPictureProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND page = GetParent(control);
  if (message == WM_LBUTTONDOWN) {
    LaunchUtility(page);
    return 0;
  }
  // No hand cursor over a picture that starts nothing.
  if (message == WM_SETCURSOR && !UtilityOffered(page)) return 0;
  return PictureDefault(control, message, wParam, lParam);
}

LRESULT CALLBACK dlg_BidiLinkPictureProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND page = GetParent(control);
  if (message == WM_TIMER) {
    dlg_ShowBidiLinkState(page, control);
    return 0;
  }
  if (message == WM_LBUTTONDOWN) {
    LaunchUtility(page);
    return 0;
  }
  return PictureDefault(control, message, wParam, lParam);
}

std::int32_t dlg_LinkPictureSizeHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const ControlRow* row, const void* extra) {
  if (message == WM_INITDIALOG && row != nullptr) {
    // The control takes the size of the picture record the model names for
    // it; without one it keeps the size of the page's layout.
    DddContext* model = pg_GetCallModel(context);
    HWND control = GetDlgItem(pg_GetCallWindow(context), row->controlId);
    WORD width = 0, height = 0;
    DWORD bytes = 0;
    BYTE* dib = model != nullptr ? ddd_GetSectionPicture(&model->primary, &model->shared, kSectionLinkPictureSize,
                                                         &width, &height, &bytes)
                                 : nullptr;
    if (dib != nullptr) ddd_FreeBuffer(dib);
    if (control != nullptr && dib != nullptr && width > 0 && height > 0)
      SetWindowPos(control, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

std::int32_t dlg_BidiLinkHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const ControlRow* row, const void* extra) {
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  HWND page = pg_GetCallWindow(context);
  HWND control = row ? GetDlgItem(page, row->controlId) : nullptr;
  if (!control) return result;
  const bool activate = IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE));
  // The utility changes the link while the page shows; the picture follows
  // it while the page is the active one.
  if (!OwnStatusPage(pg_GetSheetState(page))) {
    if (activate) SetTimer(control, kBidiLinkTimerId, kBidiLinkTimerMs, nullptr);
    if (IsNotify(message, lParam, static_cast<UINT>(PSN_KILLACTIVE))) KillTimer(control, kBidiLinkTimerId);
  }
  if (activate || message == UIM_REFRESH) dlg_ShowBidiLinkState(page, control);
  return result;
}

int dlg_ShowBidiLinkState(HWND page, HWND control) {
  if (!control) return 0;
  const SheetState* sheet = pg_GetSheetState(page);
  DWORD link = 0;
  const bool on = sheet && UtilityOffered(page) && g_tools.readBidiLink && g_tools.readBidiLink(sheet->printer, &link) &&
                  link == 1;
  ctl_ShowByState(control, on ? kStateEnabled : kStateHidden);
  return 1;
}
