/*
 * Keeps page margins per paper code in two stores, a blob on the printer and a registry key per
 * user, and checks, resets and reports them. Stores hold margins in one stored form; callers work
 * in an oriented form that depends on the orientation setting, and Orient converts on the way in
 * and out. A lookup tries the user's key, then the printer's list, then the defaults. To mend
 * margins, mrg_FindOversizedMargins collects the paper codes, mrg_ResetMarginsOfPapers writes
 * defaults for them, and mrg_ReportResetMargins builds the text from the same array. The
 * std::int16_t functions return 1 on success and a kMrg code otherwise.
 */
#include "tarnui/margins.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tarncore/data_model.h"
#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarncore/typed_format.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarndm/dma_internal.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/resource.h"
#include "tarnstore/pd_blob.h"
#include "tarnstore/pd_user.h"
#include "tarnui/ui_units.h"

using namespace tarnui;

namespace tarnui {
namespace {

// Null until SetPaperSizeSource is called. While it is null, mode 0 of mrg_CheckMarginsFit and any
// search that finds a user or custom paper answer kMarginsUnchecked.
PaperSizeFn g_paperSize = nullptr;

constexpr int kToStored = 1;
constexpr int kToOriented = 2;
// Length of every copy between an entry's margins and a caller's LONG[4], so the two must keep the
// same size.
constexpr DWORD kMarginBytes = sizeof(PaperMarginEntry::margins);
constexpr int kPaperRecordKind = 10;
constexpr int kModelPathSelector = 0;  // model section 30
constexpr int kCustomSlotCount = 20;
// First ids of three blocks with one id per custom slot. With 20 slots, widths take 5889 to 5908,
// lengths 5909 to 5928 and names start at 5929, so the blocks touch without a gap.
constexpr std::uint16_t kFidCustomName = 5929, kFidCustomWidth = 5889, kFidCustomLength = 5909;
constexpr UINT kIdsMillimetre = 460, kIdsResetLine = 706, kIdsPaperWord = 729, kIdsDimensionJoint = 736;
constexpr int kTextChars = 256;
constexpr int kPortrait = 1;  // the orientation setting's value

// Page order {left, top, right, bottom} from oriented {top, bottom, right, left}.
void ToPageOrder(const LONG oriented[4], LONG page[4]) {
  // Oriented {10, 20, 30, 40} becomes page {40, 10, 30, 20}. Opposite sides then sit two apart, 0
  // with 2 and 1 with 3, which is how the fit checks pair them.
  page[0] = oriented[3];
  page[1] = oriented[0];
  page[2] = oriented[2];
  page[3] = oriented[1];
}

// Turns the 0 that dmr_OrientMarginRecord gives on success into this module's 1, so callers can
// pass the result straight on.
std::int16_t Orient(int direction, int orientation, const LONG in[4], LONG out[4]) {
  return dmr_OrientMarginRecord(direction, orientation, in, out) == 0 ? 1 : kMrgBadOrientation;
}

bool ReadOrientation(const MarginSettings& s, int* orientation) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(kFidOrientation, s.devmode, s.printerData, &type, &size, &holder) != tarndm::kDmaOk) return false;
  *orientation = fid_ValueToShort(type, &holder);
  return true;
}

// The model's machine registry path (section 30), new text (ddd_FreeBuffer).
WCHAR* ModelPath(DddContext* model) {
  WCHAR* path = nullptr;
  if (!model || ddd_GetRegistryPath(&model->primary, kModelPathSelector, &path) != kDddOk) return nullptr;
  return path;
}

// A WORD has at most five digits, so 16 characters are enough: code 256 gives the value name
// "256".
void ValueName(WORD code, WCHAR out[16]) { wsprintfW(out, u"%u", static_cast<unsigned>(code)); }

// The copy includes the terminator and belongs to the caller, who releases it with GlobalFree.
// Null means the allocation failed.
WCHAR* NewText(const std::u16string& text) {
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (text.size() + 1) * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return copy;
}

