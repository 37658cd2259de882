// List and combo boxes: one body for both control classes, chosen by a
// table of each class's messages, so filling, selection, keys and drawing
// are written once.

#include "tarnui/list_controls.h"

#include <cstring>
#include <string>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winuser.h"
#include "tarnui/ui_windows.h"

using namespace tarnui;

namespace {

// Set through ctl_SetListStore and not freed here. The look-ups below test this pointer and the
// one function they need, so a store that fills in only some functions gives null or false for the
// others.
const ListStoreOps* g_listStore = nullptr;

// The messages of one control class.
struct ListMessages {
  // A 0 marks a message the class does not have, such as tab stops for a combo box; Send then
  // answers 0 without sending anything.
  UINT selectString, add, setData, getData, getText, getSelection, getTextLength, reset, setSelection, tabStops;
  UINT selectNotify;     // the pick that is a choice
  UINT redisplayNotify;  // 0: none
  UINT remove, insert;
  LRESULT error, errorSpace;
  // With this style the control orders its entries itself, so the position an add returned can
  // shift when later entries arrive.
  DWORD sortStyle;
};

// The list box comes first and the combo box second, and the values are matched to the fields of
// ListMessages by place alone. A list box reports a choice with each selection change, a combo box
// only once the user accepts an entry.
const ListMessages kMessages[2] = {
    {LB_SELECTSTRING, LB_ADDSTRING, LB_SETITEMDATA, LB_GETITEMDATA, LB_GETTEXT, LB_GETCURSEL, LB_GETTEXTLEN,
     LB_RESETCONTENT, LB_SETCURSEL, LB_SETTABSTOPS, LBN_SELCHANGE, 0, LB_DELETESTRING, LB_INSERTSTRING, LB_ERR,
     LB_ERRSPACE, static_cast<DWORD>(LBS_SORT)},
    {CB_SELECTSTRING, CB_ADDSTRING, CB_SETITEMDATA, CB_GETITEMDATA, CB_GETLBTEXT, CB_GETCURSEL, CB_GETLBTEXTLEN,
     CB_RESETCONTENT, CB_SETCURSEL, 0, CBN_SELENDOK, CBN_CLOSEUP, CB_DELETESTRING, CB_INSERTSTRING, CB_ERR,
     CB_ERRSPACE, static_cast<DWORD>(CBS_SORT)},
};

// The notification codes every list class shares.
constexpr UINT kNotifyDoubleClick = 2;  // LBN_DBLCLK, CBN_DBLCLK
constexpr UINT kNotifyDropDown = CBN_DROPDOWN;
constexpr UINT kNotifyKillFocus = CBN_KILLFOCUS;

// What a value change of the row's active item gave.
constexpr int kChangeFailed = 0;

// Every index other than kComboBoxIndex gets the list box messages.
const ListMessages& MessagesOf(int controlIndex) { return kMessages[controlIndex == kComboBoxIndex ? 1 : 0]; }

bool Failed(const ListMessages& m, LRESULT r) { return r == m.error || r == m.errorSpace; }

HWND ControlOf(CallContext* context, const ControlRow* row) {
  HWND page = pg_GetCallWindow(context);
  return page && row && row->controlId != kNoControl ? GetDlgItem(page, row->controlId) : nullptr;
}

LRESULT Send(HWND control, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return message ? SendMessageW(control, message, wParam, lParam) : 0;
}

// An item of -1 asks for the option list of the row as a whole, which is what option mode and the
// editable combo box use.
OptionList* OptionsOf(HWND page, const ControlRow* row, std::int32_t item) {
  return g_listStore && g_listStore->itemOptions ? g_listStore->itemOptions(page, row, item) : nullptr;
}

bool ActiveItem(HWND page, const ControlRow* row, std::int32_t* item) {
  return g_listStore && g_listStore->activeItem && g_listStore->activeItem(page, row, item);
}

bool ItemState(HWND page, const ControlRow* row, std::int32_t item, std::int16_t* state) {
  return g_listStore && g_listStore->itemState && g_listStore->itemState(page, row, item, state);
}

bool CurrentOption(HWND page, const ControlRow* row, std::int32_t item, std::int32_t* option) {
  return g_listStore && g_listStore->itemCurrentOption && g_listStore->itemCurrentOption(page, row, item, option);
}

bool OptionState(HWND page, const ControlRow* row, std::int32_t item, std::int32_t option, std::int16_t* state) {
  return g_listStore && g_listStore->optionState && g_listStore->optionState(page, row, item, option, state);
}

// Entries in these states are not listed, so positions and option numbers part ways: with option 1
// of 3 hidden, option 2 stands at position 1. This is why picks are looked up by their text.
bool Hidden(std::int16_t state) { return state == kStateDisabled || state == kStateHidden; }

// The text of an entry cut at its last carriage return (the part after it
// describes the option and is not listed).
std::u16string ListedText(LPCWSTR text) {
  if (!text) return {};
  WCHAR* cut = nullptr;
  if (!ctl_CutAtCarriageReturn(text, &cut)) return {};
  // A null cut only means that there is no carriage return, and the text is taken whole; a failed
  // copy has already given an empty text above.
  std::u16string out = cut ? std::u16string(cut) : std::u16string(text);
  utl_GlobalFreeIfSet(cut);
  return out;
}

// The entry's text at `position`; false when it cannot be read.
bool ReadEntryText(HWND control, const ListMessages& m, LRESULT position, std::u16string* out) {
  const LRESULT length = Send(control, m.getTextLength, static_cast<WPARAM>(position));
  if (Failed(m, length) || length < 0) return false;
  // One character more for the terminator the control writes. A text of 5 characters is read into
  // 6, and the resize below drops the last one again.
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  const LRESULT got = Send(control, m.getText, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(text.data()));
  if (Failed(m, got)) return false;
  text.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
  *out = std::move(text);
  return true;
}

// A value change of the row's active item to `value`.
// A choice of an option: numbers as 32-bit values, a text setting's option
// as its text (the store takes a text setting's new value as the text).
int ChangeTo(CallContext* context, const ControlRow* row, std::int32_t value, const OptionEntry* entry = nullptr) {
  const ControlStoreOps* store = ctl_GetControlStore();
  if (!store || !store->changeValue) return kValueError;
  // newValue points at the local number unless the setting holds text. Without an entry, as for a
  // two-state list, the number is what the store gets.
  const void* newValue = &value;
  std::uint16_t id = 0, type = 0;
  tarncore::FidValueHolder current;
  // The current value is read for its type alone; the value itself is not compared here.
  if (entry && store->rowValue && store->rowValue(context, row, &id, &type, &current) &&
      type == tarndm::kTypeString) {
    newValue = entry->value.Pointer();
    if (!newValue) return kValueError;
  }
  // The store may hand back a list of changed ids. After kValueChanged it goes on to
  // pg_SetChangeResult and is not freed here; after any other result it is freed here, so one path
  // must not do both.
  std::uint16_t* changed = nullptr;
  const int result = store->changeValue(context, row, newValue, &changed);
  if (result == kValueChanged)
    pg_SetChangeResult(context, 1, changed, row);
  else
    utl_GlobalFreeIfSet(changed);
  return result;
}

bool SetActive(HWND page, const ControlRow* row, std::int32_t item) {
  const ControlStoreOps* store = ctl_GetControlStore();
  return store && store->setRowCurrentIndex && store->setRowCurrentIndex(page, row, item);
}

// After a refusal: the previous active item of a mode-2 list comes back and
// the control shows the unchanged value again.
void RestoreAfterRefusal(CallContext* context, const ControlRow* row, const ListFormat* format, int controlIndex,
                         std::int32_t previousItem) {
  // The item goes back before the fill, because the fill asks the store for the active item to
  // decide what to select.
  if (format->mode == kListModeItems && previousItem >= 0) SetActive(pg_GetCallWindow(context), row, previousItem);
  ctl_FillList(context, row, format, controlIndex, 0, 0);
}

// A row without an item array counts as empty, so the loops up to this count do not index a null
// array.
std::int32_t ItemCount(const ControlRow* row) { return row && row->items ? row->itemCount : 0; }

// --- filling ------------------------------------------------------------------------

int FillOptionEntries(CallContext* context, const ControlRow* row, const ListFormat* format, int controlIndex,
                      std::int16_t rowState, bool refill) {
  // With refill the options are added; without it the entries stay and only the selection is
  // worked out. Both walk all the options, because the listed text of the current one is needed to
  // find it in the control.
  HWND page = pg_GetCallWindow(context);
  HWND control = ControlOf(context, row);
  const ListMessages& m = MessagesOf(controlIndex);
  OptionList* list = OptionsOf(page, row, -1);
  std::int32_t item = -1;
  if (!list || !ActiveItem(page, row, &item)) return 0;
  std::int32_t current = -1;
  CurrentOption(page, row, item, &current);
  std::u16string currentText;
  LRESULT currentPosition = -1;
  const std::int32_t count = opt_GetEntryCount(list);
  for (std::int32_t n = 0; n < count; ++n) {
    std::int16_t state = 0;
    if (!OptionState(page, row, item, n, &state) || Hidden(state)) continue;
    const std::u16string text = ListedText(opt_GetEntryText(list, n));
    LRESULT position = -1;
    if (refill) {
      position = Send(control, m.add, 0, reinterpret_cast<LPARAM>(text.c_str()));
      if (Failed(m, position)) return 0;
    }
    // Without a refill the position is still -1, and the text alone finds the entry. If the
    // current option is hidden the loop has already passed over it, both stay unset and the
    // selection is cleared below.
    if (n == current) {
      currentText = text;
      currentPosition = position;
    }
    // The item data is set right after the add, while the returned position still means this
    // entry; in a sorting control a later add may move it.
    if (refill && !Hidden(rowState) &&
        !ctl_SetListItemIcon(context, row, format, controlIndex, item, n, position))
      return 0;
  }
  // A list box of a disabled or hidden row keeps its entries but shows none of them selected. A
  // combo box goes on and selects the current one.
  if (Hidden(rowState) && controlIndex == kListBoxIndex) {
    Send(control, m.setSelection, static_cast<WPARAM>(-1));
    return 1;
  }
  if (current < 0 || (currentPosition < 0 && currentText.empty())) {
    Send(control, m.setSelection, static_cast<WPARAM>(-1));
    return 1;
  }
  LRESULT r;
  // A position is used only where it cannot have moved: the entries were added in this call and
  // the control does not sort them.
  if ((GetWindowLongW(control, GWL_STYLE) & static_cast<LONG>(m.sortStyle)) || currentPosition < 0) {
    // The entry whose whole text is the current one: selecting by text
    // takes the first entry that merely starts with it ("Typed name and
    // number" for "Typed name"), and the next look at the list would take
    // that wrong entry as the user's choice.
    const UINT findExact = controlIndex == kComboBoxIndex ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT;
    const LRESULT exact =
        Send(control, findExact, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(currentText.c_str()));
    // Matching by the start of the text is the last resort, for when no entry has exactly this
    // text.
    if (!Failed(m, exact) && exact >= 0)
      r = Send(control, m.setSelection, static_cast<WPARAM>(exact));
    else
      r = Send(control, m.selectString, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(currentText.c_str()));
  } else {
    r = Send(control, m.setSelection, static_cast<WPARAM>(currentPosition));
  }
  return Failed(m, r) ? 0 : 1;
}

// The value text of an item in a mode-2 entry.
std::u16string ItemValueText(HWND page, const ControlRow* row, const ListFormat* format, std::int32_t item,
                             std::int16_t state, OptionList* list) {
  // An item in this state shows a text from the resources in place of its value, even where the
  // format does not ask for values. The buffer starts zeroed, so without a resource module the
  // text is empty.
  if (state == kStateDisabledToo) {
    WCHAR text[kItemInactiveChars + 1] = {};
    HMODULE resources = utl_GetResourceModule();
    if (resources) LoadStringW(resources, kIdsItemInactive, text, kItemInactiveChars + 1);
    return text;
  }
  if (!(format->itemFlags & kListItemValue) || !list) return {};
  // A range has no entry text that could stand for its value, so the number itself is read and
  // formatted. Other kinds show the text of the item's current option.
  if (opt_GetListKind(list) == kListKindRange) {
    const ControlStoreOps* store = ctl_GetControlStore();
    std::int32_t active = -1;
    // The item's own number: the store reads values of the active item only.
    if (!store || !store->rowValue || !ActiveItem(page, row, &active) || active != item) return {};
    std::uint16_t id = 0, type = 0;
    tarncore::FidValueHolder holder;
    WCHAR buffer[32] = {};
    if (!store->rowValue(nullptr, row, &id, &type, &holder)) return {};
    const WCHAR* text = opt_FormatValue(type, &holder, buffer, 32);
    return text ? std::u16string(text) : std::u16string();
  }
  std::int32_t option = -1;
  if (!CurrentOption(page, row, item, &option) || option < 0) return {};
  return ListedText(opt_GetEntryText(list, option));
}

int FillItemEntries(CallContext* context, const ControlRow* row, const ListFormat* format, int controlIndex,
                    LRESULT topIndex, bool emptied) {
  // After a reset each shown item is added anew. Otherwise the control must still hold the shown
  // items in the same order, and only the active item and those whose ids changed are replaced in
  // place. That holds only while no item has been hidden or shown since the last full fill.
  HWND page = pg_GetCallWindow(context);
  HWND control = ControlOf(context, row);
  const ListMessages& m = MessagesOf(controlIndex);
  const bool both = (format->itemFlags & kListItemName) && (format->itemFlags & kListItemValue);
  if (both && m.tabStops) {
    // Name and value are parted by a tab character, so one tab stop lines up the value column of a
    // list box.
    const int stops[1] = {static_cast<int>(format->tabStop)};
    if (!Send(control, m.tabStops, 1, reinterpret_cast<LPARAM>(stops))) return 0;
  }
  std::int32_t active = -1;
  ActiveItem(page, row, &active);
  const std::uint16_t* changed = pg_GetChangedIds(context);
  const auto isChanged = [&](std::uint16_t id) {
    // The list of changed ids ends with a 0; a null list means that nothing counts as changed.
    for (const std::uint16_t* p = changed; p && *p; ++p)
      if (*p == id) return true;
    return false;
  };
  LRESULT position = 0;
  LRESULT activePosition = -1;
  int listed = 0;
  for (std::int32_t item = 0; item < ItemCount(row); ++item) {
    std::int16_t state = 0;
    if (!ItemState(page, row, item, &state) || Hidden(state)) continue;
    OptionList* list = OptionsOf(page, row, item);
    std::u16string text;
    if (format->itemFlags & kListItemName) {
      const WCHAR* name = list ? opt_GetListName(list) : nullptr;
      if (name) text = name;
    }
    if (both) text += u'\t';
    text += ItemValueText(page, row, format, item, state, list);
    const bool replace = emptied || item == active || isChanged(row->items[item].functionId);
    if (replace) {
      LRESULT at;
      if (emptied) {
        at = Send(control, m.add, 0, reinterpret_cast<LPARAM>(text.c_str()));
      } else {
        // Removing and inserting at the same position leaves the later entries where they were, so
        // position stays right for the items still to come.
        Send(control, m.remove, static_cast<WPARAM>(position));
        at = Send(control, m.insert, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(text.c_str()));
      }
      if (Failed(m, at)) return 0;
      std::int32_t option = -1;
      CurrentOption(page, row, item, &option);
      // A range has no option entry that a mark or swatch could be taken from, so its item gets no
      // item data.
      if ((!list || opt_GetListKind(list) != kListKindRange) &&
          !ctl_SetListItemIcon(context, row, format, controlIndex, item, option, at))
        return 0;
    }
    // position counts shown items only and so is the entry's place in the control: of items 0 to 3
    // with item 1 hidden, item 3 stands at position 2.
    if (item == active) activePosition = position;
    ++position;
    ++listed;
  }
  // When no item is shown, a single text from the resources takes their place, and nothing is
  // selected.
  if (listed == 0) {
    WCHAR text[kNoItemsChars + 1] = {};
    HMODULE resources = utl_GetResourceModule();
    if (resources) LoadStringW(resources, kIdsNoItems, text, kNoItemsChars + 1);
    return Failed(m, Send(control, m.add, 0, reinterpret_cast<LPARAM>(text))) ? 0 : 1;
  }
  // Puts back the scroll place read before the reset. The selection comes after it, since
  // selecting may scroll once more to bring the active item into view.
  if (controlIndex == kListBoxIndex && topIndex >= 0) Send(control, LB_SETTOPINDEX, static_cast<WPARAM>(topIndex));
  if (activePosition < 0) return 1;
  return Failed(m, Send(control, m.setSelection, static_cast<WPARAM>(activePosition))) ? 0 : 1;
}

// --- commands ------------------------------------------------------------------------

int OnListSelect(CallContext* context, const ControlRow* row, const ListFormat* format, int controlIndex) {
  // The pick is read back as text and turned into an item or option number. In item mode a pick
  // only moves the active item, unless the list is two-state: then it toggles that item's value as
  // well.
  HWND page = pg_GetCallWindow(context);
  HWND control = ControlOf(context, row);
  const ListMessages& m = MessagesOf(controlIndex);
  const LRESULT position = Send(control, m.getSelection);
  std::u16string text;
  if (Failed(m, position) || position < 0 || !ReadEntryText(control, m, position, &text)) return 0;
  // Kept before SetActive moves it, so that RestoreAfterRefusal can bring the old item back.
  std::int32_t previous = -1;
  if (!ActiveItem(page, row, &previous)) return 0;
  OptionEntry* entry = nullptr;
  if (format->mode == kListModeItems) {
    const std::int32_t item = ctl_FindItemByEntryText(page, context, row, format, text.c_str());
    if (item < 0 || !SetActive(page, row, item)) return 0;
    if (!(format->flags & kListTwoState)) {
      // Only the active item has moved, so the change is reported without a list of changed ids.
      pg_SetChangeResult(context, 1, nullptr, row);
      return 0;
    }
    std::int32_t option = -1;
    if (!CurrentOption(page, row, item, &option)) return 0;
    entry = ctl_GetListEntry(context, row, format, item, option);
  } else {
    const std::int32_t option = ctl_FindOptionByText(context, row, text.c_str(), static_cast<std::int32_t>(position));
    entry = option < 0 ? nullptr : ctl_GetListEntry(context, row, format, -1, option);
  }
  if (!entry) return 0;
  std::int32_t value = static_cast<std::int32_t>(entry->value.Low32());
  // A two-state value flips: 0 becomes 1 and anything else becomes 0. The entry is then not passed
  // on, because it is the current option and not the one being set.
  if (format->flags & kListTwoState) value = value ? 0 : 1;
  const int result = ChangeTo(context, row, value, (format->flags & kListTwoState) ? nullptr : entry);
  // Picking the option that is already set counts as success, not as an error.
  if (result == kValueChanged || result == kValueEqual) return 1;
  if (result == kValueRefused) {
    RestoreAfterRefusal(context, row, format, controlIndex, previous);
    return 0;
  }
  return kChangeFailed;
}

int OnListDoubleClick(CallContext* context, const ControlRow* row, const ListFormat* format, int controlIndex) {
  if (!(format->flags & kListDoubleClickSteps)) return 1;
  HWND page = pg_GetCallWindow(context);
  HWND control = ControlOf(context, row);
  const ListMessages& m = MessagesOf(controlIndex);
  const LRESULT position = Send(control, m.getSelection);
  std::u16string text;
  if (Failed(m, position) || position < 0 || !ReadEntryText(control, m, position, &text)) return 0;
  std::int32_t item = -1;
  if (format->mode == kListModeItems) {
    item = ctl_FindItemByEntryText(page, context, row, format, text.c_str());
    if (item < 0) return 0;
  } else if (!ActiveItem(page, row, &item)) {
    return 0;
  }
  std::int32_t current = -1;
  OptionList* list = OptionsOf(page, row, item);
  if (!CurrentOption(page, row, item, &current) || !list || opt_GetListKind(list) == kListKindNone) return 0;
  std::int16_t state = 0;
  if (!ItemState(page, row, item, &state)) return 0;
  // A read-only or inactive item and a range have no next option to step to; the double click
  // still counts as handled.
  if (state == kStateReadOnlyEdit || state == kStateDisabledToo || opt_GetListKind(list) == kListKindRange) return 1;
  const std::int32_t count = opt_GetEntryCount(list);
  if (count <= 0) return 1;
  std::int32_t active = -1;
  ActiveItem(page, row, &active);
  // One full turn at most: when no other option qualifies nothing changes.
  std::int32_t next = -1;
  for (std::int32_t step = 1; step < count; ++step) {
    // Steps wrap round the end of the list and leave out the current option: with current 2 of 4,
    // steps 1 to 3 try 3, 0 and 1.
    const std::int32_t n = ((current < 0 ? -1 : current) + step + count) % count;
    const WCHAR* optionText = opt_GetEntryText(list, n);
    std::int16_t optionState = 0;
    // An option without text gives the user nothing to recognise, so the step passes over it.
    if (!optionText || !*optionText) continue;
    if (OptionState(page, row, active, n, &optionState) && Hidden(optionState)) continue;
    next = n;
    break;
  }
  if (next < 0) return 1;
  OptionEntry* entry = opt_GetEntry(list, next);
  if (!entry) return 0;
  // ChangeTo changes the value of the active item, so the item that was double-clicked has to
  // become active first.
  if (format->mode == kListModeItems && item != active && !SetActive(page, row, item)) return 0;
  const int result = ChangeTo(context, row, static_cast<std::int32_t>(entry->value.Low32()));
  if (result == kValueRefused) {
    RestoreAfterRefusal(context, row, format, controlIndex, active);
    return 1;
  }
  return result == kValueError ? 0 : 1;
}

int OnListCommand(CallContext* context, WPARAM wParam, const ControlRow* row, const ListFormat* format,
                  int controlIndex) {
  const ListMessages& m = MessagesOf(controlIndex);
  const UINT code = HIWORD(wParam);
  if (code == kNotifyDoubleClick) return OnListDoubleClick(context, row, format, controlIndex);
  if (code == m.selectNotify) return OnListSelect(context, row, format, controlIndex);
  // A list box must stop here: its redisplayNotify is 0, meaning none, and would otherwise match a
  // notification code of 0.
  if (controlIndex != kComboBoxIndex) return 0;
  // When the drop-down closes, the selection is taken from the store again, which drops an entry
  // the user merely passed over.
  if (code == m.redisplayNotify) return ctl_FillList(context, row, format, controlIndex, 0, 0);
  if (code == kNotifyDropDown) {
    // The list is about to show: the option states may have moved since
    // the last fill. The selection shown is taken again, except in a
    // two-state list, where taking it would toggle the value by merely
    // opening the list.
    if (!ctl_LoadListOptionStates(context, row)) return 0;
    ctl_FillList(context, row, format, controlIndex, 0, 0);
    return (format->flags & kListTwoState) ? 0 : OnListSelect(context, row, format, controlIndex);
  }
  if (code == kNotifyKillFocus) return ctl_ValidateComboEdit(context, WM_COMMAND, row, format, controlIndex);
  return 0;
}

std::int32_t OnListKey(CallContext* context, WPARAM wParam, const ControlRow* row, const ListFormat* format,
                       int controlIndex) {
  // The two answers to WM_VKEYTOITEM: -1 leaves the key to the list box, -2 says it is dealt with
  // and the list box must not move the selection itself.
  constexpr std::int32_t kDefaultHandling = -1;
  constexpr std::int32_t kTaken = -2;
  if (controlIndex == kComboBoxIndex) return kTaken;
  const UINT key = LOWORD(wParam);
  // Space, Page Up, Page Down, End, Home, Left, Up, Right and Down have consecutive key codes, so
  // one range test lets through just these nine.
  if (key < VK_SPACE || key > VK_DOWN) return kDefaultHandling;
  HWND page = pg_GetCallWindow(context);
  HWND control = ControlOf(context, row);
  const ListMessages& m = MessagesOf(controlIndex);
  const LRESULT selection = Send(control, m.getSelection);
  const LRESULT count = Send(control, LB_GETCOUNT);
  // Space has no case below, so its target stays the selected entry. Page Up and Page Down go to
  // the ends of the list, like Home and End.
  LRESULT target = selection;
  switch (key) {
    case VK_PRIOR:
    case VK_HOME:
      target = 0;
      break;
    case VK_NEXT:
    case VK_END:
      target = count - 1;
      break;
    case VK_LEFT:
    case VK_UP:
      target = selection - 1;
      break;
    case VK_RIGHT:
    case VK_DOWN:
      target = selection + 1;
      break;
    default:
      break;
  }
  std::u16string text;
  // Moving past either end does nothing, as there is no wrap-around. With no selection the control
  // gives -1: Down then aims at 0, the first entry, while Up aims at -2 and stops here.
  if (target < 0 || target >= count || !ReadEntryText(control, m, target, &text)) return kTaken;
  std::int32_t previous = -1;
  if (!ActiveItem(page, row, &previous)) return kTaken;
  OptionEntry* entry = nullptr;
  if (format->mode == kListModeItems) {
    const std::int32_t item = ctl_FindItemByEntryText(page, context, row, format, text.c_str());
    if (item < 0) return kTaken;
    // In item mode the moving keys only make another item active; space alone goes on to the
    // item's value.
    if (key != VK_SPACE) {
      if (SetActive(page, row, item)) pg_SetChangeResult(context, 1, nullptr, row);
      return kTaken;
    }
    std::int32_t option = -1;
    if (!SetActive(page, row, item) || !CurrentOption(page, row, item, &option)) return kTaken;
    entry = ctl_GetListEntry(context, row, format, item, option);
  } else {
    const std::int32_t option = ctl_FindOptionByText(context, row, text.c_str(), static_cast<std::int32_t>(target));
    entry = option < 0 ? nullptr : ctl_GetListEntry(context, row, format, -1, option);
  }
  if (!entry) return kTaken;
  std::int32_t value = static_cast<std::int32_t>(entry->value.Low32());
  // Toggling is left to the space bar. A moving key in a two-state option list sets the value of
  // the entry it lands on.
  if (key == VK_SPACE && (format->flags & kListTwoState)) value = value ? 0 : 1;
  const int result = ChangeTo(context, row, value);
  // The answer -2 keeps the list box from moving its selection, so it is moved here, and only once
  // the store has taken the value.
  if (result == kValueChanged)
    Send(control, m.setSelection, static_cast<WPARAM>(target));
  else if (result == kValueRefused)
    RestoreAfterRefusal(context, row, format, controlIndex, previous);
  return kTaken;
}

// --- drawing ---------------------------------------------------------------------------

void FillBox(HDC dc, int left, int top, int right, int bottom, COLORREF colour, COLORREF edge) {
  HPEN pen = CreatePen(PS_SOLID, 1, edge);
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  // Rectangle draws the border with the pen and the inside with the brush, and leaves out the
  // right and bottom coordinates. With edge and colour alike it gives a plain filled box.
  Rectangle(dc, left, top, right, bottom);
  // The old objects go back first, because a pen or brush must not be deleted while it is selected
  // into a device context.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

// The kit's own pictures of the entry marks: a 16-pixel square (at 96 dpi)
// at the rectangle's top-left. Each mark is symmetric, so it reads the same
// on a right-to-left device context.
bool DrawMark(HDC dc, int x, int y, UINT mark) {
  // At 96 dpi side is 16 and inset is 3. The conflict square then runs from 1 to 15, and its bar
  // from 3 to 13 across and 7 to 9 down, which is two pixels high.
  const int side = uiu_ScaleToDpi(dc, 16, 'X');
  const int inset = uiu_ScaleToDpi(dc, 3, 'X');
  switch (mark) {
    case kIconConflict:  // red square with a white bar
      FillBox(dc, x + 1, y + 1, x + side - 1, y + side - 1, RGB(200, 0, 0), RGB(128, 0, 0));
      FillBox(dc, x + inset, y + side / 2 - 1, x + side - inset, y + side / 2 + 1, RGB(255, 255, 255),
              RGB(255, 255, 255));
      return true;
    case kIconWarning:  // yellow square with a black dot
      FillBox(dc, x + 1, y + 1, x + side - 1, y + side - 1, RGB(255, 204, 0), RGB(128, 96, 0));
      FillBox(dc, x + side / 2 - 1, y + side / 2 - 1, x + side / 2 + 1, y + side / 2 + 1, RGB(0, 0, 0),
              RGB(0, 0, 0));
      return true;
    case kIconOff:  // empty box
      FillBox(dc, x + inset, y + inset, x + side - inset, y + side - inset, RGB(255, 255, 255), RGB(0, 0, 0));
      return true;
    case kIconOn:  // filled box
      FillBox(dc, x + inset, y + inset, x + side - inset, y + side - inset, RGB(0, 0, 0), RGB(0, 0, 0));
      return true;
    default:
      return false;
  }
}

int TextHeight(HDC dc) {
  TEXTMETRICW metrics{};
  // When the font cannot be measured, 13 pixels scaled to the device stand in for its height.
  return GetTextMetricsW(dc, &metrics) ? static_cast<int>(metrics.tmHeight) : uiu_ScaleToDpi(dc, 13, 'Y');
}

}  // namespace

// --- the store and the handlers -----------------------------------------------------------

void ctl_SetListStore(const ListStoreOps* ops) { g_listStore = ops; }
const ListStoreOps* ctl_GetListStore() { return g_listStore; }

std::int32_t ctl_ComboProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                           const void* extra) {
  // extra is taken as a ListFormat without a check of its type; a null one is answered with 0 in
  // ctl_ListBoxProc.
  return ctl_ListBoxProc(context, message, wParam, lParam, row, static_cast<const ListFormat*>(extra),
                         kComboBoxIndex);
}

