// The sheet's favourites: its state and entry list, the hook that keeps the
// last applied settings in favourite 2, and saving a new user favourite.
#include "tarnui/favorites_state.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/fid_number.h"
#include "tarncore/typed_format.h"
#include "tarncst/cst_apply.h"
#include "tarndevmode/favorites.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/resource.h"
#include "tarnstore/pd_user.h"
#include "tarnui/favorite_file.h"
#include "tarnui/keyed_list.h"
#include "tarnui/margins.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

using namespace tarnui;

namespace {

// One name for every process on the machine's data folder: favourites are
// saved seldom, so a store of one printer waiting for another's is cheap.
constexpr const WCHAR* kFavoriteStoreMutex = u"TarnFavoriteStore";
// How long a writer waits for the store before it gives up and says so.
constexpr DWORD kFavoriteStoreWaitMs = 30000;

// Name and flag of favourite n; false when it does not exist. The name is
// read into the room a preset's name is compared in.
using FavoriteName = WCHAR[tarndevmode::kPresetNameChars];
bool ReadNameAndFlag(HANDLE printer, DddContext* model, WORD n, FavoriteName& name, DWORD* flag) {
  return pd_ReadFavorite(printer, model, nullptr, nullptr, n, nullptr, name, tarndevmode::kPresetNameChars, nullptr,
                         0, flag, 0) == 1;
}

// The stored order list: a binary value of whole entries, read up to the
// first 0. It is sound when at most `capacity` entries each name an
// existing favourite in range, none twice (a favourite whose settings do
// not read back stays listed, only left out of the lists shown, as one of
// another model is). An entry out of range, repeated or naming no
// favourite costs only that entry: the others keep their order in `used`,
// and the list is mended. Left in, an entry naming nothing would hold a
// place no one can see or delete. A list naming no favourite is unsound.
enum class OrderEntries { kSound, kMended, kUnsound };
OrderEntries SoundOrderList(HANDLE printer, DddContext* model, const void* data, DWORD size, DWORD type, int capacity,
                            std::vector<WORD>* used) {
  used->clear();
  if (type != REG_BINARY || size % sizeof(WORD) != 0) return OrderEntries::kUnsound;
  const std::size_t entries = size / sizeof(WORD);
  bool dropped = false;
  for (std::size_t i = 0; i < entries; ++i) {
    WORD n = 0;
    std::memcpy(&n, static_cast<const BYTE*>(data) + i * sizeof(WORD), sizeof n);
    if (n == 0) break;
    FavoriteName name = {};
    DWORD flag = 0;
    if (n > capacity || used->size() >= static_cast<std::size_t>(capacity) ||
        std::find(used->begin(), used->end(), n) != used->end() || !ReadNameAndFlag(printer, model, n, name, &flag)) {
      dropped = true;
      continue;
    }
    used->push_back(n);
  }
  if (used->empty()) return OrderEntries::kUnsound;
  return dropped ? OrderEntries::kMended : OrderEntries::kSound;
}

constexpr int kOrderSound = 0;
constexpr int kOrderUnsound = 1;
constexpr int kOrderAbsent = 2;
constexpr int kOrderFailed = 3;
constexpr int kOrderMended = 4;  // usable once its bad entries are left out

// Reads the stored order list; `used` holds its numbers when it is sound or
// mended.
int ReadStoredOrder(HANDLE printer, DddContext* model, int capacity, std::vector<WORD>* used) {
  void* data = nullptr;
  DWORD size = 0, type = 0;
  const int read = pd_ReadUserValueAlloc(printer, model, &data, &size, &type, tarndevmode::kFavoriteKey,
                                         tarndevmode::kFavoriteIndexValue);
  if (read == 1) return kOrderAbsent;
  if (read != 0) return kOrderFailed;
  const OrderEntries entries = SoundOrderList(printer, model, data, size, type, capacity, used);
  GlobalFree(data);
  switch (entries) {
    case OrderEntries::kSound:
      return kOrderSound;
    case OrderEntries::kMended:
      return kOrderMended;
    default:
      return kOrderUnsound;
  }
}

// The favourites that exist and an order list does not hold: a preset the
// model offers (once per preset: a second copy of one stays out) and every
// user's own favourite; and whether a preset of the model exists nowhere.
struct ListedFavorites {
  std::vector<WORD> presets;  // in the model's order
  std::vector<WORD> own;      // by number
  bool missingPresets = false;
  bool Whole() const { return presets.empty() && own.empty() && !missingPresets; }
};

// The numbers 1..capacity that have a favourite's key, from one listing of
// the keys (each then read on its own); every number when the keys cannot
// be listed.
std::vector<WORD> StoredNumbers(HANDLE printer, DddContext* model, int capacity) {
  std::vector<WORD> every;
  for (int n = 1; n <= capacity && n <= 0xFFFF; ++n) every.push_back(static_cast<WORD>(n));
  HKEY key = nullptr;
  if (!pd_OpenUserKey(printer, model, tarndevmode::kFavoriteKey, &key)) return every;
  std::vector<WORD> found;
  for (DWORD i = 0;; ++i) {
    WCHAR name[64] = {};
    DWORD chars = static_cast<DWORD>(std::size(name));
    const LSTATUS rc = RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_MORE_DATA) continue;  // longer than any favourite's key
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(key);
      return every;
    }
    // The number its last digits give, when the key is the one that number
    // formats to.
    const std::u16string_view text(name, chars);
    const std::size_t digits = text.find_last_not_of(u"0123456789") + 1;
    if (digits >= text.size() || text.size() - digits > 5) continue;
    unsigned n = 0;
    for (char16_t c : text.substr(digits)) n = n * 10 + static_cast<unsigned>(c - u'0');
    if (n < 1 || n > static_cast<unsigned>(capacity)) continue;
    WCHAR path[64] = {};
    wsprintfW(path, tarndevmode::kFavoriteKeyFormat, n);
    const std::u16string_view formatted(path);
    if (formatted.size() > text.size() && formatted.substr(formatted.size() - text.size()) == text &&
        formatted[formatted.size() - text.size() - 1] == u'\\')
      found.push_back(static_cast<WORD>(n));
  }
  RegCloseKey(key);
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