// A null module or an absent string gives an empty text, not an error. Callers that cannot do
// without the string must test for empty themselves.
std::u16string LoadText(HMODULE resources, UINT id) {
  WCHAR text[kTextChars] = {};
  if (!resources || LoadStringW(resources, id, text, kTextChars) <= 0) return {};
  return text;
}

bool ReadSetting(const MarginSettings& s, std::uint16_t id, tarncore::FidValueHolder* holder, std::uint16_t* type) {
  std::int32_t size = 0;
  return fid_GetValue(id, s.devmode, s.printerData, type, &size, holder) == tarndm::kDmaOk;
}

// Sum of a pair against a dimension, without cutting the sum: a negative
// margin, or a sum that is not below the dimension, does not fit.
int PairFits(LONG a, LONG b, LONG dimension) {
  // The sum is taken in 64 bits because two large LONG values would overflow 32. The comparison is
  // strict: 50 and 50 against 100 do not fit, since no printable strip would be left between them.
  if (a < 0 || b < 0) return kMarginsDoNotFit;
  return static_cast<std::int64_t>(a) + b < dimension ? kMarginsFit : kMarginsDoNotFit;
}

// True when the default margins fit the paper in either orientation.
bool HoldsDefaultMargins(const PaperDims& dims) {
  // Both pairs are held against the shorter side, so the answer covers either way of turning the
  // sheet. A 0 x 0 size fails here, because no sum of two margins that are not negative is below
  // 0.
  LONG oriented[4], page[4];
  if (mrg_SetDefaultMargins(oriented, kPortrait) != 1) return false;
  ToPageOrder(oriented, page);
  const LONG shorter = std::min<LONG>(dims.width, dims.length);
  return PairFits(page[0], page[2], shorter) == kMarginsFit && PairFits(page[1], page[3], shorter) == kMarginsFit;
}

}  // namespace

void SetPaperSizeSource(PaperSizeFn fn) { g_paperSize = fn; }

}  // namespace tarnui

// --- the list -----------------------------------------------------------------------------

PaperMarginList* mrg_LoadMarginList(HANDLE printer) {
  // Null means only that memory ran out. A blob that is absent or cannot be read gives a zeroed,
  // empty list, so callers can go on to the defaults. Release the list with mrg_FreeMarginList.
  auto* list = static_cast<PaperMarginList*>(GlobalAlloc(GPTR, sizeof(PaperMarginList)));
  if (!list) return nullptr;
  DWORD size = 0;
  // The first call passes no buffer and only asks for the size; the second one fetches the data.
  if (!pd_ReadBlob(printer, tarnstore::kBlobPaperMarginArray, nullptr, &size)) return list;
  auto* entries = static_cast<PaperMarginEntry*>(GlobalAlloc(GPTR, size));
  if (!entries) {
    GlobalFree(list);
    return nullptr;
  }
  DWORD got = size;
  if (!pd_ReadBlob(printer, tarnstore::kBlobPaperMarginArray, entries, &got) || got / kMarginEntrySize == 0) {
    GlobalFree(entries);  // unreadable: an empty list
    return list;
  }
  list->entries = entries;
  // The count is taken from the size the second read reports. The division drops a partial entry
  // at the end, and byteSize is recomputed so that it covers whole entries only.
  list->count = got / kMarginEntrySize;
  list->byteSize = list->count * kMarginEntrySize;
  return list;
}

// An empty list is refused, not written as an empty blob. Callers that may have nothing to save
// must check first, as mrg_ResetMarginsOfPapers does with its changed flag.
std::int16_t mrg_SaveMarginList(HANDLE printer, const PaperMarginList* list) {
  if (!list || list->count == 0 || !list->entries) return kMrgEmptyList;
  return pd_WriteBlob(printer, list->entries, list->count * kMarginEntrySize, tarnstore::kBlobPaperMarginArray)
             ? 1
             : kMrgWriteFailed;
}