std::int32_t ctl_ListProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                          const void* extra) {
  return ctl_ListBoxProc(context, message, wParam, lParam, row, static_cast<const ListFormat*>(extra),
                         kListBoxIndex);
}

namespace {
// format is read without a test, so callers check it for null first.
bool Editable(const ListFormat* format, int controlIndex) {
  return controlIndex == kComboBoxIndex && (format->flags & kListEditable) && format->edit;
}

std::int32_t OnNotify(CallContext* context, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                      const ListFormat* format, int controlIndex) {
  if (!lParam) return 0;
  const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
  HWND page = pg_GetCallWindow(context);
  if (code == PSN_SETACTIVE) {
    // A re-activation after a refused page change keeps what is shown.
    if (wParam != kReactivateAfterKillActive) ctl_FillList(context, row, format, controlIndex, 1, 1);
    if (Editable(format, controlIndex)) ctl_InitEdit(page, context, row, format->edit);
    return 0;
  }
  if (code == PSN_KILLACTIVE || code == PSN_RESET) {
    // The result of the check is kept, because the pending edit is freed whether the typed value
    // was accepted or not. A 1 tells the page that the value was refused.
    const bool refused = !ctl_ValidateComboEdit(context, WM_NOTIFY, row, format, controlIndex);
    if (Editable(format, controlIndex)) ctl_FreeEditPending(context, row);
    return refused ? 1 : 0;
  }
  if (code == PSN_APPLY && Editable(format, controlIndex)) ctl_FreeEditPending(context, row);
  return 0;
}
}  // namespace

