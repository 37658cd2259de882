// The control kit's row handlers for edit fields and the page-number list
// field, the routines that show a control by the state of its setting, and
// the table through which the handlers reach the item store.
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarncore/fid.h"
#include "tarnplat/windows.h"
#include "tarnui/edit_format.h"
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
};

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
