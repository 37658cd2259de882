// The favourites combo of the main page: the entry list, the combo's
// contents and notifications, and applying a favourite.
#include "tarnui/row_support.h"
#include "tarnui/favorites_combo.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mainpage_ids.h"
#include "tarncore/fid.h"
#include "tarncore/typed_format.h"
#include "tarncst/cst_apply.h"
#include "tarncst/cst_engine.h"
#include "tarncst/cst_messages.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/favorites.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnstore/pd_user.h"
#include "tarnui/item_store.h"
#include "tarnui/keyed_list.h"
#include "tarnui/list_controls.h"
#include "tarnui/main_page.h"
#include "tarnui/margins.h"
#include "tarnui/sheet_host.h"
#include "tarnui/save_favorite_dialog.h"
#include "tarnui/sheet_session.h"
#include "tarnui/stamp_sync.h"
#include "tarnui/tooltips.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"
#include "tarnui/ui_windows.h"
#include "tarnplat/winuser_gdi.h"

using namespace tarnui;

namespace {

constexpr int kCombo = IDC_MAIN_FAVORITES;

struct GlobalText {
  void operator()(WCHAR* text) const {
    if (text) GlobalFree(text);
  }
};
using TextHolder = std::unique_ptr<WCHAR, GlobalText>;

struct ApplyMessages {
  void operator()(WCHAR** messages) const {
    if (messages) cst_FreeApplyMessages(messages);
  }
};

bool IsNotify(UINT message, LPARAM lParam, UINT code) {
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == code;
}

SheetState* SheetOf(HWND page) { return pg_GetSheetState(page); }

bool ReadSetting(void* devmode, void* printerData, std::uint16_t id, std::uint64_t* out) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return false;
  *out = fid_GetValueOfType(devmode, printerData, id, type);
  return true;
}

bool WriteByteSetting(void* devmode, void* printerData, std::uint16_t id, BYTE value) {
  return fid_SetValueTypedV(devmode, printerData, id, tarndm::kTypeByte, value) == tarndm::kDmaOk;
}

FavoriteEntry* EntryAt(const FavoritesState* state, std::int32_t n) {
  return state && state->entries ? static_cast<FavoriteEntry*>(uiu_ListDataAt(state->entries, n)) : nullptr;
}

std::int32_t EntryCount(const FavoritesState* state) {
  return state && state->entries ? itm_ListCount(state->entries) : 0;
}

// The comment goes to the state (the save dialog's text and the tooltip).
void ShowComment(HWND page, FavoritesState* state, LPCWSTR comment) {
  lstrcpynW(state->comment, comment ? comment : u"", kFavoriteCommentChars);
  fav_UpdateComboTooltip(page, kCombo, state->comment);
}

bool ModelPresetCount(DddContext* model, DWORD* count) {
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  if (!model || !ddd_GetIdRecord(model, kFidFavoritePresets, nullptr, count, nullptr, &record, &error)) return false;
  ddd_FreeRecord(record);
  return true;
}

std::u16string LoadText(UINT id) {
  WCHAR buffer[512] = {};
  const int n = LoadStringW(pg_GetResourceModule(), id, buffer, 512);
  return n > 0 ? std::u16string(buffer, static_cast<std::size_t>(n)) : std::u16string();
}

// Whether the favourite's stored settings are the sheet's settings; a
// favourite that does not read holds none.
bool HoldsSettings(SheetState* sheet, FavoritesState* state, const FavoriteEntry* entry, void* devmode,
                   void* printerData) {
  std::vector<std::uint8_t> settings(tarndm::kDriverDevmodeSize, 0);
  // The favourite as this printer holds it: a printer set to black and
  // white only holds every DEVMODE's colour mode at grey, as the sheet's
  // own settings were held when it opened.
  return pd_ReadFavorite(sheet->printer, sheet->model, devmode, printerData, static_cast<WORD>(entry->number),
                         settings.data(), nullptr, 0, nullptr, 0, nullptr, state->maxFavorites) &&
         dm_SyncColorSetting(settings.data(), printerData) &&
         fid_SettingsEqual(settings.data(), devmode, printerData);
}

// Why the check put the favourite's job type back to normal printing, when
// it did so for want of a user ID (a job the printer keeps is released with
// it): "Job type cannot be set to Hold with these settings: User ID: (no
// text)", as the job type's details say it. Empty for any other change.
std::u16string MissingUserIdReason(HWND page, DddContext* model, void* favorite, void* checked, void* printerData,
                                   const std::int32_t* units) {
  const CstSettingsRef stored{model, favorite, printerData};
  CstStoredValue jobType;
  std::uint64_t was = 0, now = 0;
  std::u16string userId;
  if (cst_ReadStoredValue(&stored, tarncst::kFidJobType, &jobType) != tarndm::kDmaOk ||
      !ReadSetting(favorite, printerData, tarncst::kFidJobType, &was) ||
      !ReadSetting(checked, printerData, tarncst::kFidJobType, &now) || was == now ||
      !fav_ReadTextSetting(tarncst::kFidJobTypeText, favorite, printerData, &userId) || !userId.empty())
    return {};
  const HMODULE module = pg_GetResourceModule();
  WCHAR name[tarncst::kValueTextChars] = {}, value[tarncst::kValueTextChars] = {};
  WCHAR line[tarncst::kSettingLineChars] = {};
  if (!cst_FormatValueText(0, module, &stored, name, tarncst::kFidJobType, nullptr, units) ||
      !cst_FormatValueText(0, module, &stored, value, tarncst::kFidJobType, jobType.Address(), units) ||
      !cst_FormatSettingLine(0, module, &stored, line, tarncst::kFidJobTypeText, u"", units))
    return {};
  const tarncore::FormatArg args[] = {name, value, line};
  WCHAR* text = nullptr;
  if (!uiu_LoadFormattedString(page, &text, 0x1000, tarncst::kIdsConflict, args) || !text) return {};
  std::u16string reason(text);
  GlobalFree(text);
  return reason;
}

