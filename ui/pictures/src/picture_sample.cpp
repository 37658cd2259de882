// The colour-adjustment sample: an 8-bit picture whose colour table is
// adjusted by the brightness, saturation and contrast settings before it is
// drawn, so the page shows what the adjustment does. Also the finishing
// rows' handler with the settings icon panel it puts in a picture's place,
// and the picture kind's registration.

#include <algorithm>
#include <cstring>
#include <vector>

#include "pictures_ids.h"
#include "tarncore/color_adjust.h"
#include "tarncore/fid.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/resource.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnplat/winuser_styles.h"
#include "tarnui/picture_compose.h"
#include "tarnui/item_resolution.h"
#include "tarnui/picture_window.h"
#include "tarnui/sheet_session.h"
#include "tarnui/tooltips.h"

namespace tarnui {
namespace {

namespace fid = tarndraw::fid;

// One range of the sample's colour table and the settings that adjust it
// (brightness, saturation, contrast).
struct SampleRange {
  int first, last;
  WORD settings[3];
};
// One adjustment for everything ...
constexpr SampleRange kAllRange = {kSampleAllFirst, kSampleAllLast, {274, 278, 282}};
// ... or one per kind of object: images, text, graphics.
constexpr SampleRange kKindRanges[] = {
    {2, 97, {277, 281, 285}},
    {98, 113, {275, 279, 283}},
    {114, 127, {276, 280, 284}},
};

bool Read(void* devmode, void* printerData, WORD id, std::int32_t* out) {
  WORD type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder h;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &h) != tarndm::kDmaOk) return false;
  *out = fid_ValueToInt(type, &h);
  return true;
}

// Adjusts entries first..last of the table (those the table has).
bool AdjustRange(const SampleRange& range, void* devmode, void* printerData, bool grey, RGBQUAD* table,
                 std::uint32_t count) {
  std::int32_t v[3] = {};
  for (int i = 0; i < 3; ++i)
    if (!Read(devmode, printerData, range.settings[i], &v[i])) return false;
  if (grey) v[1] = 0;
  if (v[0] == 0 && v[1] == 0 && v[2] == 0) return true;
  tarncore::ColorAdjustMatrix matrix{};
  if (adj_BuildColorMatrix(&matrix, static_cast<std::int16_t>(v[0]), static_cast<std::int16_t>(v[1]),
                           static_cast<std::int16_t>(v[2])) != 0)
    return false;
  for (int i = range.first; i <= range.last && static_cast<std::uint32_t>(i) < count; ++i) {
    const std::uint8_t in[3] = {table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed};
    std::uint8_t out[3] = {};
    adj_ApplyColorMatrix(&matrix, in, out, 1);
    if (grey) {
      std::uint8_t g = 0;
      adj_RgbToGray(out, &g, 1, 1);
      out[0] = out[1] = out[2] = g;
    }
    table[i].rgbBlue = out[0];
    table[i].rgbGreen = out[1];
    table[i].rgbRed = out[2];
  }
  return true;
}

// The settings icon panel: the static in a finishing picture's place draws
// each cell's icon where the cell's tip is shown.
constexpr const char16_t* kPanelProcProperty = u"TarnIconPanelProc";
static_assert(IDI_PANEL_LAYOUT - IDI_PANEL_ORIENTATION + 1 == kIconPanelCells, "one icon a cell");

void PaintPanelIcons(HWND panel) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(panel, &paint);
  const SheetState* sheet = pg_GetSheetState(GetParent(panel));
  const auto* tips = sheet ? static_cast<const IconPanelTips*>(pg_GetIconPanelTips(sheet)) : nullptr;
  RECT client{};
  GetClientRect(panel, &client);
  for (int j = 0; dc && tips && j < kIconPanelCells; ++j) {
    const RECT cell = ctl_IconCellRect(client, j, tips->entries[j].shown != 0);
    if (cell.right <= cell.left) continue;
    HICON icon = LoadIconW(pg_GetResourceModule(), MAKEINTRESOURCEW(IDI_PANEL_ORIENTATION + j));
    if (!icon) continue;
    DrawIconEx(dc, cell.left, cell.top, icon, kIconCellSize, kIconCellSize, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
  }
  EndPaint(panel, &paint);
}

