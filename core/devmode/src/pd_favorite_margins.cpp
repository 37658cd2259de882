// The paper margins kept with a favourite: the margins in effect for each
// paper of the model when the favourite was saved, where they differ from
// the default.
#include <cstring>

#include "favorite_store.h"
#include "tarncore/data_model.h"
#include "tarndm/dma_internal.h"
#include "tarnmodel/ddd_format.h"
#include "tarnstore/pd_user.h"
#include "tarnui/margins.h"

using namespace tarndevmode;

namespace {

constexpr int kToStored = 1;
constexpr int kToOriented = 2;
constexpr DWORD kMarginBytes = sizeof(PaperMarginEntry::margins);
constexpr int kModelPathSelector = 0;  // model section 30: the template key path

// A paper code as a value name.
constexpr DWORD kCodeNameChars = 8;

// Converts a stored 16-byte value to the oriented order.
int OrientStored(const BYTE* stored, DWORD size, int orientation, LONG margins[4]) {
  // Only a value of exactly four LONGs counts as margins; a shorter one would leave part of the
  // array unset.
  if (size != kMarginBytes || !margins) return 0;
  LONG values[4];
  std::memcpy(values, stored, kMarginBytes);
  // The conversion reports success as 0, which is turned into this file's 1.
  return dmr_OrientMarginRecord(kToOriented, orientation, values, margins) == 0 ? 1 : 0;
}

bool SameMargins(const LONG a[4], const LONG b[4]) { return std::memcmp(a, b, kMarginBytes) == 0; }

}  // namespace

// Margins arrive in the order of the given orientation and are converted to the stored order, so
// reading must name an orientation too.
int pd_WriteFavoriteMargin(HANDLE printer, DddContext* ctx, WORD n, int orientation, LPCWSTR valueName,
                           const LONG margins[4]) {
  LONG stored[4];
  if (!margins || dmr_OrientMarginRecord(kToStored, orientation, margins, stored) != 0) return 0;
  WCHAR key[favorite::kKeyChars];
  favorite::KeyPath(n, true, key);
  return pd_WriteUserValue(printer, ctx, stored, kMarginBytes, REG_BINARY, key, valueName);
}

int pd_WriteFavoriteMarginCount(HANDLE printer, DddContext* ctx, WORD n, DWORD count) {
  WCHAR key[favorite::kKeyChars];
  favorite::KeyPath(n, true, key);
  return pd_WriteUserValue(printer, ctx, &count, sizeof count, REG_DWORD, key, kFavoriteMarginCountValue);
}

DWORD pd_ReadFavoriteMarginCount(HANDLE printer, DddContext* ctx, WORD n) {
  WCHAR key[favorite::kKeyChars];
  favorite::KeyPath(n, true, key);
  DWORD count = 0, size = sizeof count;
  // A missing or wrongly sized count reads as 0, the same as a favourite saved with no differing
  // margins.
  if (pd_ReadUserValue(printer, ctx, &count, &size, nullptr, key, kFavoriteMarginCountValue) != 0 ||
      size != sizeof count)
    return 0;
  return count;
}

int pd_DeleteFavoriteMargins(HANDLE printer, DddContext* ctx, WORD n) {
  WCHAR key[favorite::kKeyChars];
  favorite::KeyPath(n, true, key);
  return pd_DeleteUserSubkey(printer, ctx, key);
}

int pd_OpenFavoriteMarginKey(HANDLE printer, DddContext* ctx, HKEY* out, WORD n) {
  WCHAR key[favorite::kKeyChars];
  favorite::KeyPath(n, true, key);
  return pd_OpenUserKey(printer, ctx, key, out);
}

int pd_ReadMarginValueAt(HANDLE, HKEY key, DWORD index, int orientation,
                         WCHAR valueName[tarndevmode::kMarginValueNameChars], LONG margins[4]) {
  if (!key || !valueName) return 0;
  BYTE stored[kMarginBytes];
  DWORD chars = kMarginValueNameChars, size = sizeof stored;
  // Data over 16 bytes makes the call fail instead of overrunning the buffer. The count value
  // lives in the same key and is four bytes long, so its index also gives 0: a 0 does not prove
  // the end of the values.
  if (RegEnumValueW(key, index, valueName, &chars, nullptr, nullptr, stored, &size) != ERROR_SUCCESS) return 0;
  return OrientStored(stored, size, orientation, margins);
}

int pd_ReadMarginValue(HANDLE, HKEY key, LPCWSTR valueName, int orientation, LONG margins[4]) {
  if (!key) return 0;
  BYTE stored[kMarginBytes];
  DWORD size = sizeof stored;
  if (RegQueryValueExW(key, valueName, nullptr, nullptr, stored, &size) != ERROR_SUCCESS) return 0;
  return OrientStored(stored, size, orientation, margins);
}

int pd_SaveFavoriteMargins(HANDLE printer, DddContext* ctx, bool perUser, WORD n, int orientation) {
  LONG defaults[4];
  if (!ctx || mrg_SetDefaultMargins(defaults, orientation) != 1) return 0;
  WCHAR* modelPath = nullptr;
  if (ddd_GetRegistryPath(&ctx->primary, kModelPathSelector, &modelPath) != kDddOk || !modelPath) return 0;
  tarnui::PaperMarginList* list = mrg_LoadMarginList(printer);
  int result = 0;
  if (list) {
    // Old values go first, otherwise a paper that has returned to its default margins would keep
    // its former entry.
    pd_DeleteFavoriteMargins(printer, ctx, n);  // there may be none yet
    DWORD count = 0;
    bool ok = true;
    const WORD papers = ddd_GetRecordCount(&ctx->primary, tarnmodel::kKindPaper);
    // Paper records are numbered from 1.
    for (WORD i = 1; ok && i <= papers; ++i) {
      DddRecord* record = nullptr;
      ok = ddd_LoadRecord(0, &ctx->primary, &ctx->shared, tarnmodel::kKindPaper, i, &record) == kDddOk && record;
      if (!ok) break;
      // The code is copied out because the record is freed on the next line.
      const WORD code = record->id;
      ddd_FreeRecordOfType(&record, kRecOwnType);
      LONG margins[4];
      ok = mrg_GetMarginsForPaper(printer, ctx, code, margins, modelPath, list, perUser, orientation) == 1;
      // Papers at their defaults are neither written nor counted. If of the codes 1, 9 and 11 only
      // 9 differs, the key receives one value named "9" and a count of 1.
      if (!ok || SameMargins(margins, defaults)) continue;
      WCHAR name[kCodeNameChars];
      wsprintfW(name, u"%u", static_cast<unsigned>(code));
      ok = pd_WriteFavoriteMargin(printer, ctx, n, orientation, name, margins) == 1;
      ++count;
    }
    // The count is written last and only when every paper succeeded. Both paths then free the list
    // and the model path.
    if (ok) result = pd_WriteFavoriteMarginCount(printer, ctx, n, count);
    mrg_FreeMarginList(list);
  }
  ddd_FreeBuffer(modelPath);
  return result;
}
