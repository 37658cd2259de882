// The model's papers in the spooler's form list, so applications that
// choose papers by form name find every paper of the printer.

#include <cstring>

#include "tarncore/messages.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodel/ddd_format.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/form_db.h"
#include "tarnplat/winspool.h"
#include "tarnui/property_sheets.h"

namespace {

using tarnui::kFormUnitsPerModelUnit;

// Whether the spooler knows a form of this name.
bool FormExists(HANDLE printer, LPCWSTR name) {
  // With no buffer the call cannot deliver the form, and only the size matters: a known name
  // reports the bytes needed, an unknown one leaves 0.
  DWORD needed = 0;
  GetFormW(printer, const_cast<LPWSTR>(name), 1, nullptr, 0, &needed);
  return needed != 0;
}

}  // namespace

BOOL ui_AddCustomForm(HANDLE printer, const DddRecord* paper, LPCWSTR formName) {
  if (!paper || !formName) return FALSE;
  const auto* record = static_cast<const DddPaperRecord*>(paper);
  FORM_INFO_1W form{};
  form.Flags = FORM_PRINTER;
  form.pName = const_cast<LPWSTR>(formName);
  // A custom slot takes the fixed custom form size instead of the size in its record; the margins
  // below still come from the record.
  if (utl_IsCustomPaperCode(record->id)) {
    form.Size.cx = tarnui::kCustomFormWidth;
    form.Size.cy = tarnui::kCustomFormLength;
  } else {
    form.Size.cx = static_cast<LONG>(record->size.x) * kFormUnitsPerModelUnit;
    form.Size.cy = static_cast<LONG>(record->size.y) * kFormUnitsPerModelUnit;
  }
  DddPoint leftBottom{}, rightTop{};
  ddd_GetPaperMargins(paper, &leftBottom, &rightTop);
  // Forms measure from the top left, while the margins come as a left-bottom and a right-top pair.
  // In model units, a paper 2100 wide with side margins of 50 gets left 50 and right 2050.
  form.ImageableArea.left = static_cast<LONG>(leftBottom.x) * kFormUnitsPerModelUnit;
  form.ImageableArea.top = static_cast<LONG>(rightTop.y) * kFormUnitsPerModelUnit;
  form.ImageableArea.right = form.Size.cx - static_cast<LONG>(rightTop.x) * kFormUnitsPerModelUnit;
  form.ImageableArea.bottom = form.Size.cy - static_cast<LONG>(leftBottom.y) * kFormUnitsPerModelUnit;
  return AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form));
}

int ui_AddModelForms(HANDLE printer, DddContext* model) {
  if (!model) return 0;
  int result = 1;
  const WORD papers = ddd_GetRecordCount(&model->primary, tarnmodel::kKindPaper);
  // Positions start at 1. With 65535 papers the WORD counter wraps to 0 after the last one, and
  // the test for 0 ends the loop.
  for (WORD position = 1; position != 0 && position <= papers; ++position) {
    DddRecord* record = nullptr;
    if (ddd_LoadRecord(0, &model->primary, &model->shared, tarnmodel::kKindPaper, position, &record) != kDddOk ||
        !record)
      break;
    const auto* paper = static_cast<const DddPaperRecord*>(record);
    const WORD code = paper->id;
    // The user-defined size has no fixed form, and a built-in form is there
    // already.
    if (code != tarnui::kUserDefinedPaperCode && !cfg_IsBuiltinForm(printer, code)) {
      WCHAR slotName[64] = {};
      LPCWSTR name = nullptr;
      if (utl_IsCustomPaperCode(code)) {
        // If the slot's name cannot be formatted, the name stays null and the paper is skipped
        // without failing the run.
        if (utl_FormatCustomPaperName(utl_CustomPaperSlot(code), slotName, 64)) name = slotName;
      } else {
        name = paper->name.s;
      }
      // A form that cannot be added is remembered in the result, but the remaining papers are
      // still tried.
      if (name && *name && !FormExists(printer, name) && !ui_AddCustomForm(printer, record, name)) result = 0;
    }
    // Freed only after the form was added, because the name may point into the record.
    ddd_FreeRecord(record);
  }
  return result;
}
