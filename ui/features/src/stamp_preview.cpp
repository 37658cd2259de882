// The stamp preview: the paper picture, then the text stamp (font scaled
// from printer dots to preview units, framed, placed by the stamp geometry)
// or the picture stamp (loaded from its file, placed once or tiled), all
// clipped to the paper, drawn off screen and copied in one BitBlt.
#include "tarnui/stamp_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "stamp_settings.h"
#include "stampeditor_ids.h"
#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/syscolours.h"
#include "tarnplat/winuser.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnui/bitmap_file.h"
#include "tarnui/option_list.h"
#include "tarnui/picture_compose.h"
#include "tarnui/sheet_session.h"
#include "tarnui/stamp_editor.h"
#include "tarnui/stamp_geometry.h"
#include "tarnui/stamp_sync.h"
#include "tarnui/ui_units.h"

namespace tarnui {
namespace {

// The control's own window procedure, kept while the preview's is in place.
constexpr const WCHAR* kPreviousProcProperty = u"TarnStampPreviewProc";

constexpr double kPointsPerInch = 72;
// An italic font leans by 15 degrees: its box widens by tan 15° of its height.
constexpr double kItalicLean = 0.2679492;
// The frame's pen, as a part of the font's height.
constexpr double kPenPart = 0.06;
// A rectangle frame leaves a tenth of the text box free on each side.
constexpr double kRectangleMargin = 1.2;
constexpr double kTenthsPerDegree = 10;
// A light colour is halfway to white.
BYTE Light(BYTE c) { return static_cast<BYTE>(c / 2 + 128); }

using stamp_settings::ReadFont;
using stamp_settings::ReadNumber;
using stamp_settings::Settings;

bool ReadText(const Settings& s, std::uint16_t id, std::u16string* out) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, s.devmode, s.printerData, &type, &size, &holder) != tarndm::kDmaOk ||
      type != tarndm::kTypeString || !holder.Pointer())
    return false;
  *out = static_cast<const char16_t*>(holder.Pointer());
  return true;
}

LONG Round(double v) { return static_cast<LONG>(std::lround(std::clamp(v, -1e9, 1e9))); }

// What one paint selects and makes, undone however the paint ends.
struct PaintObjects {
  HDC memory = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  HPALETTE palette = nullptr;
  HPALETTE oldPalette = nullptr;
  HFONT font = nullptr;
  HPEN pen = nullptr;
  int saved = 0;
  ~PaintObjects() {
    if (memory) {
      if (saved) RestoreDC(memory, saved);
      if (oldPalette) SelectPalette(memory, oldPalette, FALSE);
      if (oldBitmap) SelectObject(memory, oldBitmap);
      DeleteDC(memory);
    }
    if (bitmap) DeleteObject(bitmap);
    if (palette) DeleteObject(palette);
    if (font) DeleteObject(font);
    if (pen) DeleteObject(pen);
  }
};

// What lies behind the paper: the watermark page's own background for its
// preview, the button face in the editors.
COLORREF PreviewBackground(HWND control) {
  return GetDlgCtrlID(control) == IDC_WATERMARK_PREVIEW ? kSnapshotBackground : GetSysColor(COLOR_BTNFACE);
}

