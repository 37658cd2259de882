// The document sheet's paper page (page class 2, template 566), the edge
// shift page that opens the paper-options sheet (dialog 14, template 2590),
// and the row handlers that pages of several dialogs share: numeric
// dimension rows (unit labels, range labels, the unit radio pair), labels
// with an access key, the zoom edit and the paper-source confirmation.
//
// Sheet thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarnplat/windows.h"
#include "tarnui/page_tables.h"
#include "tarnui/ui_text.h"

namespace tarnui {

// Dialog indexes (page classes) of the pages the paper page opens.
inline constexpr std::int32_t kDialogPaper = 16;
inline constexpr std::int32_t kDialogEdgeShift = 14;
inline constexpr std::int32_t kDialogPaperOptionsSecond = 29;
inline constexpr std::int32_t kDialogMargins = 28;
inline constexpr int kIddPaper = 529;
inline constexpr int kIddEdgeShift = 2590;
inline constexpr int kIddPaperOptionsSecond = 2770;
inline constexpr int kIddMargins = 2440;

// Pseudo settings of the page's buttons and of the unit radio buttons.
inline constexpr std::uint16_t kFidPaperOptionsButton = 0x9010;
inline constexpr std::uint16_t kFidUnitRadios = 0x9019;
inline constexpr std::uint16_t kFidPaperDialogButton = 0x901B;

// The zoom the manual zoom starts from.
inline constexpr std::int32_t kZoomNeutral = 100;

// The paper-source combo of the paper dialog 53 and the sources its
// buttons need for dialogs 40 and 41.
inline constexpr std::int32_t kPaperSourceCombo = 1016;
inline constexpr std::int64_t kSourceForDialog40 = 4;
inline constexpr std::int64_t kSourceForDialog41 = 7;

// Resource strings.
inline constexpr UINT kIdsRangeLabelSuffix = 466;
inline constexpr UINT kIdsAccessKeyMarker = 5188;
inline constexpr UINT kIdsConfirmSourceDialog40 = 5189;
inline constexpr UINT kIdsConfirmSourceDialog41 = 5190;
inline constexpr UINT kIdsConfirmSourceCaption = 265;
// The caption of the paper-options sheet (a nested sheet needs one).
inline constexpr int kIdsPaperOptionsTitle = 2590;
// A template or suffix string ID that stands for "none".
inline constexpr int kNoLabelString = -3;

// Lengths the label builders read, in characters without the terminator.
inline constexpr int kUnitLabelChars = 32;
inline constexpr int kLabelPartChars = 16;
inline constexpr int kLabelNameChars = 128;
// Room for a composed label (name, extra text, template and suffix).
inline constexpr std::size_t kComposedLabelChars = 512;

// The paper page and the edge shift dialog, and their templates.
extern const WndInfo kPaperPageEntry;
extern const WndInfo kEdgeShiftEntry;
extern const PageTemplate kPaperPageTemplate;
extern const PageTemplate kEdgeShiftTemplate;

}  // namespace tarnui

// Page procedures.
INT_PTR CALLBACK dlg_PaperPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_PaperPageInitDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                                tarnui::DispatchFrame* frame);
INT_PTR CALLBACK dlg_SubPage14Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// The zoom edit's page-layout fit check while its message is open (no
// second check from the focus changes the message box makes).
bool dlg_IsLayoutCheckBusy();

// Sets the unit's text (string 460 for millimetres, 461 for inches) on every
// control of a 0-terminated list; 0 for a null list or no resource file.
int dlg_SetUnitLabels(HWND page, std::int16_t unit, const std::int32_t* controlIds);

// A label with an access key: when the template string (its character after
// the marker string 5188 names the key) finds that letter in `name`, in
// either case, "&" goes before its first occurrence and the template is left
// out; otherwise the template follows the extra text. The suffix string ends
// the label. String IDs may be kNoLabelString. The label is cut to
// `capacity` characters with its terminator. 1, or 0 without a resource
// module or output buffer.
int dlg_BuildMnemonicLabel(HMODULE module, WCHAR* out, std::size_t capacity, LPCWSTR name, int templateId,
                           int suffixId, LPCWSTR extra);
// As dlg_BuildMnemonicLabel with the name loaded from string `nameId`; 0 when
// it is kNoLabelString.
int dlg_LoadMnemonicLabel(HMODULE module, WCHAR* out, std::size_t capacity, int nameId, int templateId,
                          int suffixId, LPCWSTR extra);
// As dlg_BuildMnemonicLabel with the setting's display name from the model.
int dlg_ComposeItemLabel(HWND page, WCHAR* out, std::size_t capacity, std::uint16_t functionId, int templateId,
                         int suffixId, LPCWSTR extra);

// Shared row handlers (the framework's contract).
std::int32_t dlg_UnitLabelHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_RangeLabelHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_UnitRadioHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_ShiftPictureHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_ZoomEditHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const tarnui::ControlRow* row, const void* extra);
// Follows the manual-zoom switch: on, a refresh that switched it focuses the
// zoom edit and sets 100; off, the zoom that fits the document paper onto the
// output paper is set. 1, or 0 without the row's values.
int dlg_SyncZoom(tarnui::CallContext* context, UINT message, const tarnui::ControlRow* row);
// Asks once before the paper source changes to `required` for a dialog
// that needs it: 1 when nothing needs asking or after the answer, 0 when the
// source has no such option.
int dlg_ConfirmPaperSource(tarnui::CallContext* context, const tarnui::ControlRow* row, std::uint16_t functionId,
                           std::int32_t comboId, std::int64_t required, UINT messageId);
// The paper-source buttons of the paper dialog 53 that open dialogs 40 and
// 41: they ask for source 4 or 7 first; the dialog opens whatever the answer.
std::int32_t dlg_PaperSourceDialogButton4(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                          const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_PaperSourceDialogButton7(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                          const tarnui::ControlRow* row, const void* extra);
