// The page layout dialog, the colour matching page with its ICC profile
// choosers, and the binding and page offset page. Most rows use the control
// kit's default handlers; the handlers here show or hide the controls of the
// chosen layout or offset, fill the profile combos and pick the binding
// illustration.
#include "tarnui/layout_dialogs.h"

#include <cstring>
#include <iterator>

#include "layout_ids.h"
#include "page_support.h"
#include "tarncore/color_adjust.h"
#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/fid_number.h"
#include "tarncore/messages.h"
#include "tarncore/setting_ids.h"
#include "tarncst/cst_messages.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnui/control_kit.h"
#include "tarnui/edit_format.h"
#include "tarnui/item_store.h"
#include "tarnui/list_controls.h"
#include "tarnui/paper_page.h"
#include "tarnui/picture_sources.h"
#include "tarnui/picture_window.h"
#include "tarnui/pictures.h"
#include "tarnui/push_buttons.h"
#include "tarnui/row_support.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"
#include "tarnui/ui_windows.h"

using namespace tarnui;

namespace tarnui {
namespace {

// Settings the handlers read.
namespace fid = tarncore::fid;
constexpr std::uint16_t kFidLayoutKind = fid::kLayout;  // 0 normal, 1 poster, 2 booklet
// The layout value at which dlg_LayoutControlsHandler shows the size group. At any other readable
// value of the layout setting the same controls are hidden and disabled.
constexpr std::int32_t kLayoutSized = fid::kLayoutValueBooklet;
// The booklet folded and stapled by the finisher: 1328, or 465 on models
// with the feature bit below.
constexpr std::uint16_t kFidTiledOption = fid::kBookletSheetsInHeader;
constexpr std::uint16_t kFidTiledOptionAlt = 465;
// Read by dlg_LayoutSizeTextHandler alone, which cuts it to 16 bits before putting it in the text.
constexpr std::uint16_t kFidSizeSheets = fid::kBookletSubsetMaxSheets;  // printer data, u16
// The binding value doubles as the row index into the picture table of dlg_BindingIcon, so values
// 0 to 4 have pictures and others give none.
constexpr std::uint16_t kFidBinding = 382;
constexpr std::uint16_t kFidBindingVariant = 437;
constexpr std::uint16_t kFidOffsetOn = 459;
constexpr std::uint16_t kFidSourceProfileOn = 1303;
// The printer profile takes three states from two flags. 1304 and 1305 both set mean the built-in
// profile, both clear mean none, and 1304 set with 1305 clear means the file whose path is in
// 1833. The source profile has no built-in choice, so 1303 alone says whether its file is used.
constexpr std::uint16_t kFidPrinterProfileOn = 1304;
constexpr std::uint16_t kFidPrinterProfileBuiltin = 1305;
constexpr std::uint16_t kFidSourceProfilePath = 1832;
constexpr std::uint16_t kFidPrinterProfilePath = 1833;
// The model feature bit that makes 465 the tiled layout's option.
constexpr DWORD kFeatureTiledAlt = 0xFFFF0000u + 45;

// Strings.
constexpr UINT kIdsProfileNotUsed = 79;
constexpr UINT kIdsProfileBuiltin = 80;
constexpr UINT kIdsProfileCannotOpen = 381;
constexpr UINT kIdsProfileUnusable = 388;
constexpr UINT kIdsSizeText = 1814;
// Room for a combo entry's text in characters, the closing zero included, as LoadStringW counts
// it.
constexpr int kComboTextChars = 128;

using features::IsNotify;
using features::IsShowMessage;
using tarnui::RunDefault;

// Despite its name this writes in whatever type the setting has. It reads the setting first to
// learn that type and hands it on to the write, so a setting that can't be read is not written
// either. The callers here pass only 0 or 1.
bool WriteByte(const CallContext* context, std::uint16_t id, std::int32_t value) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode ||
      fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk)
    return false;
  return fid_SetValueTypedV(devmode, printerData, id, type, static_cast<std::uint64_t>(value)) == 0;
}

// A profile path setting: its text (empty when it has none) into `out`.
bool ReadPath(const CallContext* context, std::uint16_t id, WCHAR out[kProfilePathChars + 1]) {
  // Cleared before anything can fail, so a caller that gets false still holds a terminated, empty
  // string.
  out[0] = 0;
  void* devmode = nullptr;
  void* printerData = nullptr;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode ||
      fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk)
    return false;
  const auto* text = static_cast<const WCHAR*>(holder.Pointer());
  // A setting that reads well but has no text counts as success with an empty path. The combo
  // handlers take that as no file chosen, not as an error.
  if (!text) return true;
  int n = 0;
  // Copies at most kProfilePathChars characters. The buffer has one element more, which leaves
  // room for the closing zero even when the stored text fills the limit.
  while (n < kProfilePathChars && text[n]) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
  return true;
}

// Stores the path as a string setting, with the size given in bytes and the closing zero counted:
// a path of 10 characters is written as 22 bytes. An empty path is valid and takes 2 bytes, which
// is how the combo handlers clear a stored profile. A null path is refused.
bool WritePath(const CallContext* context, std::uint16_t id, LPCWSTR path) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode || !path) return false;
  const int chars = lstrlenW(path);
  if (chars > kProfilePathChars) return false;  // never a cut path: it would name another file
  tarncore::FidValueHolder holder;
  holder.SetPointer(path);
  return fid_SetValue(id, devmode, printerData, tarndm::kTypeString, (chars + 1) * static_cast<int>(sizeof(WCHAR)),
                      holder.bytes) == tarndm::kDmaOk;
}

// Adds the ids to the call's list of changed settings, then sets the change result with that whole
// list. If the ids can't be added, no result is set. `row` may be null, as it is when a profile
// comes from the file chooser and not from a combo row.
void ReportChange(CallContext* context, const ControlRow* row, std::initializer_list<std::uint16_t> ids) {
  if (ctl_AppendChangedIds(context, ids.begin(), static_cast<std::int32_t>(ids.size())))
    pg_SetChangeResult(context, 1, pg_GetChangedIds(context), row);
}

// Disables as well as hides, because a control that is only hidden can still be reached by its
// access key in a dialog. Ids the page doesn't have are skipped.
void ShowControls(HWND page, std::initializer_list<std::int32_t> ids, bool shown) {
  for (std::int32_t id : ids) {
    if (HWND control = GetDlgItem(page, id)) {
      EnableWindow(control, shown ? TRUE : FALSE);
      ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
    }
  }
}

