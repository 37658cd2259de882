// The per-tray paper settings of the device pages (the tray table) and the
// text of a tray paper list's user-paper entry, which needs that table.
#pragma once

#include <cstdint>

#include "tarnui/option_list.h"

namespace tarnui {

// One row: the tray code and its five paper settings (16-bit values of the
// PrinterData block): paper size, feed direction, media type, and the width
// and length of the tray's user paper.
struct TraySettingRow {
  std::uint16_t tray;
  std::uint16_t paperSize;
  std::uint16_t feedDirection;
  std::uint16_t mediaType;
  std::uint16_t userWidth;
  std::uint16_t userLength;
};
inline constexpr int kTrayRowCount = 17;

}  // namespace tarnui

// The five setting IDs of a tray (paper size, feed direction, media type,
// width, length).
// 1, or 0 when the tray is not in the table or `ids` is null.
int dlg_GetTraySettingIds(std::uint16_t tray, std::uint16_t ids[5]);
// The user-paper width and length settings of the first row with that
// paper-size setting. 1, or 0 when none has it or an output is null.
int dlg_GetTrayDimensionIds(std::uint16_t paperSizeId, std::uint16_t* widthId, std::uint16_t* lengthId);

// The first entry of value 275 (the tray's user paper) gets the size text of
// its tray's stored user paper, with an empty name part. 1 when done or when
// there is nothing to do (no such entry, or the list's setting is no tray's
// paper setting); 0 when a setting cannot be read or the text not made.
int opt_SetUserPaperEntryText(HMODULE module, std::uint16_t valueType, tarnui::OptionList* list, void* devmode,
                              void* printerData, const tarnui::UnitFlags* units);