std::int16_t mrg_FreeMarginList(PaperMarginList* list) {
  if (!list) return kMrgNotFound;
  if (list->entries) GlobalFree(list->entries);
  GlobalFree(list);
  return 1;
}

// The first entry with the code wins. When there is none, stored is left untouched, so callers
// must look at the result before using it.
std::int16_t mrg_FindMarginsInList(HANDLE, const PaperMarginList* list, WORD code, LONG stored[4]) {
  if (!list || !stored) return kMrgNotFound;
  for (DWORD i = 0; i < list->count; ++i)
    if (list->entries[i].paperCode == code) {
      std::memcpy(stored, list->entries[i].margins, kMarginBytes);
      return 1;
    }
  return kMrgNotFound;
}

// Overwrites the first entry with this code or appends a new one, which keeps codes from being
// duplicated here. Only the list in memory changes; mrg_SaveMarginList is needed to reach the
// printer.
std::int16_t mrg_PutMarginsInList(HANDLE, PaperMarginList* list, WORD code, const LONG stored[4]) {
  if (!list || !stored) return kMrgNotFound;
  for (DWORD i = 0; i < list->count; ++i)
    if (list->entries[i].paperCode == code) {
      std::memcpy(list->entries[i].margins, stored, kMarginBytes);
      return 1;
    }
  // The larger array is filled completely before the old one is freed, so a failed allocation
  // leaves the list as it was.
  auto* entries = static_cast<PaperMarginEntry*>(GlobalAlloc(GPTR, (list->count + 1) * kMarginEntrySize));
  if (!entries) return kMrgNotFound;
  if (list->count) std::memcpy(entries, list->entries, list->count * kMarginEntrySize);
  entries[list->count].paperCode = code;
  std::memcpy(entries[list->count].margins, stored, kMarginBytes);
  if (list->entries) GlobalFree(list->entries);
  list->entries = entries;
  list->count += 1;
  list->byteSize += kMarginEntrySize;
  return 1;
}

std::int16_t mrg_GetMarginsFromList(HANDLE printer, WORD code, LONG oriented[4], const PaperMarginList* list,
                                    int orientation) {
  LONG stored[4];
  const std::int16_t rc = mrg_FindMarginsInList(printer, list, code, stored);
  return rc == 1 ? Orient(kToOriented, orientation, stored, oriented) : rc;
}

// Converts before touching the list, so an orientation that cannot be converted changes nothing.
std::int16_t mrg_PutMarginsToList(HANDLE printer, WORD code, const LONG oriented[4], PaperMarginList* list,
                                  int orientation) {
  LONG stored[4];
  const std::int16_t rc = Orient(kToStored, orientation, oriented, stored);
  return rc == 1 ? mrg_PutMarginsInList(printer, list, code, stored) : rc;
}

// --- defaults -------------------------------------------------------------------------------

std::int16_t mrg_GetDefaultMargins(LONG stored[4]) {
  // All four sides get the same value, so the stored defaults do not depend on the order of the
  // sides.
  for (int i = 0; i < 4; ++i) stored[i] = kDefaultMargin;
  return 1;
}

std::int16_t mrg_SetDefaultMargins(LONG oriented[4], int orientation) {
  LONG stored[4];
  mrg_GetDefaultMargins(stored);
  return Orient(kToOriented, orientation, stored, oriented);
}

// --- per user --------------------------------------------------------------------------------

std::int16_t mrg_BuildTemplateKeyPath(LPCWSTR modelPath, WCHAR** path) {
  if (!path) return kMrgNoMemory;
  *path = nullptr;
  if (!modelPath) return kMrgNotFound;
  *path = NewText(std::u16string(modelPath) + kMarginTemplateSubkey);
  return *path ? 1 : kMrgNoMemory;
}

