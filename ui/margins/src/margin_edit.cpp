// The margin check of a field being edited, against the call's settings.
#include "tarnui/margin_edit.h"

#include <cstring>

#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnui/margins.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_units.h"

using namespace tarnui;

// Answers whether one changed margin side, or one changed paper dimension, still leaves a workable
// page, using the result codes of the fit check it ends in. The new value goes into local copies,
// so the caller's margins stay as they are. Whatever prevents a check, from a null context to
// margins that cannot be loaded, gives kMarginsUnchecked, which a caller must keep apart from a
// fit.
int mrg_ValidateMarginChange(const CallContext* context, const LONG* pageOrder, WORD code, int index, LONG value,
                             int mode) {
  if (!context) return kMarginsUnchecked;
  LONG margins[4] = {};
  PaperDims dims{};
  if (mode == kChangeMarginSide) {
    if (!pageOrder || index < 0 || index > 3) return kMarginsUnchecked;
    std::memcpy(margins, pageOrder, sizeof margins);
    // Page-order margins {40, 10, 30, 20} with index 2 and value 50 are checked as {40, 10, 50,
    // 20}.
    margins[index] = value;
  } else if (mode == kChangeDimension) {
    // A dimension beyond 16 bits is no paper's: no check can be made.
    if (index < 0 || index > 1 || value < 0 || value > 0xFFFF) return kMarginsUnchecked;
    (index == 0 ? dims.width : dims.length) = static_cast<WORD>(value);
  } else {
    return kMarginsUnchecked;
  }
  void* devmode = nullptr;
  void* printerData = nullptr;
  const SheetState* sheet = pg_GetSheetState(context->page);
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode || !sheet || !sheet->printer)
    return kMarginsUnchecked;
  DddContext* model = pg_GetCallModel(context);
  if (!model) model = sheet->model;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder store;
  if (fid_GetValue(kFidMarginStore, devmode, printerData, &type, &size, &store) != tarndm::kDmaOk)
    return kMarginsUnchecked;
  const bool perUser = fid_ValueToDword(type, &store) == 1;
  PaperMarginList* list = mrg_LoadMarginList(sheet->printer);
  if (!list) return kMarginsUnchecked;
  const MarginSettings settings{model, devmode, printerData};
  // A changed side is the fit check's mode 0 and needs the margins; a changed dimension is its
  // mode 1 and needs `dims`, where just the indexed axis is filled.
  const int result = mode == kChangeMarginSide
                         ? mrg_CheckMarginsFit(sheet->printer, settings, code, index, margins, nullptr, list,
                                               perUser, 0)
                         : mrg_CheckMarginsFit(sheet->printer, settings, code, index, nullptr, &dims, list,
                                               perUser, 1);
  mrg_FreeMarginList(list);
  return result;
}