// The paper picture centred in the client area over the control's
// background; the paper's rectangle inside it.
bool DrawPaper(HWND control, HDC dc, const RECT& client, bool portrait, HPALETTE palette, RECT* paper, SIZE* picture) {
  HMODULE module = pg_GetResourceModule();
  HBITMAP bitmap = nullptr;
  HPALETTE shared = palette;
  const int id = portrait ? IDB_STAMP_PAPER_PORTRAIT : IDB_STAMP_PAPER_LANDSCAPE;
  if (prv_LoadBitmapResource(module, control, id, &shared, &bitmap) != 0 || !bitmap) return false;
  BITMAP info{};
  if (!GetObjectW(bitmap, sizeof info, &info)) {
    DeleteObject(bitmap);
    return false;
  }
  PictureLayer* layers = prv_MakeOneLayerList(bitmap);
  if (!layers) return false;
  const int x = (client.right - info.bmWidth) / 2;
  const int y = (client.bottom - info.bmHeight) / 2;
  layers[0].x = x;
  layers[0].y = y;
  const COLORREF background = PreviewBackground(control);
  const int composed = prv_ComposeLayers(module, control, dc, &client, layers, palette, 1, 1, background);
  prv_FreeGdiObjectList(layers);
  if (composed != kPicDone) return false;
  *paper = RECT{x + kPreviewPaperFrame, y + kPreviewPaperFrame, x + info.bmWidth - kPreviewPaperFrame,
                y + info.bmHeight - kPreviewPaperFrame};
  *picture = SIZE{info.bmWidth, info.bmHeight};
  return true;
}

// The size of the paper picture of that orientation; false when it cannot
// be loaded.
bool PaperPictureSize(HWND control, bool portrait, SIZE* size) {
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  const int id = portrait ? IDB_STAMP_PAPER_PORTRAIT : IDB_STAMP_PAPER_LANDSCAPE;
  if (prv_LoadBitmapResource(pg_GetResourceModule(), control, id, &palette, &bitmap) != 0 || !bitmap) {
    if (palette) DeleteObject(palette);
    return false;
  }
  BITMAP info{};
  const bool read = GetObjectW(bitmap, sizeof info, &info) != 0;
  DeleteObject(bitmap);
  if (palette) DeleteObject(palette);
  if (read) *size = SIZE{info.bmWidth, info.bmHeight};
  return read;
}

