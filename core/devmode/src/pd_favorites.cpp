// The favourite store: one favourite's values, the order list, numbering,
// lookup by name and the model's preset favourites.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "favorite_store.h"
#include "tarncore/fid.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/favorites.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_format.h"
#include "tarnstore/pd_user.h"

namespace tarndevmode::favorite {

// wsprintfW is not told the size of `out`, so both key formats must fit in kKeyChars even with a
// five-digit number such as 65535.
void KeyPath(WORD n, bool margins, WCHAR out[kKeyChars]) {
  wsprintfW(out, margins ? kFavoriteMarginKeyFormat : kFavoriteKeyFormat, static_cast<unsigned>(n));
}

// Looks in the favourite's main key, not its margin key. `out` keeps its old content when the
// value cannot be read.
bool ReadText(HANDLE printer, DddContext* ctx, WORD n, LPCWSTR valueName, std::u16string* out) {
  WCHAR key[kKeyChars];
  KeyPath(n, false, key);
  void* data = nullptr;
  DWORD size = 0;
  // Zero means success here, while the pd_WriteUserValue calls below treat zero as failure. The
  // block belongs to this function afterwards and is released with GlobalFree.
  if (pd_ReadUserValueAlloc(printer, ctx, &data, &size, nullptr, key, valueName) != 0) return false;
  // The stored bytes are untrusted: an odd last byte is no character, and a
  // text without its NUL ends with the value.
  const auto* chars = static_cast<const WCHAR*>(data);
  // Seven stored bytes give three characters, for example.
  const std::size_t count = size / sizeof(WCHAR);
  out->assign(chars, std::find(chars, chars + count, WCHAR{0}));
  GlobalFree(data);
  return true;
}

// `*flag` is written only on success, so a caller's preset value survives a missing or odd-sized
// flag.
bool ReadFlag(HANDLE printer, DddContext* ctx, WORD n, DWORD* flag) {
  WCHAR key[kKeyChars];
  KeyPath(n, false, key);
  DWORD value = 0, size = sizeof value;
  // `size` goes in as the room in `value` and must still be exactly four bytes afterwards; a
  // shorter value is refused rather than read as a partly filled number.
  if (pd_ReadUserValue(printer, ctx, &value, &size, nullptr, key, kFavoriteFlagValue) != 0 || size != sizeof value)
    return false;
  *flag = value;
  return true;
}

}  // namespace tarndevmode::favorite

using namespace tarndevmode;

namespace {

constexpr DWORD kCarriageReturn = u'\r';

// Counts the NUL too, so "abc" gives (3 + 1) * 2 = 8 bytes.
DWORD TextBytes(LPCWSTR text) { return static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(WCHAR)); }

// Entries before the first 0, at most `capacity`.
int UsedEntries(const WORD* list, int capacity) {
  // Favourite numbers start at 1, which leaves 0 free as the end mark. {3, 1, 0, 7} with capacity
  // 4 has two used entries, and the 7 behind the mark is ignored. A full list needs no mark.
  int used = 0;
  while (used < capacity && list[used] != 0) ++used;
  return used;
}

// One preset favourite as the model describes it.
struct Preset {
  std::u16string name;
  std::u16string comment;
  WORD record = 0;  // ID of the preset record (kind 21)
};

// Option `j` of the preset pseudo setting: its text "name CR comment" cut at
// the last CR (without one, all name), each part cut to its longest; its
// value the preset record's ID.
bool ReadPresetOption(DddContext* ctx, WORD j, Preset* out) {
  DddOptionInfo* info = nullptr;
  if (!ddd_GetOptionInfo(ctx, kFidPresetFavorites, j, &info, nullptr)) return false;
  const void* value = nullptr;
  const WCHAR* text = nullptr;
  WORD type = 0;
  ddd_GetOptionInfoFields(info, &value, &text, &type, nullptr);
  // The type decides how many bytes are copied into the holder. A type of width 0 and a float are
  // refused, since neither can give a record ID.
  const std::uint16_t width = tarnmodel::ValueTypeWidth(type);
  bool ok = value != nullptr && width != 0 && type != tarnmodel::kValFloat;
  if (ok) {
    tarncore::FidValueHolder holder;
    std::memcpy(holder.bytes, value, width);
    const DWORD record = fid_ValueToDword(type, &holder);
    // The range is tested on the DWORD before narrowing: 0x10000 would otherwise become 0.
    ok = record != 0 && record <= 0xFFFF;
    out->record = static_cast<WORD>(record);
  }
  if (ok) {
    const std::u16string all = text ? text : u"";
    // Searching from the end lets a name contain a CR itself: "A CR B CR C" gives the name "A CR
    // B" and the comment "C". Without a CR, `cr` is npos and substr(0, cr) keeps the whole text.
    const std::size_t cr = all.rfind(static_cast<char16_t>(kCarriageReturn));
    out->name = all.substr(0, cr).substr(0, kPresetNameChars);
    out->comment = cr == std::u16string::npos ? std::u16string() : all.substr(cr + 1).substr(0, kPresetCommentChars);
  }
  // Released only now because `text` and `value` were obtained from `info`; the name and comment
  // are copies by this point.
  ddd_FreeOptionInfo(&info);
  return ok;
}