void FindLeftOut(HANDLE printer, DddContext* model, const std::vector<WORD>& listed, int capacity,
                 ListedFavorites* out) {
  std::vector<WORD> options;                      // the presets the list holds
  std::vector<std::pair<WORD, WORD>> presets;     // option, number of those it leaves out
  std::vector<std::pair<WORD, WORD>> candidates;  // the same, before the list's own are known
  for (WORD n : StoredNumbers(printer, model, capacity)) {
    FavoriteName name = {};
    DWORD flag = 0;
    if (!ReadNameAndFlag(printer, model, n, name, &flag)) continue;
    const bool inList = std::find(listed.begin(), listed.end(), n) != listed.end();
    if (flag != tarndevmode::kPresetFavoriteFlag) {
      if (!inList) out->own.push_back(n);
      continue;
    }
    const WORD option = fav_PresetOptionNumber(model, name);
    if (!option) continue;
    if (inList)
      options.push_back(option);
    else
      candidates.emplace_back(option, n);
  }
  for (const auto& c : candidates) {
    const auto has = [&](WORD option) {
      return std::find(options.begin(), options.end(), option) != options.end() ||
             std::any_of(presets.begin(), presets.end(), [option](const auto& p) { return p.first == option; });
    };
    if (!has(c.first)) presets.push_back(c);
  }
  std::sort(presets.begin(), presets.end());
  for (const auto& p : presets) {
    out->presets.push_back(p.second);
    options.push_back(p.first);
  }
  const DWORD count = fav_GetPresetOptionCount(model);
  for (WORD option = 1; option < count; ++option)
    if (std::find(options.begin(), options.end(), option) == options.end()) out->missingPresets = true;
}