// A control smaller than the paper picture: the picture drawn whole off
// screen, then reduced into the control keeping its proportions and
// centred over the control's background. The stamp is drawn afterwards at
// the reduced scale (`scale` picture pixels per control pixel), so its
// letters are made at the size they show rather than thinned out of a
// larger drawing.
bool DrawReducedPaper(HWND control, HDC dc, const RECT& client, bool portrait, HPALETTE palette, const SIZE& full,
                      RECT* paper, SIZE* picture, double* scale) {
  HDC whole = CreateCompatibleDC(dc);
  HBITMAP bitmap = whole ? CreateCompatibleBitmap(dc, full.cx, full.cy) : nullptr;
  if (!bitmap) {
    if (whole) DeleteDC(whole);
    return false;
  }
  HGDIOBJ oldBitmap = SelectObject(whole, bitmap);
  HPALETTE oldPalette = SelectPalette(whole, palette, FALSE);
  RealizePalette(whole);
  RECT fullPaper{};
  SIZE fullPicture{};
  bool shown = DrawPaper(control, whole, RECT{0, 0, full.cx, full.cy}, portrait, palette, &fullPaper, &fullPicture);
  if (shown) {
    prv_FillBackground(pg_GetResourceModule(), control, dc, client, PreviewBackground(control));
    const double s = std::min(static_cast<double>(client.right) / static_cast<double>(full.cx),
                              static_cast<double>(client.bottom) / static_cast<double>(full.cy));
    const int width = std::max(1, static_cast<int>(Round(full.cx * s)));
    const int height = std::max(1, static_cast<int>(Round(full.cy * s)));
    const int x = (client.right - width) / 2, y = (client.bottom - height) / 2;
    SetStretchBltMode(dc, COLORONCOLOR);
    shown = StretchBlt(dc, x, y, width, height, whole, 0, 0, full.cx, full.cy, SRCCOPY) != 0;
    *paper = RECT{x + Round(fullPaper.left * s), y + Round(fullPaper.top * s), x + Round(fullPaper.right * s),
                  y + Round(fullPaper.bottom * s)};
    *picture = SIZE{width, height};
    *scale = s;
  }
  if (oldPalette) SelectPalette(whole, oldPalette, FALSE);
  SelectObject(whole, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(whole);
  return shown;
}

// The text stamp on the paper.
bool DrawTextStamp(HDC dc, PaintObjects& objects, const Settings& s, const std::u16string& text, int frame,
                   COLORREF colour, const RECT& paper, bool portrait, double scale, int* drawnCopies) {
  LOGFONTW font{};
  std::int64_t resolution = 0, position = 0, tiled = 0;
  if (!ReadFont(s, &font) || !ReadNumber(s, tarndraw::fid::kResolution, &resolution) || resolution <= 0 ||
      !ReadNumber(s, kFidStampAlignment, &position) || !ReadNumber(s, kFidStampRepeat, &tiled))
    return false;
  // Preview units per printer dot: the printable width (202 mm) fills the
  // paper picture's width. A reduced preview draws its units smaller.
  const double unitsPerDot =
      scale * kPreviewPaperWidth / (static_cast<double>(resolution) * kPreviewPrintableMm / kMmPerInch);
  const double heightDots = std::abs(static_cast<double>(font.lfHeight)) * resolution / kPointsPerInch;
  const double widthDots = static_cast<double>(font.lfWidth) * resolution / kPointsPerInch;

  // The text is measured at the size it prints, in dots, and its letters are
  // placed where those measures put them. A font a few pixels high rounds
  // every letter's advance to whole pixels, which made a long text at a
  // small size show up to a third wider than it prints.
  // A text too small to show (a height of 0 or a few points) is drawn at the
  // preview's smallest text height, and measured at the print size that
  // shows at that height, so that its box is the box of the letters drawn:
  // a box of a few hundredths of a unit had the tiling draw copies by the
  // hundred thousand. A text taller than the paper is drawn as tall as the
  // paper: letters thousands of pixels high took seconds each to draw.
  const double longSide = scale * std::max(kPreviewPaperWidth, kPreviewPaperLength);
  const double shownDots = std::clamp(heightDots, kPreviewMinTextHeight / unitsPerDot, longSide / unitsPerDot);
  const double grown = heightDots > 0 ? shownDots / heightDots : 1;
  LOGFONTW printed = font;
  printed.lfHeight = -std::max<LONG>(1, Round(shownDots));
  printed.lfWidth = Round(widthDots * grown);
  printed.lfEscapement = printed.lfOrientation = 0;
  HFONT measuring = CreateFontIndirectW(&printed);
  if (!measuring) return false;
  const HGDIOBJ before = SelectObject(dc, measuring);
  std::vector<double> edges(text.size() + 1, 0.0);  // dots from the text's start to each letter's
  SIZE extent{0, 0};
  bool measured = before != nullptr;
  for (std::size_t i = 1; measured && i <= text.size(); ++i) {
    measured = GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(i), &extent) != 0;
    edges[i] = extent.cx;
  }
  if (measured && text.empty()) measured = GetTextExtentPoint32W(dc, u" ", 1, &extent) != 0;
  const double cellDots = extent.cy;
  if (before) SelectObject(dc, before);
  DeleteObject(measuring);
  if (!measured) return false;

  LOGFONTW lf = font;
  lf.lfHeight = -std::clamp<LONG>(Round(heightDots * unitsPerDot), kPreviewMinTextHeight,
                                   std::max<LONG>(kPreviewMinTextHeight, Round(longSide)));
  lf.lfWidth = Round(widthDots * grown * unitsPerDot);
  lf.lfOrientation = lf.lfEscapement;
  objects.font = CreateFontIndirectW(&lf);
  if (!objects.font || !SelectObject(dc, objects.font)) return false;
  const double pen = std::max(1.0, std::min(heightDots, shownDots) * kPenPart * unitsPerDot);
  // Each letter's advance in preview units, rounded so that the letters
  // never drift more than half a unit from where they print.
  std::vector<INT> advances(text.size(), 0);
  for (std::size_t i = 0; i < text.size(); ++i)
    advances[i] = static_cast<INT>(Round(edges[i + 1] * unitsPerDot) - Round(edges[i] * unitsPerDot));

  SetTextAlign(dc, utl_IsRightToLeftUi() ? TA_RTLREADING : TA_LEFT);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  double textWidth = edges.back() * unitsPerDot;
  const double textHeight = cellDots * unitsPerDot;
  if (lf.lfItalic) textWidth += textHeight * kItalicLean;
  double width = textWidth, height = textHeight;
  const bool framed = frame == kFrameRectangle || frame == kFrameCircle;
  if (frame == kFrameRectangle) {
    width = textWidth * kRectangleMargin + pen;
    height = textHeight * kRectangleMargin + pen;
  } else if (frame == kFrameCircle) {
    width = height = std::hypot(textWidth, textHeight) + 2 * pen;
  }
  // A copy takes at least the smallest text height each way (a letter or two
  // can be narrower), so a tiled stamp is drawn at most once per such square
  // of the paper.
  width = std::max<double>(width, kPreviewMinTextHeight);
  height = std::max<double>(height, kPreviewMinTextHeight);
  const StampPoint textAt{static_cast<float>((width - textWidth) / 2), static_cast<float>((height - textHeight) / 2)};

  const double paperWidth = scale * (portrait ? kPreviewPaperWidth : kPreviewPaperLength);
  const double paperHeight = scale * (portrait ? kPreviewPaperLength : kPreviewPaperWidth);
  StampMatrix matrix{};
  const int copies = wmk_ComputeStampPlacement(static_cast<float>(paperWidth), static_cast<float>(paperHeight),
                                               static_cast<float>(width), static_cast<float>(height),
                                               static_cast<std::int16_t>(font.lfEscapement / kTenthsPerDegree), frame,
                                               tiled ? kAlignRepeat : static_cast<std::uint16_t>(position), &matrix);
  if (copies < 0) return false;
  matrix.tx += static_cast<float>(paper.left);
  matrix.ty += static_cast<float>(paper.top);
  if (framed) {
    objects.pen = CreatePen(PS_SOLID, static_cast<int>(pen), colour);
    if (!objects.pen || !SelectObject(dc, objects.pen) || !SelectObject(dc, GetStockObject(NULL_BRUSH))) return false;
  }
  for (int copy = 0; copy < copies; ++copy) {
    StampPoint at{};
    if (wmk_TransformStampPoint(&matrix, textAt, copy, &at) != 0) return false;
    if (!ExtTextOutW(dc, Round(at.x), Round(at.y), 0, nullptr, text.c_str(), static_cast<UINT>(text.size()),
                     advances.empty() ? nullptr : advances.data()))
      return false;
    ++*drawnCopies;
    if (!framed) continue;
    StampFrame outline{};
    if (wmk_LayoutStamp(&matrix, frame, StampPoint{0, 0},
                        StampPoint{static_cast<float>(width), static_cast<float>(height)}, static_cast<float>(pen),
                        copy, &outline) != 1)
      return false;
    const bool drawn = frame == kFrameRectangle ? Polygon(dc, outline.points, 4)
                                                : Ellipse(dc, outline.points[0].x, outline.points[0].y,
                                                          outline.points[1].x, outline.points[1].y);
    if (!drawn) return false;
  }
  return true;
}

