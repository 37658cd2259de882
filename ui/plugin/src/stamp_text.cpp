// Text stamps: the watermark's text and each annotation line, measured on
// the printer DC, framed, placed by the stamp geometry and drawn once or
// tiled over the area.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "tarncore/core_base.h"
#include "tarnui/doc_events.h"
#include "tarnui/watermark.h"

namespace tarnui {
namespace {

namespace esc = tarndraw::esc;

constexpr double kPointsPerInch = 72;
// An italic font leans by 15 degrees: its box widens by tan 15° of its height.
constexpr double kItalicLean = 0.2679492;
// The frame's pen, as a part of the font's height in pixels.
constexpr double kBoldPenPart = 0.07;
constexpr double kPenPart = 0.06;
constexpr LONG kBoldWeight = 700;
// A rectangle frame leaves a tenth of the text box free on each side.
constexpr double kRectangleMargin = 1.2;
constexpr double kTenthsPerDegree = 10;
// Device coordinates stay well inside LONG (see the stamp geometry).
constexpr double kCoordLimit = 1 << 30;

// Points to device pixels at `resolution` dots per inch, rounded.
LONG PointsToPixels(LONG points, int resolution) {
  const double v = std::round(static_cast<double>(points) * resolution / kPointsPerInch);
  return static_cast<LONG>(std::clamp(v, -kCoordLimit, kCoordLimit));
}

std::int32_t Truncate(float v) {
  if (!(v == v)) return 0;
  return static_cast<std::int32_t>(std::clamp<double>(v, -kCoordLimit, kCoordLimit));
}

// Undoes what the drawing selected and made, whatever way it ends.
struct DcState {
  HDC dc;
  int saved;
  HFONT font = nullptr;
  HPEN pen = nullptr;
  ~DcState() {
    RestoreDC(dc, saved);
    if (font) DeleteObject(font);
    if (pen) DeleteObject(pen);
  }
};

}  // namespace

int wmk_DrawTextStamp(HDC dc, const AnnotationPlacement* placement, int resolution, std::uint16_t alignment,
                      const LOGFONTW* font, const char16_t* text, COLORREF colour, int frame, bool firstRectangle) {
  if (!placement || !font || !text) return -1;
  const int saved = SaveDC(dc);
  if (saved == 0) return -1;
  DcState state{dc, saved};
  SetMapMode(dc, MM_TEXT);
  SetTextAlign(dc, utl_IsRightToLeftUi() ? TA_RTLREADING : TA_LEFT);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetBkMode(dc, TRANSPARENT);
  SelectClipRgn(dc, nullptr);

  // The font's sizes are points; the DC draws in device pixels. The height
  // is the characters' own (em) height whichever sign it is stored with:
  // the stamp editor and the built-in stamps store it negated, as a LOGFONT
  // names a character height, and the preview shows that size. Negating a
  // negative height would ask for a cell height and print the stamp a
  // tenth smaller than the size shown.
  LOGFONTW lf = *font;
  lf.lfHeight = -std::abs(PointsToPixels(font->lfHeight, resolution));
  lf.lfWidth = -PointsToPixels(font->lfWidth, resolution);
  state.font = CreateFontIndirectW(&lf);
  if (!state.font || !SelectObject(dc, state.font)) return -1;

  // The text's box, measured as TextOutW draws it (an ampersand included).
  RECT box{0, 0, 0, 0};
  if (DrawTextW(dc, reinterpret_cast<LPCWSTR>(text), -1, &box, DT_CALCRECT | DT_NOCLIP | DT_NOPREFIX) == 0)
    return -1;
  double textWidth = box.right - box.left;
  const double textHeight = box.bottom - box.top;
  if (lf.lfItalic) textWidth += textHeight * kItalicLean;

  // The frame around it, and where the text sits inside.
  double pen = 0, stampWidth = textWidth, stampHeight = textHeight;
  const bool framed = frame == kFrameRectangle || frame == kFrameCircle;
  if (framed) {
    // A font that names no height gets the DC's default one: its measured
    // line is then the height the pen follows.
    const double fontHeight = lf.lfHeight != 0 ? std::abs(lf.lfHeight) : textHeight;
    pen = std::max(1.0, fontHeight * (lf.lfWeight == kBoldWeight ? kBoldPenPart : kPenPart));
    if (frame == kFrameRectangle) {
      stampWidth = textWidth * kRectangleMargin + pen;
      stampHeight = textHeight * kRectangleMargin + pen;
    } else {
      stampWidth = stampHeight = std::hypot(textWidth, textHeight) + 2 * pen;
    }
  }
  const StampPoint textAt{static_cast<float>((stampWidth - textWidth) / 2),
                          static_cast<float>((stampHeight - textHeight) / 2)};

  float areaWidth = 0, areaHeight = 0;
  wmk_GetStampSize(placement, firstRectangle, &areaWidth, &areaHeight);
  StampMatrix matrix{};
  const int copies = wmk_ComputeStampPlacement(areaWidth, areaHeight, static_cast<float>(stampWidth),
                                               static_cast<float>(stampHeight),
                                               static_cast<std::int16_t>(font->lfEscapement / kTenthsPerDegree),
                                               frame, alignment, &matrix);
  if (copies < 0) return -1;
  POINT windowOrigin{0, 0};
  if (GetWindowOrgEx(dc, &windowOrigin)) {
    matrix.tx += static_cast<float>(windowOrigin.x);
    matrix.ty += static_cast<float>(windowOrigin.y);
  }
  SetROP2(dc, R2_COPYPEN);
  SetTextColor(dc, colour);
  if (framed) {
    // The frame is an outline: the hollow brush keeps the text visible.
    state.pen = CreatePen(PS_SOLID, static_cast<int>(pen), colour);
    if (!state.pen || !SelectObject(dc, state.pen) || !SelectObject(dc, GetStockObject(NULL_BRUSH))) return -1;
  }

  StampPoint first{};
  if (wmk_TransformStampPoint(&matrix, textAt, 0, &first) != 0) return -1;
  const std::u16string_view line(text);
  for (int copy = 0; copy < copies; ++copy) {
    StampPoint at{};
    if (wmk_TransformStampPoint(&matrix, textAt, copy, &at) != 0) return -1;
    // The graphics driver moves what follows by an announced offset: tiles
    // by their distance from the first, a copy in the page area by its
    // place. Text and frame are drawn less that offset, so they land once.
    bool announce = true;
    std::int32_t offset[2] = {0, 0};
    if (alignment == kAlignRepeat) {
      offset[0] = Truncate(at.x - first.x);
      offset[1] = Truncate(at.y - first.y);
    } else if (!firstRectangle) {
      offset[0] = Truncate(first.x);
      offset[1] = Truncate(first.y);
    } else {
      announce = false;
    }
    if (announce && !evt_Escape(dc, esc::kOverlayOffset, sizeof offset, offset)) return -1;
    if (!TextOutW(dc, Truncate(at.x) - offset[0], Truncate(at.y) - offset[1], reinterpret_cast<LPCWSTR>(line.data()),
                  static_cast<int>(line.size())))
      return -1;
    if (!framed) continue;
    StampFrame outline{};
    if (wmk_LayoutStamp(&matrix, frame, StampPoint{0, 0},
                        StampPoint{static_cast<float>(stampWidth), static_cast<float>(stampHeight)},
                        static_cast<float>(pen), copy, &outline) != 1)
      return -1;
    for (POINT& p : outline.points) {
      p.x -= offset[0];
      p.y -= offset[1];
    }
    const bool drawn = frame == kFrameRectangle
                           ? Polygon(dc, outline.points, 4)
                           : Ellipse(dc, outline.points[0].x, outline.points[0].y, outline.points[1].x,
                                     outline.points[1].y);
    if (!drawn) return -1;
  }
  return 1;
}

}  // namespace tarnui