// On activation and on every refresh, shows the controls while setting `id`
// reads `shownAt` and hides them otherwise; an unreadable setting leaves them
// as they are. Every refresh, not only one after `id` changed: a refresh for
// another setting shows the rows it refreshes by their own states, hidden
// ones included.
void ShowControlsWhen(CallContext* context, UINT message, LPARAM lParam, std::uint16_t id, std::int32_t shownAt,
                      std::initializer_list<std::int32_t> ids) {
  // The message is only watched here, not used up: the handlers that call this still pass it on to
  // RunDefault afterwards.
  HWND page = pg_GetCallWindow(context);
  if (page && (message == UIM_REFRESH || IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE)))) {
    std::int64_t value = 0;
    if (uiu_GetPageItemValue(context, id, &value)) ShowControls(page, ids, value == shownAt);
  }
}

// The file name part of a path.
LPCWSTR FileNameOf(LPCWSTR path) {
  // Both kinds of slash count as separators, so "C:\icc/press.icm" gives "press.icm", and a path
  // without one comes back whole. The result points into `path` and is no copy, so it lasts only
  // as long as the caller's buffer. `path` must not be null.
  LPCWSTR name = path;
  for (LPCWSTR p = path; *p; ++p)
    if (*p == u'\\' || *p == u'/') name = p + 1;
  return name;
}

// A string that can't be loaded becomes empty. The printer combo loads two strings into one
// buffer, and without this the second entry could repeat the first one's text.
void LoadText(UINT id, WCHAR* out, int chars) {
  if (LoadStringW(pg_GetResourceModule(), id, out, chars) <= 0) out[0] = 0;
}

}  // namespace
}  // namespace tarnui

// --- the colour matching page -------------------------------------------------------------------

int dlg_CheckProfileFile(HWND page, HMODULE module, LPCWSTR path) {
  // Returns 1 for an accepted profile and 0 for any other. The user has already been warned when 0
  // comes back, so callers just stop or fall back and show nothing more.
  const std::int32_t result = adj_CheckIccProfileHeaderW(path);
  if (result == tarncore::kIccAccepted) return 1;
  WCHAR text[512] = {};
  // A file that can't be opened is named in the warning, under the loaded lead text. Every other
  // refusal shows one fixed message without the path.
  if (result == tarncore::kIccCannotOpen) {
    WCHAR lead[256] = {};
    // Without a module the lead stays empty and the warning holds only the path.
    if (module) LoadStringW(module, kIdsProfileCannotOpen, lead, 256);
    wsprintfW(text, u"%s\n%s", lead, path ? path : u"");
    uiu_ShowResourceMessage(page, static_cast<int>(tarncst::kIdsConflictCaption), nullptr, MB_ICONWARNING,
                            kNoControl, text);
  } else {
    uiu_ShowResourceMessage(page, static_cast<int>(tarncst::kIdsConflictCaption), nullptr, MB_ICONWARNING,
                            static_cast<int>(kIdsProfileUnusable), nullptr);
  }
  return 0;
}

// The accept callback of the source file chooser. It returns 1 only when the file passed the check
// and both settings were written; 0 means the choice was not taken. The two trailing ids are not
// used, since the settings are fixed here.
int dlg_AcceptSourceProfile(CallContext* context, LPCWSTR path, std::uint16_t, std::uint16_t) {
  HWND page = pg_GetCallWindow(context);
  if (!path || !dlg_CheckProfileFile(page, pg_GetResourceModule(), path)) return 0;
  // The path goes first and the flag is written only if that worked, so the flag is never turned
  // on for a path that was not stored.
  if (!WritePath(context, kFidSourceProfilePath, path) || !WriteByte(context, kFidSourceProfileOn, 1)) return 0;
  ReportChange(context, nullptr, {kFidSourceProfileOn, kFidSourceProfilePath});
  return 1;
}

// Works like dlg_AcceptSourceProfile but has a third setting to keep in step. The built-in flag
// must be cleared along with turning the profile on, because dlg_PrinterProfileComboHandler
// selects the file entry only while 1304 is set and 1305 is clear.
int dlg_AcceptPrinterProfile(CallContext* context, LPCWSTR path, std::uint16_t, std::uint16_t) {
  HWND page = pg_GetCallWindow(context);
  if (!path || !dlg_CheckProfileFile(page, pg_GetResourceModule(), path)) return 0;
  if (!WritePath(context, kFidPrinterProfilePath, path) || !WriteByte(context, kFidPrinterProfileOn, 1) ||
      !WriteByte(context, kFidPrinterProfileBuiltin, 0))
    return 0;
  ReportChange(context, nullptr, {kFidPrinterProfileOn, kFidPrinterProfileBuiltin, kFidPrinterProfilePath});
  return 1;
}

namespace {

// Sets entry `index` of the combo to `text`, adding or replacing it.
void SetEntry(HWND combo, int index, LPCWSTR text) {
  // A combo box has no message to replace an entry, so an existing one is deleted and inserted
  // again. If it was the selected one, the selection is lost, and the handlers select it again
  // where the settings call for it. An index equal to the count appends; a larger one fails, so
  // the fixed entries must be there before the file entry. CB_INSERTSTRING also keeps the given
  // place, where CB_ADDSTRING could sort.
  const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  if (index < count) SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
  SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
}
// Does nothing when the combo has no such entry, so it can be called on each refresh without first
// asking whether a file was listed.
void DropEntry(HWND combo, int index) {
  if (static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)) > index)
    SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

}  // namespace

