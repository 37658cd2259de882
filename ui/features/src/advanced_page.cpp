// The advanced page and the banner, slip-sheet and layout dialogs of the
// document sheet.
#include "tarnui/advanced_page.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <utility>
#include <string>

#include "advanced_ids.h"
#include "advanced_support.h"
#include "page_set_ids.h"
#include "tarncore/fid.h"
#include "tarncore/typed_format.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/commctrl.h"
#include "tarnui/about_box.h"
#include "tarnui/guide_pages.h"
#include "tarnui/control_kit.h"
#include "tarnui/edit_format.h"
#include "tarnui/item_store.h"
#include "tarnui/list_controls.h"
#include "tarnui/main_page.h"
#include "tarnui/option_list.h"
#include "tarnui/page_sets.h"
#include "tarnui/picture_sources.h"
#include "tarnui/picture_window.h"
#include "tarnui/pictures.h"
#include "tarnui/push_buttons.h"
#include "tarnui/static_texts.h"
#include "tarnui/tooltips.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

namespace tarnui {

// One list serves three rows of the page: the setting list, its value combo and the description,
// so an index means the same setting in each. kItemShowsNothing holds the last place and stands
// for an entry without a value to choose; dlg_AdvancedValueHandler looks it up in the row like a
// setting, so it has to stay in the list. The number of entries must match kAdvancedSettingCount.
const std::uint16_t kAdvancedSettings[kAdvancedSettingCount] = {
    457,  1332, 1324, 1333, 440,  1321, 1331, 1336, 1341, 1350, 1344, 1357, 1880, 1854,
    1318, 1307, 1310, 1316, 455,  454,  1293, 1294, 1284, 1302, 330,  1319, 443,  345,
    1325, 386,  1342, 464,  1343, 1861, 1348, 1345, 1862, 1351, 1355, 471,  kItemShowsNothing};

}  // namespace tarnui

using namespace tarnui;
using tarnui::features::IsNotify;
using tarnui::features::IsShowMessage;
using tarnui::RunDefault;
using tarnui::features::SettingName;
using tarnui::features::SheetOf;

namespace {

// True only when the permission can be read and is exactly 1. An unreadable permission therefore
// counts as none, and the handlers below fall back to the locked display.
bool HasPermission(CallContext* context) {
  std::int32_t permission = 0;
  return pg_GetCallPermission(context, &permission) && permission == 1;
}

const ControlRow* PageRow(HWND page, std::int32_t controlId) {
  return ctl_FindRowById(page, PGC_ADVANCED, controlId);
}

// The setting the advanced list shows selected (0 when none, also for an
// active item the list does not show).
std::uint16_t SelectedAdvancedSetting(HWND page) {
  const ControlRow* list = PageRow(page, IDC_ADV_LIST);
  const std::uint16_t active = list ? itm_GetRowActiveItem(page, list) : 0;
  // The state starts as hidden, so an item whose state cannot be read is treated like a hidden
  // one: both give 0, the same answer as for no selection.
  std::int16_t state = kStateHidden;
  std::int32_t value = 0;
  if (!active || !itm_GetItemState(page, active, &state, &value) || state == kStateHidden) return 0;
  return active;
}

void ShowState(HWND page, std::int32_t controlId, std::int16_t state) {
  if (HWND control = GetDlgItem(page, controlId)) ctl_ShowByState(control, state);
}

}  // namespace

// --- the advanced page ------------------------------------------------------------------------------

bool dlg_IsRequiredTextGiven(HWND page) {
  // A missing or disabled edit counts as filled, because the user could not type into it.
  // Otherwise any character will do, a blank too, as only the length is tested.
  HWND edit = GetDlgItem(page, IDC_ADV_NOTE);
  if (!edit || !IsWindowEnabled(edit)) return true;
  return GetWindowTextLengthW(edit) > 0;
}

// Builds the message from two setting names and two words from the resources, in the order switch,
// its "on" word, text setting, its "missing" word. The format string has to take them in that
// order. Returns 1 once the message has been shown and 0 when its text could not be built.
int dlg_ShowRequiredTextMessage(CallContext* context) {
  HWND page = pg_GetCallWindow(context);
  HMODULE module = pg_GetResourceModule();
  WCHAR on[128] = {};
  WCHAR missing[128] = {};
  // A word that cannot be loaded becomes empty, so the message still comes up without it.
  if (LoadStringW(module, kIdsRequiredTextOn, on, 128) <= 0) on[0] = 0;
  if (LoadStringW(module, kIdsRequiredTextMissing, missing, 128) <= 0) missing[0] = 0;
  const std::u16string switchName = SettingName(context, kFidNoteOn);
  const std::u16string textName = SettingName(context, kFidNoteText);
  const tarncore::FormatArg args[] = {switchName, static_cast<const WCHAR*>(on), textName,
                                      static_cast<const WCHAR*>(missing)};
  WCHAR* text = nullptr;
  if (!uiu_LoadFormattedString(page, &text, 1024, kIdsRequiredText, args) || !text) return 0;
  uiu_ShowResourceMessage(page, static_cast<int>(kIdsAdvancedCaption), nullptr, MB_ICONWARNING, kTextGiven, text);
  // uiu_LoadFormattedString hands over the buffer, and it is given back with GlobalFree once the
  // message box has closed.
  GlobalFree(text);
  return 1;
}

namespace {

// The note is required only while its switch is on.
bool NoteMissing(HWND page) {
  return IsDlgButtonChecked(page, IDC_ADV_NOTE_ON) == BST_CHECKED && !dlg_IsRequiredTextGiven(page);
}

}  // namespace