// The picture stamp on the paper.
bool DrawPictureStamp(HWND control, HDC dc, const Settings& s, const std::u16string& path, bool grey, const RECT& paper,
                      const SIZE& picture, bool portrait, int* drawnCopies) {
  std::int64_t tiled = 0, scale = 0, position = 0;
  if (!ReadNumber(s, kFidStampRepeat, &tiled) || !ReadNumber(s, kFidStampScale, &scale) ||
      !ReadNumber(s, kFidStampAlignment, &position))
    return false;
  std::vector<std::uint8_t> dib;
  BITMAPINFOHEADER header{};
  if (!stp_LoadBitmapFile(path.c_str(), control, grey, &dib) || !stp_GetDibHeader(dib, &header)) return false;
  const double mmPerUnit =
      static_cast<double>(portrait ? kPreviewPaperShortMm : kPreviewPaperLongMm) / static_cast<double>(picture.cx);
  PictureCopies copies;
  if (!stp_PlacePictureCopies(paper.right - paper.left, paper.bottom - paper.top, mmPerUnit, header.biWidth,
                              std::abs(header.biHeight), header.biXPelsPerMeter, header.biYPelsPerMeter,
                              static_cast<int>(scale), tiled != 0, static_cast<std::uint16_t>(position), &copies))
    return false;
  for (const POINT& at : copies.origins) {
    const RECT dest{paper.left + at.x, paper.top + at.y, paper.left + at.x + copies.width,
                    paper.top + at.y + copies.height};
    if (stp_DrawDib(dc, &dest, &dib, 0, 0, header.biWidth, std::abs(header.biHeight), SRCCOPY) == 0) return false;
    ++*drawnCopies;
  }
  return true;
}

}  // namespace
}  // namespace tarnui