// The change list without the line of setting `id` as the check left it:
// a change the favourite does not take is not offered to be stored in it.
std::u16string WithoutChangeOf(const std::u16string& list, DddContext* model, void* checked, void* printerData,
                               WORD id, const std::int32_t* units) {
  const CstSettingsRef settings{model, checked, printerData};
  CstStoredValue value;
  WCHAR line[tarncst::kSettingLineChars] = {};
  if (cst_ReadStoredValue(&settings, id, &value) != tarndm::kDmaOk ||
      !cst_FormatSettingLine(0, pg_GetResourceModule(), &settings, line, id, value.Address(), units) || !line[0])
    return list;
  const std::u16string_view text(line);
  const std::size_t at = list.find(text);
  if (at == std::u16string::npos) return list;
  return list.substr(0, at) + list.substr(at + text.size());
}

// A pick that stops applies nothing, so it must not look applied either:
// unless dismissed, puts the combo back on the entry the settings hold and
// the modified flag back to what it was.
class PickGuard {
 public:
  PickGuard(HWND page, FavoritesState* state, void* devmode, void* printerData)
      : page_(page), state_(state), modified_(state->modified) {
    held_ = ReadSetting(devmode, printerData, kFidSelectedFavorite, &position_);
  }
  PickGuard(const PickGuard&) = delete;
  PickGuard& operator=(const PickGuard&) = delete;
  ~PickGuard() {
    if (done_) return;
    state_->modified = modified_;
    const LRESULT count = SendDlgItemMessageW(page_, kCombo, CB_GETCOUNT, 0, 0);
    if (held_ && count > 0 && position_ < static_cast<std::uint64_t>(count))
      SendDlgItemMessageW(page_, kCombo, CB_SETCURSEL, static_cast<WPARAM>(position_), 0);
  }
  void Dismiss() { done_ = true; }

 private:
  HWND page_;
  FavoritesState* state_;
  std::int32_t modified_;
  std::uint64_t position_ = 0;
  bool held_ = false;
  bool done_ = false;
};

}  // namespace

FavoritesState* fav_StateOf(HWND page) { return static_cast<FavoritesState*>(pg_GetPageFavoritesState(page)); }

int fav_UpdateComboTooltip(HWND page, int comboId, LPCWSTR text) {
  SheetState* sheet = SheetOf(page);
  FavoritesState* state = fav_StateOf(page);
  if (!sheet || !state || !state->tooltip) return 0;
  HWND combo = GetDlgItem(page, comboId);
  return ctl_UpdateTooltipText(page, state->tooltip, static_cast<UINT>(reinterpret_cast<std::uintptr_t>(combo)),
                               kComboTipFlags, text);
}

// --- the entry list -----------------------------------------------------------------------------

int fav_FindPresetNumber(DddContext* model, LPCWSTR name, WORD* number) {
  const WORD option = fav_PresetOptionNumber(model, name);
  if (!option) return 0;
  if (number) *number = option;
  return 1;
}

int fav_StoreDriverVersion(void* devmode, void* printerData, DddContext* model, HANDLE printer, WORD* order,
                           int capacity) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder name;
  if (fid_GetValue(kFidDeviceName, devmode, printerData, &type, &size, &name) != tarndm::kDmaOk) return 0;
  const WCHAR* deviceName = type == tarndm::kTypeString ? static_cast<const WCHAR*>(name.Pointer()) : nullptr;
  if (!pd_CreatePresetFavorites(printer, model, deviceName, order, capacity)) return 0;
  std::uint64_t version = 0;
  if (!ReadSetting(devmode, printerData, kFidDriverVersionSetting, &version)) return 0;
  const WORD stored = static_cast<WORD>(version);
  return pd_WriteUserValue(printer, model, &stored, sizeof stored, REG_BINARY, tarndevmode::kFavoriteKey,
                           kFavoriteDriverVersion);
}