// Keeps the combo and the settings 1303 and 1832 in step. Entry 0 means no profile and entry 1,
// present only while a path is stored, is the file. Filling, showing and picking are done here in
// full and don't go on to the default handler; the remaining messages do.
std::int32_t dlg_SourceProfileComboHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                           const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  HWND combo = page && row ? GetDlgItem(page, row->controlId) : nullptr;
  const bool init = message == WM_INITDIALOG;
  const bool show = IsShowMessage(message, lParam);
  const bool picked = message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE;
  // Without a combo a fill or a pick has nothing to act on and ends with 0. A show message and the
  // unrelated ones still get the default handling.
  if (!combo || !(init || show || picked)) return picked || init ? 0 : RunDefault(context, message, wParam, lParam,
                                                                                    row, extra);
  WCHAR path[kProfilePathChars + 1] = {};
  std::int64_t on = 0;
  // If either setting can't be read, the combo stays as it is and nothing is written.
  if (!ReadPath(context, kFidSourceProfilePath, path) || !uiu_GetPageItemValue(context, kFidSourceProfileOn, &on)) return 0;
  // The fixed entry is put in before the file entry, which SetEntry can only insert at index 1
  // once index 0 exists.
  if (init) {
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    WCHAR text[kComboTextChars] = {};
    LoadText(kIdsProfileNotUsed, text, kComboTextChars);
    SetEntry(combo, 0, text);
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
  }
  // The direction turns on this test. While filling or showing, the settings decide what the combo
  // lists and selects; after a pick, the combo decides and the settings follow. Running this part
  // on a pick could set the old choice again before it was read.
  if (!picked) {
    if (path[0]) {
      SetEntry(combo, 1, FileNameOf(path));
      // The file is checked only while filling. The check puts up a warning box when it fails, and
      // doing it on each refresh would bring the box back again and again.
      if (init && !dlg_CheckProfileFile(page, pg_GetResourceModule(), path)) {
        // A stored profile that is gone or unusable is dropped.
        WritePath(context, kFidSourceProfilePath, u"");
        WriteByte(context, kFidSourceProfileOn, 0);
        DropEntry(combo, 1);
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
        // Keeps the local copy in line with the flag just written, so the comparison further down
        // finds 0 against 0 and doesn't write it a second time.
        on = 0;
      } else if (on) {
        SendMessageW(combo, CB_SETCURSEL, 1, 0);
      }
    } else {
      // With no path there is no file to choose, so entry 0 is selected. If the flag was still 1,
      // the comparison below then sees 0 against 1 and writes 0.
      DropEntry(combo, 1);
      SendMessageW(combo, CB_SETCURSEL, 0, 0);
    }
  }
  // CB_GETCURSEL gives -1 when nothing is selected. Testing for more than 0 lets that count as not
  // used, the same as entry 0.
  const bool chosen = SendMessageW(combo, CB_GETCURSEL, 0, 0) > 0;
  if ((chosen ? 1 : 0) != on) {
    WriteByte(context, kFidSourceProfileOn, chosen ? 1 : 0);
    // Only the user's own pick is reported as a change. A write made while filling or showing just
    // brings the flag in line with what the combo can offer.
    if (picked) ReportChange(context, row, {kFidSourceProfileOn});
  }
  // The default handler is not run for show messages, so the row's state is applied here. The
  // current item is set first, as the row's state is applied after it; item 0 is 1303, the only
  // item of this row.
  if (show) {
    itm_SetRowCurrentIndex(page, row, 0);
    ctl_ApplyRowState(page, row, nullptr);
  }
  return 0;
}

// The same scheme as the source combo, with two fixed entries: 0 is the built-in profile, 1 is
// none, and 2 is the stored file when there is one. Three settings take part: 1304, 1305 and the
// path 1833.
std::int32_t dlg_PrinterProfileComboHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                            const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  HWND combo = page && row ? GetDlgItem(page, row->controlId) : nullptr;
  const bool init = message == WM_INITDIALOG;
  const bool show = IsShowMessage(message, lParam);
  const bool picked = message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE;
  if (!combo || !(init || show || picked)) return picked || init ? 0 : RunDefault(context, message, wParam, lParam,
                                                                                    row, extra);
  WCHAR path[kProfilePathChars + 1] = {};
  std::int64_t on = 0;
  std::int64_t builtin = 0;
  if (!ReadPath(context, kFidPrinterProfilePath, path) || !uiu_GetPageItemValue(context, kFidPrinterProfileOn, &on) ||
      !uiu_GetPageItemValue(context, kFidPrinterProfileBuiltin, &builtin))
    return 0;
  if (init) {
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    WCHAR text[kComboTextChars] = {};
    LoadText(kIdsProfileBuiltin, text, kComboTextChars);
    SetEntry(combo, 0, text);
    LoadText(kIdsProfileNotUsed, text, kComboTextChars);
    SetEntry(combo, 1, text);
    // A first choice only. With 1304 set, 1305 clear and a usable path stored, this selects entry
    // 0 and the code below moves it to entry 2. Both flags clear select entry 1, which then stays.
    SendMessageW(combo, CB_SETCURSEL, on || builtin ? 0 : 1, 0);
  }
  if (!picked) {
    if (path[0]) {
      SetEntry(combo, 2, FileNameOf(path));
      if (init && !dlg_CheckProfileFile(page, pg_GetResourceModule(), path)) {
        WritePath(context, kFidPrinterProfilePath, u"");
        DropEntry(combo, 2);
        // A stored file that fails the check falls back to the built-in profile, whatever was
        // chosen before, and the flags are written to match below. The source combo falls back to
        // no profile instead.
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
      } else if (on && !builtin) {
        // Needed on refresh too, since SetEntry has just deleted and inserted the file entry and a
        // selection on it is gone.
        SendMessageW(combo, CB_SETCURSEL, 2, 0);
      }
    } else {
      // If the file entry was selected, the combo is now without a selection, and the flags are
      // left alone below.
      DropEntry(combo, 2);
    }
  }
  // The choice sets the flags: the built-in profile, none, or the file.
  const auto selection = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
  // Entry 0 gives 1 and 1, entry 1 gives 0 and 0, and entry 2 gives 1 and 0, for 1304 and 1305 in
  // that order.
  const std::int32_t wantOn = selection == 1 ? 0 : 1;
  const std::int32_t wantBuiltin = selection == 0 ? 1 : 0;
  // The test for a selection matters: with nothing selected the index is -1, and the two lines
  // above would turn it into 1 and 0, the flags of a file nobody chose.
  if (selection >= 0 && (wantOn != on || wantBuiltin != builtin)) {
    WriteByte(context, kFidPrinterProfileOn, wantOn);
    WriteByte(context, kFidPrinterProfileBuiltin, wantBuiltin);
    // Both flags are named even if only one of them changed, since they make up one choice.
    if (picked) ReportChange(context, row, {kFidPrinterProfileOn, kFidPrinterProfileBuiltin});
  }
  if (show) {
    itm_SetRowCurrentIndex(page, row, 0);
    ctl_ApplyRowState(page, row, nullptr);
  }
  return 0;
}

std::int32_t dlg_ProfileLabelHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const ControlRow* row, const void* extra) {
  // The default handling comes first and the row's state is applied after it, so on show messages
  // the state of the label's own setting has the last word on the control.
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  HWND page = pg_GetCallWindow(context);
  if (page && row && IsShowMessage(message, lParam)) {
    itm_SetRowCurrentIndex(page, row, 0);
    ctl_ApplyRowState(page, row, nullptr);
  }
  return result;
}

// Runs the kit's defaults action, then puts both combos on entry 0. That leaves the source without
// a profile and the printer on its built-in one.
std::int32_t dlg_ProfileDefaultsHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const ControlRow* row, const void* extra) {
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  HWND page = pg_GetCallWindow(context);
  if (page && message == WM_COMMAND) {
    for (std::int32_t id : {IDC_PROFILE_SOURCE, IDC_PROFILE_PRINTER}) {
      SendDlgItemMessageW(page, id, CB_SETCURSEL, 0, 0);
      // CB_SETCURSEL sends no notification of its own, so the page is sent the one a user's pick
      // would cause. It goes to the combo handlers as a pick, and they write the flags and report
      // the change. SendMessageW waits for that, so the source combo is done before the printer
      // combo starts. A pick doesn't touch the stored paths.
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
    }
  }
  return result;
}

