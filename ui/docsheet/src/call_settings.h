// What the document sheet's pages read through a call context: the sheet
// state behind the page and a setting's value as a number.
#pragma once

#include <cstdint>

#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_units.h"

namespace tarnui::docsheet {

inline SheetState* SheetOf(CallContext* context) { return pg_GetSheetState(pg_GetCallWindow(context)); }

// The setting's value in the page's current settings, widened by its type;
// false when the settings or the setting cannot be read.
inline bool ReadNumber(CallContext* context, std::uint16_t id, std::int64_t* out) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return false;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return false;
  *out = static_cast<std::int64_t>(fid_GetValueOfType(devmode, printerData, id, type));
  return true;
}

}  // namespace tarnui::docsheet