// On success the caller must close the key with RegCloseKey and, if it asked for keyPath, release
// that text with GlobalFree. On failure both come back null, provided they were passed. modelPath
// matters only when the key has to be created; an existing key opens without it.
std::int16_t mrg_OpenUserMarginKey(HANDLE printer, DddContext* model, LPCWSTR modelPath, HKEY* key,
                                   WCHAR** keyPath) {
  if (!key) return kMrgNotFound;
  *key = nullptr;
  if (keyPath) *keyPath = nullptr;
  WCHAR path[tarnstore::kKeyPathCapacity];
  if (!pd_GetPaperMarginKeyPath(printer, model, path, tarnstore::kKeyPathCapacity)) return kMrgNotFound;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, key) != ERROR_SUCCESS) {
    // A first use seeds the new key from the model's machine key; a key that
    // exists, even empty, is never seeded again.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key, nullptr) !=
        ERROR_SUCCESS) {
      *key = nullptr;
      return kMrgKeyFailed;
    }
    WCHAR* templatePath = nullptr;
    if (mrg_BuildTemplateKeyPath(modelPath, &templatePath) != 1) {
      RegCloseKey(*key);
      *key = nullptr;
      return kMrgNotFound;
    }
    HKEY source = nullptr;
    // A model without a template key is no error: the new user key simply stays empty, and lookups
    // for its papers fall through to the next source.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, templatePath, 0, KEY_READ, &source) == ERROR_SUCCESS) {
      pd_CopyRegistryTree(*key, source);
      RegCloseKey(source);
    }
    GlobalFree(templatePath);
  }
  if (keyPath) {
    *keyPath = NewText(path);
    if (!*keyPath) {
      RegCloseKey(*key);
      *key = nullptr;
      return kMrgNoMemory;
    }
  }
  return 1;
}

namespace {

// The user's margin key (the caller closes it) and the value name of a paper.
std::int16_t OpenPaperValue(HANDLE printer, DddContext* model, LPCWSTR modelPath, WORD code, HKEY* key,
                            WCHAR name[16]) {
  // The name is written only on success, so callers must not use it after any other result.
  const std::int16_t rc = mrg_OpenUserMarginKey(printer, model, modelPath, key, nullptr);
  if (rc == 1) ValueName(code, name);
  return rc;
}

}  // namespace

std::int16_t mrg_ReadUserMargins(HANDLE printer, DddContext* model, LPCWSTR modelPath, WORD code, LONG stored[4]) {
  HKEY key = nullptr;
  WCHAR name[16];
  if (const std::int16_t rc = OpenPaperValue(printer, model, modelPath, code, &key, name); rc != 1) return rc;
  PaperMarginEntry entry{};
  DWORD size = kMarginEntrySize;
  const LSTATUS read = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&entry), &size);
  // Closed before the result is examined, so the failure return below cannot leak the key.
  RegCloseKey(key);
  // Only a whole entry is margins; a shorter or longer value is unreadable.
  if (read != ERROR_SUCCESS || size != kMarginEntrySize) return kMrgReadFailed;
  std::memcpy(stored, entry.margins, kMarginBytes);
  return 1;
}

std::int16_t mrg_WriteUserMargins(HANDLE printer, DddContext* model, LPCWSTR modelPath, WORD code,
                                  const LONG stored[4]) {
  HKEY key = nullptr;
  WCHAR name[16];
  if (const std::int16_t rc = OpenPaperValue(printer, model, modelPath, code, &key, name); rc != 1) return rc;
  // The whole entry is written, code included, although the value name already carries the code.
  // mrg_ReadUserMargins rejects a value of any other size, so storing the margins alone would make
  // them unreadable.
  PaperMarginEntry entry{};
  entry.paperCode = code;
  std::memcpy(entry.margins, stored, kMarginBytes);
  const LSTATUS written =
      RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&entry), kMarginEntrySize);
  RegCloseKey(key);
  return written == ERROR_SUCCESS ? 1 : kMrgWriteFailed;
}

