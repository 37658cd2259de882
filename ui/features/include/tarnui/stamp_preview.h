// The live preview of a stamp (watermark): the stamp of the page's current
// settings drawn on a small sheet of paper, in the watermark page (control
// 1451) and in the stamp editors (1453 text, 1470 picture). The control's
// window procedure is replaced when the page opens; each paint draws off
// screen and copies the result in one BitBlt.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"
#include "tarnplat/wingdi.h"
#include "tarnui/page_tables.h"

namespace tarnui {

// The paper in preview units, and the frame around it in the paper
// pictures (so a picture is the paper plus twice the frame each way).
inline constexpr int kPreviewPaperWidth = 106;
inline constexpr int kPreviewPaperLength = 151;
inline constexpr int kPreviewPaperFrame = 2;
// The paper's short and long side in millimetres (one preview unit of a
// picture stamp is the paper picture's width divided into these).
inline constexpr int kPreviewPaperShortMm = 210;
inline constexpr int kPreviewPaperLongMm = 297;
// The printable width a text stamp is scaled into the paper's width with.
inline constexpr double kPreviewPrintableMm = 202;
inline constexpr double kMmPerInch = 25.4;
// Pixels per metre of a picture whose header gives none (96 dots per inch).
inline constexpr int kPreviewDefaultPixelsPerMetre = 3780;
// A text is never drawn smaller than this many preview units.
inline constexpr int kPreviewMinTextHeight = 4;

// The preview palette: the seven fixed colours and the stamp's own, then
// the same eight light.
inline constexpr int kPreviewBaseColours = 8;
inline constexpr int kPreviewPaletteEntries = 2 * kPreviewBaseColours;

// Where the copies of a picture stamp go on the paper, in preview units from
// the paper's corner, each `width` x `height`.
struct PictureCopies {
  int width = 0;
  int height = 0;
  std::vector<POINT> origins;
};

}  // namespace tarnui

// StretchDIBits (DIB_RGB_COLORS) of the packed DIB's rows into `dest` from
// the source rectangle; without a DIB (null or empty), PatBlt of `dest` with
// the raster operation. The function's result: the lines drawn, or PatBlt's.
int stp_DrawDib(HDC dc, const RECT* dest, const std::vector<std::uint8_t>* packedDib, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop);

// The preview palette for the settings (version 0x300, 16 entries,
// PC_NOCOLLAPSE; the caller deletes it) and the stamp colour as a
// palette-relative colour: the stamp's colour (setting 301), light when
// setting 1287 asks for it; all grey for a black-only printer (`*grey`
// tells which). False when the colour mode or a setting cannot be read.
bool stp_BuildPreviewPalette(void* devmode, void* printerData, DddContext* model, COLORREF* colour, HPALETTE* palette,
                             bool* grey);

// The copies of a picture stamp `pictureWidth` x `pictureHeight` pixels
// (resolutions in pixels per metre; below 1 counts as 96 dots per inch) at
// `scale` (1000: its own size) on a paper of `paperWidth` x `paperHeight`
// units of `mmPerUnit` millimetres: tiled from the corner, or one copy at
// the alignment code's place. A size that rounds to nothing is drawn one
// unit wide, so tiling always ends. False for a picture without pixels.
bool stp_PlacePictureCopies(int paperWidth, int paperHeight, double mmPerUnit, int pictureWidth, int pictureHeight,
                            int xPixelsPerMetre, int yPixelsPerMetre, int scale, bool tiled, std::uint16_t alignment,
                            tarnui::PictureCopies* out);

// Draws the control's preview from the settings of the page it sits on into
// `target` at (0, 0) (the control's client size). False when nothing could
// be drawn. `copiesDrawn`, when given, receives how many copies of the stamp
// were drawn (one text or picture call each).
bool stp_DrawStampPreview(HWND control, HDC target, int* copiesDrawn = nullptr);

// The preview controls' window procedure: WM_PAINT draws the preview, the
// watermark page's control keeps its background snapshot fresh, the rest
// goes to the control's own procedure.
LRESULT CALLBACK stp_StampPreviewProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

// Row handler of a preview control: installs stp_StampPreviewProc when the
// page opens and repaints the preview when the settings change.
std::int32_t stp_SubclassPreview(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const tarnui::ControlRow* row, const void* extra);