// Puts the entry at display position n of the list (n at most the count).
bool InsertEntry(KeyedList* list, std::int32_t n, FavoriteEntry* entry) {
  if (!list || !entry) return false;
  const std::int32_t count = itm_ListCount(list);
  // Positions count from the oldest node; a push makes the newest, the end.
  if (n == count) return uiu_ListPush(list, entry->number, 0, entry) == 1;
  return uiu_ListInsertAt(list, n, entry->number, 0, entry) == 1;
}

// The margins kept with favourite n: those in effect when the user's paper
// margins are in use, none otherwise. A setting that cannot be read ends the
// step (0); so does a failed store.
int StoreFavoriteMargins(HANDLE printer, DddContext* model, WORD n, void* devmode, void* printerData) {
  std::int64_t inUse = 0, perUser = 0, orientation = 0;
  if (!fid_GetNumber(kFidUserMarginsInUse, devmode, printerData, &inUse)) return 0;
  if (inUse != 1) {
    pd_DeleteFavoriteMargins(printer, model, n);  // there may be none
    return 1;
  }
  if (!fid_GetNumber(kFidMarginStore, devmode, printerData, &perUser) ||
      !fid_GetNumber(kFidOrientation, devmode, printerData, &orientation))
    return 0;
  return pd_SaveFavoriteMargins(printer, model, perUser != 0, n, static_cast<int>(orientation));
}

const UINT kNameSingle[] = {kIdsCharsDigits, kIdsCharsLetters, kIdsCharsNamePunctuation, 0};
const UINT kCommentSingle[] = {kIdsCharsCommentPunctuation, kIdsCharsDigits, kIdsCharsLetters,
                               kIdsCharsNamePunctuation, 0};
const UINT kDoubleByte[] = {kIdsCharsDoubleByte, 0};

// Within the byte limit in the ANSI code page; a text without an ANSI form
// never is (its byte length reads 0).
bool FitsAnsiBytes(LPCWSTR text, int limit) {
  if (!text[0]) return true;
  const std::uint16_t bytes = uiu_AnsiByteLength(text);
  return bytes != 0 && bytes <= limit;
}

// The device name the settings carry (empty when they carry none).
std::u16string DeviceNameOf(void* devmode, void* printerData) {
  std::u16string name;
  if (devmode) fav_ReadTextSetting(kFidDeviceName, devmode, printerData, &name);
  return name;
}

}  // namespace

void fav_FreeEntry(FavoriteEntry* entry) {
  if (!entry) return;
  if (entry->comment) GlobalFree(entry->comment);
  GlobalFree(entry);
}

FavoriteEntry* fav_NewEntry(LPCWSTR name, LPCWSTR comment, DWORD userFlag, DWORD number, WORD picture) {
  auto* entry = static_cast<FavoriteEntry*>(GlobalAlloc(GPTR, sizeof(FavoriteEntry)));
  if (!entry) return nullptr;
  lstrcpynW(entry->name, name ? name : u"", kEntryNameChars);
  const std::size_t chars = comment ? static_cast<std::size_t>(lstrlenW(comment)) + 1 : 1;
  entry->comment = static_cast<WCHAR*>(GlobalAlloc(GPTR, chars * sizeof(WCHAR)));
  if (!entry->comment) {
    GlobalFree(entry);
    return nullptr;
  }
  if (comment) std::memcpy(entry->comment, comment, chars * sizeof(WCHAR));
  entry->userFlag = userFlag;
  entry->number = number;
  entry->picture = picture;
  return entry;
}

int fav_CreateFavoritesState(SheetState* sheet) {
  if (!sheet) return 0;
  auto* state = static_cast<FavoritesState*>(GlobalAlloc(GPTR, sizeof(FavoritesState)));
  if (!state) return 0;
  pg_SetFavoritesState(sheet, state);
  return 1;
}

void fav_DestroyFavoritesState(SheetState* sheet) {
  auto* state = static_cast<FavoritesState*>(pg_GetFavoritesState(sheet));
  if (!state) return;
  if (state->entries) {
    for (std::int32_t i = itm_ListCount(state->entries) - 1; i >= 0; --i)
      fav_FreeEntry(static_cast<FavoriteEntry*>(uiu_ListDataAt(state->entries, i)));
    uiu_ListDestroy(&state->entries);
  }
  if (state->treeSettings) GlobalFree(state->treeSettings);
  GlobalFree(state);
  pg_SetFavoritesState(sheet, nullptr);
}