// --- the binding and page offset page -----------------------------------------------------------------

int dlg_BindingIcon(std::int32_t controlId, std::int32_t index, std::int32_t value437) {
  struct Pictures {
    int first[2];   // 1645: 437 not 2 or 3, 437 = 2 or 3
    int second[2];  // 1646: 437 not 1 or 3, 437 = 1 or 3
  };
  // One row for each binding value 0 to 4. For binding 1 with 437 at 3 the front picture is 1001
  // and the back 898; with 437 at 1 they are 875 and 898, as the value 1 changes only the back. A
  // new binding value needs a row here and a higher limit in dlg_BindingIconCallback.
  static const Pictures kPictures[] = {
      {{893, 1003}, {891, 892}}, {{875, 1001}, {897, 898}}, {{896, 1004}, {894, 895}},
      {{890, 1002}, {888, 889}}, {{887, 1005}, {885, 886}},
  };
  // Covers the -1 that the callback passes for a binding without a picture. The result 0 stands
  // for no icon, as it does for a control that is neither of the two pictures.
  if (index < 0 || index >= static_cast<std::int32_t>(std::size(kPictures))) return 0;
  if (controlId == IDC_OFFSET_BINDING_FRONT) return kPictures[index].first[value437 == 2 || value437 == 3 ? 1 : 0];
  if (controlId == IDC_OFFSET_BINDING_BACK) return kPictures[index].second[value437 == 1 || value437 == 3 ? 1 : 0];
  return 0;
}

// Finds the icon for one of the two binding pictures from the page's current settings. The icon id
// is cleared before the first read, so each failing return leaves 0 in it; a null `iconId` is
// refused at once.
int dlg_BindingIconCallback(HWND page, std::int32_t controlId, int* iconId) {
  if (!iconId) return kPicBadArgument;
  *iconId = 0;
  void* devmode = nullptr;
  void* printerData = nullptr;
  std::int64_t binding = 0;
  std::int64_t variant = 0;
  if (!pg_GetPageSettings(page, &devmode, &printerData) || !fid_GetNumber(kFidBinding, devmode, printerData, &binding) ||
      !fid_GetNumber(kFidBindingVariant, devmode, printerData, &variant))
    return kPicSettingUnreadable;
  const SheetState* sheet = pg_GetSheetState(page);
  BYTE listKind = 0;
  DWORD options = 0;
  const WCHAR* name = nullptr;
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  // The model must list the binding setting with at least one option. The number of options it
  // gives sets the limit for the index below.
  if (!sheet || !sheet->model ||
      !ddd_GetIdRecord(sheet->model, kFidBinding, &listKind, &options, &name, &record, &error) || options == 0) {
    // The call can succeed and still end here when there are no options, so a record that was
    // handed out is freed on this path as well.
    if (record) ddd_FreeRecord(record);
    return kPicFailed;
  }
  ddd_FreeRecord(record);
  // The value's place among 0-4, as far as the option list goes.
  const std::int64_t limit = options < 5 ? options : 5;
  // With 3 options, binding 2 gives index 2, while binding 3 gives -1 and so no icon. With 8
  // options the limit is 5, the length of the picture table. A value out of range still ends in
  // kPicDone, with icon 0.
  const std::int32_t index = binding >= 0 && binding < limit ? static_cast<std::int32_t>(binding) : -1;
  *iconId = dlg_BindingIcon(controlId, index, static_cast<std::int32_t>(variant));
  return kPicDone;
}

std::int32_t dlg_BindingIconHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const ControlRow* row, const void* extra) {
  // Both picture rows share this handler; the row's control id tells the callback whether the
  // front or the back picture is wanted. The icon is dealt with before the default handling runs.
  if (HWND page = pg_GetCallWindow(context); page && row)
    uiu_SetStaticIconFromItem(page, message, lParam, row->controlId, dlg_BindingIconCallback);
  return RunDefault(context, message, wParam, lParam, row, extra);
}

