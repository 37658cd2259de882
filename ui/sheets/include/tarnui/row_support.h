// What the row handlers of every page share: the default handling of a row,
// reading a setting of the call's current settings as a number, and an icon
// static that follows the settings.
#pragma once

#include <cstdint>

#include "tarnplat/winuser.h"
#include "tarnui/page_tables.h"
#include "tarnui/sheet_session.h"

namespace tarnui {

// The call's default handler, else the default of the row's kind (none
// without a row).
inline std::int32_t RunDefault(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const ControlRow* row, const void* extra) {
  RowHandler handler = pg_GetCallDefaultHandler(context);
  if (!handler && row) handler = pg_GetKindDefaultHandler(row->kind);
  return handler ? handler(context, message, wParam, lParam, row, extra) : 0;
}

}  // namespace tarnui

// The setting's value in the call's current settings, widened by its type
// (signed types keep their sign, unsigned ones stay positive); 1 when read,
// 0 when the settings or the setting cannot be read or the setting is a text
// or a font.
int uiu_GetPageItemValue(const tarnui::CallContext* context, std::uint16_t id, std::int64_t* value);

// The icon a static shows for the page's current settings: 0 with the
// icon's resource ID in *iconId (0 for none), else the reason it cannot be
// chosen (a setting cannot be read, ...).
using StaticIconPick = int (*)(HWND page, std::int32_t controlId, int* iconId);

// Shows icon `iconId` of `module` on a static (none for 0) and destroys the
// icon the static showed before, which is ours; the one now shown stays
// until it is replaced in turn. 1 when the icon is shown (or cleared for 0),
// 0 without the control or when the icon cannot be loaded (the static is
// then cleared).
int uiu_SetStaticIcon(HWND control, HMODULE module, int iconId);

// An icon static that follows the settings: on PSN_SETACTIVE and UIM_REFRESH
// the icon `pick` chooses is loaded from the resource module and shown on
// control `controlId` of `page`; on PSN_APPLY and PSN_RESET (the sheet is
// closing) the static is cleared so that no icon outlives it. The
// message goes on to the default handling: always 0.
std::int32_t uiu_SetStaticIconFromItem(HWND page, UINT message, LPARAM lParam, std::int32_t controlId,
                                       StaticIconPick pick);