int fav_PruneFavoriteIndex(HANDLE printer, DddContext* model, void* devmode, void* printerData,
                           FavoritesState* state, int capacity, WORD** order) {
  (void)state;
  if (!order || !*order || capacity <= 0) return 0;
  std::uint64_t selected = 0;
  if (!ReadSetting(devmode, printerData, kFidSelectedFavorite, &selected)) return 0;
  auto* kept = new (std::nothrow) WORD[static_cast<std::size_t>(capacity)]();
  if (!kept) return 0;
  int position = static_cast<int>(selected & 0xFF);
  int out = 0;
  bool dropped = false;
  bool selectedDropped = false;
  for (int i = 0; i < capacity && (*order)[i] != 0; ++i) {
    const WORD n = (*order)[i];
    WCHAR name[tarndevmode::kPresetNameChars] = {};
    DWORD flag = 0;
    if (!pd_ReadFavorite(printer, model, devmode, printerData, n, nullptr, name, tarndevmode::kPresetNameChars,
                         nullptr, 0, &flag, capacity)) {
      // Left out without moving the selection.
      continue;
    }
    WORD preset = 0;
    if (flag != tarndevmode::kPresetFavoriteFlag || fav_FindPresetNumber(model, name, &preset)) {
      kept[out++] = n;
      continue;
    }
    dropped = true;
    if (i == static_cast<int>(selected & 0xFF)) selectedDropped = true;
    else if (i < static_cast<int>(selected & 0xFF)) --position;
  }
  if (selectedDropped) {
    for (int i = 0; i < out; ++i)
      if (kept[i] == kFirstFavorite) position = i;
  }
  if (dropped) {
    const BYTE byte = static_cast<BYTE>(position);
    if (!WriteByteSetting(devmode, printerData, kFidSelectedFavorite, byte) ||
        !pd_WriteUserValue(printer, model, &byte, 1, REG_BINARY, tarndevmode::kFavoriteKey, kFavoriteSelPosition)) {
      delete[] kept;
      return 0;
    }
  }
  delete[] *order;
  *order = kept;
  return 1;
}

int fav_PresetOffered(HANDLE printer, DddContext* model, void* devmode, void* printerData, WORD preset) {
  if (!model) return 0;
  int kind = 0;
  DddRecord* loaded = nullptr;
  if (ddd_GetOptionItem(1, &model->primary, &model->shared, tarndevmode::kFidPresetFavorites, preset, &kind,
                        &loaded) != 0 ||
      !loaded)
    return 0;
  std::unique_ptr<DddRecord> option(loaded);
  const auto& value = static_cast<const DddOptionRecord*>(loaded)->value;
  std::unique_ptr<CstConflictReport, void (*)(CstConflictReport*)> report(cst_NewConflictReport(),
                                                                         cst_FreeConflictReport);
  if (!report) return 0;
  const CstSettingsRef settings{model, devmode, printerData};
  const CstItem item{tarndevmode::kFidPresetFavorites, value.type, value.data};
  if (cst_EvaluateConstraints(tarncst::kCstModeAll, 1, 0, printer, &settings, &item, report.get(), loaded, nullptr,
                              nullptr) != tarncst::kCstOk)
    return 0;
  return report->kind == tarncst::kCstConflictRefused || report->kind == tarncst::kCstConflictUnavailable ? 0 : 1;
}

int fav_BuildFavoriteList(void* devmode, void* printerData, DddContext* model, HANDLE printer, const WORD* order,
                          FavoritesState* state) {
  if (!state || !order) return 0;
  BYTE position = 0;
  DWORD size = 1;
  if (pd_ReadUserValue(printer, model, &position, &size, nullptr, tarndevmode::kFavoriteKey, kFavoriteSelPosition) ==
          0 &&
      size == 1)
    WriteByteSetting(devmode, printerData, kFidSelectedFavorite, position);
  DWORD count = 0;
  if (!ModelPresetCount(model, &count)) return 0;
  if (!state->entries && !(state->entries = uiu_ListCreate())) return 0;
  const int capacity = state->maxFavorites;
  std::vector<std::uint8_t> settings(tarndm::kDriverDevmodeSize, 0);
  for (int i = 0; i < capacity && order[i] != 0; ++i) {
    WCHAR name[tarndevmode::kPresetNameChars] = {};
    WCHAR comment[kFavoriteCommentChars] = {};
    DWORD flag = 0;
    if (!pd_ReadFavorite(printer, model, devmode, printerData, order[i], settings.data(), name,
                         tarndevmode::kPresetNameChars, comment, kFavoriteCommentChars, &flag, capacity))
      continue;
    WORD preset = static_cast<WORD>(count);
    if (flag == tarndevmode::kPresetFavoriteFlag && !fav_FindPresetNumber(model, name, &preset)) return 0;
    // A preset the printer's options rule out (one that needs an option no
    // longer installed) is left out, as a favourite that cannot be read is;
    // it stays in the order list and comes back with the option.
    if (flag == tarndevmode::kPresetFavoriteFlag && !fav_PresetOffered(printer, model, devmode, printerData, preset))
      continue;
    FavoriteEntry* entry = fav_NewEntry(name, comment, flag, order[i], preset);
    if (!entry) return 0;
    if (uiu_ListPush(state->entries, entry->number, 0, entry) != 1) {
      fav_FreeEntry(entry);
      return 0;
    }
  }
  return 1;
}

