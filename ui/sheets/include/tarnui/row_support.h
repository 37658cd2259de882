// What the row handlers of every page share: the default handling of a row
// and reading a setting of the call's current settings as a number.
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