int fav_SaveSheetSettingsOnClose(SheetState* sheet, void* devmode, void* printerData, int applied) {
  int written = 0;
  if (applied && sheet && sheet->printer && sheet->model && devmode) {
    // Favourite 2 keeps what was last applied only while it is the model's
    // preset: with a single-preset model that number belongs to the user's
    // first own favourite, which must not be overwritten; and a printer that
    // has no favourite 2 does not get one from here.
    DWORD flag = 1;
    if (pd_ReadFavorite(sheet->printer, sheet->model, nullptr, nullptr, kLastAppliedFavorite, nullptr, nullptr, 0,
                        nullptr, 0, &flag, 0) &&
        flag == tarndevmode::kPresetFavoriteFlag) {
      const CstSettingsRef settings{sheet->model, devmode, printerData};
      cst_MapFormToModelPaper(sheet->printer, &settings);
      if (pd_WriteFavorite(sheet->printer, sheet->model, kLastAppliedFavorite, devmode, nullptr, nullptr, nullptr))
        written = StoreFavoriteMargins(sheet->printer, sheet->model, kLastAppliedFavorite, devmode, printerData) ? 1
                                                                                                               : 0;
    }
  }
  fav_DestroyFavoritesState(sheet);
  return written;
}

DWORD fav_GetPresetOptionCount(DddContext* model) {
  DWORD count = 0;
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  if (!model || !ddd_GetIdRecord(model, tarndevmode::kFidPresetFavorites, nullptr, &count, nullptr, &record, &error))
    return 0;
  ddd_FreeRecord(record);
  return count;
}

int fav_GetMaxFavorites(DddContext* model) {
  return static_cast<int>(fav_GetPresetOptionCount(model)) + kUserFavoriteRoom;
}

int fav_CheckName(LPCWSTR name, bool allowEmpty) {
  if (!name) return 0;
  if (!name[0]) return allowEmpty ? 1 : 0;
  if (!FitsAnsiBytes(name, kFavoriteNameBytes)) return 0;
  const CharClassLists lists{kNameSingle, kDoubleByte, nullptr, nullptr};
  return uiu_ValidateTextChars(name, lists, kTextBlankInvalid, 0) ? 1 : 0;
}

int fav_CheckComment(LPCWSTR comment) {
  if (!comment) return 0;
  if (!FitsAnsiBytes(comment, kFavoriteCommentBytes)) return 0;
  const CharClassLists lists{kCommentSingle, kDoubleByte, nullptr, nullptr};
  return uiu_ValidateTextChars(comment, lists, kTextEmptyValid, 0) ? 1 : 0;
}

int fav_ReplaceSameNamedFavorite(FavoritesState* state, WORD* order, WORD* replaced) {
  if (replaced) *replaced = 0;
  if (!state || !order) return 0;
  const std::int32_t count = itm_ListCount(state->entries);
  for (std::int32_t i = 0; i < count; ++i) {
    auto* entry = static_cast<FavoriteEntry*>(uiu_ListDataAt(state->entries, i));
    if (!entry || std::u16string_view(entry->name) != std::u16string_view(state->saveName)) continue;
    if (entry->userFlag == tarndevmode::kPresetFavoriteFlag) return 0;
    // The entry's number leaves the order list where the list holds it: a
    // favourite that did not read back has no entry, so positions in the
    // two lists may differ.
    for (std::int32_t at = 0; at < state->maxFavorites && order[at] != 0; ++at) {
      if (order[at] != entry->number) continue;
      for (std::int32_t j = at; j + 1 < state->maxFavorites; ++j) order[j] = order[j + 1];
      order[state->maxFavorites - 1] = 0;
      break;
    }
    if (replaced) *replaced = static_cast<WORD>(entry->number);
    uiu_ListRemoveAt(state->entries, i);
    fav_FreeEntry(entry);
    return 1;
  }
  return 1;
}

