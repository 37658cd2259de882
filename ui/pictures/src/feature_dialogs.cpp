// The two modal dialogs of the main page that carry feature pictures: the
// paper dialog (page class 53) and the finishing dialog (page class 54).
// Their rows bind the controls of templates 3731 and 3771 to settings; the
// pictures of the finishing dialog follow the choice in the combo box
// beside each and a click on one opens that combo box's list.

#include "pictures_ids.h"
#include "tarncore/setting_ids.h"
#include "tarnui/feature_bitmaps.h"
#include "tarnui/control_kit.h"
#include "tarnui/dialog_ids.h"
#include "tarnui/list_controls.h"
#include "tarnui/push_buttons.h"
#include "tarnui/sheet_session.h"
#include "tarnui/tooltips.h"

namespace tarnui {
namespace {

// Describes two modal dialogs almost wholly as constant tables. A setting and its refresh flags
// form an item; a row ties items to a control, its kind, a handler and extra data; rows and a help
// map form the page's controls, which are tied to a page class. Messages enter through the two
// dialog procedures, and DispatchModal finds the page handler and passes it on with that class.
// Five rows of the paper dialog go through small wrappers that consult g_dialog53 on each call, so
// their behaviour can be replaced at run time through prv_SetDialog53Handlers.
constexpr std::uint16_t kRefreshAlways = kRefreshOnActivate | kRefreshAfterChange;

// Settings of the rows.
constexpr std::uint16_t kFidPaperSize = tarncore::fid::kPaperSize;
constexpr std::uint16_t kFidTray = tarncore::fid::kTray;
constexpr std::uint16_t kFidStaple = 320;
constexpr std::uint16_t kFidCollate = tarncore::fid::kCollate;
constexpr std::uint16_t kFidPunch = 341;
constexpr std::uint16_t kFidEdge = 445;
// The fold picture uses prv_Setting448Bitmap, whose map covers values 0 to 5. A further value of
// this setting needs an entry there, or the picture stays empty.
constexpr std::uint16_t kFidFold = 448;
constexpr std::uint16_t kFidOffset = 449;
constexpr std::uint16_t kFidSort = 450;
// Pseudo settings of the push buttons (they only name the button to the engine).
constexpr std::uint16_t kFidOpenSourceDialog = 0x9022;
// The button numbers lie above 32767 (0x9023 is 36899), so they need the unsigned 16-bit type; a
// signed one would turn them negative.
constexpr std::uint16_t kFidOpenTrayDialog = 0x9023;
constexpr std::uint16_t kFidOpenLevelDialog = 0x900A;
constexpr std::uint16_t kFidOpenMoreDialog = 0x9012;
constexpr std::uint16_t kFidOpenExtraDialog = 0x9028;
constexpr std::uint16_t kFidOpenBackDialog = 0x9004;

// Access-key strings of the rows.
constexpr std::int32_t kKeyPaper = 9113, kKeyTray = 9096, kKeySource = 9097, kKeyTrayDialog = 9098,
                       kKeyLevel = 9099, kKeyMore = 9100;
constexpr std::int32_t kKeyStaple = 9104, kKeyCollate = 9103, kKeyPunch = 9105, kKeyBack = 9106, kKeyFold = 9045;

// Each item array here holds one entry, and the rows repeat that count as a literal 1. An array
// that grows needs the count changed in every row that uses it.
const ControlItem kPaperItems[] = {{kFidPaperSize, kRefreshAlways}};
const ControlItem kTrayItems[] = {{kFidTray, kRefreshAlways}};
const ControlItem kSourceItems[] = {{kFidOpenSourceDialog, kRefreshAlways}};
const ControlItem kTrayDialogItems[] = {{kFidOpenTrayDialog, kRefreshAlways}};
const ControlItem kLevelItems[] = {{kFidOpenLevelDialog, kRefreshAlways}};
const ControlItem kMoreItems[] = {{kFidOpenMoreDialog, kRefreshAlways}};
const ControlItem kExtraItems[] = {{kFidOpenExtraDialog, kRefreshAlways}};
// Shared by the staple combo box and the picture beside it, so both rows are bound to the same
// setting with the same refresh flags. Punch and fold are paired in the same way.
const ControlItem kStapleItems[] = {{kFidStaple, kRefreshAlways}};
const ControlItem kCollateItems[] = {{kFidCollate, kRefreshAlways}};
const ControlItem kPunchItems[] = {{kFidPunch, kRefreshAlways}};
// Used by all three edge radio buttons, which together show one setting.
const ControlItem kEdgeItems[] = {{kFidEdge, kRefreshAlways}};
const ControlItem kBackItems[] = {{kFidOpenBackDialog, kRefreshAlways}};
const ControlItem kFoldItems[] = {{kFidFold, kRefreshAlways}};
const ControlItem kOffsetItems[] = {{kFidOffset, kRefreshAlways}};
const ControlItem kSortItems[] = {{kFidSort, kRefreshAlways}};

// Shared by the paper, staple, punch and fold combo boxes, so a change here alters all four. The
// tray row uses kTraySourceCombo instead.
const ListFormat kOptionList = {kListModeOptions, 0, 0, kListStateIcons, nullptr, nullptr, nullptr, nullptr};

// The dialogs the buttons open belong to the pages that own them: the
// templates name them with the plain procedure, and the page that builds a
// dialog installs its own procedure and rows for the dialog's class. The
// source and tray dialogs have no target: those buttons open nothing. The
// feature-level button opens what the page's installed handler picks.
const ModalDialogTarget kNoDialogYet = {nullptr, 0, 0};
// Shared by the source, tray and feature-level buttons; a target given to this action would reach
// all three.
const PushButtonAction kOpenDialog = {kActionModalDialog, &kNoDialogYet};
// The page class stands here twice, as a template argument of the procedure and as a field. The
// two have to agree, or the dialog would be run under a different class from the one its template
// names. The next two templates follow the same rule.
const PageTemplate kSlipSheetsDialog{kIddSlipSheets, PlainPageProc<kDialogSlipSheets, kPageKindModal>,
                                     kDialogSlipSheets, kNoControl, 0, nullptr, 0};
const PageTemplate kLayoutDialog{kIddLayout, PlainPageProc<kDialogLayout, kPageKindModal>, kDialogLayout, kNoControl,
                                 0, nullptr, 0};
const PageTemplate kCustomSizeDialog{kIddCustomSize, PlainPageProc<kDialogCustomSize, kPageKindModal>,
                                     kDialogCustomSize, kNoControl, 0, nullptr, 0};
// A row points to an action, the action to a target and the target to a page template. The links
// are plain addresses, so every object in the chain needs static lifetime.
const ModalDialogTarget kSlipSheetsTarget = {&kSlipSheetsDialog, 0, 0};
const ModalDialogTarget kLayoutTarget = {&kLayoutDialog, 0, 0};
const ModalDialogTarget kCustomSizeTarget = {&kCustomSizeDialog, 0, 0};
// Belongs to the "more" button of the paper dialog. The layout action serves the finishing
// dialog's "back" button, and the custom size action the paper dialog's "extra" button.
const PushButtonAction kOpenSlipSheets = {kActionModalDialog, &kSlipSheetsTarget};
const PushButtonAction kOpenLayout = {kActionModalDialog, &kLayoutTarget};
const PushButtonAction kOpenCustomSize = {kActionModalDialog, &kCustomSizeTarget};

// The pictures draw through a memory image over a snapshot of the dialog
// behind them; a click opens the list of the combo box beside them.
const PictureRowData kStaplePicture = {prv_StapleBitmap, 0, nullptr, IDC_PIC54_STAPLE, 1, kBackgroundSnapshot, 1};
// Names the punch combo box as the control whose list a click opens, while the callback supplies
// the bitmap. A picture copied from this one needs both changed together.
const PictureRowData kPunchPicture = {prv_PunchBitmap, 0, nullptr, IDC_PIC54_PUNCH, 1, kBackgroundSnapshot, 1};
const PictureRowData kFoldPicture = {prv_Setting448Bitmap, 0, nullptr, IDC_PIC54_FOLD, 1, kBackgroundSnapshot, 1};

// Runs A, B, C, while the rows below run A, C, B, so a position in one is not a position in the
// other.
const std::int32_t kEdgeButtons[] = {IDC_PIC54_EDGE_A, IDC_PIC54_EDGE_B, IDC_PIC54_EDGE_C};
// The count is written by hand and must equal the length of the button array; a larger one would
// lead a reader past its end. The two groups below have two buttons each.
const RadioButtonList kEdgeGroup = {3, kEdgeButtons};
const std::int32_t kOffsetButtons[] = {IDC_PIC54_OFFSET_ON, IDC_PIC54_OFFSET_OFF};
const RadioButtonList kOffsetGroup = {2, kOffsetButtons};
const std::int32_t kSortButtons[] = {IDC_PIC54_SORT_ON, IDC_PIC54_SORT_OFF};
const RadioButtonList kSortGroup = {2, kSortButtons};

// One copy serves every use of the paper dialog. A null member means that no handler is installed
// for that control.
Dialog53Handlers g_dialog53;

// The installed handler of a button, else the button kind's default.
std::int32_t RunButton(RowHandler installed, CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                       const ControlRow* row, const void* extra) {
  // Tries the installed handler, then the default that the call context offers, then the default
  // of the row's kind. The last needs a row, so a null row skips it, and with no handler at all
  // the result is 0.
  RowHandler handler = installed;
  if (!handler) handler = pg_GetCallDefaultHandler(context);
  if (!handler && row) handler = pg_GetKindDefaultHandler(row->kind);
  return handler ? handler(context, message, wParam, lParam, row, extra) : 0;
}
// The row table is constant and holds the address of this wrapper. Reading g_dialog53 at the time
// of the call is what lets a handler installed later take effect without touching the table. The
// four wrappers below work in the same way.
std::int32_t SourceDialogButton(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const ControlRow* row, const void* extra) {
  return RunButton(g_dialog53.sourceDialog, context, message, wParam, lParam, row, extra);
}
std::int32_t TrayDialogButton(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                              const void* extra) {
  return RunButton(g_dialog53.trayDialog, context, message, wParam, lParam, row, extra);
}
// Combo boxes use RunButton as well; its fallback depends on the row's kind, so nothing in it is
// tied to push buttons.
std::int32_t PaperSizeCombo(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                            const void* extra) {
  return RunButton(g_dialog53.paperSize, context, message, wParam, lParam, row, extra);
}
// Serves the tray row and takes its handler from the comboStates member, not from one named after
// the tray.
std::int32_t SourceCombo(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                         const void* extra) {
  return RunButton(g_dialog53.comboStates, context, message, wParam, lParam, row, extra);
}
// The row's own action has no target, so an installed handler is what gives this button a dialog
// to open.
std::int32_t FeatureLevelButton(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const ControlRow* row, const void* extra) {
  return RunButton(g_dialog53.featureLevel, context, message, wParam, lParam, row, extra);
}

// Combo rows name a separate label control, while push buttons name themselves in that column; the
// "extra" button has neither label nor access key. Rows with a wrapper can be redirected through
// g_dialog53, and the "more" and "extra" rows can't, since their handler is null.
const ControlRow kDialog53Rows[] = {
    {IDC_PIC53_PAPER, 1, kPaperItems, kKindCombo, PaperSizeCombo, &kOptionList, IDC_PIC53_PAPER_LABEL, kKeyPaper,
     nullptr},
    {IDC_PIC53_TRAY, 1, kTrayItems, kKindCombo, SourceCombo, &kTraySourceCombo, IDC_PIC53_TRAY_LABEL, kKeyTray, nullptr},
    {IDC_PIC53_SOURCE_DIALOG, 1, kSourceItems, kKindPushButton, SourceDialogButton, &kOpenDialog,
     IDC_PIC53_SOURCE_DIALOG, kKeySource, nullptr},
    {IDC_PIC53_TRAY_DIALOG, 1, kTrayDialogItems, kKindPushButton, TrayDialogButton, &kOpenDialog,
     IDC_PIC53_TRAY_DIALOG, kKeyTrayDialog, nullptr},
    {IDC_PIC53_LEVEL, 1, kLevelItems, kKindPushButton, FeatureLevelButton, &kOpenDialog, IDC_PIC53_LEVEL, kKeyLevel,
     nullptr},
    {IDC_PIC53_MORE, 1, kMoreItems, kKindPushButton, nullptr, &kOpenSlipSheets, IDC_PIC53_MORE, kKeyMore, nullptr},
    {IDC_PIC53_EXTRA, 1, kExtraItems, kKindPushButton, nullptr, &kOpenCustomSize, kNoControl, kNoControl, nullptr},
};

// No row here names a handler, so nothing in this dialog can be replaced through g_dialog53. Each
// picture row follows its combo box and shares its items, and only the combo box carries the label
// and access key.
const ControlRow kDialog54Rows[] = {
    {IDC_PIC54_STAPLE, 1, kStapleItems, kKindCombo, nullptr, &kOptionList, IDC_PIC54_STAPLE_LABEL, kKeyStaple,
     nullptr},
    {IDC_PIC54_STAPLE_PICTURE, 1, kStapleItems, kKindPreview, nullptr, &kStaplePicture, kNoControl, kNoControl,
     nullptr},
    {IDC_PIC54_COLLATE, 1, kCollateItems, kKindCheckBox, nullptr, nullptr, IDC_PIC54_COLLATE, kKeyCollate, nullptr},
    {IDC_PIC54_PUNCH, 1, kPunchItems, kKindCombo, nullptr, &kOptionList, IDC_PIC54_PUNCH_LABEL, kKeyPunch, nullptr},
    {IDC_PIC54_PUNCH_PICTURE, 1, kPunchItems, kKindPreview, nullptr, &kPunchPicture, kNoControl, kNoControl,
     nullptr},
    {IDC_PIC54_EDGE_A, 1, kEdgeItems, kKindRadio, nullptr, &kEdgeGroup, kNoControl, kNoControl, nullptr},
    {IDC_PIC54_EDGE_C, 1, kEdgeItems, kKindRadio, nullptr, &kEdgeGroup, kNoControl, kNoControl, nullptr},
    {IDC_PIC54_EDGE_B, 1, kEdgeItems, kKindRadio, nullptr, &kEdgeGroup, kNoControl, kNoControl, nullptr},
    {IDC_PIC54_BACK, 1, kBackItems, kKindPushButton, nullptr, &kOpenLayout, IDC_PIC54_BACK, kKeyBack, nullptr},
    {IDC_PIC54_FOLD, 1, kFoldItems, kKindCombo, nullptr, &kOptionList, IDC_PIC54_FOLD_LABEL, kKeyFold, nullptr},
    {IDC_PIC54_FOLD_PICTURE, 1, kFoldItems, kKindPreview, nullptr, &kFoldPicture, kNoControl, kNoControl, nullptr},
    {IDC_PIC54_OFFSET_ON, 1, kOffsetItems, kKindRadio, nullptr, &kOffsetGroup, kNoControl, kNoControl, nullptr},
    {IDC_PIC54_OFFSET_OFF, 1, kOffsetItems, kKindRadio, nullptr, &kOffsetGroup, kNoControl, kNoControl, nullptr},
    {IDC_PIC54_SORT_ON, 1, kSortItems, kKindRadio, nullptr, &kSortGroup, kNoControl, kNoControl, nullptr},
    {IDC_PIC54_SORT_OFF, 1, kSortItems, kKindRadio, nullptr, &kSortGroup, kNoControl, kNoControl, nullptr},
};

// The frame buttons' help IDs, the same on every dialog.
#define TARN_FRAME_HELP {kIdOk, 1520}, {kIdCancel, 1530}, {kIdDefaults, 1540}, {kIdHelp, 7777}

// A label and its control share one help ID, so help is the same for both. The zero pair ends the
// map, so new entries go before it, as the one after the frame buttons does.
const HelpMapEntry kDialog53Help[] = {
    {IDC_PIC53_PAPER_LABEL, 1030}, {IDC_PIC53_PAPER, 1030}, {IDC_PIC53_TRAY_LABEL, 1140}, {IDC_PIC53_TRAY, 1140},
    {IDC_PIC53_SOURCE_DIALOG, 11060}, {IDC_PIC53_LEVEL, 11000}, {IDC_PIC53_TRAY_DIALOG, 11070},
    {IDC_PIC53_MORE, 1160}, TARN_FRAME_HELP, {IDC_PIC53_EXTRA, 10180}, {0, 0},
};

// A picture, its label and its combo box share one ID (1185 for staple), but each radio button has
// its own because each stands for a different choice.
const HelpMapEntry kDialog54Help[] = {
    {IDC_PIC54_STAPLE_PICTURE, 1185}, {IDC_PIC54_STAPLE_LABEL, 1185}, {IDC_PIC54_STAPLE, 1185},
    {IDC_PIC54_COLLATE, 1130}, {IDC_PIC54_PUNCH_PICTURE, 1197}, {IDC_PIC54_PUNCH_LABEL, 1197},
    {IDC_PIC54_PUNCH, 1197}, {IDC_PIC54_EDGE_A, 11030}, {IDC_PIC54_EDGE_C, 11140}, {IDC_PIC54_EDGE_B, 11040},
    {IDC_PIC54_BACK, 1175}, {IDC_PIC54_FOLD_PICTURE, 11090}, {IDC_PIC54_FOLD_LABEL, 11090}, {IDC_PIC54_FOLD, 11090},
    {IDC_PIC54_OFFSET_ON, 11100}, {IDC_PIC54_OFFSET_OFF, 11110}, {IDC_PIC54_SORT_ON, 11120},
    {IDC_PIC54_SORT_OFF, 11130}, TARN_FRAME_HELP, {0, 0},
};
#undef TARN_FRAME_HELP

// Takes the array by reference, so the length is part of the type and passing a plain pointer does
// not compile.
template <std::size_t N>
constexpr std::int32_t CountOf(const ControlRow (&)[N]) {
  return static_cast<std::int32_t>(N);
}

// A message without a default handler returns 0, which tells Windows that the dialog procedure did
// not handle it and leaves it to the dialog manager. The slot is asked for only because the
// look-up reports it.
INT_PTR DispatchModal(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindModal, &handler, &slot)) return 0;
  return pg_Dispatch(page, message, wParam, lParam, pageClass, kPageKindModal, handler);
}

}  // namespace