std::int16_t mrg_GetUserMargins(HANDLE printer, DddContext* model, WORD code, LONG oriented[4], LPCWSTR modelPath,
                                int orientation) {
  LONG stored[4];
  const std::int16_t rc = mrg_ReadUserMargins(printer, model, modelPath, code, stored);
  return rc == 1 ? Orient(kToOriented, orientation, stored, oriented) : rc;
}

std::int16_t mrg_PutUserMargins(HANDLE printer, DddContext* model, WORD code, const LONG oriented[4],
                                LPCWSTR modelPath, int orientation) {
  LONG stored[4];
  const std::int16_t rc = Orient(kToStored, orientation, oriented, stored);
  return rc == 1 ? mrg_WriteUserMargins(printer, model, modelPath, code, stored) : rc;
}

// Clears one store, chosen by perUser. The printer's blob is simply deleted, while the user's key
// is deleted and then created again.
std::int16_t mrg_ResetMarginStore(HANDLE printer, DddContext* model, bool perUser, LPCWSTR) {
  if (!perUser) return pd_DeleteBlob(printer, tarnstore::kBlobPaperMarginArray) ? 1 : kMrgNotFound;
  WCHAR path[tarnstore::kKeyPathCapacity];
  if (!pd_GetPaperMarginKeyPath(printer, model, path, tarnstore::kKeyPathCapacity)) return kMrgNotFound;
  RegDeleteTreeW(HKEY_CURRENT_USER, path);
  HKEY key = nullptr;
  // The empty key has to exist afterwards. Without it, the next mrg_OpenUserMarginKey would take
  // this for a first use and copy the model's machine values back in.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return kMrgKeyFailed;
  RegCloseKey(key);
  return 1;
}

// --- lookup and checks -------------------------------------------------------------------------

std::int16_t mrg_GetMarginsForPaper(HANDLE printer, DddContext* model, WORD code, LONG oriented[4],
                                    LPCWSTR modelPath, const PaperMarginList* list, bool perUser, int orientation) {
  if (!oriented) return kMrgNotFound;
  // A failure in either store is not reported; the lookup just moves on. The list is consulted
  // even for perUser when the caller supplies one, and the defaults come last, so a paper nobody
  // stored still gets margins.
  if (perUser && mrg_GetUserMargins(printer, model, code, oriented, modelPath, orientation) == 1) return 1;
  if (list && mrg_GetMarginsFromList(printer, code, oriented, list, orientation) == 1) return 1;
  return mrg_SetDefaultMargins(oriented, orientation);
}

// Tests one pair of margins against one paper dimension. In mode 1 the stored margins are looked
// up, dims gives the size and index is 0 or 1 for the dimension. In mode 0 the caller passes
// margins in page order, g_paperSize gives the size and index names the side, 0 to 3. Bad
// arguments or a failed lookup give kMarginsUnchecked, which says nothing about the fit.
int mrg_CheckMarginsFit(HANDLE printer, const MarginSettings& settings, WORD code, int index, const LONG pageOrder[4],
                        const PaperDims* dims, const PaperMarginList* list, bool perUser, int mode) {
  int orientation = 0;
  if (!ReadOrientation(settings, &orientation)) return kMarginsUnchecked;
  LONG margins[4];
  PaperDims size{};
  bool leftRight;
  if (mode == 1) {
    if (!dims || index < 0 || index > 1) return kMarginsUnchecked;
    WCHAR* modelPath = ModelPath(settings.model);
    LONG oriented[4];
    const std::int16_t rc =
        mrg_GetMarginsForPaper(printer, settings.model, code, oriented, modelPath, list, perUser, orientation);
    if (modelPath) ddd_FreeBuffer(modelPath);
    if (rc != 1) return kMarginsUnchecked;
    ToPageOrder(oriented, margins);
    size = *dims;
    // Portrait: the width holds left and right; otherwise the length does.
    leftRight = (index == 0) == (orientation == 1);
  } else if (mode == 0) {
    if (!pageOrder || index < 0 || index > 3) return kMarginsUnchecked;
    if (!g_paperSize || !g_paperSize(settings, code, &size)) return kMarginsUnchecked;
    std::memcpy(margins, pageOrder, sizeof margins);
    // In page order 0 is left and 2 is right. Either side selects the whole pair, since changing
    // one margin affects the room left for both.
    leftRight = index == 0 || index == 2;
  } else {
    return kMarginsUnchecked;
  }
  const LONG width = size.width, length = size.length;
  // In mode 1 this makes index 0 test the width and index 1 the length, whatever the orientation.
  // For 2100 x 2970 in portrait, index 0 holds left plus right against 2100; in the other
  // orientation it holds top plus bottom against 2100, and index 1 left plus right against 2970.
  if (leftRight) return PairFits(margins[0], margins[2], orientation == 1 ? width : length);
  return PairFits(margins[1], margins[3], orientation == 1 ? length : width);
}