using namespace tarnui;

int stp_DrawDib(HDC dc, const RECT* dest, const std::vector<std::uint8_t>* packedDib, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop) {
  if (!dest) return 0;
  const int width = dest->right - dest->left;
  const int height = dest->bottom - dest->top;
  BITMAPINFOHEADER header{};
  if (!packedDib || packedDib->empty() || !stp_GetDibHeader(*packedDib, &header))
    return PatBlt(dc, dest->left, dest->top, width, height, rop);
  const std::uint64_t rowsAt = header.biSize + stp_GetDibColorTableSize(header);
  if (rowsAt > packedDib->size()) return 0;
  return StretchDIBits(dc, dest->left, dest->top, width, height, sourceX, sourceY, sourceWidth, sourceHeight,
                       packedDib->data() + rowsAt, reinterpret_cast<const BITMAPINFO*>(packedDib->data()),
                       DIB_RGB_COLORS, rop);
}

bool stp_BuildPreviewPalette(void* devmode, void* printerData, DddContext* model, COLORREF* colour, HPALETTE* palette,
                             bool* grey) {
  if (!devmode || !colour || !palette) return false;
  const std::uint16_t mode = uiu_GetColorModeState(devmode, model);
  if (mode == kModelColourUnknown) return false;
  // State one: a printer that prints in black only, so the preview is grey.
  const bool black = mode == kColourStateOne;
  const Settings s{devmode, printerData};
  std::int64_t light = 0, own = 0;
  if (!ReadNumber(s, kFidStampTransparent, &light) || !ReadNumber(s, kFidStampColour, &own)) return false;
  COLORREF base[kPreviewBaseColours] = {};
  for (int i = 0; i + 1 < kPreviewBaseColours; ++i)
    if (!opt_GetColorCodeRgb(0, &base[i], i)) return false;
  base[kPreviewBaseColours - 1] = static_cast<COLORREF>(own) & 0xFFFFFF;

  const std::size_t bytes = sizeof(LOGPALETTE) + (kPreviewPaletteEntries - 1) * sizeof(PALETTEENTRY);
  std::vector<std::uint8_t> record(bytes, 0);
  auto* logical = reinterpret_cast<LOGPALETTE*>(record.data());
  logical->palVersion = kLogPaletteVersion;
  logical->palNumEntries = kPreviewPaletteEntries;
  for (int i = 0; i < kPreviewPaletteEntries; ++i) {
    const COLORREF c = base[i % kPreviewBaseColours];
    BYTE r = static_cast<BYTE>(c & 0xFF), g = static_cast<BYTE>((c >> 8) & 0xFF),
         b = static_cast<BYTE>((c >> 16) & 0xFF);
    if (i >= kPreviewBaseColours) {
      r = Light(r);
      g = Light(g);
      b = Light(b);
    }
    if (black) r = g = b = stp_GreyOf(r, g, b);
    logical->palPalEntry[i] = PALETTEENTRY{r, g, b, PC_NOCOLLAPSE};
  }
  HPALETTE made = CreatePalette(logical);
  if (!made) return false;
  const PALETTEENTRY& mine = logical->palPalEntry[light ? kPreviewPaletteEntries - 1 : kPreviewBaseColours - 1];
  *colour = PALETTERGB(mine.peRed, mine.peGreen, mine.peBlue);
  *palette = made;
  if (grey) *grey = black;
  return true;
}