std::int32_t dlg_RequiredTextEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                         const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  // PSN_KILLACTIVE asks whether the page may be left. If the note is switched on but empty, the
  // message is shown, the edit's pending state is dropped, the focus returns to the edit and the
  // result is 1; the default handler does not run. A disabled edit skips the whole test.
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_KILLACTIVE)) && row) {
    HWND edit = GetDlgItem(page, row->controlId);
    if (edit && IsWindowEnabled(edit)) {
      SheetState* sheet = SheetOf(context);
      // The skip flag works once. The font or the about button sets it before its dialog opens,
      // and it is cleared here, so the next real attempt to leave the page is tested again.
      if (sheet && pg_GetKillActiveSkip(sheet)) {
        // A dialog of the page is opening: this is no leaving.
        pg_SetKillActiveSkip(sheet, 0);
      } else if (NoteMissing(page)) {
        dlg_ShowRequiredTextMessage(context);
        ctl_FreeEditPending(context, row);
        SetFocus(edit);
        return 1;
      }
    }
  }
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  // Without permission the row's state is applied once more. This has to follow the default
  // handler, which would otherwise have the last word on how the edit shows.
  if (IsShowMessage(message, lParam) && !HasPermission(context) && row) {
    std::int16_t state = 0;
    ctl_ApplyRowState(page, row, &state);
  }
  return result;
}

// Shows, hides or disables the scale controls and the monitor note by the entry selected in the
// advanced list. The selection has to be settled first, so dlg_AdvancedListHandler calls it after
// the default handler.
int dlg_UpdateScaleRows(CallContext* context) {
  HWND page = pg_GetCallWindow(context);
  if (!page) return 0;
  const std::uint16_t selected = SelectedAdvancedSetting(page);
  std::int16_t state = kStateHidden;
  // There are three outcomes. With another entry selected, the scale controls stay hidden. With
  // the scale switch selected, turned on and permission given, they are enabled. With the switch
  // selected but off, unreadable or without permission, they are shown disabled.
  if (selected == kFidScaleOn) {
    std::int64_t on = 0;
    state = (uiu_GetPageItemValue(context, kFidScaleOn, &on) && on != 0 && HasPermission(context)) ? kStateEnabled
                                                                                         : kStateDisabled;
  }
  // The edit and its spin show by the setting's state when their rows
  // refresh; the label and the range text have no rows of their own.
  itm_SetItemState(page, kFidScale, state);
  for (const std::int32_t id : {IDC_ADV_SCALE, IDC_ADV_SCALE_SPIN, IDC_ADV_SCALE_LABEL, IDC_ADV_SCALE_RANGE})
    ShowState(page, id, state);
  ShowState(page, IDC_ADV_MONITOR_NOTE, selected == kFidMonitorLinked ? kStateEnabled : kStateHidden);
  if (selected == kFidValueNoteItem) ShowState(page, IDC_ADV_VALUE_NOTE, kStateHidden);
  return 1;
}

std::int32_t dlg_AdvancedListHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const ControlRow* row, const void* extra) {
  // Without permission a double-click ends here, before the default handler could act on it.
  if (message == WM_COMMAND && HIWORD(wParam) == LBN_DBLCLK && !HasPermission(context)) return 0;
  const bool show = IsShowMessage(message, lParam);
  if (show) {
    // Without a document monitor the linked setting is hidden. This happens before the default
    // handler runs, so the setting is already out when the list is filled.
    SheetState* sheet = SheetOf(context);
    if (!sheet || !sheet->documentMonitor)
      itm_SetItemState(pg_GetCallWindow(context), kFidMonitorLinked, kStateHidden);
  }
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  // Selecting another entry can change which extra controls belong on the page, so they are
  // brought into step both when the page shows and on each new selection.
  if (show || (message == WM_COMMAND && HIWORD(wParam) == LBN_SELCHANGE)) dlg_UpdateScaleRows(context);
  return result;
}

std::int32_t dlg_AdvancedValueHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  // Besides its own show message the handler answers a new selection in the advanced list, because
  // the combo offers the values of whatever setting is selected there.
  const bool show = IsShowMessage(message, lParam) ||
                    (message == WM_COMMAND && LOWORD(wParam) == IDC_ADV_LIST && HIWORD(wParam) == LBN_SELCHANGE);
  std::uint16_t wanted = 0;
  bool activated = false;
  bool listHoldsSetting = false;
  if (show && row) {
    const std::uint16_t listed = SelectedAdvancedSetting(page);
    // A setting described elsewhere on the page has no value to choose here.
    wanted = listed == kFidValueNoteItem ? kItemShowsNothing : listed;
    std::int32_t index = 0;
    // Points the row at the selected setting before the default handler runs, so that the default
    // works on that setting's values. `activated` stays false when nothing is selected or the row
    // does not hold the setting.
    activated = wanted != 0 && ctl_FindRowItemIndex(row, wanted, &index) && itm_SetRowCurrentIndex(page, row, index);
    // The combo and its label are there only while the list's entry holds a
    // setting chosen here.
    listHoldsSetting = wanted != 0 && wanted != kItemShowsNothing;
    const std::int16_t partner = listHoldsSetting ? kStateEnabled : kStateHidden;
    ShowState(page, row->controlId, partner);
    ShowState(page, IDC_ADV_VALUE_LABEL, partner);
  }
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  if (show && row) {
    // The cases are tried in order after the default handler. If no setting could be activated,
    // the combo is emptied, the label gets the no-value text and both are disabled; no selection
    // ends here, as `wanted` is 0. If the entry is described elsewhere, both controls are hidden.
    // A real setting without permission is disabled. In the remaining case the default handler's
    // display stands.
    if (!activated || itm_GetRowActiveItem(page, row) != wanted) {
      SendDlgItemMessageW(page, row->controlId, CB_RESETCONTENT, 0, 0);
      WCHAR text[128] = {};
      if (LoadStringW(pg_GetResourceModule(), kIdsNoValue, text, 128) <= 0) text[0] = 0;
      SetDlgItemTextW(page, IDC_ADV_VALUE_LABEL, text);
      ShowState(page, row->controlId, kStateDisabled);
      ShowState(page, IDC_ADV_VALUE_LABEL, kStateDisabled);
    } else if (!listHoldsSetting) {
      // The combo's own refresh may have shown it again.
      ShowState(page, row->controlId, kStateHidden);
      ShowState(page, IDC_ADV_VALUE_LABEL, kStateHidden);
    } else if (!HasPermission(context)) {
      ShowState(page, row->controlId, kStateDisabled);
      ShowState(page, IDC_ADV_VALUE_LABEL, kStateDisabled);
    }
  }
  return result;
}