// Works in passes: collect the user and custom paper codes from the model's records, fetch their
// sizes, then check both dimensions of each. The codes array is cleared only after the first two
// passes succeed, so an early kMarginsUnchecked return leaves the caller's array as it was.
int mrg_FindOversizedMargins(HANDLE printer, void* devmode, void* printerData, DddContext* model, bool perUser,
                             WORD codes[kMaxResetPapers]) {
  if (!model || !codes) return kMarginsUnchecked;
  const MarginSettings settings{model, devmode, printerData};
  WORD kept[kMaxResetPapers] = {};
  int keptCount = 0;
  const WORD records = ddd_GetRecordCount(&model->primary, kPaperRecordKind);
  // Record numbers start at 1. Collecting stops once kMaxResetPapers codes are kept, which also
  // keeps the writes to kept within its bounds.
  for (WORD n = 1; n <= records && keptCount < kMaxResetPapers; ++n) {
    DddRecord* record = nullptr;
    if (ddd_LoadRecord(0, &model->primary, &model->shared, kPaperRecordKind, n, &record) != kDddOk || !record)
      return kMarginsUnchecked;
    // The id is copied out first because the record is freed on the next line.
    const WORD code = record->id;
    ddd_FreeRecordOfType(&record, kRecOwnType);
    if (utl_IsUserOrCustomPaperCode(code)) kept[keptCount++] = code;
  }
  PaperDims dims[kMaxResetPapers];
  for (int i = 0; i < keptCount; ++i)
    if (!g_paperSize || !g_paperSize(settings, kept[i], &dims[i])) return kMarginsUnchecked;
  std::memset(codes, 0, kMaxResetPapers * sizeof(WORD));
  PaperMarginList* list = mrg_LoadMarginList(printer);
  if (!list) return kMarginsUnchecked;
  int result = kMarginsFit;
  for (int i = 0; i < keptCount; ++i) {
    // A size that cannot even hold the default margins (a size nobody set,
    // 0 x 0) has no margins a reset could mend: there is nothing to check,
    // and a reset would only be asked for again at every opening.
    if (!HoldsDefaultMargins(dims[i])) continue;
    for (int axis = 0; axis < 2; ++axis) {
      const int fit = mrg_CheckMarginsFit(printer, settings, kept[i], axis, nullptr, &dims[i], list, perUser, 1);
      if (fit == kMarginsDoNotFit) {
        // Stored at the paper's own position, not packed. If only the second kept paper fails,
        // codes is {0, code, 0, ...}, so readers must skip zeros and not stop at the first one.
        codes[i] = kept[i];
        result = kMarginsDoNotFit;
      } else if (fit == kMarginsUnchecked) {
        result = kMarginsUnchecked;
        break;
      }
    }
  }
  mrg_FreeMarginList(list);
  return result;
}