bool stp_PlacePictureCopies(int paperWidth, int paperHeight, double mmPerUnit, int pictureWidth, int pictureHeight,
                            int xPixelsPerMetre, int yPixelsPerMetre, int scale, bool tiled, std::uint16_t alignment,
                            PictureCopies* out) {
  if (!out || pictureWidth <= 0 || pictureHeight <= 0 || !(mmPerUnit > 0) || paperWidth <= 0 || paperHeight <= 0)
    return false;
  const double xPpm = xPixelsPerMetre >= 1 ? xPixelsPerMetre : kPreviewDefaultPixelsPerMetre;
  const double yPpm = yPixelsPerMetre >= 1 ? yPixelsPerMetre : kPreviewDefaultPixelsPerMetre;
  auto units = [&](int pixels, double ppm) {
    // Pixels over pixels per metre are metres; the scale (1000 for the
    // picture's own size) makes them millimetres.
    const double v = static_cast<double>(pixels) * scale / ppm / mmPerUnit;
    // A size that rounds to nothing is drawn one unit wide: the tiling
    // below divides by it and must end.
    return static_cast<int>(std::clamp(v, 1.0, 1e6));
  };
  PictureCopies copies;
  copies.width = units(pictureWidth, xPpm);
  copies.height = units(pictureHeight, yPpm);
  if (tiled && scale != 0) {
    for (int row = 0; paperHeight / copies.height + 1 > row; ++row)
      for (int column = 0; paperWidth / copies.width + 1 > column; ++column)
        copies.origins.push_back(POINT{column * copies.width, row * copies.height});
  } else {
    POINT at{0, 0};
    const int horizontal = alignment & kAlignHorizontalMask;
    const int vertical = alignment & kAlignVerticalMask;
    const bool listed = (horizontal == kAlignLeft || horizontal == kAlignCentre || horizontal == kAlignRight) &&
                        (vertical == kAlignTop || vertical == kAlignMiddle || vertical == kAlignBottom);
    if (listed) {
      auto place = [](int code, int centre, int end, int paper, int size) {
        if (code == centre) return (paper - size) / 2 - 1;
        if (code == end) return paper - size - 2;
        return 0;
      };
      at.x = place(horizontal, kAlignCentre, kAlignRight, paperWidth, copies.width);
      at.y = place(vertical, kAlignMiddle, kAlignBottom, paperHeight, copies.height);
    }
    copies.origins.push_back(at);
  }
  *out = std::move(copies);
  return true;
}

