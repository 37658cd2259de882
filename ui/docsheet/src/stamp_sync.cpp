// The settings' stamp and the user's stamp store.

#include "tarnui/stamp_sync.h"

#include <cstring>

#include "tarncore/fid.h"
#include "tarncore/fid_number.h"
#include "tarndm/dm_core.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/winstr.h"
#include "tarnui/main_page.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

namespace tarnui {
namespace {

// Moves a stamp between the document settings and the user's stamp store, and settles the two when
// they disagree. stp_BuildStampDefinition gathers the settings into one StampDefinition;
// stp_SelectStamp goes the other way, reading a stamp and writing its fields into the settings.
// stp_SyncStampList builds the definition, compares it with the store, then saves it or calls
// stp_SelectStamp to reload or clear the settings. The helpers report failure as false, so both
// directions run as && chains that stop at the first failure. Nothing is kept here between calls.
bool ReadText(void* devmode, void* printerData, std::uint16_t id, WCHAR* out, int capacity) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk || type != tarndm::kTypeString)
    return false;
  const auto* text = static_cast<const WCHAR*>(holder.Pointer());
  if (!text) return false;
  // Cuts a longer text to capacity - 1 characters and still ends it with a null.
  lstrcpynW(out, text, capacity);
  return true;
}

// Leaves *out untouched unless the setting reads, has the font type and yields a pointer.
bool ReadFont(void* devmode, void* printerData, LOGFONTW* out) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(kFidStampFont, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk ||
      type != tarndm::kTypeLogFont || !holder.Pointer())
    return false;
  std::memcpy(out, holder.Pointer(), sizeof *out);
  return true;
}

bool WriteText(void* devmode, void* printerData, std::uint16_t id, const WCHAR* text) {
  // The size is in bytes and counts the terminator: with two-byte characters, "Draft" gives (5 +
  // 1) * 2 = 12.
  const auto size = static_cast<std::int32_t>((lstrlenW(text) + 1) * sizeof(WCHAR));
  // Takes the address of the text pointer, not the text itself; stp_SelectStamp passes its font
  // the same way.
  return fid_SetValue(id, devmode, printerData, tarndm::kTypeString, size, &text) == 0;
}

// Written with the value type the setting has.
bool WriteNumber(void* devmode, void* printerData, std::uint16_t id, std::uint64_t value) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  // This read serves to learn the type; a setting that cannot be read is not written.
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return false;
  return fid_SetValueTypedV(devmode, printerData, id, type, tarncore::FidArg(value)) == 0;
}

// Keeps the low 16 bits, so 0x12345 is stored as 0x2345. Copying bytes makes the write independent
// of the field's declared type and alignment.
void PutWord(void* at, std::int64_t value) {
  const WORD word = static_cast<WORD>(value);
  std::memcpy(at, &word, sizeof word);
}

// The unsigned result widens without a sign: bytes FF FF reach WriteNumber as 65535, not -1.
WORD GetWord(const void* at) {
  WORD word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Returns the button pressed, which the sync compares with IDOK.
int Warn(HWND page, UINT message, UINT buttons) {
  return uiu_ShowResourceMessage(page, static_cast<int>(kIdsDetailsCaption), nullptr, MB_ICONWARNING | buttons,
                                 static_cast<int>(message), nullptr);
}

}  // namespace
}  // namespace tarnui

using namespace tarnui;

// Returns 1 with *out filled, or 0 with *out unchanged.
int stp_BuildStampDefinition(HWND, DddContext*, void* devmode, void* printerData, tarnstore::StampDefinition* out) {
  if (!devmode || !out) return 0;
  tarnstore::StampDefinition stamp;
  // Clears padding and the unused ends of the strings too, since the whole structure is copied out
  // below.
  std::memset(&stamp, 0, sizeof stamp);
  auto* bytes = reinterpret_cast<BYTE*>(&stamp);
  std::int64_t colour = 0, flagA = 0, frame = 0, position = 0, flagB = 0, choice = 0, bitmapSize = 0;
  // Read in the stored order; the frame and the colour choice take two
  // bytes each in the stored form.
  const bool read =
      ReadText(devmode, printerData, kFidStampName, stamp.record.name, tarnstore::kStampNameChars) &&
      ReadText(devmode, printerData, kFidStampText, stamp.record.text, tarnstore::kStampTextChars) &&
      fid_GetNumber(kFidStampColour, devmode, printerData, &colour) &&
      fid_GetNumber(kFidStampTransparent, devmode, printerData, &flagA) &&
      fid_GetNumber(kFidStampFrame, devmode, printerData, &frame) &&
      fid_GetNumber(kFidStampAlignment, devmode, printerData, &position) &&
      fid_GetNumber(kFidStampRepeat, devmode, printerData, &flagB) &&
      fid_GetNumber(kFidStampColourChoice, devmode, printerData, &choice) &&
      ReadFont(devmode, printerData, &stamp.record.font) &&
      fid_GetNumber(kFidStampScale, devmode, printerData, &bitmapSize) &&
      ReadText(devmode, printerData, kFidStampBitmapPath, stamp.bitmapPath,
               static_cast<int>(sizeof stamp.bitmapPath / sizeof stamp.bitmapPath[0]));
  if (!read) return 0;
  stamp.record.setting012D = static_cast<DWORD>(colour);
  PutWord(bytes + offsetof(StampRecord, setting012C), choice);
  // Nonzero becomes 1, so a setting of 2 comes back from stp_SelectStamp as 1.
  stamp.record.bit0507 = flagA ? 1 : 0;
  PutWord(bytes + offsetof(StampRecord, setting012E), frame);
  stamp.record.setting012F = static_cast<WORD>(position);
  stamp.record.bit0508 = flagB ? 1 : 0;
  stamp.setting0740 = static_cast<WORD>(bitmapSize);
  // Reached after every read has succeeded, so the caller never sees a half-filled stamp.
  std::memcpy(out, &stamp, sizeof stamp);
  return 1;
}