std::int32_t ctl_ListBoxProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                             const ListFormat* format, int controlIndex) {
  HWND page = pg_GetCallWindow(context);
  if (!page || !format || !row) return 0;
  std::int32_t result = 0;
  // Only WM_NOTIFY and WM_INITDIALOG leave the switch by break and reach the combo box setup at
  // the end; the other messages return from their case.
  switch (message) {
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (format->flags & kListOwnDraw) return format->draw ? format->draw(context, item, row, format, controlIndex) : 0;
      return ctl_DrawListItemDefault(context, item, row, format, controlIndex, nullptr);
    }
    case WM_VKEYTOITEM:
      return OnListKey(context, wParam, row, format, controlIndex);
    case WM_NOTIFY:
      result = OnNotify(context, wParam, lParam, row, format, controlIndex);
      break;
    case WM_INITDIALOG:
      break;
    case WM_COMMAND:
      // The command's own result is dropped and 0 is answered; a change is reported through the
      // context instead.
      OnListCommand(context, wParam, row, format, controlIndex);
      return 0;
    case UIM_REFRESH: {
      const ControlRow* changed = pg_GetCallRow(context);
      if (!changed || changed->controlId == kNoControl) return 0;
      // The states are loaded before the fill that reads them. A combo box puts this off until its
      // list drops down.
      if (controlIndex == kListBoxIndex) ctl_LoadListOptionStates(context, row);
      // A change in another row can alter which options are open here, so the entries are built
      // again. A change in this row, or in one that shares its control, asks for no rebuild.
      bool refill = changed != row && changed->controlId != row->controlId;
      if (controlIndex == kListBoxIndex && (format->flags & kListNoRefillFromOthers)) refill = false;
      ctl_FillList(context, row, format, controlIndex, refill ? 1 : 0, 0);
      return 1;
    }
    case UIM_VALIDATE:
      // The answer is turned round: the check gives 1 for a value that may stay, while here 1
      // reports a refusal.
      return ctl_ValidateComboEdit(context, message, row, format, controlIndex) ? 0 : 1;
    case UIM_RESETDISPLAY:
      return ctl_FillList(context, row, format, controlIndex, 0, 0);
    default:
      return 0;
  }
  // A drop-down list shows a fixed number of entries whatever the system's default.
  if (controlIndex == kComboBoxIndex) {
    if (HWND control = ControlOf(context, row)) SendMessageW(control, CB_SETMINVISIBLE, kComboVisibleEntries, 0);
  }
  return result;
}