bool stp_DrawStampPreview(HWND control, HDC target, int* copiesDrawn) {
  int copies = 0;
  if (!copiesDrawn) copiesDrawn = &copies;
  *copiesDrawn = 0;
  HWND page = control ? GetParent(control) : nullptr;
  Settings s;
  const SheetState* sheet = pg_GetSheetState(page);
  if (!page || !target || !pg_GetPageSettings(page, &s.devmode, &s.printerData) || !s.devmode) return false;
  RECT client{};
  GetClientRect(control, &client);
  if (client.right <= 0 || client.bottom <= 0) return false;

  std::int64_t orientation = 0;
  const bool orientationRead = ReadNumber(s, tarndraw::fid::kOrientation, &orientation);
  const bool portrait = orientation == 1;
  // A control smaller than the paper picture shows the paper reduced, not
  // cut, and the stamp drawn at the reduced scale.
  SIZE paperSize{};
  const bool shrink = PaperPictureSize(control, portrait, &paperSize) &&
                      (paperSize.cx > client.right || paperSize.cy > client.bottom);

  PaintObjects objects;
  COLORREF colour = 0;
  bool grey = false;
  if (!stp_BuildPreviewPalette(s.devmode, s.printerData, sheet ? sheet->model : nullptr, &colour, &objects.palette,
                               &grey))
    return false;
  objects.memory = CreateCompatibleDC(target);
  objects.bitmap = objects.memory ? CreateCompatibleBitmap(target, client.right, client.bottom) : nullptr;
  if (!objects.bitmap) return false;
  objects.oldBitmap = SelectObject(objects.memory, objects.bitmap);
  objects.oldPalette = SelectPalette(objects.memory, objects.palette, FALSE);
  RealizePalette(objects.memory);
  objects.saved = SaveDC(objects.memory);
  HDC dc = objects.memory;

  bool drawn = orientationRead;
  RECT paper{};
  SIZE picture{};
  double scale = 1;
  drawn = drawn && (shrink ? DrawReducedPaper(control, dc, client, portrait, objects.palette, paperSize, &paper,
                                              &picture, &scale)
                           : DrawPaper(control, dc, client, portrait, objects.palette, &paper, &picture));
  std::u16string name, text, path;
  std::int64_t frame = 0;
  // What follows is clipped to the paper; a setting that cannot be read
  // leaves the paper as it is.
  if (drawn && IntersectClipRect(dc, paper.left, paper.top, paper.right, paper.bottom) != RGN_ERROR &&
      ReadText(s, kFidStampName, &name) && ReadText(s, kFidStampText, &text) && ReadNumber(s, kFidStampFrame, &frame) &&
      ReadText(s, kFidStampBitmapPath, &path)) {
    if (path.empty()) {
      if (!text.empty())
        DrawTextStamp(dc, objects, s, text, static_cast<int>(frame), colour, paper, portrait, scale, copiesDrawn);
    } else {
      DrawPictureStamp(control, dc, s, path, grey, paper, picture, portrait, copiesDrawn);
    }
  }
  // Whatever was drawn is shown, in one copy.
  return BitBlt(target, 0, 0, client.right, client.bottom, objects.memory, 0, 0, SRCCOPY) && drawn;
}

LRESULT CALLBACK stp_StampPreviewProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(control, kPreviousProcProperty));
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(control, &ps);
      if (dc) stp_DrawStampPreview(control, dc);
      EndPaint(control, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // The watermark page's preview is drawn over the page's background:
      // the snapshot of it is taken again.
      if (GetDlgCtrlID(control) == IDC_WATERMARK_PREVIEW) {
        prv_RefreshBackground(control, 0);
        return 1;
      }
      break;
    case WM_NCDESTROY:
      // The control's own procedure comes back before the window goes.
      if (previous) {
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropW(control, kPreviousProcProperty);
      }
      break;
    default:
      break;
  }
  return previous ? CallWindowProcW(previous, control, message, wParam, lParam)
                  : DefWindowProcW(control, message, wParam, lParam);
}

std::int32_t stp_SubclassPreview(CallContext* context, UINT message, WPARAM, LPARAM lParam, const ControlRow* row,
                                 const void*) {
  if (!row) return 0;
  HWND page = pg_GetCallWindow(context);
  HWND control = GetDlgItem(page, row->controlId);
  if (!control) return 0;
  const bool activate = message == WM_NOTIFY && lParam &&
                        reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_SETACTIVE);
  if (message == WM_INITDIALOG) {
    if (GetPropW(control, kPreviousProcProperty)) return 0;
    const LONG_PTR previous = GetWindowLongPtrW(control, GWLP_WNDPROC);
    if (!previous) return 0;
    SetPropW(control, kPreviousProcProperty, reinterpret_cast<HANDLE>(previous));
    SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(stp_StampPreviewProc));
    // The paper is never drawn mirrored.
    const LONG exStyle = GetWindowLongW(control, GWL_EXSTYLE);
    SetWindowLongW(control, GWL_EXSTYLE, exStyle & ~static_cast<LONG>(WS_EX_LAYOUTRTL));
  } else if (activate || message == UIM_REFRESH) {
    prv_InvalidatePicture(page, row->controlId);
  }
  return 0;
}