std::int32_t dlg_ScaleEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  // Leaving the page matters here only while the edit still has the focus; otherwise EN_KILLFOCUS
  // has already had the number checked.
  const bool killActive = IsNotify(message, lParam, static_cast<UINT>(PSN_KILLACTIVE)) && row &&
                          GetFocus() == GetDlgItem(page, row->controlId);
  const bool killFocus = message == WM_COMMAND && row && LOWORD(wParam) == row->controlId &&
                         HIWORD(wParam) == EN_KILLFOCUS;
  if ((killActive || killFocus) && IsWindowEnabled(GetDlgItem(page, row->controlId))) {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t typed = 0;
    // Both bounds are allowed values: with a range of 25 to 400, 400 passes and 401 is refused. If
    // the text cannot be read as a number or the range is not available, the check is skipped and
    // the default handler decides.
    if (features::ReadTypedNumber(page, row->controlId, &typed) && itm_GetRowRange(context, row, &minimum, &maximum) &&
        (typed < minimum || typed > maximum)) {
      if (killFocus) {
        const std::u16string name = SettingName(context, kFidScale);
        // The bounds go in as texts, as the message's placeholders take them.
        const std::u16string low = tarncore::Format(u"%ld", minimum);
        const std::u16string high = tarncore::Format(u"%ld", maximum);
        const tarncore::FormatArg args[] = {name, low, high};
        WCHAR* text = nullptr;
        if (uiu_LoadFormattedString(page, &text, 512, kIdsScaleRange, args) && text) {
          uiu_ShowResourceMessage(page, static_cast<int>(kIdsAdvancedCaption), nullptr, MB_ICONWARNING, kTextGiven,
                                  text);
          GlobalFree(text);
        }
        // Puts the user back into the field that needs correcting once the message has been
        // closed.
        SetFocus(GetDlgItem(page, row->controlId));
      } else {
        // No message is shown on this path directly. Moving the focus to the range text makes the
        // edit send EN_KILLFOCUS, which comes back through this handler, shows the message and
        // returns the focus to the edit. The 1 below then holds back leaving the page.
        SetFocus(GetDlgItem(page, IDC_ADV_SCALE_RANGE));
      }
      return 1;
    }
  }
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  // As with the note's edit, the locked state is applied after the default handler so that it
  // lasts.
  if (IsShowMessage(message, lParam) && !HasPermission(context) && row) {
    std::int16_t state = 0;
    ctl_ApplyRowState(page, row, &state);
  }
  return result;
}