// The row count is derived from the table, so rows can be added or removed above without an edit
// here.
const PageControls kDialog53Controls = {kDialog53Rows, CountOf(kDialog53Rows), kHelpContextDialog53, kDialog53Help, nullptr, 0};
const PageControls kDialog54Controls = {kDialog54Rows, CountOf(kDialog54Rows), kHelpContextDialog54, kDialog54Help, nullptr, 0};
const WndInfo kDialog53Info = {kPageClassDialog53, &kDialog53Controls, nullptr};
const WndInfo kDialog54Info = {kPageClassDialog54, &kDialog54Controls, nullptr};
// The class given here must be the one that dlg_Dialog53Proc passes on, since the procedure does
// not read it from the template. The same holds for class 54 below.
const PageTemplate kDialog53Template = {IDD_PIC_DIALOG53, dlg_Dialog53Proc, kPageClassDialog53, kNoControl, 0, nullptr, 0};
const PageTemplate kDialog54Template = {IDD_PIC_DIALOG54, dlg_Dialog54Proc, kPageClassDialog54, kNoControl, 0, nullptr, 0};

}  // namespace tarnui

// Windows passes no page class to a dialog procedure, so each dialog has its own, which adds the
// class as a constant.
INT_PTR CALLBACK dlg_Dialog53Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return tarnui::DispatchModal(page, message, wParam, lParam, tarnui::kPageClassDialog53);
}

INT_PTR CALLBACK dlg_Dialog54Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return tarnui::DispatchModal(page, message, wParam, lParam, tarnui::kPageClassDialog54);
}

// Replaces the whole set: a member left null removes an earlier handler and brings back the
// defaults. To change one handler, the caller has to supply the others again.
void tarnui::prv_SetDialog53Handlers(const Dialog53Handlers& handlers) { g_dialog53 = handlers; }
