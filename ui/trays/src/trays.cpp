// The tray table of the device pages and the user-paper entry text of a
// tray's paper list.

#include "tarnui/trays.h"

#include "tarndm/dm_core.h"

using tarnui::TraySettingRow;

namespace {

// Searched in this order; trays 277 and 261 share one set of settings.
constexpr TraySettingRow TraySettingTable[tarnui::kTrayRowCount] = {
    {1, 6145, 6160, 6175, 6190, 6205},   {3, 6146, 6161, 6176, 6191, 6206},   {2, 6147, 6162, 6177, 6192, 6207},
    {257, 6148, 6163, 6178, 6193, 6208}, {277, 6149, 6164, 6179, 6194, 6209}, {261, 6149, 6164, 6179, 6194, 6209},
    {262, 6150, 6165, 6180, 6195, 6210}, {11, 6151, 6166, 6181, 6196, 6211},  {265, 6152, 6167, 6182, 6197, 6212},
    {266, 6153, 6168, 6183, 6198, 6213}, {267, 6154, 6169, 6184, 6199, 6214}, {268, 6155, 6170, 6185, 6200, 6215},
    {269, 6156, 6171, 6186, 6201, 6216}, {270, 6157, 6172, 6187, 6202, 6217}, {272, 6158, 6173, 6188, 6203, 6218},
    {271, 6159, 6174, 6189, 6204, 6219}, {273, 6220, 6235, 6250, 6265, 6280},
};

// Reads one setting as a 16-bit number. fid_GetValue reports the stored type, which
// fid_ValueToDword needs to convert the value. On failure `*out` is left as it was.
bool ReadWord(std::uint16_t id, void* devmode, void* printerData, std::uint16_t* out) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder value;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &value) != tarndm::kDmaOk) return false;
  *out = static_cast<std::uint16_t>(fid_ValueToDword(type, &value));
  return true;
}

}  // namespace

// A linear search that leaves `ids` untouched when no row has the tray.
int dlg_GetTraySettingIds(std::uint16_t tray, std::uint16_t ids[5]) {
  if (!ids) return 0;
  for (const TraySettingRow& row : TraySettingTable) {
    if (row.tray != tray) continue;
    // Callers index by this order: tray 3 gives 6146, 6161, 6176, 6191, 6206.
    const std::uint16_t found[5] = {row.paperSize, row.feedDirection, row.mediaType, row.userWidth, row.userLength};
    for (int i = 0; i < 5; ++i) ids[i] = found[i];
    return 1;
  }
  return 0;
}

// Setting 6149 stands in two rows, but both hold 6194 and 6209, so stopping at the first loses
// nothing.
int dlg_GetTrayDimensionIds(std::uint16_t paperSizeId, std::uint16_t* widthId, std::uint16_t* lengthId) {
  if (!widthId || !lengthId) return 0;
  for (const TraySettingRow& row : TraySettingTable) {
    if (row.paperSize != paperSizeId) continue;
    *widthId = row.userWidth;
    *lengthId = row.userLength;
    return 1;
  }
  return 0;
}

int opt_SetUserPaperEntryText(HMODULE module, std::uint16_t valueType, tarnui::OptionList* list, void* devmode,
                              void* printerData, const tarnui::UnitFlags* units) {
  (void)valueType;
  if (!list) return 0;
  std::uint16_t widthId = 0, lengthId = 0;
  // The list's own setting picks the tray: 6146 leads to 6191 and 6206. A list of another setting
  // is left alone and counts as success.
  if (!dlg_GetTrayDimensionIds(list->functionId, &widthId, &lengthId)) return 1;
  tarnui::OptionEntry* entry = nullptr;
  for (std::int32_t n = 0; n < list->count && !entry; ++n) {
    tarnui::OptionEntry* e = opt_GetEntry(list, n);
    // Only the low 16 bits are compared, and the loop stops at the first match, so a later 275
    // keeps its text.
    if (e && (e->value.Low32() & 0xFFFF) == tarnui::kUserPaper) entry = e;
  }
  if (!entry) return 1;
  std::uint16_t width = 0, length = 0;
  // Both reads and the formatting come before the entry is touched, so a failure leaves its old
  // text in place.
  if (!ReadWord(widthId, devmode, printerData, &width) || !ReadWord(lengthId, devmode, printerData, &length)) return 0;
  WCHAR* text = opt_FormatPaperSizeText(module, devmode, printerData, width, length, u"", units);
  if (!text) return 0;
  // The entry owns its text, so the old block is freed before the new one takes its place.
  if (entry->text) GlobalFree(entry->text);
  entry->text = text;
  return 1;
}