std::int32_t dlg_OffsetControlsHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const ControlRow* row, const void* extra) {
  // The list also holds the group boxes and frames, which have no row in kOffsetRows and would
  // otherwise stay visible around the hidden fields. A control added to the offset part of the
  // page has to be added here too.
  ShowControlsWhen(context, message, lParam, kFidOffsetOn, 1,
                   {IDC_OFFSET_UNIT_GROUP, IDC_OFFSET_UNIT_MM, IDC_OFFSET_UNIT_INCH, IDC_OFFSET_GROUP,
                    IDC_OFFSET_X_FRAME, IDC_OFFSET_Y_FRAME, IDC_OFFSET_X_RANGE, IDC_OFFSET_X, IDC_OFFSET_X_SPIN,
                    IDC_OFFSET_X_UNIT, IDC_OFFSET_Y_RANGE, IDC_OFFSET_Y, IDC_OFFSET_Y_SPIN, IDC_OFFSET_Y_UNIT});
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// --- the page layout dialog ---------------------------------------------------------------------------

std::int32_t dlg_LayoutControlsHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const ControlRow* row, const void* extra) {
  // The size group and its frame have no rows of their own in kLayoutRows, so this list is what
  // shows and hides them. The two pictures and the range label have rows, but still follow the
  // layout kind here.
  ShowControlsWhen(context, message, lParam, kFidLayoutKind, kLayoutSized,
                   {IDC_LAYOUT_SIZE_GROUP, IDC_LAYOUT_SIZE_FRAME, IDC_LAYOUT_PICTURE_A, IDC_LAYOUT_PICTURE_B,
                    IDC_LAYOUT_SIZE_RANGE});
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// Picks which of the row's two settings counts on this model before the default handler works with
// the row. It needs a row with two items in the order of kTiledPairItems; with one item, index 1
// would point past the end.
std::int32_t dlg_LayoutStateButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                          const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  if (page && row && IsShowMessage(message, lParam)) {
    const SheetState* sheet = pg_GetSheetState(page);
    // Items 0 and 1 of the row: 1328 and 465.
    itm_SetRowCurrentIndex(page, row, uiu_TestSheetFlag(sheet, kFeatureTiledAlt) ? 1 : 0);
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

std::int32_t dlg_LayoutSizeTextHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  std::int64_t sheets = 0;
  if (page && row && IsShowMessage(message, lParam) && uiu_GetPageItemValue(context, kFidSizeSheets, &sheets)) {
    // The sheet count is cut to the 16 bits the setting has. The text gets the count and four
    // times the count, the pages of a booklet with four to a sheet: 15 sheets give 15 and 60. The
    // product is taken in 32 bits, so even 65535 gives 262140 without overflow.
    const auto v = static_cast<std::uint16_t>(sheets);
    const tarncore::FormatArg args[] = {static_cast<std::int32_t>(v), 4 * static_cast<std::int32_t>(v)};
    WCHAR* text = nullptr;
    if (uiu_LoadFormattedString(page, &text, 0, kIdsSizeText, args) && text) {
      SetDlgItemTextW(page, row->controlId, text);
      // The formatted text belongs to this handler once it is loaded. The control keeps its own
      // copy after SetDlgItemTextW, so the buffer can be freed right away.
      GlobalFree(text);
    }
  }
  // The text row is bound to the same two settings as the button, so choosing between them and the
  // default handling are left to the button's handler, also when no text was set.
  return dlg_LayoutStateButtonHandler(context, message, wParam, lParam, row, extra);
}

// --- the tables and procedures ----------------------------------------------------------------------------

namespace tarnui {
namespace {

constexpr std::uint16_t kRefreshAll = kRefreshOnActivate | kRefreshAfterChange;
// Shared by the option combos of all three pages and by the two profile combos, whose handlers do
// the filling themselves.
const ListFormat kOptionList = {kListModeOptions, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};
constexpr std::uint8_t kEditChecks = kCheckAtKillActive | kCheckAtKillFocus | kCheckAtValidate;

// Builds a row whose items are a named array. The count comes from std::size, so `items` must be
// the array itself and not a pointer. The last field is always null, so rows without items, or
// with a value in that field, are written out in full.
#define LD_ROW(control, items, kind, handler, extra, label, key)                                               \
  ControlRow {                                                                                                  \
    control, static_cast<std::int32_t>(std::size(items)), items, kind, handler, extra, label, key, nullptr     \
  }

// --- dialog 29 ---
const ControlItem kBindingItems[] = {{kFidBinding, kRefreshAll}};
const ControlItem kOffsetOnItems[] = {{kFidOffsetOn, kRefreshAll}};
const ControlItem kOffsetXItems[] = {{460, kRefreshAll}};
const ControlItem kOffsetYItems[] = {{461, kRefreshAll}};
const ControlItem kUnitItems[] = {{kFidUnitRadios, kRefreshAll}};
// Off comes before on, in line with the values 0 and 1 of setting 459, where 1 is the value that
// shows the offset controls.
const std::int32_t kOffsetOnButtons[] = {IDC_OFFSET_OFF, IDC_OFFSET_ON};
// The count is written by hand here and in the other button lists, unlike the item counts in the
// rows, so it must be changed together with the array.
const RadioButtonList kOffsetOnPair = {2, kOffsetOnButtons};
const std::int32_t kOffsetUnitButtons[] = {IDC_OFFSET_UNIT_MM, IDC_OFFSET_UNIT_INCH};
const RadioButtonList kOffsetUnitPair = {2, kOffsetUnitButtons};
// Offsets are signed tenths of a millimetre, shown in the sheet's unit.
constexpr NumberFormat kOffsetNumber{1, 0};
constexpr EditFormat kOffsetFormat{kEditNumber | kEditSigned | kEditDimension | kEditFixedPoint, 7, nullptr,
                                   &kOffsetNumber, kEditChecks, nullptr};
// Shared by the edit rows of both offsets, so a change to the format applies to X and Y alike.
const EditFormat* const kOffsetFormats[] = {&kOffsetFormat};
constexpr UpDownFormat kOffsetSpin{1};

// The range label, edit field, spin button and unit label of one offset are all bound to the same
// setting, 460 for X and 461 for Y. Rows added for an offset belong before the last row, which
// hides them again when offsets are off.
const ControlRow kOffsetRows[] = {
    LD_ROW(IDC_OFFSET_BINDING, kBindingItems, kKindCombo, nullptr, &kOptionList, IDC_OFFSET_BINDING_LABEL, 9138),
    // The pictures show the binding choice; they read 437 beside it.
    LD_ROW(IDC_OFFSET_BINDING_FRONT, kBindingItems, kKindNone, dlg_BindingIconHandler, nullptr, kNoControl,
           kNoControl),
    LD_ROW(IDC_OFFSET_BINDING_BACK, kBindingItems, kKindNone, dlg_BindingIconHandler, nullptr, kNoControl,
           kNoControl),
    LD_ROW(IDC_OFFSET_OFF, kOffsetOnItems, kKindRadio, nullptr, &kOffsetOnPair, kNoControl, kNoControl),
    LD_ROW(IDC_OFFSET_ON, kOffsetOnItems, kKindRadio, nullptr, &kOffsetOnPair, kNoControl, kNoControl),
    LD_ROW(IDC_OFFSET_UNIT_MM, kUnitItems, kKindStateButton, dlg_UnitRadioHandler, &kOffsetUnitPair, kNoControl,
           kNoControl),
    LD_ROW(IDC_OFFSET_UNIT_INCH, kUnitItems, kKindStateButton, dlg_UnitRadioHandler, &kOffsetUnitPair, kNoControl,
           kNoControl),
    LD_ROW(IDC_OFFSET_X_RANGE, kOffsetXItems, kKindStatic, dlg_RangeLabelHandler, nullptr, kNoControl, 9139),
    LD_ROW(IDC_OFFSET_X, kOffsetXItems, kKindEdit, nullptr, kOffsetFormats, kNoControl, kNoControl),
    LD_ROW(IDC_OFFSET_X_SPIN, kOffsetXItems, kKindUpDown, nullptr, &kOffsetSpin, kNoControl, kNoControl),
    LD_ROW(IDC_OFFSET_X_UNIT, kOffsetXItems, kKindStatic, dlg_UnitLabelHandler, nullptr, kNoControl, kNoControl),
    LD_ROW(IDC_OFFSET_Y_RANGE, kOffsetYItems, kKindStatic, dlg_RangeLabelHandler, nullptr, kNoControl, 9140),
    LD_ROW(IDC_OFFSET_Y, kOffsetYItems, kKindEdit, nullptr, kOffsetFormats, kNoControl, kNoControl),
    LD_ROW(IDC_OFFSET_Y_SPIN, kOffsetYItems, kKindUpDown, nullptr, &kOffsetSpin, kNoControl, kNoControl),
    LD_ROW(IDC_OFFSET_Y_UNIT, kOffsetYItems, kKindStatic, dlg_UnitLabelHandler, nullptr, kNoControl, kNoControl),
    // Last, so the offsets' rows have shown themselves by their states first.
    {kNoControl, 0, nullptr, kKindNone, dlg_OffsetControlsHandler, nullptr, kNoControl, kNoControl, nullptr},
};
const PageControls kOffsetControls{kOffsetRows, static_cast<std::int32_t>(std::size(kOffsetRows)), 8040, nullptr,
                                   nullptr, 0};

// --- dialog 27 ---
const ControlItem kMatchingItems[] = {{286, kRefreshAll}};
const ControlItem kCorrectionItems[] = {{287, kRefreshAll}};
const ControlItem kSecondCorrectionItems[] = {{288, kRefreshAll}};
const ControlItem kSourceButtonItems[] = {{kFidSourceProfileOn, kRefreshAll}};
const ControlItem kPrinterButtonItems[] = {{kFidPrinterProfileOn, kRefreshAll}};
// The combos read and write their paths and 1305 themselves.
const ControlItem kSourceComboItems[] = {{kFidSourceProfileOn, kRefreshAll}};
// The row holds 1304 as its only item, and that is the item the handler makes current before it
// applies the row's state. The built-in flag and the path play no part in whether the combo is
// enabled.
const ControlItem kPrinterComboItems[] = {{kFidPrinterProfileOn, kRefreshAll}};
const std::int32_t kMatchingButtons[] = {IDC_PROFILE_MODE_OFF, IDC_PROFILE_MODE_BUILTIN, IDC_PROFILE_MODE_ICC};
const RadioButtonList kMatchingGroup = {3, kMatchingButtons};
// Only a file whose whole path fits the setting is taken: a cut path would
// name another file.
const FileDialogTarget kSourceFile = {467, 468, 1, kProfilePathChars, kProfilePathChars, kProfilePathChars, 380,
                                      386, 0, kNoControl, 0, 469, kFileDialogDefaultFlags, 470,
                                      dlg_AcceptSourceProfile, 0, 0, kFidSourceProfilePath, 0, nullptr, nullptr};
// The same as kSourceFile but for the accept callback and the path setting. A change to the shared
// limits or strings has to be made in both.
const FileDialogTarget kPrinterFile = {467, 468, 1, kProfilePathChars, kProfilePathChars, kProfilePathChars, 380,
                                       386, 0, kNoControl, 0, 469, kFileDialogDefaultFlags, 470,
                                       dlg_AcceptPrinterProfile, 0, 0, kFidPrinterProfilePath, 0, nullptr, nullptr};
const PushButtonAction kSourceFileAction = {kActionOpenFile, &kSourceFile};
const PushButtonAction kPrinterFileAction = {kActionOpenFile, &kPrinterFile};
// The defaults button runs this through the default handler, after which
// dlg_ProfileDefaultsHandler resets the two combos.
const PushButtonAction kProfileDefaults = {kActionDefaults, nullptr};

// The browse buttons have no handler here: their action opens the file dialog, and the accept
// callbacks named in the two targets check and store the result. The combos then pick up the new
// file when they are refreshed.
const ControlRow kProfileRows[] = {
    LD_ROW(IDC_PROFILE_MODE_OFF, kMatchingItems, kKindRadio, nullptr, &kMatchingGroup, kNoControl, kNoControl),
    LD_ROW(IDC_PROFILE_MODE_BUILTIN, kMatchingItems, kKindRadio, nullptr, &kMatchingGroup, kNoControl, kNoControl),
    LD_ROW(IDC_PROFILE_MODE_ICC, kMatchingItems, kKindRadio, nullptr, &kMatchingGroup, kNoControl, kNoControl),
    LD_ROW(IDC_PROFILE_CORRECTION, kCorrectionItems, kKindCombo, nullptr, &kOptionList, IDC_PROFILE_CORRECTION_LABEL,
           9136),
    LD_ROW(IDC_PROFILE_CORRECTION2, kSecondCorrectionItems, kKindCombo, nullptr, &kOptionList,
           IDC_PROFILE_CORRECTION2_LABEL, 9137),
    LD_ROW(IDC_PROFILE_SOURCE_BROWSE, kSourceButtonItems, kKindPushButton, nullptr, &kSourceFileAction, kNoControl,
           kNoControl),
    LD_ROW(IDC_PROFILE_PRINTER_BROWSE, kPrinterButtonItems, kKindPushButton, nullptr, &kPrinterFileAction,
           kNoControl, kNoControl),
    LD_ROW(IDC_PROFILE_SOURCE, kSourceComboItems, kKindCombo, dlg_SourceProfileComboHandler, &kOptionList,
           kNoControl, kNoControl),
    LD_ROW(IDC_PROFILE_PRINTER, kPrinterComboItems, kKindCombo, dlg_PrinterProfileComboHandler, &kOptionList,
           kNoControl, kNoControl),
    LD_ROW(IDC_PROFILE_SOURCE_LABEL, kSourceButtonItems, kKindStatic, dlg_ProfileLabelHandler, nullptr, kNoControl,
           kNoControl),
    LD_ROW(IDC_PROFILE_PRINTER_LABEL, kPrinterButtonItems, kKindStatic, dlg_ProfileLabelHandler, nullptr,
           kNoControl, kNoControl),
    {kIdDefaults, 0, nullptr, kKindPushButton, dlg_ProfileDefaultsHandler, &kProfileDefaults, kNoControl,
     kNoControl, nullptr},
};
const PageControls kProfileControls{kProfileRows, static_cast<std::int32_t>(std::size(kProfileRows)), 8888,
                                    nullptr, nullptr, 0};

// --- dialog 16 ---
const ControlItem kTileItems[] = {{fid::kPosterTiles, kRefreshAll}};
const ControlItem kTileOptionItems[] = {{fid::kPosterCutMarks, kRefreshAll}};
const ControlItem kLayoutKindItems[] = {{kFidLayoutKind, kRefreshAll}};
const ControlItem kLayoutOrderItems[] = {{fid::kBookletDirection, kRefreshAll}};
const ControlItem kSizeSourceItems[] = {{fid::kBookletSubsetMode, kRefreshAll}};
const ControlItem kTiledOptionItems[] = {{kFidTiledOption, kRefreshAll}};
const ControlItem kTiledAltItems[] = {{kFidTiledOptionAlt, kRefreshAll}};
// The order is fixed by dlg_LayoutStateButtonHandler, which uses index 0 for 1328 and index 1 for
// 465 on models with the feature bit. Swapping the two would make each model follow the other
// one's setting.
const ControlItem kTiledPairItems[] = {{kFidTiledOption, kRefreshAll}, {kFidTiledOptionAlt, kRefreshAll}};
const ControlItem kSizeValueItems[] = {{fid::kBookletSubsetSheets, kRefreshAll}};
const ControlItem kOption1291Items[] = {{fid::kBookletGutterOn, kRefreshAll}};
const ControlItem kOption1292Items[] = {{fid::kBookletFitGutter, kRefreshAll}};
const ControlItem kShiftItems[] = {{fid::kBookletGutter, kRefreshAll}};
const ControlItem kLayoutUnitItems[] = {{0x901A, kRefreshAll}};
const ControlItem k437Items[] = {{fid::kRotate180, kRefreshAll}};
const ControlItem k294Items[] = {{fid::kDocOrientation, kRefreshAll}};
const ControlItem k1330Items[] = {{1330, kRefreshAll}};
const ControlItem k465Items[] = {{kFidTiledOptionAlt, kRefreshAll}};
const ControlItem kTileOrderItems[] = {{fid::kPosterTiles, kRefreshAll}, {fid::kBookletDirection, kRefreshAll}};
// The buttons stand in the order of the layout values: normal, poster, booklet.
const std::int32_t kLayoutKindButtons[] = {IDC_LAYOUT_KIND_NONE, IDC_LAYOUT_KIND_TILED, IDC_LAYOUT_KIND_SIZED};
const RadioButtonList kLayoutKindGroup = {3, kLayoutKindButtons};
const std::int32_t kLayoutOrderButtons[] = {IDC_LAYOUT_ORDER_A, IDC_LAYOUT_ORDER_B};
const RadioButtonList kLayoutOrderGroup = {2, kLayoutOrderButtons};
const std::int32_t kSizeSourceButtons[] = {IDC_LAYOUT_SOURCE_NONE, IDC_LAYOUT_SOURCE_SHEETS, IDC_LAYOUT_SOURCE_VALUE};
const RadioButtonList kSizeSourceGroup = {3, kSizeSourceButtons};
const std::int32_t kLayoutUnitButtons[] = {IDC_LAYOUT_UNIT_MM, IDC_LAYOUT_UNIT_INCH};
const RadioButtonList kLayoutUnitPair = {2, kLayoutUnitButtons};
constexpr NumberFormat kWhole{0, 0};
// A count of sheets and no dimension: it has no decimals, takes no sign and doesn't follow the
// sheet's unit, unlike the gutter format below.
constexpr EditFormat kSizeFormat{kEditNumber | kEditRejectSign, 4, nullptr, &kWhole, kEditChecks, nullptr};
const EditFormat* const kSizeFormats[] = {&kSizeFormat};
// The gutter is kept in tenths of a millimetre and shown in the sheet's
// unit: whole millimetres, or inches with one decimal. Its decimals and
// fixed-point form follow the unit (the format is a dimension's), so the
// tenths are divided once, by the display conversion alone.
constexpr NumberFormat kGutterNumber{0, 1};
constexpr EditFormat kShiftFormat{kEditNumber | kEditDimension, 6, nullptr, &kGutterNumber, kEditChecks, nullptr};
const EditFormat* const kShiftFormats[] = {&kShiftFormat};
constexpr UpDownFormat kPlainSpin{0};
// The gutter uses the same spin format as the page offsets, and the plain one above serves the
// sheet count.
constexpr UpDownFormat kShiftSpin{1};
// The preview is the job's finishing picture (N-up, poster or booklet as
// set), or on a model without finishing pictures the settings icon panel.
const PictureRowData kLayoutPicture = {prv_FinishingPicture, 0, nullptr, 0, 1, kBackgroundSnapshot, 1};
// Passed by address in the last field of the note's row, the field that LD_ROW fills with null.
// The note has no setting of its own.
constexpr std::uint8_t kShownOnly = kRowLabelByState;

// Lets the picture code see each message for the control first, then runs the default handling.
// Only the result of the default handling is returned.
std::int32_t PicturePageRow(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                            const void* extra) {
  if (row) prv_PicturePageHandler(pg_GetCallWindow(context), message, wParam, lParam, row->controlId);
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// Several controls may stand for one setting, such as the check box and the state button on 1328,
// or the edit field, spin button and range label of the sheet count. The rows written out in
// braces are the ones without items.
const ControlRow kLayoutRows[] = {
    {kNoControl, 0, nullptr, kKindNone, dlg_LayoutControlsHandler, nullptr, kNoControl, kNoControl, nullptr},
    LD_ROW(IDC_LAYOUT_TILES, kTileItems, kKindCombo, nullptr, &kOptionList, IDC_LAYOUT_TILES_LABEL, 9126),
    LD_ROW(IDC_LAYOUT_TILE_OPTION, kTileOptionItems, kKindCheckBox, nullptr, nullptr, IDC_LAYOUT_TILE_OPTION, 9127),
    LD_ROW(IDC_LAYOUT_KIND_NONE, kLayoutKindItems, kKindRadio, nullptr, &kLayoutKindGroup, kNoControl, kNoControl),
    LD_ROW(IDC_LAYOUT_KIND_TILED, kLayoutKindItems, kKindRadio, nullptr, &kLayoutKindGroup, kNoControl, kNoControl),
    LD_ROW(IDC_LAYOUT_KIND_SIZED, kLayoutKindItems, kKindRadio, nullptr, &kLayoutKindGroup, kNoControl, kNoControl),
    LD_ROW(IDC_LAYOUT_ORDER_A, kLayoutOrderItems, kKindRadio, nullptr, &kLayoutOrderGroup, kNoControl, kNoControl),
    LD_ROW(IDC_LAYOUT_ORDER_B, kLayoutOrderItems, kKindRadio, nullptr, &kLayoutOrderGroup, kNoControl, kNoControl),
    LD_ROW(IDC_LAYOUT_SOURCE_GROUP, kSizeSourceItems, kKindStateButton, nullptr, nullptr, kNoControl, kNoControl),
    LD_ROW(IDC_LAYOUT_SOURCE_NONE, kSizeSourceItems, kKindRadio, nullptr, &kSizeSourceGroup, kNoControl, kNoControl),
    LD_ROW(IDC_LAYOUT_SOURCE_SHEETS, kSizeSourceItems, kKindRadio, nullptr, &kSizeSourceGroup, kNoControl,
           kNoControl),
    LD_ROW(IDC_LAYOUT_SOURCE_VALUE, kSizeSourceItems, kKindRadio, nullptr, &kSizeSourceGroup, kNoControl,
           kNoControl),
    LD_ROW(IDC_LAYOUT_TILED_A, kTiledOptionItems, kKindStateButton, nullptr, nullptr, kNoControl, kNoControl),
    LD_ROW(IDC_LAYOUT_TILED_B, kTiledAltItems, kKindStateButton, nullptr, nullptr, kNoControl, kNoControl),
    LD_ROW(IDC_LAYOUT_TILED_CHECK, kTiledOptionItems, kKindCheckBox, nullptr, nullptr, IDC_LAYOUT_TILED_CHECK, 9128),
    LD_ROW(IDC_LAYOUT_SIZE_TEXT, kTiledPairItems, kKindStateButton, dlg_LayoutSizeTextHandler, nullptr, kNoControl,
           kNoControl),
    LD_ROW(IDC_LAYOUT_TILED_BUTTON, kTiledPairItems, kKindStateButton, dlg_LayoutStateButtonHandler, nullptr,
           kNoControl, kNoControl),
    LD_ROW(IDC_LAYOUT_SIZE, kSizeValueItems, kKindEdit, nullptr, kSizeFormats, IDC_LAYOUT_SIZE_LABEL, 9129),
    LD_ROW(IDC_LAYOUT_SIZE_SPIN, kSizeValueItems, kKindUpDown, nullptr, &kPlainSpin, kNoControl, kNoControl),
    LD_ROW(IDC_LAYOUT_SIZE_RANGE, kSizeValueItems, kKindStatic, dlg_RangeLabelHandler, nullptr, kNoControl,
           kNoControl),
    LD_ROW(IDC_LAYOUT_OPTION_A, kOption1291Items, kKindCheckBox, nullptr, nullptr, IDC_LAYOUT_OPTION_A, 9130),
    LD_ROW(IDC_LAYOUT_SHIFT_UNIT, kShiftItems, kKindStatic, dlg_UnitLabelHandler, nullptr, kNoControl, kNoControl),
    LD_ROW(IDC_LAYOUT_OPTION_B, kOption1292Items, kKindCheckBox, nullptr, nullptr, IDC_LAYOUT_OPTION_B, 9131),
    LD_ROW(IDC_LAYOUT_SHIFT_RANGE, kShiftItems, kKindStatic, dlg_RangeLabelHandler, nullptr, kNoControl, 9132),
    LD_ROW(IDC_LAYOUT_SHIFT, kShiftItems, kKindEdit, nullptr, kShiftFormats, kNoControl, kNoControl),
    LD_ROW(IDC_LAYOUT_SHIFT_SPIN, kShiftItems, kKindUpDown, nullptr, &kShiftSpin, kNoControl, kNoControl),
    {IDC_LAYOUT_PREVIEW, 0, nullptr, kKindPreview, prv_FinishingPictureProc, &kLayoutPicture, kNoControl,
     kNoControl, nullptr},
    {IDC_LAYOUT_PICTURE_A, 0, nullptr, kKindNone, PicturePageRow, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_LAYOUT_PICTURE_B, 0, nullptr, kKindNone, PicturePageRow, nullptr, kNoControl, kNoControl, nullptr},
    LD_ROW(IDC_LAYOUT_UNIT_GROUP, kLayoutUnitItems, kKindStateButton, nullptr, nullptr, kNoControl, kNoControl),
    LD_ROW(IDC_LAYOUT_UNIT_MM, kLayoutUnitItems, kKindStateButton, dlg_UnitRadioHandler, &kLayoutUnitPair,
           kNoControl, 9207),
    LD_ROW(IDC_LAYOUT_UNIT_INCH, kLayoutUnitItems, kKindStateButton, dlg_UnitRadioHandler, &kLayoutUnitPair,
           kNoControl, 9208),
    LD_ROW(IDC_LAYOUT_COMBO_437, k437Items, kKindCombo, nullptr, &kOptionList, IDC_LAYOUT_COMBO_437_LABEL, 9133),
    LD_ROW(IDC_LAYOUT_COMBO_294, k294Items, kKindCombo, nullptr, &kOptionList, IDC_LAYOUT_COMBO_294_LABEL, 9134),
    LD_ROW(IDC_LAYOUT_COMBO_1330, k1330Items, kKindCombo, nullptr, &kOptionList, IDC_LAYOUT_COMBO_1330_LABEL, 9135),
    LD_ROW(IDC_LAYOUT_COMBO_465, k465Items, kKindCombo, nullptr, &kOptionList, IDC_LAYOUT_COMBO_465_LABEL, 9274),
    {IDC_LAYOUT_NOTE, 0, nullptr, kKindStatic, nullptr, nullptr, kNoControl, kNoControl, &kShownOnly},
    LD_ROW(IDC_LAYOUT_TILES_ORDER, kTileOrderItems, kKindStateButton, nullptr, nullptr, kNoControl, kNoControl),
};
// The list has no count of its own and ends with kNoControl, so a new id goes before that entry.
const std::int32_t kLayoutReadOnlyExtra[] = {IDC_LAYOUT_SOURCE_GROUP, kNoControl};
const PageControls kLayoutControls{kLayoutRows, static_cast<std::int32_t>(std::size(kLayoutRows)), 1730, nullptr,
                                   kLayoutReadOnlyExtra, 0};
#undef LD_ROW

}  // namespace

// The entries tie a dialog number to its table of rows. The tables stay in the unnamed namespace
// and are reached from outside only through these entries.
const WndInfo kLayoutDialogEntry{16, &kLayoutControls, nullptr};
const WndInfo kColourProfileEntry{kDialogColourProfiles, &kProfileControls, nullptr};
const WndInfo kOffsetPageEntry{kDialogPaperOptionsSecond, &kOffsetControls, nullptr};
// The template, the entry above and the dispatch in dlg_SubPage27Proc all use the same dialog
// number, which is how the page finds its rows. They have to be changed together.
const PageTemplate kColourProfileTemplate{kIddColourProfiles, dlg_SubPage27Proc, kDialogColourProfiles, kNoControl,
                                          0, nullptr, 0};

}  // namespace tarnui

// Runs as a modal dialog, whereas the two pages below are nested in another one.
INT_PTR CALLBACK dlg_Dialog16Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<kDialogPaper, kPageKindModal>(page, message, wParam, lParam);
}

// Does the steps of a page procedure by hand, because it has one of its own to fit in between
// finding the handler and dispatching.
INT_PTR CALLBACK dlg_SubPage27Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  // Returning 0 tells the dialog manager that the message was not handled. The slot is asked for
  // by the call but not used here.
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindNested, &handler, &slot)) return 0;
  // Mirroring comes before the dispatch, so the rows are set up on a page that already has its
  // right-to-left layout. It is done once, at WM_INITDIALOG, since a second pass could turn the
  // layout back.
  if (message == WM_INITDIALOG && utl_IsRightToLeftUi()) uiu_MirrorSheetFrame(page);
  return pg_Dispatch(page, message, wParam, lParam, kDialogColourProfiles, kPageKindNested, handler);
}

INT_PTR CALLBACK dlg_SubPage29Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<kDialogPaperOptionsSecond, kPageKindNested>(page, message, wParam, lParam);
}