int ctl_LoadListOptionStates(CallContext* context, const ControlRow* row) {
  // A store without a loader also gives 0, and a combo box then skips the refresh when its list
  // drops down.
  if (!context || !row || !g_listStore || !g_listStore->loadOptionStates) return 0;
  return g_listStore->loadOptionStates(context, row);
}

int ctl_FillList(CallContext* context, const ControlRow* row, const ListFormat* format, int controlIndex,
                 std::int32_t refill, std::int32_t emptyFontList) {
  HWND control = ControlOf(context, row);
  HWND page = pg_GetCallWindow(context);
  if (!control || !format) return 0;
  const ListMessages& m = MessagesOf(controlIndex);
  // Redrawing is off while entries change, to avoid flicker. Each return after this line has to
  // switch it on again and invalidate the control, or the control would stop showing changes.
  SendMessageW(control, WM_SETREDRAW, FALSE, 0);
  // State marks depend on option states that may have moved in any item, so replacing just the
  // active and changed entries would leave old marks behind.
  if (!refill && format->mode == kListModeItems && (format->flags & kListStateIcons)) refill = 1;
  LRESULT top = -1;
  bool emptied = false;
  if (refill) {
    // Read before the reset, which sends the list back to its top.
    if (controlIndex == kListBoxIndex) top = SendMessageW(control, LB_GETTOPINDEX, 0, 0);
    if (!(format->flags & kListFontList) || emptyFontList) {
      Send(control, m.reset);
      emptied = true;
    }
  }
  int result = 1;
  if (format->flags & kListOwnFill) {
    result = format->fill ? format->fill(context, row, format, controlIndex) : 0;
  } else if (format->mode == kListModeOptions) {
    if (!OptionsOf(page, row, -1)) {
      // Without an option list there is nothing to choose, so the control is disabled; this still
      // counts as a successful fill.
      EnableWindow(control, FALSE);
      SendMessageW(control, WM_SETREDRAW, TRUE, 0);
      InvalidateRect(control, nullptr, TRUE);
      return 1;
    }
    std::int32_t permission = 0;
    std::int16_t state = kStateEnabled;
    // The row's state is taken only when the call has the permission; otherwise the row is filled
    // as an enabled one.
    if (pg_GetCallPermission(context, &permission) && permission) ctl_ApplyRowState(page, row, &state);
    result = FillOptionEntries(context, row, format, controlIndex, state, refill != 0);
  } else if (format->mode == kListModeItems) {
    result = refill ? FillItemEntries(context, row, format, controlIndex, top, emptied) : 1;
    if (!refill) {
      // Only the selection follows the active item.
      std::int32_t active = -1;
      if (ActiveItem(page, row, &active)) {
        LRESULT position = 0;
        // A hidden item has no entry, so the position is the number of shown items before the
        // active one: for item 4 with items 0 and 2 hidden it is 2.
        for (std::int32_t item = 0; item < active; ++item) {
          std::int16_t state = 0;
          if (ItemState(page, row, item, &state) && !Hidden(state)) ++position;
        }
        Send(control, m.setSelection, static_cast<WPARAM>(position));
      }
    }
  } else {
    result = 0;
  }
  // Selecting an entry of a combo box also writes its text into the edit field, so the value to be
  // edited is put there after the fill.
  if (Editable(format, controlIndex)) ctl_ShowEditValue(context, row, format->edit);
  SendMessageW(control, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(control, nullptr, TRUE);
  return result;
}

int ctl_SetListItemIcon(CallContext* context, const ControlRow* row, const ListFormat* format, int controlIndex,
                        std::int32_t item, std::int32_t entry, LRESULT position) {
  HWND control = ControlOf(context, row);
  HWND page = pg_GetCallWindow(context);
  if (!control || !format) return 0;
  const ListMessages& m = MessagesOf(controlIndex);
  // The item data is one number, a mark or a colour depending on the format's flags.
  // ctl_PlanListItem reads it back by the same flags, so the two must test them in the same order.
  ULONG_PTR data = 0;
  bool set = false;
  if (format->flags & kListStateIcons) {
    std::int16_t state = 0;
    std::int32_t at = item;
    // An item of -1 comes from option lists and stands for the active item.
    if (at < 0 && !ActiveItem(page, row, &at)) return 0;
    if (entry >= 0 && OptionState(page, row, at, entry, &state)) {
      // States 2 and 10 to 13 give the conflict mark, 3 and 5 the warning: 12 is a conflict, while
      // 4 gets no mark.
      if (state == 2 || (state >= 10 && state <= 13)) {
        data = kIconConflict;
        set = true;
      } else if (state == 3 || state == 5) {
        data = kIconWarning;
        set = true;
      }
    }
    if (!set && (format->flags & kListColourSwatch)) set = true;  // data stays 0
  } else if (format->flags & kListTwoState) {
    const OptionEntry* option = ctl_GetListEntry(context, row, format, item, entry);
    if (!option) return 0;
    data = option->value.Low32() ? kIconOn : kIconOff;
    set = true;
  } else if (format->flags & kListColourSwatch) {
    COLORREF colour = 0;
    if (!ctl_GetEntryColour(context, row, item, entry, &colour)) return 0;
    data = colour;
    set = true;
  }
  // Having nothing to store is no failure; the entry stays as it was added.
  if (!set) return 1;
  return Failed(m, Send(control, m.setData, static_cast<WPARAM>(position), static_cast<LPARAM>(data))) ? 0 : 1;
}

int ctl_ValidateComboEdit(CallContext* context, UINT message, const ControlRow* row, const ListFormat* format,
                          int controlIndex) {
  // Where nothing can be typed there is nothing to refuse, so the check passes.
  if (!format || !Editable(format, controlIndex)) return 1;
  OptionList* list = OptionsOf(pg_GetCallWindow(context), row, -1);
  if (!list) return 1;
  // The typed number is checked against the first and last option values:
  // the list counts as a range for the commit, then gets its kind back.
  const std::uint16_t kind = opt_GetListKind(list);
  // No return may come between here and the call that sets the kind back: the list would stay
  // marked as a range, and filling, double clicks and item values all go by the kind.
  opt_SetListKind(list, kListKindRange);
  const int committed = ctl_CommitEdit(context, message, row, format->edit, 1);
  opt_SetListKind(list, kind);
  return committed == kCommitRefused ? 0 : 1;
}

// --- drawing ---------------------------------------------------------------------------

int ctl_DrawListItemDefault(CallContext* context, const DRAWITEMSTRUCT* item, const ControlRow* row,
                            const ListFormat* format, int controlIndex, ListTextFunction textFunction) {
  // An empty control sends the item id -1 so that its focus can be drawn; there is no entry to
  // draw then.
  if (!item || item->itemID == static_cast<UINT>(-1)) return 0;
  // An action of ODA_FOCUS alone is passed over, since no focus rectangle is drawn here.
  if (!(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return 0;
  const ListMessages& m = MessagesOf(controlIndex);
  const LRESULT data = SendMessageW(item->hwndItem, m.getData, item->itemID, 0);
  // The entry's text is read at its own length: a long entry is drawn
  // whole rather than overrunning a fixed buffer.
  std::u16string text;
  if (!ReadEntryText(item->hwndItem, m, static_cast<LRESULT>(item->itemID), &text)) text.clear();
  return ctl_DrawListItem(context, row, format, item, controlIndex, textFunction, text.c_str(),
                          Failed(m, data) ? 0 : static_cast<ULONG_PTR>(data));
}

int ctl_PlanListItem(HDC dc, const ListFormat* format, const DRAWITEMSTRUCT* item, int controlIndex,
                     ULONG_PTR itemData, ListItemPaint* out) {
  if (!item || !out || item->itemID == static_cast<UINT>(-1)) return 0;
  if (!(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return 0;
  // Works out colours and places but draws nothing; dc serves only for scaling and for the font's
  // height. The plan is built in a local and copied at the end, so *out is untouched when 0 is
  // returned.
  ListItemPaint paint;
  // Disabled is tested before selected, so a disabled entry does not show the highlight colours.
  if (item->itemState & ODS_DISABLED) {
    paint.background = GetSysColor(controlIndex == kComboBoxIndex ? COLOR_BTNFACE : COLOR_WINDOW);
    paint.foreground = GetSysColor(COLOR_GRAYTEXT);
  } else if (item->itemState & ODS_SELECTED) {
    paint.background = GetSysColor(COLOR_HIGHLIGHT);
    paint.foreground = GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else {
    paint.background = GetSysColor(COLOR_WINDOW);
    paint.foreground = GetSysColor(COLOR_WINDOWTEXT);
  }
  const RECT& rect = item->rcItem;
  paint.fill = rect;
  if (format) {
    paint.hasText = true;
    const UINT flags = format->flags;
    // Mark and swatch exclude each other, because the item data holds only one number.
    if ((flags & kListStateIcons) && itemData) {
      paint.mark = static_cast<UINT>(itemData);
      paint.markAt = {rect.left, rect.top + ((flags & kListEntryIcons) ? uiu_ScaleToDpi(dc, 6, 'Y') : 0)};
    } else if ((flags & kListTwoState) && itemData) {
      paint.mark = static_cast<UINT>(itemData);
      paint.markAt = {rect.left, rect.top};
    } else if (flags & kListColourSwatch) {
      // A square as high as the font's characters at the left edge, centred vertically.
      const int side = TextHeight(dc);
      // For an entry from 20 to 36 and characters 13 high, (20 + 36 - 13) / 2 gives 21, so the
      // square runs from 21 to 34.
      const int top = static_cast<int>(rect.top + rect.bottom - side) / 2;
      paint.swatch = true;
      paint.swatchColour = static_cast<COLORREF>(itemData);
      paint.swatchRect = {rect.left, top, rect.left + side, top + side};
    }
    if ((flags & kListEntryIcons) && format->entryIcon) {
      paint.entryIcon = true;
      // Where the list has state marks, the entry icon moves right by 16 pixels at 96 dpi, the
      // width of a mark, so that the two stand side by side.
      paint.entryIconAt = {rect.left + ((flags & kListStateIcons) ? uiu_ScaleToDpi(dc, 16, 'X') : 0),
                           rect.top + uiu_ScaleToDpi(dc, 1, 'Y')};
    }
    // At 96 dpi the text starts at 20 beside a mark or swatch and at 4 otherwise, with 27 more for
    // an entry icon, so a list with both starts at 47. The room is kept for entries that have no
    // mark, so all texts line up.
    int x = (flags & (kListStateIcons | kListTwoState | kListColourSwatch)) ? uiu_ScaleToDpi(dc, 20, 'X')
                                                                              : uiu_ScaleToDpi(dc, 4, 'X');
    if (flags & kListEntryIcons) x += uiu_ScaleToDpi(dc, 27, 'X');
    paint.textAt = {rect.left + x, static_cast<int>(rect.top + rect.bottom - TextHeight(dc)) / 2};
  }
  *out = paint;
  return 1;
}

int ctl_DrawListItem(CallContext* context, const ControlRow* row, const ListFormat* format,
                     const DRAWITEMSTRUCT* item, int controlIndex, ListTextFunction textFunction, LPCWSTR text,
                     ULONG_PTR itemData) {
  ListItemPaint paint;
  if (!item || !item->hDC || !ctl_PlanListItem(item->hDC, format, item, controlIndex, itemData, &paint)) return 0;
  HDC dc = item->hDC;
  // The text and background colours are changed only for this entry and put back at the end,
  // because the device context came with the draw message.
  const COLORREF oldText = SetTextColor(dc, paint.foreground);
  const COLORREF oldBack = SetBkColor(dc, paint.background);
  // The background goes first, as the mark, icon, swatch and text are painted over it. Its edge
  // has the same colour, so no border shows.
  FillBox(dc, paint.fill.left, paint.fill.top, paint.fill.right, paint.fill.bottom, paint.background,
          paint.background);
  if (paint.mark) DrawMark(dc, paint.markAt.x, paint.markAt.y, paint.mark);
  if (paint.entryIcon)
    ctl_DrawEntryIcon(context, row, format, item->hwndItem, item->itemID, controlIndex, dc, paint.entryIconAt.x,
                      paint.entryIconAt.y);
  if (paint.swatch)
    FillBox(dc, paint.swatchRect.left, paint.swatchRect.top, paint.swatchRect.right, paint.swatchRect.bottom,
            paint.swatchColour, RGB(0, 0, 0));
  if (paint.hasText) {
    // A text function takes over the text entirely, even when text is given.
    if (textFunction)
      textFunction(context, row, item, controlIndex, paint.textAt.x, paint.textAt.y);
    else if (text)
      // Kept inside the entry: a font taller than the entry's row must not
      // paint over the entries beside it.
      ExtTextOutW(dc, paint.textAt.x, paint.textAt.y, ETO_CLIPPED, &item->rcItem, text,
                  static_cast<UINT>(std::char_traits<char16_t>::length(text)), nullptr);
  }
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
  return 1;
}

int ctl_GetListItemHeight(HWND /*page*/, int /*controlId*/) {
  // The model's screen has 96 dpi; every list control gets the same height.
  return kListItemHeight;
}

// --- texts and look-ups -----------------------------------------------------------------

int ctl_CutAtCarriageReturn(LPCWSTR text, WCHAR** out) {
  // A result of 0 means a missing out pointer or no memory. With 1, *out may still be null, which
  // says that nothing was cut off. A copy belongs to the caller, who frees it.
  if (!out) return 0;
  *out = nullptr;
  if (!text) return 1;
  const std::u16string whole(text);
  // Searched from the end, so of two carriage returns the first one stays in the text.
  const std::size_t at = whole.rfind(u'\r');
  if (at == std::u16string::npos) return 1;
  // GPTR clears the block, so the one extra character is already the terminator. With the return
  // at index 5, room for 6 characters is taken and 5 are copied.
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (at + 1) * sizeof(WCHAR)));
  if (!copy) return 0;
  std::memcpy(copy, whole.data(), at * sizeof(WCHAR));
  *out = copy;
  return 1;
}

std::int32_t ctl_FindOptionByText(CallContext* context, const ControlRow* row, LPCWSTR text, std::int32_t index) {
  if (!text) return -1;
  OptionList* list = OptionsOf(pg_GetCallWindow(context), row, -1);
  if (!list) return -1;
  // The caller's index is only a first guess, taken from the list position. Trying it first lets
  // the picked one of two options with the same text win where position and number agree. The loop
  // then compares the listed texts, which also finds options cut at a carriage return.
  const WCHAR* atIndex = opt_GetEntryText(list, index);
  if (atIndex && std::u16string(atIndex) == text) return index;
  for (std::int32_t n = 0; n < opt_GetEntryCount(list); ++n) {
    const WCHAR* option = opt_GetEntryText(list, n);
    if (option && ListedText(option) == text) return n;
  }
  return -1;
}

std::int32_t ctl_FindItemByEntryText(HWND page, CallContext* /*context*/, const ControlRow* row,
                                     const ListFormat* format, LPCWSTR text) {
  if (!page || !row || !format || !text) return -1;
  std::u16string name(text);
  if ((format->itemFlags & kListItemName) && (format->itemFlags & kListItemValue)) {
    // An entry is made of name, tab and value, so the name ends at the first tab. The first item
    // with that name wins, so items of one row need different names.
    const std::size_t tab = name.find(u'\t');
    if (tab != std::u16string::npos) name.resize(tab);
  }
  for (std::int32_t item = 0; item < ItemCount(row); ++item) {
    OptionList* list = OptionsOf(page, row, item);
    const WCHAR* itemName = list ? opt_GetListName(list) : nullptr;
    if (itemName && name == itemName) return item;
  }
  return -1;
}

OptionEntry* ctl_GetListEntry(CallContext* context, const ControlRow* row, const ListFormat* format,
                              std::int32_t item, std::int32_t entry) {
  if (!format || entry < 0) return nullptr;
  // item counts only in item mode; in any other mode the row's own list is used, whatever item
  // says.
  OptionList* list = OptionsOf(pg_GetCallWindow(context), row, format->mode == kListModeItems ? item : -1);
  return list ? opt_GetEntry(list, entry) : nullptr;
}

int ctl_GetEntryColour(CallContext* context, const ControlRow* row, std::int32_t item, std::int32_t entry,
                       COLORREF* rgb) {
  if (!rgb || !row) return 0;
  HWND page = pg_GetCallWindow(context);
  std::int32_t at = item;
  if (at < 0 && !ActiveItem(page, row, &at)) return 0;
  // Tested before row->items is indexed. A row without items has a count of 0 and stops here too.
  if (at < 0 || at >= ItemCount(row)) return 0;
  OptionList* list = OptionsOf(page, row, at);
  OptionEntry* option = list ? opt_GetEntry(list, entry) : nullptr;
  if (!option) return 0;
  const auto value = static_cast<std::int32_t>(option->value.Low32());
  // For other settings the option's value is the RGB colour itself; only this one holds codes that
  // must be translated.
  if (row->items[at].functionId != kFidColourCode) {
    *rgb = static_cast<COLORREF>(value);
    return 1;
  }
  if (value == kCustomColourCode) {
    void* devmode = nullptr;
    void* printerData = nullptr;
    // The custom code names no colour of its own. The colour is read from a second setting in the
    // call's settings, so without a devmode there is no answer.
    if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return 0;
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    if (fid_GetValue(kFidCustomColour, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return 0;
    *rgb = static_cast<COLORREF>(holder.Low32());
    return 1;
  }
  return opt_GetColorCodeRgb(value, rgb, kColourByCode);
}
