// The message tests and the default row handling the feature pages' row
// handlers share.
#pragma once

#include <cstdint>

#include "tarnplat/commctrl.h"
#include "tarnplat/winuser.h"
#include "tarnui/page_tables.h"
#include "tarnui/sheet_session.h"

namespace tarnui::features {

inline bool IsNotify(UINT message, LPARAM lParam, UINT code) {
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == code;
}

// Activation and the refresh after a change.
inline bool IsShowMessage(UINT message, LPARAM lParam) {
  return message == UIM_REFRESH || IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE));
}

// The call's default handler, else the default of the row's kind.
inline std::int32_t RunDefault(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const ControlRow* row, const void* extra) {
  RowHandler handler = pg_GetCallDefaultHandler(context);
  if (!handler && row) handler = pg_GetKindDefaultHandler(row->kind);
  return handler ? handler(context, message, wParam, lParam, row, extra) : 0;
}

}  // namespace tarnui::features
