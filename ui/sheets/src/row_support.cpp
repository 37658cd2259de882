/*
 * Reads one setting for a page item and manages the icon of a static control.
 * uiu_SetStaticIconFromItem turns page messages into icon changes: activation or a refresh asks
 * the callback for an id and loads that icon, apply or reset clears the control. Both paths go
 * through uiu_SetStaticIcon, which frees the icon it replaces.
 */
#include "tarnui/row_support.h"

#include "tarncore/fid_number.h"
#include "tarnplat/winuser_gdi.h"

int uiu_GetPageItemValue(const tarnui::CallContext* context, std::uint16_t id, std::int64_t* value) {
  if (!value) return 0;
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return 0;
  return fid_GetNumber(id, devmode, printerData, value) ? 1 : 0;
}

int uiu_SetStaticIcon(HWND control, HMODULE module, int iconId) {
  if (!control) return 0;
  // Loaded without LR_SHARED, so the icon is this code's own and has to be destroyed once
  // replaced.
  HICON icon = iconId ? static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(iconId), IMAGE_ICON, 0, 0, 0)) : nullptr;
  // STM_SETICON hands back the icon the static showed: that one is freed,
  // never the one it shows now.
  HICON old = reinterpret_cast<HICON>(SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0));
  if (old && old != icon) DestroyIcon(old);
  return icon || iconId == 0 ? 1 : 0;
}

std::int32_t uiu_SetStaticIconFromItem(HWND page, UINT message, LPARAM lParam, std::int32_t controlId,
                                       StaticIconPick pick) {
  if (!page || !pick) return 0;
  const NMHDR* header = message == WM_NOTIFY ? reinterpret_cast<const NMHDR*>(lParam) : nullptr;
  const UINT code = header ? header->code : 0;
  HWND control = GetDlgItem(page, controlId);
  if (code == static_cast<UINT>(PSN_SETACTIVE) || message == tarnui::UIM_REFRESH) {
    int iconId = 0;
    // A pick result other than 0 leaves the icon unchanged.
    if (pick(page, controlId, &iconId) == 0) uiu_SetStaticIcon(control, pg_GetResourceModule(), iconId);
  } else if (code == static_cast<UINT>(PSN_APPLY) || code == static_cast<UINT>(PSN_RESET)) {
    uiu_SetStaticIcon(control, nullptr, 0);
  }
  return 0;
}
