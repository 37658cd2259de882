// Display units and the sheet state.

#include "tarnui/ui_units.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "tarncore/utils.h"
#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/resource.h"
#include "tarnui/option_list.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/winlocale.h"
#include "tarnplat/winuser.h"

namespace {

// Converts item values between stored and shown form, reads a sheet's flags and unit, and formats
// numbers as text. The item's id picks the conversion: tenths ids scale by ten, power ids step
// through doublings of a base, others pass through. pg_LoadSheetFlags has to run before
// pg_LoadMeasureSystem, because a flag decides whether the locale is asked; the getters then read
// the filled sheet state. A window gives up its sheet state while its session record is in the
// live set, which g_windowsLock guards.
bool IsTenthsId(std::uint16_t id) { return id == 268 || id == 269 || id == 311 || id == 324 || id == 1856; }
bool IsPowerId(std::uint16_t id) { return id >= 392 && id <= 403; }

// The base repeats with a period of three ids: 392 gives 1, 393 gives 256, 394 gives 65536, 395
// gives 1 again. Expects an id that passed IsPowerId.
std::int64_t PowerBase(std::uint16_t id) {
  switch ((id - 392) % 3) {
    case 0: return 1;
    case 1: return 256;
    default: return 65536;
  }
}

// Keeps the largest base inside 64 bits: 65536 << 40 is 2^56, which Clamp32 can still cut to 32
// bits.
constexpr int kMaxShift = 40;

std::int32_t Clamp32(std::int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

std::mutex g_windowsLock;
}  // namespace

// Returns 1 when the id has a conversion. For other ids *out still receives the value unchanged
// but the result is 0, the same as for a null pointer, where *out is left alone.
int uiu_ConvertDisplayValue(int direction, std::uint16_t id, std::uint16_t valueType, const void* value,
                            std::int32_t* out) {
  if (!value || !out) return 0;
  std::int32_t v = 0;
  if (IsPowerId(id) || id == 1856) {
    std::memcpy(&v, value, 4);
  } else {
    // Other ids are read as signed 16-bit, so two bytes at value are enough and 0xFFFF arrives as
    // -1.
    std::int16_t s = 0;
    std::memcpy(&s, value, 2);
    v = s;
  }
  if (IsTenthsId(id)) {
    if (direction == tarnui::kShownToStored) {
      std::int64_t stored = static_cast<std::int64_t>(v) * 10;
      if (id == 1856) {
        // The product has to fit the item's 16-bit type: 7000 shown makes 70000, stored as 65535
        // for type 3 and 32767 for type 2.
        if (valueType == 3) stored = stored < 0 ? 0 : (stored > 65535 ? 65535 : stored);
        if (valueType == 2) stored = stored < -32768 ? -32768 : (stored > 32767 ? 32767 : stored);
      }
      *out = Clamp32(stored);
    } else {
      *out = v / 10;  // truncates toward zero
    }
    return 1;
  }
  if (IsPowerId(id)) {
    const std::int64_t f = PowerBase(id);
    if (direction == tarnui::kShownToStored) {
      // Values below -3 store half the base: 128 for base 256, and 0 for base 1 by integer
      // division.
      if (v < -3) {
        *out = static_cast<std::int32_t>(f / 2);
      } else {
        const int shift = v + 3 > kMaxShift ? kMaxShift : v + 3;
        *out = Clamp32(f << shift);
      }
    } else {
      if (v < f) {
        *out = -4;
      } else {
        // Finds the smallest step whose power reaches v, so values in between round up: with base
        // 256, 300 is above 256 (step -3) but not above 512 (step -2), and -2 is shown. Converting
        // that back stores 512, not 300.
        int g = -3;
        while (g + 3 < kMaxShift && (f << (g + 3)) < v) ++g;
        *out = g;
      }
    }
    return 1;
  }
  *out = v;
  return 0;
}

std::int32_t uiu_StoredToDisplay(std::int32_t value, std::uint16_t id) {
  std::int32_t shown = utl_MmTenthsToInchHundredths(value);
  if (id == 268 || id == 269 || id == 324) shown = shown < -19 ? -19 : (shown > 19 ? 19 : shown);
  return shown;
}

std::int32_t uiu_DisplayToStored(std::int32_t value) { return utl_InchHundredthsToMmTenths(value); }

int uiu_TestSheetFlag(const tarnui::SheetState* sheet, DWORD flag) {
  if (!sheet) return 0;
  const ModelFeatureBits copy = sheet->flags;
  return utl_TestFeatureBit(&copy, flag) ? 1 : 0;
}

// The level-two flag counts only together with the base flag; without the latter the level is 0.
// The result tells just whether both pointers were given, so level 0 still returns 1.
int uiu_GetFeatureLevel(const tarnui::SheetState* sheet, int* level) {
  if (!sheet || !level) return 0;
  *level = !uiu_TestSheetFlag(sheet, tarnui::kSheetFlagFeatureLevel) ? 0
           : uiu_TestSheetFlag(sheet, tarnui::kFeatureLevelTwo)      ? 2
                                                                      : 1;
  return 1;
}

int uiu_GetModeFromItem4359(int flag, void* devmode, void* printerData, const tarnui::SheetState* sheet) {
  if (!flag || !devmode || !printerData || !sheet) return 0;
  if (uiu_TestSheetFlag(sheet, tarnui::kFeatureFinisherModeThree)) return 3;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder value;
  if (fid_GetValue(tarnui::kFidFinisherKind, devmode, printerData, &type, &size, &value) != tarndm::kDmaOk) return 0;
  const std::uint32_t kind = fid_ValueToDword(type, &value);
  return kind == 3 || kind == 4 ? 2 : 1;
}

bool uiu_GetUnitFlags(const tarnui::SheetState* sheet, std::int32_t flags[2]) {
  if (!sheet || !flags) return false;
  std::int16_t unit = 0;
  if (!pg_GetUnit(sheet, &unit)) return false;
  flags[0] = uiu_TestSheetFlag(sheet, tarnui::kFeatureUnitChoice) && unit == 1 ? 1 : 0;
  flags[1] = uiu_TestSheetFlag(sheet, tarnui::kFeatureRoundRanges);
  return true;
}

int pg_GetUnit(const tarnui::SheetState* sheet, std::int16_t* out) {
  if (!sheet || !out || sheet->unit < 0) return 0;
  *out = sheet->unit;
  return 1;
}

int pg_LoadMeasureSystem(tarnui::SheetState* sheet) {
  if (!sheet) return 0;
  sheet->unit = 0;
  if (!uiu_TestSheetFlag(sheet, tarnui::kSheetFlagMeasureSystem)) return 1;
  WCHAR measure[4] = {};
  // LOCALE_IMEASURE yields "1" for the U.S. system and "0" for metric; a failed query leaves the
  // unit at 0 too.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, 4) > 0 && measure[0] == u'1') sheet->unit = 1;
  return 1;
}

int pg_LoadSheetFlags(tarnui::SheetState* sheet, DddContext* model) {
  if (!sheet || !model) return 0;
  return utl_GetModelFeatureBits(&model->primary, &sheet->flags) ? 1 : 0;
}

namespace {
std::set<const void*>& SessionRecords() {
  static std::set<const void*> records;
  return records;
}
}  // namespace

void pg_SetSessionRecordLive(const void* record, bool live) {
  if (!record) return;
  std::lock_guard<std::mutex> hold(g_windowsLock);
  if (live)
    SessionRecords().insert(record);
  else
    SessionRecords().erase(record);
}

bool pg_IsSessionRecord(const void* record) {
  if (!record) return false;
  std::lock_guard<std::mutex> hold(g_windowsLock);
  return SessionRecords().count(record) != 0;
}

tarnui::SheetState* pg_GetSheetState(HWND window) {
  if (!window || !IsWindow(window)) return nullptr;
  // Other dialogs may keep their own data in DWLP_USER, so the pointer is looked up in the live
  // set before it is read through.
  const auto* record = reinterpret_cast<const void*>(GetWindowLongPtrW(window, DWLP_USER));
  if (!pg_IsSessionRecord(record)) return nullptr;
  // The session record's first field is the sheet state.
  return *static_cast<tarnui::SheetState* const*>(record);
}

// On success the caller owns *out and releases it with GlobalFree; on failure it is null. For
// example, -1234 with two decimals becomes "-12.34".
int uiu_FormatFixedPoint(WCHAR** out, int decimals, bool isSigned, DWORD formatFlags, std::int32_t value) {
  if (!out) return 0;
  *out = nullptr;
  constexpr int kMaxDecimals = 9;
  if (!(formatFlags & tarnui::kFormatFixedPoint) || decimals < 1 || decimals > kMaxDecimals) return 0;
  // The magnitude is taken in 64 bits, so the sign survives even for the
  // smallest 32-bit value.
  const bool negative = isSigned && value < 0;
  // Going through 32-bit unsigned avoids sign extension: an unsigned item holding the bits of -1
  // formats as 4294967295.
  const std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(value))
                                           : static_cast<std::uint64_t>(static_cast<std::uint32_t>(value));
  std::uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const std::uint64_t whole = magnitude / scale, fraction = magnitude % scale;
  WCHAR sign[8] = {};
  HMODULE resources = utl_GetResourceModule();
  if (!resources || LoadStringW(resources, tarnui::kIdsDecimalSign, sign, 8) <= 0) sign[0] = u'.';
  std::u16string text = negative ? u"-" : u"";
  for (char c : std::to_string(whole)) text.push_back(static_cast<char16_t>(c));
  if (!(formatFlags & tarnui::kFormatDropZeroFraction) || fraction != 0) {
    const std::string digits = std::to_string(fraction);
    text.push_back(sign[0]);
    // Restores the zeros lost in the remainder: 5 with two decimals has fraction "5" and needs one
    // zero for "0.05". The fraction is below scale, so its digits cannot outnumber decimals.
    text.append(static_cast<std::size_t>(decimals) - digits.size(), u'0');
    for (char c : digits) text.push_back(static_cast<char16_t>(c));
  }
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (text.size() + 1) * sizeof(WCHAR)));
  if (!copy) return 0;
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  *out = copy;
  return 1;
}

