// What the feature pages' row handlers share: the message tests (the default
// row handling and reading a setting as a number are tarnui/row_support.h).
#pragma once

#include <cstdint>

#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/winuser.h"
#include "tarnui/page_tables.h"
#include "tarnui/row_support.h"
#include "tarnui/sheet_session.h"

namespace tarnui::features {

inline bool IsNotify(UINT message, LPARAM lParam, UINT code) {
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == code;
}

// Activation and the refresh after a change.
inline bool IsShowMessage(UINT message, LPARAM lParam) {
  return message == UIM_REFRESH || IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE));
}

}  // namespace tarnui::features
