// What the feature pages' row handlers share: the message tests, the default
// row handling and reading a setting as a plain number.
#pragma once

#include <cstdint>

#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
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

// The setting's value in the call's current settings as a 32-bit number;
// false when it cannot be read.
inline bool ReadNumber(const CallContext* context, std::uint16_t id, std::int32_t* out) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return false;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return false;
  *out = fid_ValueToInt(type, &holder);
  return true;
}

}  // namespace tarnui::features
