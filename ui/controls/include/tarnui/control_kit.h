// The control kit's row handlers (edit fields, the page-number list field,
// check boxes, radio groups, state buttons, up-down controls, scroll bars
// and trackbars) with their row extras, the routines that show a control by
// the state of its setting, and the table through which the handlers reach
// the item store.
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarncore/fid.h"
#include "tarncst/cst_engine.h"
#include "tarnplat/windows.h"
#include "tarnui/edit_format.h"
#include "tarnui/option_list.h"
#include "tarnui/page_list.h"
#include "tarnui/page_tables.h"
#include "tarnui/sheet_session.h"

namespace tarnui {

// Results of a value change.
inline constexpr int kValueChanged = 1;
inline constexpr int kValueRefused = 2;
inline constexpr int kValueEqual = 3;
inline constexpr int kValueError = -1;

// Item states the show routines tell apart.
inline constexpr std::int16_t kStateReadOnlyEdit = 14;

// What the handlers ask of the item store. Installed once by whoever
// assembles the plug-in (ctl_SetControlStore), so the kit does not link the
// store; without one, edit rows find no value and do nothing.
struct ControlStoreOps {
  // The row's active value: FunctionID, value type and value (scalars in
  // the holder, a text as the address of the stored text). 1 when found.
  int (*rowValue)(CallContext* context, const ControlRow* row, std::uint16_t* id, std::uint16_t* type,
                  tarncore::FidValueHolder* value);
  // A change of the row's active value to `newValue` (a pointer to the
  // 32-bit number, or the text): kValue* and, with kValueChanged, the
  // zero-terminated GlobalAlloc list of changed IDs.
  int (*changeValue)(CallContext* context, const ControlRow* row, const void* newValue, std::uint16_t** changed);
  // Numbers: the allowed values; texts: the allowed ANSI byte lengths.
  int (*rowRange)(CallContext* context, const ControlRow* row, std::int32_t* minimum, std::int32_t* maximum);
  int (*rowItemState)(HWND page, const ControlRow* row, std::int16_t* state);
  int (*setRowCurrentIndex)(HWND page, const ControlRow* row, std::int32_t index);
  // The display name of the row's current option list, or null.
  const WCHAR* (*rowName)(HWND page, const ControlRow* row);
  // (Tables that fill only the fields above leave the rest null.)
  // Choice kinds: the active item's option list and the index of the entry
  // equal to the current value (-1 none).
  OptionList* (*rowOptionList)(HWND page, const ControlRow* row) = nullptr;
  std::int32_t (*rowOptionIndex)(HWND page, const ControlRow* row) = nullptr;
  // The report kept for option n of a setting (its conflict kind is that
  // option's state), or null.
  CstConflictReport* (*itemSlot)(HWND page, std::uint16_t functionId, std::int32_t n) = nullptr;
  // Rows of the page: by control ID, and the row of `kind` that binds the
  // same settings as `row`.
  const ControlRow* (*findRowById)(HWND page, std::int32_t pageClass, std::int32_t controlId) = nullptr;
  const ControlRow* (*findRowByItems)(const CallContext* context, HWND page, const ControlRow* row,
                                      std::int16_t kind) = nullptr;
};

// The buttons of a radio group, in option order: button n stands for entry
// n of the setting's option list. Every button has a row of its own with
// the same item and the same list.
struct RadioButtonList {
  std::int32_t count;
  const std::int32_t* controlIds;
};

// A condition on the row of another control of the page (ctl_IsPartnerValue).
struct PartnerCondition {
  std::int32_t partnerId;
  std::uint16_t functionId;
  std::int32_t compare;  // kPartnerCompareValue: the value must match too
  std::int32_t value;
};
inline constexpr std::int32_t kPartnerCompareValue = 1;

// Up-down rows: positions are shown values (converted for display when the
// flag is set). Rows without one are left to the control and its buddy.
struct UpDownFormat {
  std::int32_t convertForDisplay;
};

// Scroll bars: which end is the maximum, and the page step.
struct ScrollFormat {
  std::int32_t direction;  // kScrollMaxAtEnd: the bottom or right end is the maximum
  std::uint16_t pageStep;
};
inline constexpr std::int32_t kScrollMaxAtEnd = 1;

struct TrackbarFormat {
  std::uint16_t pageSize;
  std::uint16_t tickFrequency;  // 0: not set
  std::uint32_t convertForDisplay;
};

// ctl_ComputeSpinValue: a new value, or nothing to change.
inline constexpr int kSpinNewValue = 1;
inline constexpr int kSpinUnchanged = 2;

}  // namespace tarnui

void ctl_SetControlStore(const tarnui::ControlStoreOps* ops);
const tarnui::ControlStoreOps* ctl_GetControlStore();
// Registers the kit's default handlers with the framework (rows of those
// kinds without a handler of their own then get them), and takes them back.
void ctl_RegisterKindHandlers();
void ctl_UnregisterKindHandlers();

// The number format of an edit row as the item store's conflict messages
// need it (the table's decimals, whether the value is a dimension in the
// sheet's unit, whether stored values are converted for display). False
// for rows that are not numeric edit rows.
bool ctl_GetEditRowNumberFormat(const tarnui::ControlRow* row, std::int32_t* decimals, bool* dimension,
                                bool* convertForDisplay);