int fav_InitFavoriteList(CallContext* context, FavoritesState* state) {
  HWND page = pg_GetCallWindow(context);
  SheetState* sheet = SheetOf(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!state || !sheet || !pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return 0;
  state->modified = 0;
  DWORD count = 0;
  if (!ModelPresetCount(sheet->model, &count)) return 0;  // no favourites for this model
  const int capacity = static_cast<int>(count) + kUserFavoriteRoom;
  state->maxFavorites = capacity;
  auto* order = new (std::nothrow) WORD[static_cast<std::size_t>(capacity)]();
  if (!order) return 0;
  int built = 0;
  std::u16string device;
  fav_ReadTextSetting(kFidDeviceName, devmode, printerData, &device);
  OrderListRead read = fav_ReadOrderList(sheet->printer, sheet->model, order, capacity, device.c_str());
  // Presets made, or a list pruned, are written: no other writer may come
  // between the reading and the writing of the order list, so the list is
  // read again under the store's lock. A list only read takes no lock, and
  // a sheet opened and cancelled changes nothing.
  std::uint64_t version = 0;
  ReadSetting(devmode, printerData, kFidDriverVersionSetting, &version);
  WORD stored = 0;
  DWORD size = sizeof stored;
  if (pd_ReadUserValue(sheet->printer, sheet->model, &stored, &size, nullptr, tarndevmode::kFavoriteKey,
                       kFavoriteDriverVersion) != 0 ||
      size != sizeof stored)
    stored = 0;
  std::unique_ptr<FavoriteStoreLock> lock;
  if (read != OrderListRead::kRead || stored < static_cast<WORD>(version)) {
    lock = std::make_unique<FavoriteStoreLock>();
    if (!lock->held()) {
      delete[] order;
      return 0;
    }
    read = fav_ReadOrderList(sheet->printer, sheet->model, order, capacity, device.c_str());
  }
  if (read != OrderListRead::kRead) {
    // First use, or a list made again: the first entry, the presets, the
    // driver's version.
    WriteByteSetting(devmode, printerData, kFidSelectedFavorite, 0);
    fav_StoreDriverVersion(devmode, printerData, sheet->model, sheet->printer, order, capacity);
    built = fav_BuildFavoriteList(devmode, printerData, sheet->model, sheet->printer, order, state);
  } else {
    if (stored < static_cast<WORD>(version)) {
      fav_PruneFavoriteIndex(sheet->printer, sheet->model, devmode, printerData, state, capacity, &order);
      fav_StoreDriverVersion(devmode, printerData, sheet->model, sheet->printer, order, capacity);
    }
    built = fav_BuildFavoriteList(devmode, printerData, sheet->model, sheet->printer, order, state);
  }
  delete[] order;
  return built;
}

// --- the combo ----------------------------------------------------------------------------------

int fav_SelectFirstFavorite(HWND page, void* devmode, void* printerData, FavoritesState* state, int comboId,
                            std::int32_t modified, BYTE* position) {
  for (std::int32_t i = 0; i < EntryCount(state); ++i) {
    FavoriteEntry* entry = EntryAt(state, i);
    if (!entry || entry->number != kFirstFavorite) continue;
    SendDlgItemMessageW(page, comboId, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    const BYTE byte = static_cast<BYTE>(i);
    if (!WriteByteSetting(devmode, printerData, kFidSelectedFavorite, byte)) return 0;
    state->modified = modified;
    ShowComment(page, state, entry->comment);
    if (position) *position = byte;
    return 1;
  }
  return 0;
}

int fav_FillFavoriteCombo(CallContext* context, HWND page, UINT message, FavoritesState* state) {
  SheetState* sheet = SheetOf(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!state || !sheet || !pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return 0;
  SendDlgItemMessageW(page, kCombo, CB_RESETCONTENT, 0, 0);

  // A change through another control: restore defaults brings back the
  // first favourite, anything else leaves the favourite modified.
  const ControlRow* changed = pg_GetCallRow(context);
  std::int32_t result = 0;
  pg_GetCallResult(context, &result);
  const bool activation = message == WM_NOTIFY;
  bool selectFirst = false;
  if (changed && changed->controlId == kIdDefaults && result == 1) {
    selectFirst = true;
  } else if (!activation && message == UIM_REFRESH && changed && changed->controlId != kCombo) {
    state->modified = 1;
  }

  std::uint64_t selected = 0;
  ReadSetting(devmode, printerData, kFidSelectedFavorite, &selected);
  const std::int32_t count = EntryCount(state);
  for (std::int32_t i = 0; i < count; ++i) {
    FavoriteEntry* entry = EntryAt(state, i);
    if (!entry) continue;
    const LRESULT at = SendDlgItemMessageW(page, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry->name));
    if (at >= 0) SendDlgItemMessageW(page, kCombo, CB_SETITEMDATA, static_cast<WPARAM>(at),
                                     reinterpret_cast<LPARAM>(entry));
  }
  if (selectFirst || static_cast<std::int64_t>(selected) >= count) {
    BYTE position = 0;
    if (fav_SelectFirstFavorite(page, devmode, printerData, state, kCombo, 0, &position)) selected = position;
  }
  FavoriteEntry* entry = EntryAt(state, static_cast<std::int32_t>(selected));
  if (!entry) return 0;
  if (!state->modified && !HoldsSettings(sheet, state, entry, devmode, printerData)) {
    // The stored position may name another favourite than the settings are
    // (a favourite saved since, or a list made again): the list opens on the
    // favourite that holds these settings, and shows them modified only
    // when none does.
    state->modified = 1;
    for (std::int32_t i = 0; i < count; ++i) {
      FavoriteEntry* other = EntryAt(state, i);
      if (i == static_cast<std::int32_t>(selected) || !other ||
          !HoldsSettings(sheet, state, other, devmode, printerData))
        continue;
      selected = static_cast<std::uint64_t>(i);
      entry = other;
      WriteByteSetting(devmode, printerData, kFidSelectedFavorite, static_cast<BYTE>(i));
      state->modified = 0;
      break;
    }
  }
  SendDlgItemMessageW(page, kCombo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  ShowComment(page, state, entry->comment);
  return 1;
}

int fav_ApplyFavorite(CallContext* context, HWND page, FavoritesState* state, const ControlRow* row) {
  SheetState* sheet = SheetOf(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!state || !sheet || !pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return 0;
  PickGuard guard(page, state, devmode, printerData);
  std::int32_t units[2] = {};
  if (!uiu_GetUnitFlags(sheet, units)) return 0;
  state->modified = 0;
  const LRESULT at = SendDlgItemMessageW(page, kCombo, CB_GETCURSEL, 0, 0);
  if (at < 0) return 0;
  FavoriteEntry* entry = EntryAt(state, static_cast<std::int32_t>(at));
  if (!entry) return 0;

  const std::size_t bytes = tarndm::kDriverDevmodeSize;
  std::vector<std::uint8_t> favorite(bytes, 0);
  WCHAR name[kEntryNameChars] = {};
  WCHAR comment[kFavoriteCommentChars] = {};
  DWORD flag = 0;
  if (!pd_ReadFavorite(sheet->printer, sheet->model, devmode, printerData, static_cast<WORD>(entry->number),
                       favorite.data(), name, kEntryNameChars, comment, kFavoriteCommentChars, &flag,
                       state->maxFavorites))
    return 0;

  // The favourite keeps this printer's device name.
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder device;
  if (fid_GetValue(kFidDeviceName, devmode, printerData, &type, &size, &device) != tarndm::kDmaOk) return 0;
  const void* deviceName = device.Pointer();
  if (fid_SetValue(kFidDeviceName, favorite.data(), printerData, type, size, &deviceName) != tarndm::kDmaOk) return 0;

  // The favourite's choices meet the printer's option rules as the same
  // choices made in the controls do: one a rule refuses is refused with the
  // control's own message, and the sheet keeps its settings. (Its printer
  // settings are the sheet's: the options installed now, not when the
  // favourite was saved.)
  {
    std::vector<std::uint8_t> judged(favorite);
    std::vector<std::uint8_t> judgedData(static_cast<const std::uint8_t*>(printerData),
                                         static_cast<const std::uint8_t*>(printerData) + tarndm::kPrinterDataSize);
    CstConflictReport report;
    std::uint16_t refused = 0;
    const int found =
        dm_FindRefusedChoice(sheet->printer, sheet->model, judged.data(), judgedData.data(), &refused, &report);
    if (found != 1) {
      if (found == 2) {
        const CstSettingsRef settings{sheet->model, judged.data(), judgedData.data()};
        CstStoredValue stored;
        if (cst_ReadStoredValue(&settings, refused, &stored) == tarndm::kDmaOk) {
          const CstItem item{refused, stored.type, stored.Address()};
          cst_ShowResolutionMessage(page, &settings, &item, nullptr, nullptr, nullptr, nullptr, &report);
        }
      }
      return 0;
    }
  }

  // Validate a copy: the sheet's settings change only when the check
  // accepts the favourite (it may adjust the copy). The margin check is
  // left to the sheet's Apply, since it may reset stored margins and a
  // cancelled sheet must leave the margin stores as they were.
  std::vector<std::uint8_t> candidate(favorite);
  std::vector<std::uint8_t> candidateData(tarndm::kPrinterDataSize, 0);
  std::memcpy(candidateData.data(), printerData, tarndm::kPrinterDataSize);
  // The changes come back as their list alone: the favourite's own
  // message says they were made.
  WCHAR** raw = nullptr;
  if (!cst_CheckBeforeApply(pg_GetResourceModule(), sheet->printer, sheet->model, candidate.data(), nullptr,
                            candidateData.data(), 0, tarncst::kCheckConstraints | tarncst::kCheckPageLayout, 0,
                            tarncst::kListAlone, units, page, &raw))
    return 0;
  std::unique_ptr<WCHAR*, ApplyMessages> messages(raw);
  bool modified = false;
  if (messages && messages.get()[0]) {
    const std::u16string leadIn = LoadText(kIdsFavoriteTerm);
    const std::u16string caption = LoadText(kIdsFavoriteCaption);
    if (leadIn.empty()) return 0;
    // A job type given up for want of a user ID is said to be so; the
    // favourite keeps it, since the user ID belongs to the job, not to the
    // favourite: it is asked for again next time.
    const std::u16string missingUserId =
        MissingUserIdReason(page, sheet->model, favorite.data(), candidate.data(), printerData, units);
    // The job type the favourite keeps is no change OK would store: the
    // reason says it is given up for this job, the list holds the rest.
    const std::u16string stored =
        missingUserId.empty() ? std::u16string(messages.get()[0])
                              : WithoutChangeOf(messages.get()[0], sheet->model, candidate.data(),
                                                candidateData.data(), tarncst::kFidJobType, units);
    const std::u16string warning = missingUserId.empty() ? stored : missingUserId + u"\n" + stored;
    WCHAR* text = nullptr;
    if (flag != tarndevmode::kPresetFavoriteFlag && !missingUserId.empty() && stored.empty()) {
      // Nothing to store: the user learns why the job type was given up.
      const tarncore::FormatArg args[] = {leadIn.c_str(), name, missingUserId.c_str()};
      if (!uiu_LoadFormattedString(page, &text, 0x1000, kIdsPresetChanged, args)) return 0;
      TextHolder shown(text);
      if (MessageBoxW(page, shown.get(), caption.c_str(), MB_ICONINFORMATION) != IDOK) return 0;
      modified = true;
    } else if (flag != tarndevmode::kPresetFavoriteFlag) {
      const tarncore::FormatArg args[] = {leadIn.c_str(), name, warning.c_str(), name};
      if (!uiu_LoadFormattedString(page, &text, 0x1000, kIdsFavoriteStoreChanged, args)) return 0;
      TextHolder shown(text);
      const int answer = MessageBoxW(page, shown.get(), caption.c_str(), MB_ICONINFORMATION | MB_OKCANCEL);
      if (answer == IDOK) {
        // The favourite is stored as it is now applied, so it shows
        // unmodified; but for a job type it keeps.
        std::vector<std::uint8_t> kept(candidate);
        if (!missingUserId.empty()) {
          std::uint64_t jobType = 0;
          if (!ReadSetting(favorite.data(), printerData, tarncst::kFidJobType, &jobType) ||
              fid_SetValueTypedV(kept.data(), candidateData.data(), tarncst::kFidJobType, tarndm::kTypeWord,
                                 static_cast<std::uint16_t>(jobType)) != tarndm::kDmaOk)
            return 0;
          modified = true;
        }
        if (!pd_WriteFavorite(sheet->printer, sheet->model, static_cast<WORD>(entry->number), kept.data(), nullptr,
                              nullptr, nullptr))
          return 0;
      } else if (answer == IDCANCEL) {
        modified = true;
      } else {
        return 0;
      }
    } else {
      const tarncore::FormatArg args[] = {leadIn.c_str(), name, warning.c_str()};
      if (!uiu_LoadFormattedString(page, &text, 0x1000, kIdsPresetChanged, args)) return 0;
      TextHolder shown(text);
      if (MessageBoxW(page, shown.get(), caption.c_str(), MB_ICONWARNING) != IDOK) return 0;
      modified = true;
    }
  }
  messages.reset();

  // Commit: the checked settings become the sheet's.
  std::memcpy(devmode, candidate.data(), bytes);
  std::memcpy(printerData, candidateData.data(), tarndm::kPrinterDataSize);
  guard.Dismiss();
  // Margins kept with the favourite go to the store the sheet saves to,
  // but only when the sheet is applied.
  state->marginsPending = 0;
  if (pd_ReadFavoriteMarginCount(sheet->printer, sheet->model, static_cast<WORD>(entry->number)) > 0) {
    SheetSession* session = pg_GetPageData(page);
    const bool printerStore =
        ui_ClassifySheetHost(session ? session->owner : nullptr, sheet->printerName, sheet->sheetFlags) == 0;
    WriteByteSetting(devmode, printerData, kFidMarginStore, printerStore ? 0 : 1);
    state->marginsPending = entry->number;
  }
  state->modified = modified ? 1 : 0;
  WriteByteSetting(devmode, printerData, kFidSelectedFavorite, static_cast<BYTE>(at));
  // The favourite's stamp and the user's stamp store are brought in line;
  // the favourite stays applied whatever the user answers there.
  stp_SyncStampList(page, sheet->model, devmode, printerData);
  ShowComment(page, state, comment);
  pg_SetChangeResult(context, 1, nullptr, row);
  itm_RefreshPage(context, nullptr);
  pg_SetChangeResult(context, 0, nullptr, nullptr);
  return 1;
}

int fav_StoreFavoriteMargins(HWND page, FavoritesState* state) {
  SheetState* sheet = SheetOf(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!state || !sheet || !state->marginsPending || !pg_GetPageSettings(page, &devmode, &printerData)) return 0;
  const WORD n = static_cast<WORD>(state->marginsPending);
  state->marginsPending = 0;
  const DWORD count = pd_ReadFavoriteMarginCount(sheet->printer, sheet->model, n);
  std::uint64_t store = 0;
  std::uint64_t orientation = 0;
  if (!count || !ReadSetting(devmode, printerData, kFidMarginStore, &store) ||
      !ReadSetting(devmode, printerData, kFidOrientationSetting, &orientation))
    return 0;
  const bool perUser = store == 1;
  WCHAR* modelPath = nullptr;
  if (perUser &&
      ddd_GetRegistryPath(&sheet->model->primary, kModelRegistryPathSection, &modelPath) != kDddOk)
    return 0;
  PaperMarginList* list = perUser ? nullptr : mrg_LoadMarginList(sheet->printer);
  HKEY key = nullptr;
  bool ok = (perUser || list) && pd_OpenFavoriteMarginKey(sheet->printer, sheet->model, &key, n);
  for (DWORD i = 0; ok && i < count; ++i) {
    WCHAR name[tarndevmode::kMarginValueNameChars] = {};
    LONG margins[4] = {};
    ok = pd_ReadMarginValueAt(sheet->printer, key, i, static_cast<int>(orientation), name, margins) == 1;
    if (!ok) break;
    // The value's name is the paper's code in decimal.
    const std::u16string text(name);
    ok = !text.empty() && text.size() <= 5 && text.find_first_not_of(u"0123456789") == std::u16string::npos;
    if (!ok) break;
    const unsigned long code = std::stoul(std::string(text.begin(), text.end()));
    ok = code <= 0xFFFF;
    if (!ok) break;
    const int o = static_cast<int>(orientation);
    ok = (perUser ? mrg_PutUserMargins(sheet->printer, sheet->model, static_cast<WORD>(code), margins, modelPath, o)
                  : mrg_PutMarginsToList(sheet->printer, static_cast<WORD>(code), margins, list, o)) == 1;
  }
  if (key) RegCloseKey(key);
  if (ok && list) ok = mrg_SaveMarginList(sheet->printer, list) == 1;
  if (list) mrg_FreeMarginList(list);
  if (modelPath) ddd_FreeBuffer(modelPath);
  return ok ? 1 : 0;
}

int fav_DrawFavoriteItem(CallContext* context, HWND page, const DRAWITEMSTRUCT* item, const ControlRow* row) {
  if (!item || (item->itemAction != ODA_DRAWENTIRE && item->itemAction != ODA_SELECT)) return 0;
  if (item->itemID == static_cast<UINT>(-1) || !item->itemData) return 0;
  const auto* entry = reinterpret_cast<const FavoriteEntry*>(item->itemData);
  FavoritesState* state = fav_StateOf(page);

  // The preset's picture, when the model gives one. An entry without a
  // picture still shows its name: a blank entry could not be chosen.
  HICON picture = nullptr;
  HPALETTE palette = nullptr;
  fav_CreatePresetIcon(page, entry->picture, &picture, &palette);

  WCHAR text[kEntryNameChars + 64] = {};
  SendMessageW(item->hwndItem, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
  if ((item->itemState & ODS_COMBOBOXEDIT) && state && state->modified) {
    const std::u16string marked = LoadText(kIdsFavoriteModified) + text;
    lstrcpynW(text, marked.c_str(), static_cast<int>(std::size(text)));
  }
  uiu_TruncateToAnsiBytes(kFavoriteShownBytes, text);
  // The text leaves room for the picture at the entry's left edge.
  static const ListFormat kEntryFormat = {kListModeOptions, 0, 0, kListStateIcons, nullptr, nullptr, nullptr,
                                          nullptr};
  const int drawn = ctl_DrawListItem(context, row, &kEntryFormat, item, kComboBoxIndex, nullptr, text, 0);
  if (picture) {
    const int side = item->rcItem.bottom - item->rcItem.top;
    DrawIconEx(item->hDC, item->rcItem.left, item->rcItem.top, picture, side, side, 0, nullptr, DI_NORMAL);
    DestroyIcon(picture);
  }
  if (palette) DeleteObject(palette);
  return drawn;
}

// --- row handlers -------------------------------------------------------------------------------

std::int32_t fav_FavoriteComboHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void*) {
  HWND page = pg_GetCallWindow(context);
  FavoritesState* state = fav_StateOf(page);
  if (!state) return 0;
  switch (message) {
    case WM_INITDIALOG:
      fav_InitFavoriteList(context, state);
      return 0;
    case WM_NOTIFY:
      if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE))) {
        SheetState* sheet = SheetOf(page);
        if (!state->tooltip && sheet) {
          HWND tooltip = pg_GetTooltipWindow(sheet, kPageKindSheet);
          HWND combo = GetDlgItem(page, kCombo);
          if (tooltip && combo &&
              ctl_AddTooltip(page, tooltip, static_cast<UINT>(reinterpret_cast<std::uintptr_t>(combo)),
                             kComboTipFlags, state->comment))
            state->tooltip = tooltip;
        }
        state->dropFlags[kDropSkipNext] = state->dropFlags[kDropCancelled] = state->dropFlags[kDropOpen] = 0;
        fav_FillFavoriteCombo(context, page, message, state);
      } else if (IsNotify(message, lParam, static_cast<UINT>(PSN_APPLY))) {
        fav_StoreFavoriteMargins(page, state);
      }
      return 0;
    case UIM_REFRESH:
      fav_FillFavoriteCombo(context, page, message, state);
      return 0;
    case WM_COMMAND:
      switch (HIWORD(wParam)) {
        case CBN_DROPDOWN:
          state->pickApplied = 0;
          state->dropFlags[kDropOpen] = 1;
          state->dropFlags[kDropCancelled] = 0;
          state->dropFlags[kDropSkipNext] = 0;
          break;
        case CBN_SELENDCANCEL:
          state->dropFlags[kDropCancelled] = 1;
          break;
        case CBN_CLOSEUP:
          // A list opened and cancelled: the selection change it reports
          // afterwards is no choice of the user's.
          if (state->dropFlags[kDropOpen] && state->dropFlags[kDropCancelled]) state->dropFlags[kDropSkipNext] = 1;
          state->dropFlags[kDropOpen] = state->dropFlags[kDropCancelled] = 0;
          break;
        case CBN_SELCHANGE:
          if (!state->dropFlags[kDropSkipNext]) fav_ApplyFavorite(context, page, state, row);
          state->dropFlags[kDropSkipNext] = 0;
          state->pickApplied = 1;
          break;
        case CBN_SELENDOK:
          // The line already selected, picked again while the settings
          // differ from it: no selection change is reported, yet the user
          // chose that favourite.
          if (!state->pickApplied && state->modified) fav_ApplyFavorite(context, page, state, row);
          state->pickApplied = 0;
          break;
        default:
          break;
      }
      return 0;
    case WM_DRAWITEM:
      fav_DrawFavoriteItem(context, page, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), row);
      return 0;
    default:
      return 0;
  }
}