// Writes the defaults for each nonzero code and returns 1 or 0. Per user, each paper goes to the
// registry at once, so a failure midway leaves the earlier ones reset. For the printer, changes
// gather in the list and are saved once, so a failure before the save leaves the blob untouched.
int mrg_ResetMarginsOfPapers(HANDLE printer, const MarginSettings& settings, bool perUser,
                             const WORD codes[kMaxResetPapers]) {
  if (!codes) return 0;
  int orientation = 0;
  LONG oriented[4];
  if (!ReadOrientation(settings, &orientation) || mrg_SetDefaultMargins(oriented, orientation) != 1) return 0;
  WCHAR* modelPath = ModelPath(settings.model);
  PaperMarginList* list = perUser ? nullptr : mrg_LoadMarginList(printer);
  // The per-user path needs no list; for the printer a null list means memory ran out, and the
  // loop is skipped.
  bool ok = perUser || list;
  bool changed = false;
  for (int i = 0; ok && i < kMaxResetPapers; ++i) {
    if (!codes[i]) continue;
    ok = (perUser ? mrg_PutUserMargins(printer, settings.model, codes[i], oriented, modelPath, orientation)
                  : mrg_PutMarginsToList(printer, codes[i], oriented, list, orientation)) == 1;
    changed = true;
  }
  // With no codes to reset the list may be empty, and mrg_SaveMarginList would report that as a
  // failure. Once something was put in, the list holds at least one entry.
  if (ok && list && changed) ok = mrg_SaveMarginList(printer, list) == 1;
  if (list) mrg_FreeMarginList(list);
  if (modelPath) ddd_FreeBuffer(modelPath);
  if (!ok) return 0;
  tarncore::FidValueHolder store;
  // Records in the settings which store now applies, 1 for the user's and 0 for the printer's. It
  // comes last, so the setting changes only after the margins themselves were written.
  store.SetRaw(perUser ? 1 : 0);
  return fid_SetValue(kFidMarginStore, settings.devmode, settings.printerData, tarndm::kTypeByte, 1, store.bytes) ==
                 tarndm::kDmaOk
             ? 1
             : 0;
}

// --- the warning ----------------------------------------------------------------------------------

int mrg_FormatDefaultMargin(HMODULE resources, WCHAR** text) {
  if (!text) return 0;
  *text = nullptr;
  LONG oriented[4];
  mrg_SetDefaultMargins(oriented, 1);
  WCHAR* number = nullptr;
  // One side is enough for the text because all four defaults are equal. The number is a separate
  // allocation, freed once it has been copied into the result.
  if (!uiu_FormatItemValue(&number, 1, true, tarndm::kTypeInt32, oriented[0])) return 0;
  *text = NewText(tarncore::Format(u"%s %s", number, LoadText(resources, kIdsMillimetre)));
  GlobalFree(number);
  return *text ? 1 : 0;
}