// Writes every item of preset record `id` into the DEVMODE.
bool ApplyPresetRecord(DddContext* ctx, WORD id, void* devmode) {
  DddRecord* record = nullptr;
  if (ddd_LoadRecordAt(1, &ctx->primary, &ctx->shared, tarnmodel::kKindPreset, id, 0, &record) != kDddOk ||
      !record)
    return false;
  WORD count = 0;
  bool ok = ddd_GetPresetCount(record, &count) == kDddOk;
  // Entries are numbered from 1. A false answer can come after some items were already written, so
  // the caller must then discard the DEVMODE.
  for (WORD i = 1; ok && i <= count; ++i) {
    WORD fid = 0, length = 0, type = 0;
    const void* value = nullptr;
    ok = ddd_GetPresetEntry(record, i, &fid, &length, &type, &value) == kDddOk && value != nullptr;
    if (!ok) break;
    // Texts are handed over by pointer; other values are copied whole into
    // the holder, so a value longer than it is refused rather than cut.
    tarncore::FidValueHolder holder;
    if (type == tarndm::kTypeString) {
      holder.SetPointer(value);
    } else if (length <= sizeof holder.bytes) {
      std::memcpy(holder.bytes, value, length);
    } else {
      ok = false;
      break;
    }
    ok = fid_SetValue(fid, devmode, nullptr, type, length, holder.bytes) == tarndm::kDmaOk;
  }
  // Stays loaded until the loop ends, as the holder may point at a text obtained from the record.
  ddd_FreeRecordOfType(&record, kRecOwnType);
  return ok;
}

// Option count of the preset pseudo setting; 0 when the model has none.
bool PresetOptionCount(DddContext* ctx, DWORD* count) {
  DddRecord* record = nullptr;
  std::uint16_t error = kDddErrNone;
  if (!ddd_GetIdRecord(ctx, kFidPresetFavorites, nullptr, count, nullptr, &record, &error)) {
    *count = 0;
    // Only "not found" means a model without presets. Any other error is a failure, so the caller
    // does not store a list based on a model it could not read.
    return error == kDddErrNotFound;
  }
  ddd_FreeRecord(record);
  return true;
}

// Owns one DEVMODE block and frees it on every return path. `p` may be null and must be tested
// before use. The struct must not be copied, or both destructors would free the same block.
struct DevmodeBuffer {
  void* p = dm_AllocDevmode(kWholeDevmodeKind);
  ~DevmodeBuffer() {
    if (p) GlobalFree(p);
  }
};

}  // namespace

// Null arguments leave their stored values untouched, so one part can be updated alone. The parts
// are written one after another without rollback: a failure leaves the earlier ones changed.
// `devmode` must have kDriverDevmodeSize readable bytes.
int pd_WriteFavorite(HANDLE printer, DddContext* ctx, WORD n, const void* devmode, LPCWSTR name, LPCWSTR comment,
                     const DWORD* flag) {
  WCHAR key[favorite::kKeyChars];
  favorite::KeyPath(n, false, key);
  if (devmode && !pd_WriteUserValue(printer, ctx, devmode, tarndm::kDriverDevmodeSize, REG_BINARY, key,
                                    kFavoriteDevmodeValue))
    return 0;
  if (name && !pd_WriteUserValue(printer, ctx, name, TextBytes(name), REG_SZ, key, kFavoriteNameValue)) return 0;
  if (comment && !pd_WriteUserValue(printer, ctx, comment, TextBytes(comment), REG_SZ, key, kFavoriteCommentValue))
    return 0;
  if (flag && !pd_WriteUserValue(printer, ctx, flag, sizeof *flag, REG_DWORD, key, kFavoriteFlagValue)) return 0;
  return 1;
}

