// What the document sheet's pages read through a call context: the sheet
// state behind the page (a setting's value as a number: tarnui/row_support.h).
#pragma once

#include <cstdint>

#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnui/row_support.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_units.h"

namespace tarnui::docsheet {

inline SheetState* SheetOf(CallContext* context) { return pg_GetSheetState(pg_GetCallWindow(context)); }

}  // namespace tarnui::docsheet