int fav_StoreNewFavorite(HANDLE printer, DddContext* model, FavoritesState* state, WORD* order, void* devmode,
                         void* printerData) {
  if (!state || !order || state->maxFavorites <= 0) return 0;
  const int max = state->maxFavorites;
  const int number = pd_FindFreeFavoriteIndex(order, max);
  if (number < 1) return 0;
  for (int j = max - 1; j > 0; --j) order[j] = order[j - 1];
  order[0] = static_cast<WORD>(number);
  if (!pd_WriteFavoriteIndex(printer, model, order, max)) return 0;
  const DWORD userFlag = 1;
  const WORD n = static_cast<WORD>(number);
  if (!pd_WriteFavorite(printer, model, n, devmode, state->saveName, state->comment, &userFlag)) return 0;
  if (!StoreFavoriteMargins(printer, model, n, devmode, printerData)) return 0;
  const WORD picture = static_cast<WORD>(fav_GetPresetOptionCount(model));
  FavoriteEntry* entry = fav_NewEntry(state->saveName, state->comment, userFlag, n, picture);
  if (!state->entries) state->entries = uiu_ListCreate();
  if (!InsertEntry(state->entries, 0, entry)) {
    fav_FreeEntry(entry);
    return 0;
  }
  state->modified = 0;
  const BYTE first = 0;
  fid_SetValue(kFidSelectedFavorite, devmode, printerData, tarndm::kTypeByte, 1, &first);
  return 1;
}

SaveResult fav_SaveFavorite(HANDLE printer, DddContext* model, FavoritesState* state, void* devmode,
                            void* printerData) {
  if (!state || !fav_CheckName(state->saveName, false)) return SaveResult::kNameInvalid;
  if (state->maxFavorites <= 0) return SaveResult::kStoreFailed;
  const int max = state->maxFavorites;
  std::vector<WORD> order(static_cast<std::size_t>(max), 0);
  // The number is chosen from the list as it stands now, and the list is
  // written with it, while no other writer can come between.
  FavoriteStoreLock lock;
  if (!lock.held()) return SaveResult::kStoreFailed;
  const std::u16string device = DeviceNameOf(devmode, printerData);
  switch (fav_ReadOrderList(printer, model, order.data(), max, device.c_str())) {
    case OrderListRead::kRead:
    case OrderListRead::kRebuilt:
      break;
    case OrderListRead::kAbsent:
      if (!pd_CreatePresetFavorites(printer, model, device.c_str(), order.data(), max)) return SaveResult::kStoreFailed;
      break;
    case OrderListRead::kFailed:
      return SaveResult::kStoreFailed;
  }
  WORD replaced = 0;
  if (!fav_ReplaceSameNamedFavorite(state, order.data(), &replaced)) return SaveResult::kPresetName;
  // Another writer may have filled the list since this one was read.
  const auto used = std::find(order.begin(), order.end(), WORD{0}) - order.begin();
  if (itm_ListCount(state->entries) >= max || used >= max) return SaveResult::kListFull;
  if (!fav_StoreNewFavorite(printer, model, state, order.data(), devmode, printerData)) return SaveResult::kStoreFailed;
  // The favourite replaced goes from the store when the new one took
  // another number: left there, it would come back into the list.
  if (replaced != 0 && std::find(order.begin(), order.end(), replaced) == order.end())
    fav_RemoveStoredFavorite(printer, model, replaced);
  return SaveResult::kSaved;
}

