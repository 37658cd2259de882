// Rebuilding a setting's option list under an open page.
#include "tarnui/row_options.h"

#include "tarncore/core_base.h"
#include "tarnui/item_store.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_units.h"

int dlg_RebuildRowOptionList(HWND page, std::int32_t pageClass, std::uint16_t functionId) {
  if (page == nullptr || pg_GetPageRows(page, pageClass) == nullptr) return 0;
  const tarnui::SheetState* sheet = pg_GetSheetState(page);
  if (sheet == nullptr) return 0;
  itm_ReleaseOptionList(page, functionId);
  // The slots belong to the old list's entries; a cache without slots (an
  // empty list) has nothing to free.
  tarnui::ValueCache* cache = itm_FindValueCache(page, functionId);
  if (cache != nullptr) itm_FreeValueSlots(cache);
  tarnui::OptionList* list = nullptr;
  if (itm_AcquireOptionList(page, utl_GetResourceModule(), sheet->model, functionId, 0, nullptr, &list) != 0 ||
      list == nullptr) {
    return 0;
  }
  if (cache == nullptr || !itm_AllocValueSlots(cache, list->count)) {
    itm_ReleaseOptionList(page, functionId);
    return 0;
  }
  return 1;
}