int stp_SelectStamp(LPCWSTR name, HWND page, int mode, DddContext* model, void* devmode, void* printerData) {
  const SheetState* sheet = pg_GetSheetState(page);
  if (!devmode) return kSelectStampWriteFailed;
  tarnstore::StampDefinition stamp;
  std::memset(&stamp, 0, sizeof stamp);
  // An empty name counts as no name; both reach the store as null.
  const LPCWSTR wanted = name && name[0] ? name : nullptr;
  if (stm_ReadStamp(sheet ? sheet->printer : nullptr, wanted, &stamp, mode == kSelectStampBuiltin, model) !=
      tarnstore::kStmDone)
    return kSelectStampUnreadable;
  // Clearing blanks just the name and text; the other fields still come from the stamp read above.
  // The empty name is what makes a later stp_SyncStampList return early.
  if (mode == kSelectStampClear) {
    stamp.record.name[0] = 0;
    stamp.record.text[0] = 0;
  }
  const auto* bytes = reinterpret_cast<const BYTE*>(&stamp);
  const LOGFONTW* font = &stamp.record.font;
  // Writes run in this order and are not undone: if the font fails, the name, text and numbers
  // before it are already changed.
  const bool written =
      WriteText(devmode, printerData, kFidStampName, stamp.record.name) &&
      WriteText(devmode, printerData, kFidStampText, stamp.record.text) &&
      WriteNumber(devmode, printerData, kFidStampColour, stamp.record.setting012D) &&
      WriteNumber(devmode, printerData, kFidStampTransparent, stamp.record.bit0507 ? 1 : 0) &&
      WriteNumber(devmode, printerData, kFidStampFrame, GetWord(bytes + offsetof(StampRecord, setting012E))) &&
      WriteNumber(devmode, printerData, kFidStampAlignment, stamp.record.setting012F) &&
      WriteNumber(devmode, printerData, kFidStampRepeat, stamp.record.bit0508 ? 1 : 0) &&
      WriteNumber(devmode, printerData, kFidStampColourChoice, GetWord(bytes + offsetof(StampRecord, setting012C))) &&
      fid_SetValue(kFidStampFont, devmode, printerData, tarndm::kTypeLogFont, sizeof *font, &font) == 0 &&
      WriteNumber(devmode, printerData, kFidStampScale, stamp.setting0740) &&
      WriteText(devmode, printerData, kFidStampBitmapPath, stamp.bitmapPath);
  return written ? kSelectStampDone : kSelectStampWriteFailed;
}

// Returns 1 when the settings and the store are settled, including by the user's choice, and 0
// when a read, comparison, save or reload fails.
int stp_SyncStampList(HWND page, DddContext* model, void* devmode, void* printerData) {
  const SheetState* sheet = pg_GetSheetState(page);
  HANDLE printer = sheet ? sheet->printer : nullptr;
  tarnstore::StampDefinition stamp;
  if (!stp_BuildStampDefinition(page, model, devmode, printerData, &stamp)) return 0;
  // Without a name there is no stamp to look up, so this counts as settled.
  if (stamp.record.name[0] == 0) return 1;
  // The stamp list of the watermark page is rebuilt by that page when it
  // opens; until it exists there is no list to refresh here.
  switch (stm_CompareWithStored(printer, &stamp, model)) {
    case tarnstore::kStmDone:
      return 1;
    case tarnstore::kStmNotStored:
      // The settings name a stamp the store lacks. If the name passes the check for a new stamp,
      // the settings' copy is saved; otherwise the stamp is cleared from the settings.
      if (stm_CheckStampName(printer, stamp.record.name, model, tarnstore::kStampCheckNew) == tarnstore::kStmDone) {
        Warn(page, kIdsStampStoredAgain, MB_OK);
        return stm_SaveStamp(printer, &stamp, model) == tarnstore::kStmDone ? 1 : 0;
      }
      Warn(page, kIdsStampDropped, MB_OK);
      return stp_SelectStamp(nullptr, page, kSelectStampClear, model, devmode, printerData) == kSelectStampDone ? 1
                                                                                                                : 0;
    case tarnstore::kStmDiffers:
      // OK lets the settings win and overwrites the stored stamp. Any other answer lets the store
      // win: the stamp of that name is read again and replaces the settings' values.
      if (Warn(page, kIdsStampDiffers, MB_OKCANCEL) == IDOK)
        return stm_SaveStamp(printer, &stamp, model) == tarnstore::kStmDone ? 1 : 0;
      return stp_SelectStamp(stamp.record.name, page, kSelectStampStored, model, devmode, printerData) ==
                     kSelectStampDone
                 ? 1
                 : 0;
    // Other comparison results change neither side.
    default:
      return 0;
  }
}