FavoriteStoreLock::FavoriteStoreLock() {
  mutex_ = CreateMutexW(nullptr, FALSE, kFavoriteStoreMutex);
  if (!mutex_) return;
  // An owner that ended holding it left the store as its last write did.
  const DWORD waited = WaitForSingleObject(mutex_, kFavoriteStoreWaitMs);
  held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

FavoriteStoreLock::~FavoriteStoreLock() {
  if (held_) ReleaseMutex(mutex_);
  if (mutex_) CloseHandle(mutex_);
}

WORD fav_PresetOptionNumber(DddContext* model, LPCWSTR name) {
  const DWORD count = fav_GetPresetOptionCount(model);
  if (!name) return 0;
  for (WORD option = 1; option < count; ++option) {
    DddOptionInfo* info = nullptr;
    std::uint16_t error = 0;
    if (!ddd_GetOptionInfo(model, tarndevmode::kFidPresetFavorites, option, &info, &error) || !info) continue;
    const WCHAR* text = nullptr;
    ddd_GetOptionInfoFields(info, nullptr, &text, nullptr, nullptr);
    // The option text is "name CR comment": the name ends at the last CR.
    // A preset keeps its name cut to what the store holds, so a long name
    // is compared as stored.
    std::u16string_view whole = text ? std::u16string_view(text) : std::u16string_view();
    const std::size_t cr = whole.rfind(u'\r');
    if (cr != std::u16string_view::npos) whole = whole.substr(0, cr);
    whole = whole.substr(0, tarndevmode::kPresetNameChars - 1);
    const bool same = whole == std::u16string_view(name);
    ddd_FreeOptionInfo(&info);
    if (same) return option;
  }
  return 0;
}

OrderListRead fav_ReadOrderList(HANDLE printer, DddContext* model, WORD* order, int capacity, LPCWSTR deviceName) {
  if (!order || capacity <= 0) return OrderListRead::kFailed;
  std::fill(order, order + capacity, WORD{0});
  std::vector<WORD> used;
  ListedFavorites found;
  const int read = ReadStoredOrder(printer, model, capacity, &used);
  if (read == kOrderFailed) return OrderListRead::kFailed;
  bool sound = read == kOrderSound;
  if (sound) FindLeftOut(printer, model, used, capacity, &found);
  // A list to make, make again or mend is written under the store's lock
  // (taken again by a caller that holds it), read once more there: another
  // writer may have mended it meanwhile. A whole list is only read, with no
  // lock: opening a sheet changes nothing.
  std::unique_ptr<FavoriteStoreLock> lock;
  if (!sound || !found.Whole()) {
    lock = std::make_unique<FavoriteStoreLock>();
    if (!lock->held()) return OrderListRead::kFailed;
    const int again = ReadStoredOrder(printer, model, capacity, &used);
    if (again == kOrderFailed) return OrderListRead::kFailed;
    sound = again == kOrderSound;
    if (again != kOrderSound && again != kOrderMended) used.clear();
    found = {};
    FindLeftOut(printer, model, used, capacity, &found);
    // No list at all: a first use, unless favourites are stored already
    // (saved or imported before any list was written). Those are listed,
    // after the presets, rather than hidden behind a list of presets alone.
    if (again == kOrderAbsent) {
      if (found.own.empty()) return OrderListRead::kAbsent;
      int at = 0;
      for (WORD n : found.presets) order[at++] = n;
      if (found.missingPresets && !pd_CreatePresetFavorites(printer, model, deviceName, order, capacity))
        return OrderListRead::kFailed;
      at = static_cast<int>(std::find(order, order + capacity, WORD{0}) - order);
      for (WORD n : found.own)
        if (at < capacity) order[at++] = n;
      return pd_WriteFavoriteIndex(printer, model, order, capacity) ? OrderListRead::kRebuilt
                                                                    : OrderListRead::kFailed;
    }
  }
  if (sound && found.Whole()) {
    std::copy(used.begin(), used.end(), order);
    return OrderListRead::kRead;
  }

  // A sound list keeps its order and gets what it left out at its end: the
  // presets in the model's order, then the user's own by number. A list
  // that cannot be used is made again from those alone. A preset whose
  // name the model no longer offers stays out, as after a driver update.
  int at = 0;
  for (WORD n : used) order[at++] = n;
  for (WORD n : found.presets) order[at++] = n;
  for (WORD n : found.own) order[at++] = n;
  // Presets that are missing are made (they keep the numbers of those that
  // exist); when none is missing the presets keep their settings, the last
  // applied ones in favourite 2 among them.
  const int written = found.missingPresets ? pd_CreatePresetFavorites(printer, model, deviceName, order, capacity)
                                           : pd_WriteFavoriteIndex(printer, model, order, capacity);
  return written ? OrderListRead::kRebuilt : OrderListRead::kFailed;
}

const FavoriteEntry* fav_FindEntryByName(const FavoritesState* state, LPCWSTR name) {
  if (!state || !state->entries || !name) return nullptr;
  for (std::int32_t i = 0; i < itm_ListCount(state->entries); ++i) {
    const auto* entry = static_cast<const FavoriteEntry*>(uiu_ListDataAt(state->entries, i));
    if (entry && std::u16string_view(entry->name) == std::u16string_view(name)) return entry;
  }
  return nullptr;
}

std::u16string fav_NameTakenText(LPCWSTR name) {
  WCHAR term[64] = {};
  HMODULE resources = utl_GetResourceModule();
  if (!resources || LoadStringW(resources, kIdsFavoriteTerm, term, 64) <= 0) return {};
  const std::u16string termText(term), nameText(name ? name : u"");
  const tarncore::FormatArg args[] = {termText, nameText};
  WCHAR* text = nullptr;
  if (!uiu_LoadFormattedString(nullptr, &text, 0x1000, kIdsFavoriteNameTaken, args) || !text) return {};
  std::u16string out(text);
  GlobalFree(text);
  return out;
}

WORD fav_FindNewFavoriteNumber(HANDLE printer, DddContext* model, const WORD* order, int capacity) {
  if (!order || capacity <= 0) return 0;
  const WORD* end = std::find(order, order + capacity, WORD{0});
  for (int n = 1; n <= capacity && n <= 0xFFFF; ++n) {
    if (std::find(order, end, static_cast<WORD>(n)) != end) continue;
    FavoriteName name = {};
    DWORD flag = 0;
    if (!ReadNameAndFlag(printer, model, static_cast<WORD>(n), name, &flag)) return static_cast<WORD>(n);
  }
  return 0;
}

int fav_LoadEntries(HANDLE printer, DddContext* model, FavoritesState* state, void* devmode, void* printerData,
                    LPCWSTR deviceName) {
  if (!state || !model) return 0;
  state->maxFavorites = fav_GetMaxFavorites(model);
  const int max = state->maxFavorites;
  std::vector<WORD> order(static_cast<std::size_t>(max), 0);
  {
    FavoriteStoreLock lock;
    if (!lock.held()) return 0;
    const OrderListRead read = fav_ReadOrderList(printer, model, order.data(), max, deviceName);
    if (read == OrderListRead::kFailed) return 0;
    if (read == OrderListRead::kAbsent && !pd_CreatePresetFavorites(printer, model, deviceName, order.data(), max))
      return 0;
  }
  if (!state->entries && !(state->entries = uiu_ListCreate())) return 0;
  const DWORD userPicture = fav_GetPresetOptionCount(model);
  std::vector<std::uint8_t> settings(tarndm::kDriverDevmodeSize, 0);
  for (WORD n : order) {
    if (n == 0) break;
    WCHAR name[kSaveNameChars] = {};
    WCHAR comment[kFavoriteCommentChars] = {};
    DWORD flag = 0;
    // A favourite that does not read back is left out, as the main page does.
    if (!pd_ReadFavorite(printer, model, devmode, printerData, n, settings.data(), name, kSaveNameChars, comment,
                         kFavoriteCommentChars, &flag, max))
      continue;
    // The preset's picture is its option number, found by name; the
    // option count when it is not found.
    WORD picture = static_cast<WORD>(userPicture);
    if (flag == tarndevmode::kPresetFavoriteFlag) {
      if (const WORD option = fav_PresetOptionNumber(model, name)) picture = option;
    }
    FavoriteEntry* entry = fav_NewEntry(name, comment, flag, n, picture);
    if (!InsertEntry(state->entries, itm_ListCount(state->entries), entry)) {
      fav_FreeEntry(entry);
      return 0;
    }
  }
  return 1;
}
