// Reading a favourite back: its DEVMODE converted to the current layout,
// its texts cut to the caller's buffers, its flag.
#include <algorithm>
#include <string>
#include <vector>

#include "dm_internal.h"
#include "favorite_store.h"
#include "tarncore/fid.h"
#include "tarncore/utils.h"
#include "tarndevmode/favorites.h"
#include "tarndevmode/migrate.h"
#include "tarndm/dm_core.h"
#include "tarnstore/pd_user.h"

using namespace tarndevmode;

namespace {

// The model name of a DEVMODE (a text field that may fill its whole size).
bool ReadModelName(void* devmode, void* printerData, std::u16string* out) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (!devmode || fid_GetValue(kFidModelName, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk ||
      type != tarndm::kTypeString || size < 0)
    return false;
  const auto* text = static_cast<const WCHAR*>(holder.Pointer());
  out->assign(text, utl_WideLengthBounded(text, static_cast<std::size_t>(size) / sizeof(WCHAR)));
  return true;
}

// The stored DEVMODE converted into `out`. A preset of another model makes
// the presets of the current model anew (the converted one stays in `out`);
// the user's own favourites of another model cannot be read.
bool ReadDevmode(HANDLE printer, DddContext* ctx, void* currentDevmode, void* printerData, WORD n, void* out,
                 int listCapacity) {
  WCHAR key[favorite::kKeyChars];
  favorite::KeyPath(n, false, key);
  void* stored = nullptr;
  DWORD storedSize = 0;
  if (pd_ReadUserValueAlloc(printer, ctx, &stored, &storedSize, nullptr, key, kFavoriteDevmodeValue) != 0)
    return false;
  // Whose favourite it is, the stored record tells: the conversion replaces
  // another model's record by the current model's defaults, so the converted
  // DEVMODE always names the current model.
  DevmodeVersionHeader theirs, defaults;
  const bool named = dm_ReadDevmodeHeader(ctx, stored, storedSize, &theirs, &defaults) != 0;
  const int migrated = dm_MigrateFavoriteDevmode(printer, stored, storedSize, out);
  GlobalFree(stored);
  std::u16string current;
  if (migrated == kMigrateFailed || !named || !ReadModelName(currentDevmode, printerData, &current)) return false;
  // The same comparison as the conversion's: without regard to case.
  if (lstrcmpiW(theirs.modelName, current.c_str()) == 0) return true;
  DWORD flag = 0;
  if (!favorite::ReadFlag(printer, ctx, n, &flag) || flag != kPresetFavoriteFlag || listCapacity < 0) return false;
  std::vector<WORD> list(static_cast<std::size_t>(listCapacity) + 1, 0);  // never empty: a list to hand over
  return pd_CreatePresetFavorites(printer, ctx, current.c_str(), list.data(), listCapacity) == 1;
}

// A stored text cut to `capacity` characters with its NUL.
bool ReadTextInto(HANDLE printer, DddContext* ctx, WORD n, LPCWSTR valueName, WCHAR* out, DWORD capacity) {
  std::u16string text;
  if (capacity == 0 || !favorite::ReadText(printer, ctx, n, valueName, &text)) return false;
  const std::size_t length = std::min<std::size_t>(text.size(), capacity - 1);
  text.copy(out, length);
  out[length] = 0;
  return true;
}

}  // namespace

int pd_ReadFavorite(HANDLE printer, DddContext* ctx, void* currentDevmode, void* printerData, WORD n,
                    void* devmodeOut, WCHAR* nameOut, DWORD nameCapacity, WCHAR* commentOut, DWORD commentCapacity,
                    DWORD* flagOut, int listCapacity) {
  if (devmodeOut && !ReadDevmode(printer, ctx, currentDevmode, printerData, n, devmodeOut, listCapacity)) return 0;
  if (nameOut && !ReadTextInto(printer, ctx, n, kFavoriteNameValue, nameOut, nameCapacity)) return 0;
  if (commentOut && !ReadTextInto(printer, ctx, n, kFavoriteCommentValue, commentOut, commentCapacity)) return 0;
  if (flagOut && !favorite::ReadFlag(printer, ctx, n, flagOut)) return 0;
  return 1;
}