// --- show by state ----------------------------------------------------------------------
int ctl_ShowByState(HWND control, std::int16_t state);
int ctl_ShowEditByState(HWND edit, std::int32_t controlId, std::int16_t state);
int ctl_ApplyRowState(HWND page, const tarnui::ControlRow* row, std::int16_t* state);
// True when the row shows settings the model does not have (none of the
// row's settings has a model record, or the item store built no option
// list for it); such a row is shown disabled. Rows of pseudo settings are
// never lacking: the pages compute those.
bool ctl_RowLacksSetting(HWND page, const tarnui::ControlRow* row);

// --- edit fields -----------------------------------------------------------------------------
std::int32_t ctl_EditProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          const tarnui::ControlRow* row, const void* extra);
int ctl_InitEdit(HWND page, tarnui::CallContext* context, const tarnui::ControlRow* row,
                 const tarnui::EditFormat* format);
int ctl_ShowEditValue(tarnui::CallContext* context, const tarnui::ControlRow* row, const tarnui::EditFormat* format);
int ctl_FreeEditPending(tarnui::CallContext* context, const tarnui::ControlRow* row);
// kEditValid, kEditInvalid or kEditFailure; see edit_format.h. On kEditValid
// `*text` is the control's text (the caller frees it); otherwise null.
int ctl_ReadEditValue(tarnui::CallContext* context, const tarnui::ControlRow* row, std::int32_t* value,
                      WCHAR** text, const tarnui::EditFormat* format, int checkChars);
// A number field's value as the setting stores it (a dimension converted
// from the unit shown; a text showing the stored value or a bound of the
// row's range is that value or bound): kEditValid, kEditInvalid (no
// number) or kEditFailure. The range itself is not judged.
int ctl_ReadEditStoredValue(tarnui::CallContext* context, const tarnui::ControlRow* row,
                            const tarnui::EditFormat* format, std::int32_t* stored);
int ctl_CommitEdit(tarnui::CallContext* context, UINT message, const tarnui::ControlRow* row,
                   const tarnui::EditFormat* format, int checkChars);
std::int32_t ctl_CheckEdit(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           const tarnui::ControlRow* row, const void* extra, const tarnui::EditFormat* format,
                           int checkChars);
int ctl_ShowEditWarning(HWND page, tarnui::CallContext* context, const tarnui::ControlRow* row,
                        std::int32_t controlId, const tarnui::EditFormat* format);

// --- page-number list field --------------------------------------------------------------------
std::int32_t ctl_PageListProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const tarnui::ControlRow* row, const void* extra);
int ctl_ParsePageList(tarnui::CallContext* context, const tarnui::ControlRow* row, LPCWSTR text,
                      const tarnui::EditFormat* format, std::uint16_t* values, std::int32_t capacity);
int ctl_CommitPageList(tarnui::CallContext* context, const tarnui::ControlRow* row, const tarnui::EditFormat* format);

// --- shared by the choice kinds and page handlers ------------------------------------------------
tarnui::RowHandler ctl_GetKindHandler(std::int16_t kind);
int ctl_ShowComboByState(HWND combo, std::int16_t state);
// Adds IDs a page handler changed itself to the context's changed-ID list.
// 1, or 0 (the old list kept) when memory runs out.
int ctl_AppendChangedIds(tarnui::CallContext* context, const std::uint16_t* ids, std::int32_t count);
int ctl_IsPartnerValue(tarnui::CallContext* context, HWND page, const tarnui::ControlRow* row,
                       const tarnui::PartnerCondition* condition, std::int32_t* answer);
std::int32_t ctl_ShowConstraintState(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const tarnui::ControlRow* row, const void* extra);

// --- check boxes, radio groups, state buttons ------------------------------------------------------
std::int32_t ctl_CheckBoxProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const tarnui::ControlRow* row, const void* extra);
int ctl_ShowCheckBox(tarnui::CallContext* context, const tarnui::ControlRow* row);
int ctl_OnCheckBoxClicked(tarnui::CallContext* context, WPARAM wParam, const tarnui::ControlRow* row);
std::int32_t ctl_RadioGroupProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const tarnui::ControlRow* row, const void* extra);
int ctl_ShowRadioGroup(tarnui::CallContext* context, const tarnui::ControlRow* row,
                       const tarnui::RadioButtonList* buttons, std::int32_t wholeGroup);
int ctl_OnRadioClicked(tarnui::CallContext* context, const tarnui::ControlRow* row,
                       const tarnui::RadioButtonList* buttons);
std::int32_t ctl_StateButtonProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const tarnui::ControlRow* row, const void* extra);

// --- up-down, scroll bar, trackbar -------------------------------------------------------------------
std::int32_t ctl_UpDownProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const tarnui::ControlRow* row, const void* extra);
std::int32_t ctl_ScrollBarProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const tarnui::ControlRow* row, const void* extra);
std::int32_t ctl_TrackbarProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const tarnui::ControlRow* row, const void* extra);
// The row's active value as an integer, converted stored to shown when
// asked. 1, or 0 without a value or when the conversion fails.
int ctl_GetRowNumber(HWND page, const tarnui::ControlRow* row, std::int32_t displayConversion, std::int32_t* out);
int ctl_ComputeSpinValue(HWND page, tarnui::CallContext* context, WPARAM wParam, LPARAM lParam,
                         const tarnui::ControlRow* row, const tarnui::UpDownFormat* format,
                         std::int32_t unitConversion, std::int32_t* value);