LRESULT CALLBACK IconPanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto previous = reinterpret_cast<WNDPROC>(GetPropW(panel, kPanelProcProperty));
  if (message == WM_PAINT) {
    PaintPanelIcons(panel);
    return 0;
  }
  if (message == WM_NCDESTROY) RemovePropW(panel, kPanelProcProperty);
  return previous ? CallWindowProcW(previous, panel, message, wParam, lParam)
                  : DefWindowProcW(panel, message, wParam, lParam);
}

// A text setting of the settings, cut to `capacity` characters.
bool ReadText(void* devmode, void* printerData, WORD id, WCHAR* out, int capacity) {
  WORD type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder h;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &h) != tarndm::kDmaOk) return false;
  const auto* text = static_cast<const WCHAR*>(h.Pointer());
  if (!text) return false;
  // A stored field need not end with a terminator: read no further than its size.
  const int chars = std::min(size > 0 ? size / static_cast<int>(sizeof(WCHAR)) : 0, capacity - 1);
  int n = 0;
  while (n < chars && text[n]) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
  return true;
}

bool IsOn(void* devmode, void* printerData, WORD id) {
  std::int32_t value = 0;
  return Read(devmode, printerData, id, &value) && value != 0;
}

}  // namespace
}  // namespace tarnui

using namespace tarnui;

int prv_IconPanelSummary(HWND, void* devmode, void* printerData, IconPanelSummary* out) {
  if (!devmode || !out) return 0;
  *out = IconPanelSummary{};
  out->rotated = IsOn(devmode, printerData, fid::kRotate180) ? 1 : 0;
  const WORD covers[3] = {fid::kCoverSheets, fid::kBackCover, fid::kInsertSheets};
  for (int i = 0; i < 3; ++i) out->coverFlags[i] = IsOn(devmode, printerData, covers[i]) ? 1 : 0;
  out->separatorFlag = IsOn(devmode, printerData, kFidSeparatorPages) ? 1 : 0;
  // A job that stores a form or prints over one names the form's file.
  if (IsOn(devmode, printerData, fid::kFormMode)) {
    out->formFlag = 1;
    ReadText(devmode, printerData, fid::kFormFile, out->overlayText,
             static_cast<int>(sizeof out->overlayText / sizeof(WCHAR)));
  }
  if (IsOn(devmode, printerData, kFidStaplePosition)) out->stapleKind = kStapleKindSingle;
  if (IsOn(devmode, printerData, kFidPunchPosition)) out->punchKind = kPunchKindHoles;
  return 1;
}

int prv_LoadColourSample(HWND page) {
  SheetState* sheet = pg_GetSheetState(page);
  if (!sheet) return kPicBadArgument;
  if (sheet->colourSample) return kPicDone;
  HMODULE module = pg_GetResourceModule();
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(IDB_PIC_COLOUR_SAMPLE), RT_BITMAP);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const auto* dib = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  const std::size_t bytes = found ? SizeofResource(module, found) : 0;
  DibLayout layout;
  if (!dib || !prv_CheckPackedDib(dib, bytes, &layout)) return kPicNoResource;
  if (layout.bits != 8) return kPicNoResource;  // the sample is drawn through its palette
  auto* sample = new (std::nothrow) ColourSample;
  if (!sample) return kPicNoMemory;
  sample->dib = dib;
  sample->bytes = bytes;
  std::memcpy(&sample->header, dib, sizeof sample->header);
  sample->colourCount = layout.colours;
  std::memcpy(sample->colours, dib + layout.headerBytes - layout.colours * sizeof(RGBQUAD),
              layout.colours * sizeof(RGBQUAD));
  sheet->colourSample = sample;
  return kPicDone;
}

void prv_FreeColourSample(HWND page) {
  SheetState* sheet = pg_GetSheetState(page);
  if (!sheet || !sheet->colourSample) return;
  delete static_cast<ColourSample*>(sheet->colourSample);
  sheet->colourSample = nullptr;
}