int uiu_FormatItemValue(WCHAR** out, int decimals, bool isSigned, std::uint16_t valueType, std::int32_t value) {
  if (!out) return 0;
  *out = nullptr;
  if (decimals != 0) return uiu_FormatFixedPoint(out, decimals, isSigned, tarnui::kFormatFixedPoint, value);
  constexpr std::size_t kValueChars = 24;
  auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, kValueChars * sizeof(WCHAR)));
  if (!text) return 0;
  tarncore::FidValueHolder holder;
  holder.SetRaw(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
  if (!opt_FormatValue(valueType, &holder, text, kValueChars)) {
    GlobalFree(text);
    return 0;
  }
  *out = text;
  return 1;
}

std::uint16_t uiu_GetColorKind(DddContext* model) {
  const std::uint16_t kind = opt_GetModelColorKind(model);
  if (kind == tarnui::kModelColourUnknown) return tarnui::kModelColourUnknown;
  return kind == tarnui::kModelColourClassOther ? tarnui::kColourKindClassOne : tarnui::kColourKindOtherClass;
}

std::uint16_t uiu_GetColorModeState(void* devmode, DddContext* model) {
  const std::uint16_t kind = uiu_GetColorKind(model);
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder mode;
  if (kind == tarnui::kModelColourUnknown ||
      fid_GetValue(tarnui::kColourModeId, devmode, nullptr, &type, &size, &mode) != tarndm::kDmaOk)
    return tarnui::kModelColourUnknown;
  // Class one gives state one whatever the mode holds, yet the mode must have been readable, since
  // a failed read has already returned unknown above.
  return kind == tarnui::kColourKindClassOne || fid_ValueToDword(type, &mode) == 1 ? tarnui::kColourStateOne
                                                                                 : tarnui::kColourStateTwo;
}