// A null list counts as success with nothing to do. `count` is the number of entries stored, end
// mark and trailing zeros included, not the number used.
int pd_WriteFavoriteIndex(HANDLE printer, DddContext* ctx, const WORD* list, int count) {
  if (!list) return 1;
  if (count < 0) return 0;
  return pd_WriteUserValue(printer, ctx, list, static_cast<DWORD>(count) * sizeof(WORD), REG_BINARY, kFavoriteKey,
                           kFavoriteIndexValue);
}

// Entries beyond the stored ones are not cleared: six stored bytes fill three entries of a buffer
// of ten. Callers should zero the buffer first, so that a 0 ends the list.
int pd_ReadFavoriteIndex(HANDLE printer, DddContext* ctx, WORD* buffer, int capacity) {
  if (!buffer) return 1;
  if (capacity < 0) return 0;
  void* data = nullptr;
  DWORD size = 0;
  if (pd_ReadUserValueAlloc(printer, ctx, &data, &size, nullptr, kFavoriteKey, kFavoriteIndexValue) != 0) return 0;
  const DWORD entries = std::min<DWORD>(size / sizeof(WORD), static_cast<DWORD>(capacity));
  std::memcpy(buffer, data, entries * sizeof(WORD));
  GlobalFree(data);
  return 1;
}

// Gives the lowest unused number from 1 to `capacity`: {1, 3, 0} gives 2. The number is not
// reserved; the caller has to enter it in the list.
int pd_FindFreeFavoriteIndex(const WORD* list, int capacity) {
  if (!list) return -1;
  const int used = UsedEntries(list, capacity);
  for (int number = 1; number <= capacity; ++number) {
    if (std::find(list, list + used, number) == list + used) return number;
  }
  return -1;
}

// Name and flag must both match, so a user's favourite does not pass for a preset of the same
// name. The comparison is case-sensitive, the first match in list order wins, and entries with
// unreadable values are skipped.
int pd_FindFavoriteByName(HANDLE printer, DddContext* ctx, void* /*currentDevmode*/, const WORD* list, int capacity,
                          LPCWSTR name, DWORD flag) {
  if (!list || !name) return -1;
  const int used = UsedEntries(list, capacity);
  for (int i = 0; i < used; ++i) {
    std::u16string stored;
    DWORD storedFlag = 0;
    if (favorite::ReadText(printer, ctx, list[i], kFavoriteNameValue, &stored) && stored == name &&
        favorite::ReadFlag(printer, ctx, list[i], &storedFlag) && storedFlag == flag)
      return list[i];
  }
  return -1;
}

// Writes each preset as a favourite, reusing the number of one already listed under that name, and
// stores the order list last. A failure on the way leaves the stored order list as it was, though
// some favourites may already be written.
int pd_CreatePresetFavorites(HANDLE printer, DddContext* ctx, LPCWSTR deviceName, WORD* list, int capacity) {
  if (!ctx || !list || capacity < 0) return 0;
  int used = UsedEntries(list, capacity);
  DevmodeBuffer defaults, work;
  if (!defaults.p || !work.p || !fid_BuildDefaults(ctx, defaults.p, nullptr, deviceName)) return 0;
  DWORD options = 0;
  if (!PresetOptionCount(ctx, &options)) return 0;
  // The last option stands for the user's own favourites.
  for (DWORD j = 1; j < options; ++j) {
    Preset preset;
    if (!ReadPresetOption(ctx, static_cast<WORD>(j), &preset)) return 0;
    // Starting again from the defaults keeps one preset's settings from leaking into the next.
    dm_CopyDevmode(work.p, defaults.p, kWholeDevmodeKind);
    if (!ApplyPresetRecord(ctx, preset.record, work.p)) return 0;
    int number = pd_FindFavoriteByName(printer, ctx, nullptr, list, capacity, preset.name.c_str(), kPresetFavoriteFlag);
    if (number < 0) {
      // A full list must stop here, because the new number is entered at list[used].
      number = used < capacity ? pd_FindFreeFavoriteIndex(list, capacity) : -1;
      if (number < 0 || number > 0xFFFF) return 0;
      list[used++] = static_cast<WORD>(number);
    }
    const DWORD flag = kPresetFavoriteFlag;
    if (!pd_WriteFavorite(printer, ctx, static_cast<WORD>(number), work.p, preset.name.c_str(),
                          preset.comment.c_str(), &flag))
      return 0;
  }
  if (used < capacity) list[used] = 0;
  // Stores the whole capacity, not just the used part; UsedEntries stops at the 0 when the list is
  // read again.
  return pd_WriteFavoriteIndex(printer, ctx, list, capacity);
}