int prv_ColourAdjustPicture(HMODULE module, HWND page, std::int32_t, PictureLayer** layers, HPALETTE* palette) {
  if (!layers) return kPicBadArgument;
  *layers = nullptr;
  SheetState* sheet = pg_GetSheetState(page);
  const auto* sample = sheet ? static_cast<const ColourSample*>(sheet->colourSample) : nullptr;
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!sample || !pg_GetPageSettings(page, &devmode, &printerData)) return kPicFailed;
  std::int32_t perKind = 0, mode = 0;
  if (!Read(devmode, printerData, fid::kAdjustPerKind, &perKind) ||
      !Read(devmode, printerData, fid::kColourMode, &mode))
    return kPicSettingUnreadable;
  const bool grey = mode == fid::kColourModeGray;
  RGBQUAD table[256];
  std::memcpy(table, sample->colours, sizeof table);
  if (perKind == 1) {
    for (const SampleRange& r : kKindRanges)
      if (!AdjustRange(r, devmode, printerData, grey, table, sample->colourCount)) return kPicSettingUnreadable;
  } else if (!AdjustRange(kAllRange, devmode, printerData, grey, table, sample->colourCount)) {
    return kPicSettingUnreadable;
  }
  // The sample with the adjusted table: a copy of the resource whose
  // colours are replaced; the palette is made from it.
  DibLayout layout;
  if (!prv_CheckPackedDib(sample->dib, sample->bytes, &layout)) return kPicNoResource;
  std::vector<BYTE> copy(sample->dib, sample->dib + layout.headerBytes + layout.imageBytes);
  std::memcpy(copy.data() + layout.headerBytes - layout.colours * sizeof(RGBQUAD), table,
              layout.colours * sizeof(RGBQUAD));
  if (palette && *palette) {
    DeleteObject(*palette);
    *palette = nullptr;
  }
  HBITMAP bitmap = nullptr;
  const int rc = prv_CreateDibBitmap(module, page, copy.data(), copy.size(), palette, &bitmap);
  if (rc != kPicDone) return rc;
  *layers = prv_MakeOneLayerList(bitmap);
  return *layers ? kPicDone : kPicNoMemory;
}

std::int32_t prv_FinishingPictureProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void* extra) {
  HWND page = context ? pg_GetCallWindow(context) : nullptr;
  DddContext* model = page ? pg_GetModel(page) : nullptr;
  const bool pictures = model && utl_IsModelKind3Or4(&model->primary);
  const bool activate = message == WM_NOTIFY && lParam &&
                        reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_SETACTIVE);
  if (page && row && !pictures && (activate || message == UIM_REFRESH)) {
    ctl_UpdateIconPanelTips(context, kCtlFinishingPlaceholder);
    if (HWND panel = GetDlgItem(page, kCtlFinishingPlaceholder)) InvalidateRect(panel, nullptr, TRUE);
  }
  if (page && row && message == WM_INITDIALOG) {
    // A static over the picture, where the settings' icons are shown for a
    // model without finishing pictures.
    if (HWND picture = GetDlgItem(page, row->controlId)) {
      RECT r{};
      GetWindowRect(picture, &r);
      MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
      const DWORD style = WS_CHILD | WS_VISIBLE | (pictures ? 0 : SS_CENTERIMAGE);
      HWND panel =
          CreateWindowExW(0, u"Static", u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, page,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCtlFinishingPlaceholder)), nullptr, nullptr);
      if (panel && !pictures)
        SetPropW(panel, kPanelProcProperty,
                 reinterpret_cast<HANDLE>(
                     SetWindowLongPtrW(panel, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&IconPanelProc))));
    }
    if (!pictures) ctl_CreateIconPanelTips(context);
  }
  return prv_PictureProc(context, message, wParam, lParam, row, extra);
}

void prv_RegisterPictureKind() {
  pg_SetKindDefaultHandler(kKindPreview, &prv_PictureProc);
  // The settings icon panel sums up what the preview shows.
  ctl_SetIconSummarySource(&prv_IconPanelSummary);
}