std::int32_t dlg_FontButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const ControlRow* row, const void* extra) {
  if (message == WM_COMMAND) {
    HWND page = pg_GetCallWindow(context);
    // The font dialog does not open while a required note is missing. The user gets the message
    // and the focus in the note's edit, and the default handler, which would open the dialog, is
    // not reached.
    if (NoteMissing(page)) {
      dlg_ShowRequiredTextMessage(context);
      SetFocus(GetDlgItem(page, IDC_ADV_NOTE));
      return 0;
    }
    // The page's own leave check does not hold back a dialog of the page.
    if (SheetState* sheet = SheetOf(context)) pg_SetKillActiveSkip(sheet, 1);
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

std::int32_t dlg_AboutButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const ControlRow* row, const void* extra) {
  if (message == WM_COMMAND && row) {
    HWND page = pg_GetCallWindow(context);
    // Unlike the font button, this one opens its dialog even when the note is missing. The skip is
    // set only when the button itself has the focus, so a command that comes another way leaves
    // the check on leaving the page in force.
    if (GetFocus() == GetDlgItem(page, row->controlId))
      if (SheetState* sheet = SheetOf(context)) pg_SetKillActiveSkip(sheet, 1);
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// Puts back the defaults of the settings in `ids`, a list closed by 0. With permission the default
// handler does the whole job. Without it only the listed settings are restored, written straight
// into the sheet's devmode and then reported as changed. Messages other than WM_COMMAND, a null
// list and a missing sheet state give 0 and change nothing.
std::int32_t dlg_RestoreItemDefaults(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const ControlRow* row, const void* extra, const std::uint16_t* ids) {
  if (message != WM_COMMAND || !ids) return 0;
  SheetState* sheet = SheetOf(context);
  if (!sheet) return 0;
  if (HasPermission(context)) return RunDefault(context, message, wParam, lParam, row, extra);
  HWND page = pg_GetCallWindow(context);
  if (row) SetFocus(GetDlgItem(page, row->controlId));
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return 1;
  std::int32_t n = 0;
  // `n` ends up as the number of ids without the closing 0, which sizes the block below.
  for (const std::uint16_t* id = ids; *id; ++id, ++n)
    if (!itm_ApplyItemDefault(page, pg_GetCallModel(context), devmode, *id, printerData)) return 1;
  // Report the restored settings as changed so the page shows them.
  auto* changed = static_cast<std::uint16_t*>(GlobalAlloc(GPTR, sizeof(std::uint16_t) * (n + 1)));
  if (!changed) return 1;
  // GPTR gives zeroed memory, so the extra place already holds the closing 0. For the two note
  // settings `n` is 2 and the block has 3 places of 2 bytes each, 6 bytes in all.
  for (std::int32_t i = 0; i < n; ++i) changed[i] = ids[i];
  // The block goes along with the call's result and is not freed here, which is why it comes from
  // the heap and not from a local array.
  pg_SetChangeResult(context, 1, changed, row);
  return 0;
}

std::int32_t dlg_AdvancedDefaultsHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                         const ControlRow* row, const void* extra) {
  // Without permission these two, the note's switch and its text, are all that the defaults button
  // restores. The closing 0 ends the loop in dlg_RestoreItemDefaults.
  static const std::uint16_t kNoteIds[] = {kFidNoteOn, kFidNoteText, 0};
  if (message != WM_COMMAND) return 0;
  return dlg_RestoreItemDefaults(context, message, wParam, lParam, row, extra, kNoteIds);
}

// --- the banner dialog --------------------------------------------------------------------------

std::int32_t dlg_BannerNoteHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const ControlRow* row, const void* extra) {
  // The note's words are the dialog's own. A label shows the description
  // line of its setting's option, and the banner page's options have none:
  // the words the default would leave empty are put back.
  HWND note = GetDlgItem(pg_GetCallWindow(context), row ? row->controlId : 0);
  // The words are saved before the default handler runs. The buffer has room for the closing zero,
  // and the second resize cuts it to the characters really copied, so a note that was empty leaves
  // `words` empty and nothing is put back.
  std::u16string words;
  if (note) {
    words.resize(static_cast<std::size_t>(std::max(0, GetWindowTextLengthW(note))) + 1);
    words.resize(static_cast<std::size_t>(std::max(0, GetWindowTextW(note, words.data(), static_cast<int>(words.size())))));
  }
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  // IsWindow is asked because the default handler has run since the handle was fetched, and the
  // control may be gone by now. Words that the default did set are kept, as only an empty note is
  // refilled.
  if (note && IsWindow(note) && !words.empty() && GetWindowTextLengthW(note) == 0) SetWindowTextW(note, words.c_str());
  if (!IsShowMessage(message, lParam)) return result;
  SheetState* sheet = SheetOf(context);
  if (!sheet || !uiu_TestSheetFlag(sheet, features::kFeatureBannerNote)) return result;
  HWND page = pg_GetCallWindow(context);
  std::int64_t banner = 0, kind = 0, duplex = 0, source = 0;
  // The note needs a banner value of 1, a kind of 4 and a readable source. A duplex value of 1
  // rules it out, while a duplex setting that cannot be read does not stand in the way.
  bool show = uiu_GetPageItemValue(context, kFidBanner, &banner) && banner == 1 && uiu_GetPageItemValue(context, kFidBannerKind, &kind) &&
              kind == 4 && (!uiu_GetPageItemValue(context, kFidDuplex, &duplex) || duplex != 1) &&
              uiu_GetPageItemValue(context, kFidBannerSource, &source);
  if (show) {
    // The source's record in the model says whether the note applies.
    DddContext* model = pg_GetCallModel(context);
    const WORD value = static_cast<WORD>(source);
    int recordKind = 0;
    void* option = nullptr;
    // The marker starts at 0, so a missing model or a source without a record leaves the note
    // shown; only a flag of 1 in the record hides it.
    BYTE marker = 0;
    if (model && ddd_GetItemForValue(0, &model->primary, &model->shared, kFidBannerRecordPseudo, &value, &recordKind,
                                     &option) == kDddOk &&
        option) {
      marker = features::GroupRecordFlag(recordKind, option);
      // The record was allocated for this call, so it is freed as soon as its flag has been read.
      ddd_FreeRecordOfType(&option, kRecOwnType);
    }
    show = marker != 1;
  }
  ShowState(page, IDC_BAN_NOTE, show ? kStateEnabled : kStateHidden);
  ShowState(page, IDC_BAN_NOTE_ICON, show ? kStateEnabled : kStateHidden);
  return result;
}

// --- the layout dialog --------------------------------------------------------------------------

std::int32_t dlg_ChooseLayoutPicture(std::int64_t paper, std::int64_t orientation, std::int64_t binding,
                                     std::int64_t fold, bool widePictures) {
  // Numbers the four pairs of orientation and binding: 1 and 1 give 0, 1 and 2 give 1, 2 and 1
  // give 2, 2 and 2 give 3. Any other value, such as the 0 left by a setting that could not be
  // read, ends with no picture.
  int t = -1;
  if (orientation == 1 && binding == 1) t = 0;
  if (orientation == 1 && binding == 2) t = 1;
  if (orientation == 2 && binding == 1) t = 2;
  if (orientation == 2 && binding == 2) t = 3;
  if (t < 0) return kLayoutNoPicture;
  // The paper names the one pair that is treated the other way round: pair 1 for the first group
  // of codes, pair 2 for the second. Pairs 0 and 3 are never special. A paper outside both groups
  // has no picture.
  int special = -1;
  switch (paper) {
    case 1: case 9: case 13: case 258: case 283: special = 1; break;
    case 3: case 8: case 12: case 257: case 282: special = 2; break;
    default: return kLayoutNoPicture;
  }
  // Folds 0 and 3 give the first picture except for the special pair; the other folds turn this
  // round. Paper 8, orientation 2 and binding 1 make `t` 2 and `special` 2, so fold 0 leads to the
  // second picture and fold 1 to the first. `widePictures` then picks only between the wide and
  // the ordinary version.
  const bool foldPlain = fold == 0 || fold == 3;
  const bool first = foldPlain ? t != special : t == special;
  if (widePictures) return first ? kLayoutPictureWideA : kLayoutPictureWideB;
  return first ? kLayoutPictureA : kLayoutPictureB;
}

std::int32_t dlg_LayoutPaperComboHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                         const ControlRow* row, const void* extra) {
  // The drop-down notice ends here and does not reach the default handler.
  if (message == WM_COMMAND && HIWORD(wParam) == CBN_DROPDOWN) return 0;
  if (IsShowMessage(message, lParam) && row) {
    HWND page = pg_GetCallWindow(context);
    DddContext* model = pg_GetCallModel(context);
    WORD count = 0;
    BYTE* papers = nullptr;
    // If there is no model or its paper section cannot be read, no entry is disabled here.
    if (model && ddd_ReadSectionArray(&model->primary, kSectionLayoutPapers, sizeof(WORD), &count, &papers) == kDddOk) {
      OptionList* options = itm_GetRowCurrentOptionList(page, row);
      const std::int32_t n = options ? opt_GetEntryCount(options) : 0;
      // Disables each entry whose value, cut to 16 bits, is not among the model's codes. The slots
      // are marked before the default handler runs at the end, so it already finds them in that
      // state. The slot number is the entry's place in the option list, which is why skipped null
      // entries still count.
      for (std::int32_t i = 0; i < n; ++i) {
        const OptionEntry* entry = opt_EntryAt(options, i);
        if (!entry) continue;
        const auto value = static_cast<WORD>(entry->value.Raw());
        bool offered = false;
        for (WORD k = 0; k < count && !offered; ++k) {
          WORD code = 0;
          // The section comes as plain bytes, so each code is copied out instead of being read
          // through a WORD pointer, which would rely on the buffer's alignment.
          std::memcpy(&code, papers + k * sizeof(WORD), sizeof code);
          offered = code == value;
        }
        if (!offered) itm_SetItemSlotState(page, kFidLayoutPaper, i, kStateDisabled);
      }
      ddd_FreeBuffer(papers);
    }
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

std::int32_t dlg_LayoutPictureHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void* extra) {
  if (!IsShowMessage(message, lParam) || !row) return RunDefault(context, message, wParam, lParam, row, extra);
  std::int64_t paper = 0, orientation = 0, binding = 0, fold = 0;
  // The results of these reads are not tested. An unread paper, orientation or binding keeps its
  // 0, for which dlg_ChooseLayoutPicture answers kLayoutNoPicture; an unread fold counts as fold
  // 0.
  uiu_GetPageItemValue(context, kFidLayoutPaper, &paper);
  uiu_GetPageItemValue(context, kFidLayoutOrientation, &orientation);
  uiu_GetPageItemValue(context, kFidLayoutBinding, &binding);
  uiu_GetPageItemValue(context, kFidLayoutFold, &fold);
  SheetState* sheet = SheetOf(context);
  const bool wide = sheet && uiu_TestSheetFlag(sheet, kSheetFlagWidePictures);
  const std::int32_t picture = dlg_ChooseLayoutPicture(paper, orientation, binding, fold, wide);
  StaticFormat* format = nullptr;
  static const StaticFormat kPictureFormat{kStaticString, kNoControl};
  // The row's format is a constant shared between calls, so the chosen picture goes into a clone
  // of it. kPictureFormat serves as the pattern when the row brings none. If cloning fails, the
  // row is shown with its unchanged format.
  const auto* base = extra ? static_cast<const StaticFormat*>(extra) : &kPictureFormat;
  if (!ctl_CloneStaticFormat(base, picture, &format) || !format)
    return RunDefault(context, message, wParam, lParam, row, extra);
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, format);
  // The clone lives just for the one default call, so it can be freed as soon as that returns.
  ctl_FreeActionRecord(format);
  return result;
}