std::int32_t fav_SaveButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const ControlRow* row, const void* extra) {
  if (message == WM_COMMAND) {
    HWND page = pg_GetCallWindow(context);
    FavoritesState* state = fav_StateOf(page);
    if (state) {
      const LRESULT at = SendDlgItemMessageW(page, kCombo, CB_GETCURSEL, 0, 0);
      const FavoriteEntry* entry = at >= 0 ? EntryAt(state, static_cast<std::int32_t>(at)) : nullptr;
      // A preset gives neither name nor comment: the user names the new
      // favourite, and the preset's comment describes the preset, not it.
      const bool user = entry && entry->userFlag != tarndevmode::kPresetFavoriteFlag;
      lstrcpynW(state->saveName, user ? entry->name : u"", kSaveNameChars);
      lstrcpynW(state->comment, user && entry->comment ? entry->comment : u"", kFavoriteCommentChars);
    }
    dlg_AllowNextLeave(context);
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

std::int32_t fav_EditButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const ControlRow* row, const void* extra) {
  if (message != WM_COMMAND) return RunDefault(context, message, wParam, lParam, row, extra);
  HWND page = pg_GetCallWindow(context);
  FavoritesState* state = fav_StateOf(page);
  const LRESULT at = SendDlgItemMessageW(page, kCombo, CB_GETCURSEL, 0, 0);
  if (!state || at < 0) return 0;
  state->treeSettings = GlobalAlloc(GPTR, tarndm::kDriverDevmodeSize);
  if (!state->treeSettings) return 0;
  state->managerStart = state->modified ? 0 : static_cast<std::int32_t>(at);
  dlg_AllowNextLeave(context);
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  GlobalFree(state->treeSettings);
  state->treeSettings = nullptr;
  return result;
}

namespace {
// The packed DIB of a model icon: the icon record holds either the image
// itself or an icon file (reserved 0, type 1, an image count, then 16-byte
// entries whose last two words give the image's size and offset); of a file
// the first image, when it lies wholly inside the record. Null otherwise.
const BYTE* IconImageDib(const std::vector<BYTE>& bytes) {
  constexpr std::size_t kFileHeader = 6, kEntry = 16, kDibHeader = 40;
  auto word32 = [&bytes](std::size_t at) {
    return static_cast<std::size_t>(bytes[at]) | static_cast<std::size_t>(bytes[at + 1]) << 8 |
           static_cast<std::size_t>(bytes[at + 2]) << 16 | static_cast<std::size_t>(bytes[at + 3]) << 24;
  };
  const bool file = bytes.size() >= kFileHeader && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0;
  if (!file) return bytes.size() >= kDibHeader ? bytes.data() : nullptr;
  const std::size_t count = static_cast<std::size_t>(bytes[4]) | static_cast<std::size_t>(bytes[5]) << 8;
  if (count == 0 || bytes.size() < kFileHeader + kEntry) return nullptr;
  const std::size_t size = word32(kFileHeader + 8), offset = word32(kFileHeader + 12);
  if (offset > bytes.size() || size > bytes.size() - offset || size < kDibHeader) return nullptr;
  return bytes.data() + offset;
}
}  // namespace

int fav_CreatePresetIcon(HWND page, WORD preset, HICON* icon, HPALETTE* palette) {
  if (!icon || !palette) return 0;
  *icon = nullptr;
  *palette = nullptr;
  DddOptionInfo* info = nullptr;
  std::uint16_t error = 0;
  if (!ddd_GetOptionInfo(pg_GetModel(page), kFidFavoritePresets, preset, &info, &error) || !info) return 0;
  const DddIconData* data = nullptr;
  ddd_GetOptionInfoFields(info, nullptr, nullptr, nullptr, &data);
  const BYTE* dib = data ? IconImageDib(data->bytes) : nullptr;
  if (dib && !uiu_CreateIconFromDib(pg_GetResourceModule(), dib, icon, palette)) *icon = nullptr;
  ddd_FreeOptionInfo(&info);
  return *icon != nullptr ? 1 : 0;
}