// Builds the paper's display name as new text for GlobalFree. Code 256 takes its name from the
// model's record and custom codes take name and size from the settings; any other code fails.
int mrg_FormatPaperName(HMODULE resources, const MarginSettings& settings, WORD code, WCHAR** text) {
  if (!text) return 0;
  *text = nullptr;
  std::u16string paper;
  if (code == 256) {
    DddRecord* record = nullptr;
    if (!settings.model || ddd_LoadRecordAt(0, &settings.model->primary, &settings.model->shared, kPaperRecordKind,
                                            code, 0, &record) != kDddOk ||
        !record)
      return 0;
    const auto* p = dynamic_cast<const DddPaperRecord*>(record);
    if (p && p->name.s) paper = p->name.s;
    // The name was copied into paper before this, because it goes away with the record. After the
    // free, p is only compared with null, never followed.
    ddd_FreeRecordOfType(&record, kRecOwnType);
    if (!p) return 0;
  } else if (utl_IsCustomPaperCode(code)) {
    const WORD slot = utl_CustomPaperSlot(code);
    // Slot 3 reads ids 5932, 5892 and 5912. Slot 20 would read 5909 as a width, which is the first
    // length, so larger slots are refused.
    if (slot >= kCustomSlotCount) return 0;
    tarncore::FidValueHolder name, width, length;
    std::uint16_t nameType = 0, widthType = 0, lengthType = 0;
    if (!ReadSetting(settings, static_cast<std::uint16_t>(kFidCustomName + slot), &name, &nameType) ||
        !ReadSetting(settings, static_cast<std::uint16_t>(kFidCustomWidth + slot), &width, &widthType) ||
        !ReadSetting(settings, static_cast<std::uint16_t>(kFidCustomLength + slot), &length, &lengthType) ||
        nameType != tarndm::kTypeString)
      return 0;
    const auto* nameText = static_cast<const WCHAR*>(name.Pointer());
    // Integer division drops the last digit: a width of 2105 is shown as 210. A null name pointer
    // becomes an empty name, leaving just the size in brackets.
    paper = tarncore::Format(u"%s (%u%s%u%s)", nameText ? nameText : u"", fid_ValueToDword(widthType, &width) / 10,
                             LoadText(resources, kIdsDimensionJoint), fid_ValueToDword(lengthType, &length) / 10,
                             LoadText(resources, kIdsMillimetre));
  } else {
    return 0;
  }
  *text = NewText(tarncore::Format(u"%s %s", paper, LoadText(resources, kIdsPaperWord)));
  return *text ? 1 : 0;
}

// Writes one line per nonzero code and hands the text over in one of three ways: added to the
// caller's text, returned bare, or set into the message messageId names. append takes precedence
// over messageId. With no codes it returns 1 and leaves *text alone, so success does not imply a
// new text.
int mrg_ReportResetMargins(HMODULE resources, const MarginSettings& settings, int messageId,
                           const WORD codes[kMaxResetPapers], WCHAR** text, bool append) {
  if (!codes || !text) return 0;
  bool any = false;
  for (int i = 0; i < kMaxResetPapers; ++i) any = any || codes[i] != 0;
  if (!any) return 1;
  WCHAR* margin = nullptr;
  if (!mrg_FormatDefaultMargin(resources, &margin)) return 0;
  const std::u16string line = LoadText(resources, kIdsResetLine);
  std::u16string lines;
  bool ok = true;
  for (int i = 0; ok && i < kMaxResetPapers; ++i) {
    if (!codes[i]) continue;
    WCHAR* paper = nullptr;
    ok = mrg_FormatPaperName(resources, settings, codes[i], &paper) != 0;
    // One paper that cannot be named gives up the whole report, so the user never sees a list with
    // a paper silently left out.
    if (!ok) break;
    WCHAR out[kReportTextChars] = {};
    utl_FormatPositional(out, kReportTextChars, line.c_str(), paper, margin);
    lines += out;
    GlobalFree(paper);
  }
  GlobalFree(margin);
  if (!ok) return 0;
  std::u16string result;
  if (append) {
    // The caller's text grows into a new text; the old one is freed.
    result = (*text ? std::u16string(*text) : std::u16string()) + lines;
  } else if (messageId == kReportReturnText) {
    // Cut to the length that fits a buffer of kReportTextChars with its terminator. The append
    // path has no such limit.
    result = lines.substr(0, kReportTextChars - 1);
  } else {
    const std::u16string format = LoadText(resources, static_cast<UINT>(messageId));
    // Without the message there is nothing to set the lines into, so an absent string counts as
    // failure here.
    if (format.empty()) return 0;
    WCHAR out[kReportTextChars] = {};
    utl_FormatPositional(out, kReportTextChars, format.c_str(), lines);
    result = out;
  }
  WCHAR* copy = NewText(result);
  if (!copy) return 0;
  // Freed only after the new copy exists, so a failure leaves the caller's text valid. It must
  // therefore come from GlobalAlloc. Without append the old pointer is overwritten and not freed,
  // so the caller must not leave a text it still owns there.
  if (append && *text) GlobalFree(*text);
  *text = copy;
  return 1;
}