std::int32_t dlg_LayoutPreviewHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void* extra) {
  // The static control is created before the default handler sees WM_INITDIALOG, so it exists by
  // the time the default sets up the preview. Its image is centred except on model kinds 3 and 4.
  if (message == WM_INITDIALOG && row) {
    HWND page = pg_GetCallWindow(context);
    const std::int16_t modelKind = features::ModelKind(pg_GetCallModel(context));
    const DWORD style = (modelKind == 3 || modelKind == 4) ? 0 : SS_CENTERIMAGE;
    ctl_CreateStaticAt(page, IDC_LAY_PREVIEW_STATIC, row->controlId, POINT{-1, -1}, SIZE{0, 0}, style);
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// --- the tables ---------------------------------------------------------------------------------

namespace tarnui {
namespace {

constexpr std::uint16_t kRefreshAll = kRefreshOnActivate | kRefreshAfterChange;
constexpr std::uint8_t kAlwaysEnabled = kRowAlwaysEnabled;
constexpr std::uint8_t kLabelByState = kRowLabelByState;

#define ITEMS(name, ...) const ControlItem name[] = {__VA_ARGS__};
// The item count is taken from the array itself, so `items` has to be a real array; std::size does
// not compile for a pointer. Rows that use kAdvancedItems.data() are therefore written out in
// full.
#define ROW(control, items, kind, handler, extra, label, key, flags) \
  ControlRow { control, static_cast<std::int32_t>(std::size(items)), items, kind, handler, extra, label, key, flags }
// For controls without a setting: they get no items, label or key, and the kind, handler and extra
// data do all the work.
#define BARE(control, kind, handler, extra) \
  ControlRow { control, 0, nullptr, kind, handler, extra, kNoControl, kNoControl, nullptr }

const ListFormat kOptionList = {kListModeOptions, 0, 0, kListStateIcons, nullptr, nullptr, nullptr, nullptr};
const ListFormat kItemList = {kListModeItems, kListItemName, 0, kListStateIcons, nullptr, nullptr, nullptr, nullptr};
// The banner and slip-sheet previews show the job's finishing picture, or on
// a model without finishing pictures the settings icon panel in its place.
const PictureRowData kFinishingPicture = {prv_FinishingPicture, 0, nullptr, 0, 1, kBackgroundSnapshot, 1};
// The booklet layout's preview draws the sheet as the layout settings make
// it: orientation, paper, fold, edge mark, sides and cover.
const PictureRowData kLayoutPreviewPicture = {prv_PageLayoutPicture, 0, nullptr, 0, 1, kBackgroundSnapshot, 1};
constexpr NumberFormat kWholeNumber{0, 0};
// The scale is checked on all three occasions, the note text only at validation. Leaving the page
// with an empty note is caught separately by dlg_RequiredTextEditHandler.
constexpr std::uint8_t kEditChecks = kCheckAtKillActive | kCheckAtKillFocus | kCheckAtValidate;
constexpr EditFormat kNoteFormat{kEditText | kEditLenient, 127, nullptr, nullptr, kCheckAtValidate, nullptr};
const EditFormat* const kNoteFormats[] = {&kNoteFormat};
constexpr EditFormat kScaleFormat{kEditNumber | kEditRejectSign, 3, nullptr, &kWholeNumber, kEditChecks, nullptr};
const EditFormat* const kScaleFormats[] = {&kScaleFormat};
constexpr UpDownFormat kScaleSpin{0};
const StaticFormat kSummaryFormat{kStaticStateOnly, kNoControl};

// --- the advanced page ---
ITEMS(kSpoolItems, {1334, kRefreshAll})
ITEMS(kAsyncItems, {1320, kRefreshAll})
ITEMS(kLanguageItems, {458, kRefreshAll})
ITEMS(kNoteOnItems, {kFidNoteOn, kRefreshAll})
ITEMS(kNoteItems, {kFidNoteText, kRefreshAll})
ITEMS(kOutputItems, {456, kRefreshAll})
ITEMS(kScaleItems, {kFidScale, kRefreshAll})
ITEMS(kAboutItems, {kFidAboutButton, kRefreshAll})

// The 41 advanced settings as row items.
template <std::size_t... I>
constexpr std::array<ControlItem, sizeof...(I)> MakeAdvancedItems(std::index_sequence<I...>) {
  // Expands to one item per index, {kAdvancedSettings[0], kRefreshAll} and so on, so the rows keep
  // the order of the settings and need no second list to maintain.
  return {{{kAdvancedSettings[I], kRefreshAll}...}};
}
// kAdvancedSettings is defined further up in this same file, so its values are in place when this
// array is built from them. Moving it below or elsewhere would lose that guarantee.
const auto kAdvancedItems = MakeAdvancedItems(std::make_index_sequence<kAdvancedSettingCount>{});

const ModalDialogTarget kOpenFonts = {&kFontSettingsDialog, 0, 0};
const ModalDialogTarget kOpenAbout = {&kAboutBoxTemplate, 0, 0};
// The default push button handling opens these dialogs. dlg_FontButtonHandler and
// dlg_AboutButtonHandler only prepare the page and then pass the action on as `extra`.
const PushButtonAction kFontsAction = {kActionModalDialog, &kOpenFonts};
const PushButtonAction kAboutAction = {kActionModalDialog, &kOpenAbout};
const PushButtonAction kDefaultsAction = {kActionDefaults, nullptr};

// The list, value combo and description share kAdvancedItems, and the scale edit and its spin
// share kScaleItems, so each group works on the same settings. The scale's label and range text,
// the value label and the notes beside the list have no rows: dlg_UpdateScaleRows and
// dlg_AdvancedValueHandler have to show and hide them.
const ControlRow kAdvancedRows[] = {
    ROW(IDC_ADV_SPOOL, kSpoolItems, kKindCheckBox, nullptr, nullptr, IDC_ADV_SPOOL, 9024, nullptr),
    ROW(IDC_ADV_ASYNC, kAsyncItems, kKindCheckBox, nullptr, nullptr, IDC_ADV_ASYNC, 9025, nullptr),
    ROW(IDC_ADV_LANGUAGE, kLanguageItems, kKindCombo, nullptr, &kOptionList, IDC_ADV_LANGUAGE_LABEL, 9026, nullptr),
    ROW(IDC_ADV_NOTE_ON, kNoteOnItems, kKindCheckBox, nullptr, nullptr, IDC_ADV_NOTE_ON, 9027, &kLabelByState),
    ROW(IDC_ADV_NOTE, kNoteItems, kKindEdit, dlg_RequiredTextEditHandler, kNoteFormats, IDC_ADV_NOTE_LABEL, 9028,
        &kLabelByState),
    ROW(IDC_ADV_OUTPUT, kOutputItems, kKindCombo, nullptr, &kOptionList, IDC_ADV_OUTPUT_LABEL, 9029, nullptr),
    ControlRow{IDC_ADV_LIST, kAdvancedSettingCount, kAdvancedItems.data(), kKindList, dlg_AdvancedListHandler,
               &kItemList, kNoControl, kNoControl, nullptr},
    ControlRow{IDC_ADV_VALUE, kAdvancedSettingCount, kAdvancedItems.data(), kKindCombo, dlg_AdvancedValueHandler,
               &kOptionList, kNoControl, kNoControl, nullptr},
    ControlRow{IDC_ADV_DESCRIPTION, kAdvancedSettingCount, kAdvancedItems.data(), kKindLabel, nullptr, nullptr,
               kNoControl, kNoControl, nullptr},
    ROW(IDC_ADV_SCALE, kScaleItems, kKindEdit, dlg_ScaleEditHandler, kScaleFormats, kNoControl, kNoControl, nullptr),
    ROW(IDC_ADV_SCALE_SPIN, kScaleItems, kKindUpDown, nullptr, &kScaleSpin, kNoControl, kNoControl, nullptr),
    BARE(IDC_ADV_FONTS, kKindPushButton, dlg_FontButtonHandler, &kFontsAction),
    ROW(IDC_ADV_ABOUT, kAboutItems, kKindPushButton, dlg_AboutButtonHandler, &kAboutAction, kNoControl, kNoControl,
        &kAlwaysEnabled),
    ControlRow{kIdDefaults, 0, nullptr, kKindPushButton, dlg_AdvancedDefaultsHandler, &kDefaultsAction, kNoControl,
               kNoControl, &kAlwaysEnabled},
};

// The {0, 0} pair closes the table, which is handed on without a length, so new pairs go before
// it. Several pairs may lead to the same help number, as 3291 and 3295 do with 98050.
const HelpMapEntry kAdvancedHelp[] = {
    {3290, 98010}, {1044, 98020}, {3291, 98050}, {3295, 98050}, {3292, 98030}, {3293, 98040}, {3294, 98040},
    {3296, 98060}, {3297, 98060}, {3298, 98070}, {3299, 98080}, {3300, 98080}, {3301, 98090}, {3304, 98090},
    {3303, 98090}, {3305, 98100}, {1010, 98100}, {1760, 98100}, {1185, 98100}, {3302, 98110}, {3308, 98120},
    {3311, 98130}, {3312, 98140}, {1090, 1190},  {0, 0},
};

// --- the banner dialog ---
ITEMS(kBannerItems, {kFidBanner, kRefreshAll})
ITEMS(kBannerKindItems, {kFidBannerKind, kRefreshAll})
ITEMS(kBannerSourceItems, {kFidBannerSource, kRefreshAll})
const ControlRow kBannerRows[] = {
    ROW(IDC_BAN_BANNER, kBannerItems, kKindCombo, nullptr, &kOptionList, IDC_BAN_BANNER_LABEL, 9006, nullptr),
    ROW(IDC_BAN_KIND, kBannerKindItems, kKindCombo, nullptr, &kTraySourceCombo, IDC_BAN_KIND_LABEL, 9007, nullptr),
    ROW(IDC_BAN_SOURCE, kBannerSourceItems, kKindCombo, nullptr, &kOptionList, IDC_BAN_SOURCE_LABEL, 9082, nullptr),
    BARE(IDC_BAN_PREVIEW, kKindPreview, prv_FinishingPictureProc, &kFinishingPicture),
    ROW(IDC_BAN_NOTE, kBannerItems, kKindLabel, dlg_BannerNoteHandler, nullptr, kNoControl, kNoControl, nullptr),
    ControlRow{IDC_SUMMARY_TEXT, 0, nullptr, kKindStatic, dlg_SummaryTextHandler, &kSummaryFormat, kNoControl,
               kNoControl, &kLabelByState},
};
const HelpMapEntry kBannerHelp[] = {
    {1556, 1000},  {1557, 91000}, {1558, 91000}, {1559, 91010}, {1560, 91010}, {1561, 91020}, {1562, 91020},
    {1571, 91040}, {3838, 10130}, {1092, 1520},  {1091, 1530},  {1090, 1540},  {1341, 7777},  {0, 0},
};

// --- the slip-sheet dialog ---
ITEMS(kSlipOnItems, {1313, kRefreshAll})
ITEMS(kSlipKindItems, {441, kRefreshAll})
ITEMS(kSlipSourceItems, {389, kRefreshAll})
ITEMS(kSlipTrayItems, {kFidBannerSource, kRefreshAll})
constexpr std::uint8_t kLabelAlways = kRowAlwaysEnabled;
// The tray combo edits kFidBannerSource, the same setting that the banner dialog offers as its
// source, so the two dialogs cannot hold different trays. The label row hangs on the slip-sheet
// switch and carries the always-enabled flag.
const ControlRow kSlipRows[] = {
    ROW(IDC_SLIP_ON, kSlipOnItems, kKindCheckBox, nullptr, nullptr, IDC_SLIP_ON, 9084, nullptr),
    ROW(IDC_SLIP_KIND, kSlipKindItems, kKindCombo, nullptr, &kOptionList, IDC_SLIP_KIND_LABEL, 9085, nullptr),
    ROW(IDC_SLIP_SOURCE, kSlipSourceItems, kKindCombo, nullptr, &kTraySourceCombo, IDC_SLIP_SOURCE_LABEL, 9086, nullptr),
    BARE(IDC_SLIP_PREVIEW, kKindPreview, prv_FinishingPictureProc, &kFinishingPicture),
    ROW(IDC_SLIP_TRAY, kSlipTrayItems, kKindCombo, nullptr, &kOptionList, IDC_SLIP_TRAY_LABEL, 9087, nullptr),
    ROW(IDC_SLIP_LABEL, kSlipOnItems, kKindLabel, nullptr, nullptr, kNoControl, kNoControl, &kLabelAlways),
    ControlRow{IDC_SUMMARY_TEXT, 0, nullptr, kKindStatic, dlg_SummaryTextHandler, &kSummaryFormat, kNoControl,
               kNoControl, &kLabelByState},
};
const HelpMapEntry kSlipHelp[] = {
    {1212, 1560},  {1211, 1500}, {1209, 1510}, {1210, 1510},  {1092, 1520},  {1091, 1530},  {1090, 1190},
    {1341, 7777},  {1213, 15010}, {1214, 15010}, {2711, 96010}, {2710, 96010}, {1617, 15030}, {3838, 10130},
    {0, 0},
};

// --- the layout dialog ---
ITEMS(kLayOnItems, {343, kRefreshAll})
ITEMS(kLayPaperItems, {kFidLayoutPaper, kRefreshAll})
ITEMS(kLayOrientItems, {kFidLayoutOrientation, kRefreshAll})
ITEMS(kLayCoverItems, {327, kRefreshAll})
ITEMS(kLayBindingItems, {kFidLayoutBinding, kRefreshAll})
ITEMS(kLayFoldItems, {kFidLayoutFold, kRefreshAll})
ITEMS(kLaySheetsItems, {342, kRefreshAll})
ITEMS(kLayRadioItems, {445, kRefreshAll})
ITEMS(kLayCheckItems, {1329, kRefreshAll})
ITEMS(kLayPictureItems, {kFidLayoutPaper, kRefreshAll}, {kFidLayoutOrientation, kRefreshAll},
      {kFidLayoutBinding, kRefreshAll}, {kFidLayoutFold, kRefreshAll})
const std::int32_t kLayRadioButtons[] = {IDC_LAY_RADIO_A, IDC_LAY_RADIO_B, IDC_LAY_RADIO_C};
// The count has to match kLayRadioButtons. The three radio rows share this group and one setting,
// which makes the buttons a single choice.
const RadioButtonList kLayRadioGroup = {3, kLayRadioButtons};
const StaticFormat kCoverFormat{kStaticOptionText, kNoControl};
const StaticFormat kLayPictureFormat{kStaticString, kNoControl};
// The picture row lists the four settings that dlg_LayoutPictureHandler reads, each with both
// refresh flags, so that a change to any of them leads to a new choice of picture. A setting added
// to that choice has to be added to kLayPictureItems as well.
const ControlRow kLayoutRows[] = {
    ROW(IDC_LAY_ON, kLayOnItems, kKindCheckBox, nullptr, nullptr, IDC_LAY_ON, 9075, nullptr),
    ROW(IDC_LAY_PAPER, kLayPaperItems, kKindCombo, dlg_LayoutPaperComboHandler, &kOptionList, IDC_LAY_PAPER_LABEL,
        9076, nullptr),
    ROW(IDC_LAY_ORIENT, kLayOrientItems, kKindCombo, nullptr, &kOptionList, IDC_LAY_ORIENT_LABEL, 9077, nullptr),
    ROW(IDC_LAY_COVER, kLayCoverItems, kKindStatic, nullptr, &kCoverFormat, IDC_LAY_COVER_LABEL, kNoControl,
        nullptr),
    ROW(IDC_LAY_BINDING, kLayBindingItems, kKindCombo, nullptr, &kOptionList, IDC_LAY_BINDING_LABEL, 9078, nullptr),
    ROW(IDC_LAY_PICTURE, kLayPictureItems, kKindStatic, dlg_LayoutPictureHandler, &kLayPictureFormat, kNoControl,
        kNoControl, &kAlwaysEnabled),
    BARE(IDC_LAY_PREVIEW, kKindPreview, dlg_LayoutPreviewHandler, &kLayoutPreviewPicture),
    ROW(IDC_LAY_FOLD, kLayFoldItems, kKindCombo, nullptr, &kOptionList, IDC_LAY_FOLD_LABEL, 9079, nullptr),
    ROW(IDC_LAY_SHEETS, kLaySheetsItems, kKindCombo, nullptr, &kOptionList, IDC_LAY_SHEETS_LABEL, 9080, nullptr),
    ROW(IDC_LAY_RADIO_A, kLayRadioItems, kKindRadio, nullptr, &kLayRadioGroup, kNoControl, kNoControl, nullptr),
    ROW(IDC_LAY_RADIO_B, kLayRadioItems, kKindRadio, nullptr, &kLayRadioGroup, kNoControl, kNoControl, nullptr),
    ROW(IDC_LAY_RADIO_C, kLayRadioItems, kKindRadio, nullptr, &kLayRadioGroup, kNoControl, kNoControl, nullptr),
    ROW(IDC_LAY_CHECK, kLayCheckItems, kKindCheckBox, nullptr, nullptr, IDC_LAY_CHECK, 9081, nullptr),
};
const HelpMapEntry kLayoutHelp[] = {
    {1527, 1900},  {1526, 1920},  {1525, 1920}, {1524, 1920}, {1522, 1930},  {1528, 1940},  {1529, 1940},
    {1175, 1950},  {1007, 1950},  {1523, 1960}, {1176, 1970}, {1530, 1970},  {1177, 1980},  {1009, 1980},
    {1092, 1520},  {1091, 1530},  {1090, 1540}, {1341, 7777}, {1531, 1915},  {1778, 19010}, {1779, 19010},
    {1178, 1905},  {1532, 1905},  {1780, 19020}, {1782, 19050}, {1781, 19030}, {1533, 19040}, {0, 0},
};

#undef ITEMS
#undef ROW
#undef BARE

template <std::size_t N>
constexpr std::int32_t Count(const ControlRow (&)[N]) {
  // The length is deduced from the array's type, so rows can be added to a table without a number
  // to keep in step, and a bare pointer does not compile.
  return static_cast<std::int32_t>(N);
}

const PageControls kAdvancedControls{kAdvancedRows, Count(kAdvancedRows), kTabHelpContext, kAdvancedHelp, nullptr, 0};
const PageControls kBannerControls{kBannerRows, Count(kBannerRows), 91030, kBannerHelp, nullptr, 0};
const PageControls kSlipControls{kSlipRows, Count(kSlipRows), 1550, kSlipHelp, nullptr, 0};
const PageControls kLayoutControls{kLayoutRows, Count(kLayoutRows), 1990, kLayoutHelp, nullptr, 0};

// The 2 in kAdvancedPageTemplate is the length of this array, so the two have to change together.
const WndInfo* const kAdvancedSubs[] = {&kFontSettingsEntry, &kAboutBoxEntry};

}  // namespace

const PageTemplate kAdvancedPageTemplate{IDD_ADVANCED_PAGE, dlg_AdvancedFeaturePageProc, PGC_ADVANCED, kNoControl, 0,
                                         kAdvancedSubs, 2};
const WndInfo kAdvancedPageEntry{PGC_ADVANCED, &kAdvancedControls, &kAdvancedPageTemplate};
// Unlike the advanced page, these three dialogs carry no template in their entries. Their
// procedures are registered under the same dialog ids by adv_InstallPageProcedures.
const WndInfo kBannerDialogEntry{kDialogBanner, &kBannerControls, nullptr};
const WndInfo kSlipSheetsEntry{kDialogSlipSheets, &kSlipControls, nullptr};
const WndInfo kDialog20Entry{kDialogLayout, &kLayoutControls, nullptr};

}  // namespace tarnui

// --- the page procedures ------------------------------------------------------------------------

INT_PTR CALLBACK dlg_AdvancedFeaturePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // The template arguments fix the page's id and kind. The id has to be the one in the matching
  // WndInfo entry, which holds the page's rows; the kind is sheet here and modal for the three
  // dialogs that follow.
  return PlainPageProc<PGC_ADVANCED, kPageKindSheet>(page, message, wParam, lParam);
}
INT_PTR CALLBACK dlg_BannerDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<kDialogBanner, kPageKindModal>(page, message, wParam, lParam);
}
INT_PTR CALLBACK dlg_Dialog10Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<kDialogSlipSheets, kPageKindModal>(page, message, wParam, lParam);
}
INT_PTR CALLBACK dlg_Dialog20Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<kDialogLayout, kPageKindModal>(page, message, wParam, lParam);
}

// Also registers the three guide pages. Using &= instead of && means that one failure does not
// stop the remaining calls, while a 0 from any of them keeps the result at 0.
int adv_InstallPageProcedures() {
  int all = 1;
  all &= ctl_InstallPageProcedure(kDialogBanner, dlg_BannerDialogProc);
  all &= ctl_InstallPageProcedure(kDialogSlipSheets, dlg_Dialog10Proc);
  all &= ctl_InstallPageProcedure(kDialogLayout, dlg_Dialog20Proc);
  all &= ctl_InstallPageProcedure(kDialogGuide1, gde_GuidePage1Proc);
  all &= ctl_InstallPageProcedure(kDialogGuide2, gde_GuidePage2Proc);
  all &= ctl_InstallPageProcedure(kDialogGuide3, gde_GuidePage3Proc);
  return all;
}
