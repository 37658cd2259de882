// Lines, curves, shapes, paths, world transforms and clip regions of the
// GDI front, drawn through the driver's DrvStrokePath, DrvFillPath and
// DrvStrokeAndFillPath with the engine's objects.
//
// Points are logical units; the world transform takes them to device
// pixels, which the driver gets in 28.4. Between BeginPath and EndPath the
// same calls build the device context's path instead of drawing.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "front_internal.h"

namespace tarn::gdi::front {

namespace {

// SetMiterLimit refuses anything below the same bound; LineAttrsOf raises a smaller value held in
// the state to it.
constexpr FLOATL kMinMiterLimit = 1.0f;

// Cosmetic dash styles, in style units (the driver sizes a unit).
const LONG kDash[] = {3, 1};
const LONG kDot[] = {1, 1};
const LONG kDashDot[] = {3, 1, 1, 1};
const LONG kDashDotDot[] = {3, 1, 1, 1, 1, 1};

// The surface hook bit that goes with a driver entry. CanDraw tests it against the surface's
// hooks, so a driver that has the entry but did not hook the surface for it is not called.
FLONG HookOf(ULONG index) {
  switch (index) {
    case INDEX_DrvStrokePath: return HOOK_STROKEPATH;
    case INDEX_DrvFillPath: return HOOK_FILLPATH;
    case INDEX_DrvStrokeAndFillPath: return HOOK_STROKEANDFILLPATH;
    default: return HOOK_TEXTOUT;
  }
}

// The line attributes of a pen; `style` holds the style array they point at.
void LineAttrsOf(const GdiObject& pen, const DrawState& state, LINEATTRS* la, std::vector<FLOAT_LONG>* style) {
  *la = LINEATTRS{};
  const DWORD kind = pen.penStyle & PS_STYLE_MASK;
  const bool geometric = (pen.penStyle & PS_TYPE_MASK) == PS_GEOMETRIC;
  style->clear();
  if (kind == PS_USERSTYLE) {
    // The union member must match the pen type: geometric pens are read through the float member,
    // cosmetic ones through the integer member.
    for (DWORD v : pen.userStyle) {
      FLOAT_LONG e{};
      if (geometric) e.e = static_cast<FLOATL>(v);
      else e.l = static_cast<LONG>(v);
      style->push_back(e);
    }
  } else {
    // Geometric dashes are as many pen widths long as cosmetic ones are units.
    PenStyleTable table = PenStyleOf(kind);
    // Solid pens and styles without a table have a count of 0, which leaves the style array empty.
    // A geometric PS_DASH pen of width 5 turns {3, 1} into {15, 5}; a cosmetic one keeps 3 and 1.
    for (ULONG i = 0; i < table.count; ++i) {
      FLOAT_LONG e{};
      if (geometric) e.e = static_cast<FLOATL>(table.elements[i]) * static_cast<FLOATL>(pen.penWidth);
      else e.l = table.elements[i];
      style->push_back(e);
    }
  }
  if (geometric) {
    la->fl = LA_GEOMETRIC;
    la->elWidth.e = static_cast<FLOATL>(pen.penWidth);
    switch (pen.penStyle & PS_JOIN_MASK) {
      case PS_JOIN_BEVEL: la->iJoin = JOIN_BEVEL; break;
      case PS_JOIN_MITER: la->iJoin = JOIN_MITER; break;
      default: la->iJoin = JOIN_ROUND; break;
    }
    switch (pen.penStyle & PS_ENDCAP_MASK) {
      case PS_ENDCAP_SQUARE: la->iEndCap = ENDCAP_SQUARE; break;
      case PS_ENDCAP_FLAT: la->iEndCap = ENDCAP_BUTT; break;
      default: la->iEndCap = ENDCAP_ROUND; break;
    }
    la->elStyleState.e = 0.0f;
  } else {
    // PS_ALTERNATE has no table in PenStyleOf, so its style array is empty and LA_ALTERNATE stands
    // without LA_STYLED.
    la->fl = (kind == PS_ALTERNATE ? LA_ALTERNATE : 0) | (style->empty() ? 0 : LA_STYLED);
    la->elWidth.l = 1;
    la->iJoin = JOIN_ROUND;
    la->iEndCap = ENDCAP_ROUND;
  }
  la->eMiterLimit = std::max(state.miterLimit, kMinMiterLimit);
  la->cstyle = static_cast<ULONG>(style->size());
  // Points into the caller's vector, so that vector must stay alive and unchanged for as long as
  // the attributes are in use.
  la->pstyle = style->empty() ? nullptr : style->data();
}

// The figures as engine path runs: one run per stretch of lines or of
// curves, the first holding the figure's start.
Owned<PATHOBJ> MakePath(const std::vector<Figure>& figures, FLONG fl) {
  std::vector<PATHDATA> runs;
  for (const Figure& f : figures) {
    // A lone start point draws nothing. Skipping it also guarantees that at least one run exists
    // when runs.back() is flagged below.
    if (f.points.size() < 2) continue;
    const std::size_t first = runs.size();
    std::size_t at = 1;
    // Each pass takes the longest stretch of one point kind. Start, line, line and three Bezier
    // points give two runs: points 0 to 2 as lines, opening the subpath, then points 3 to 5 as
    // curves, ending it. The second run does not repeat the point it continues from.
    while (at < f.points.size()) {
      const PointKind kind = f.kinds[at];
      std::size_t end = at;
      while (end < f.points.size() && f.kinds[end] == kind) ++end;
      const std::size_t from = runs.size() == first ? 0 : at;  // the first run takes the start
      FLONG flags = (kind == PointKind::kBezier ? PD_BEZIERS : 0) | (runs.size() == first ? PD_BEGINSUBPATH : 0);
      // The run refers to the figure's own points without copying them, so the figures must
      // outlive the runs.
      runs.push_back(PATHDATA{flags, static_cast<ULONG>(end - from), const_cast<POINTFIX*>(f.points.data() + from)});
      at = end;
    }
    runs.back().flags |= PD_ENDSUBPATH | (f.closed ? PD_CLOSEFIGURE : 0);
  }
  return Owned<PATHOBJ>(tarn_CreatePath(fl, static_cast<ULONG>(runs.size()), runs.data()));
}

// The pixel rectangle around all points, right and bottom exclusive. With no points it stays
// inverted, left above right.
RECTL BoundsOf(const std::vector<Figure>& figures) {
  RECTL r{std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::min(),
          std::numeric_limits<LONG>::min()};
  for (const Figure& f : figures) {
    for (const POINTFIX& p : f.points) {
      // Shifting by 4 drops the fraction of a 28.4 value, rounding down: x = 40 is pixel 2.5,
      // giving left 2 and right 3. Curve control points count too; a Bezier curve stays within the
      // hull of its points, so the box still holds it.
      r.left = std::min(r.left, p.x >> 4);
      r.top = std::min(r.top, p.y >> 4);
      r.right = std::max(r.right, (p.x >> 4) + 1);
      r.bottom = std::max(r.bottom, (p.y >> 4) + 1);
    }
  }
  return r;
}

// Draws figures with the selected pen (`stroke`) and brush (`fill`): the
// driver entry follows from which of them paint.
BOOL DrawFigures(HDC hdc, std::vector<Figure> figures, FLONG fl, bool stroke, bool fill) {
  DeviceContext* dc = FindDc(hdc);
  if (dc == nullptr) return FALSE;
  DrawState& state = dc->draw;
  GdiObject pen, brush;
  {
    // Pen and brush are copied under the lock, so the lock is not held during the driver call and
    // the pointers from FindObject are not used after it is released.
    std::lock_guard<std::mutex> lock(ObjectLock());
    GdiObject* p = FindObject(state.pen, ObjectKind::kPen);
    GdiObject* b = FindObject(state.brush, ObjectKind::kBrush);
    if (p == nullptr || b == nullptr) return FALSE;
    pen = *p;
    brush = *b;
  }
  // From here on the flags say what really paints. A shape with a hollow brush becomes a plain
  // stroke, and one with both hollow succeeds without reaching the driver or needing a page.
  stroke = stroke && !pen.hollow;
  fill = fill && !brush.hollow;
  if (!stroke && !fill) return TRUE;
  // This comes after the hollow test, so an open path under a hollow brush keeps its gap, while
  // with a painting brush the closing edge is stroked as well.
  if (fill)
    for (Figure& f : figures) f.closed = true;  // filling closes every figure
  const ULONG index = stroke && fill ? INDEX_DrvStrokeAndFillPath : stroke ? INDEX_DrvStrokePath : INDEX_DrvFillPath;
  if (!CanDraw(*dc, index, HookOf(index))) return FALSE;
  try {
    bool nothing = false;
    const RECTL bounds = BoundsOf(figures);
    // A null clip has two meanings: with `nothing` set the clip hides the figures, which counts as
    // success; otherwise the object could not be created, which is reported below as out of
    // memory.
    Owned<CLIPOBJ> clip = MakeClip(*dc, nullptr, &bounds, &nothing);
    if (nothing) return TRUE;
    Owned<PATHOBJ> path = MakePath(figures, fl);
    // The points are already in device space; this transform goes along for the pen. It is the one
    // in force now, which for a path may differ from the one its points were added under.
    const XFORML world = WorldXform(state);
    Owned<XFORMOBJ> xform(tarn_CreateXform(&world));
    Owned<BRUSHOBJ> penBrush(tarn_CreateBrush(DeviceColour(*dc, pen.colour), 0, nullptr));
    BrushMaker fillMaker(*dc, brush);
    Owned<BRUSHOBJ> fillBrush = fillMaker.Make();
    if (!clip || !path || !xform || !penBrush || !fillBrush) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    LINEATTRS la{};
    // Holds the array that `la` points at, so it has to live until the driver call returns.
    std::vector<FLOAT_LONG> style;
    LineAttrsOf(pen, state, &la, &style);
    POINTL origin{0, 0};
    // The pen is solid: only the fill's brush has a background to leave.
    const MIX mix = fill ? FillMixOf(state, brush) : MixOf(state.rop2);
    const FLONG fillMode = state.polyFillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
    SURFOBJ* so = SurfaceObject(*dc->pdev);
    switch (index) {
      case INDEX_DrvStrokePath:
        return Call<PFN_DrvStrokePath>(*dc, index, so, path.get(), clip.get(), xform.get(), penBrush.get(), &origin,
                                       &la, mix);
      case INDEX_DrvFillPath:
        return Call<PFN_DrvFillPath>(*dc, index, so, path.get(), clip.get(), fillBrush.get(), &origin, mix, fillMode);
      default:
        return Call<PFN_DrvStrokeAndFillPath>(*dc, index, so, path.get(), clip.get(), xform.get(), penBrush.get(), &la,
                                              fillBrush.get(), &origin, mix, fillMode);
    }
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

// Points are transformed as they are added, so a later change of the world transform does not move
// points already in a path. The kinds array runs parallel to the points, with kStart at index 0.
Figure StartFigure(const DrawState& state, double x, double y) {
  Figure f;
  f.points.push_back(ToFix(state, x, y));
  f.kinds.push_back(PointKind::kStart);
  return f;
}

void Add(Figure& f, const DrawState& state, double x, double y, PointKind kind) {
  f.points.push_back(ToFix(state, x, y));
  f.kinds.push_back(kind);
}

// Only four points are stored; the closed flag supplies the last edge. Transforming each corner
// separately lets a rotated or sheared rectangle come out as a parallelogram.
Figure RectangleFigure(const DrawState& state, int left, int top, int right, int bottom) {
  Figure f = StartFigure(state, left, top);
  Add(f, state, right, top, PointKind::kLine);
  Add(f, state, right, bottom, PointKind::kLine);
  Add(f, state, left, bottom, PointKind::kLine);
  f.closed = true;
  return f;
}

// Four quarter arcs, from the rightmost point up and around (y down).
Figure EllipseFigure(const DrawState& state, int left, int top, int right, int bottom) {
  // For the box 0, 0, 10, 4 the centre is (5, 2) and the radii are 5 and 2. The curve starts at
  // (10, 2) and passes (5, 0), (0, 2) and (5, 4) back to its start, 13 points in all. The absolute
  // values make swapped corners give the same ellipse.
  const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  const double rx = std::fabs(right - left) / 2.0, ry = std::fabs(bottom - top) / 2.0;
  const double kx = rx * kEllipseKappa, ky = ry * kEllipseKappa;
  Figure f = StartFigure(state, cx + rx, cy);
  const double arcs[4][6] = {{cx + rx, cy - ky, cx + kx, cy - ry, cx, cy - ry},
                             {cx - kx, cy - ry, cx - rx, cy - ky, cx - rx, cy},
                             {cx - rx, cy + ky, cx - kx, cy + ry, cx, cy + ry},
                             {cx + kx, cy + ry, cx + rx, cy + ky, cx + rx, cy}};
  for (const auto& a : arcs)
    for (int i = 0; i < 6; i += 2) Add(f, state, a[i], a[i + 1], PointKind::kBezier);
  f.closed = true;
  return f;
}

// True when a line from the current position continues the path's open figure.
bool ContinuesFigure(const DrawState& s) {
  // Both sides are logical coordinates. The end is compared as well as the flag because Polyline
  // and PolyBezier leave an open figure without moving the current position; a line from elsewhere
  // must then start its own figure.
  return s.figureOpen && s.figureEnd.x == s.position.x && s.figureEnd.y == s.position.y;
}

// Adds a closed figure to the open path, or draws it.
BOOL Shape(HDC hdc, Figure figure, FLONG fl) {
  DeviceContext* dc = FindDc(hdc);
  if (dc == nullptr) return FALSE;
  if (dc->draw.inPath) {
    // The figure is already complete, so clearing figureOpen keeps later lines from being appended
    // to it and makes CloseFigure refuse. The `fl` hint is not kept with a path.
    dc->draw.path.push_back(std::move(figure));
    dc->draw.figureOpen = false;
    return TRUE;
  }
  return DrawFigures(hdc, {std::move(figure)}, fl, true, true);
}

BOOL Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// An open figure from its points (all reached as `kind`), added to the path
// or drawn; the current position stays.
BOOL OpenFigure(HDC hdc, const POINT* apt, DWORD cpt, PointKind kind) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return FALSE;
  if (!apt) return Refuse();
  DrawState& s = dc->draw;
  // The callers have checked the count; this function reads apt[0] and apt[cpt - 1] and needs at
  // least one point.
  Figure f = StartFigure(s, apt[0].x, apt[0].y);
  for (DWORD i = 1; i < cpt; ++i) Add(f, s, apt[i].x, apt[i].y, kind);
  if (s.inPath) {
    s.path.push_back(std::move(f));
    s.figureOpen = true;  // CloseFigure may close it
    s.figureEnd = apt[cpt - 1];
    return TRUE;
  }
  return DrawFigures(hdc, {std::move(f)}, 0, true, false);
}

// Draws the ended path and discards it.
BOOL DrawThePath(HDC hdc, bool stroke, bool fill) {
  DeviceContext* dc = FindDc(hdc);
  if (dc == nullptr) return FALSE;
  if (!dc->draw.pathDone) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  // The path is taken out and the state reset before drawing, so the path is gone even when the
  // drawing fails. The explicit clear gives the moved-from vector a known state.
  std::vector<Figure> figures = std::move(dc->draw.path);
  dc->draw.path.clear();
  dc->draw.pathDone = false;
  return DrawFigures(hdc, std::move(figures), 0, stroke, fill);
}

// Matches the row vector form used by ToDevice, so order matters. Scaling by 2 and then moving by
// 10 takes x = 3 to 16; moving by 10 first and then scaling takes it to 26.
XFORM Multiply(const XFORM& a, const XFORM& b) {  // a first, then b
  return XFORM{a.eM11 * b.eM11 + a.eM12 * b.eM21,         a.eM11 * b.eM12 + a.eM12 * b.eM22,
               a.eM21 * b.eM11 + a.eM22 * b.eM21,         a.eM21 * b.eM12 + a.eM22 * b.eM22,
               a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx, a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy};
}

bool Invertible(const XFORM& x) {
  // The products are formed in double, where two finite floats neither overflow nor vanish to
  // zero. The finite test below is needed as well, because a NaN determinant would pass the
  // comparison with zero.
  const double det = double(x.eM11) * x.eM22 - double(x.eM12) * x.eM21;
  const double all[] = {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
  for (double v : all)
    if (!std::isfinite(v)) return false;
  return det != 0.0;
}

RECTL PageOf(DeviceContext& dc) {
  const SURFOBJ* so = SurfaceObject(*dc.pdev);
  return RECTL{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
}

// Replaces the clip by its combination with `rects` (device pixels).
int CombineClip(DeviceContext& dc, const std::vector<RECTL>& rects, int mode) {
  DrawState& state = dc.draw;
  try {
    // No clip means the whole page, so RGN_DIFF on an unclipped context cuts a hole in the page
    // and RGN_AND keeps the part on it. RGN_COPY ignores the old clip.
    std::vector<RECTL> current = state.clipped ? state.clip : std::vector<RECTL>{PageOf(dc)};
    state.clip = mode == RGN_COPY ? CombineRects(rects, {}, RGN_OR) : CombineRects(current, rects, mode);
    // Set even when the result is empty: an empty list with `clipped` set hides everything,
    // whereas `clipped` unset shows the whole page.
    state.clipped = true;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return RGN_ERROR;
  }
  return RegionKind(state.clip);
}

}  // namespace

LONG Round(double v) {
  // NaN fails the comparison with itself. It has to go first, since clamping would let it through
  // to a cast with no defined result.
  if (!(v == v)) return 0;
  // Halves go up: 2.5 gives 3 and -2.5 gives -2. Values beyond the LONG range stick at its ends
  // instead of overflowing.
  return static_cast<LONG>(std::clamp(std::floor(v + 0.5), double(std::numeric_limits<LONG>::min()),
                                      double(std::numeric_limits<LONG>::max())));
}

bool CanDraw(DeviceContext& dc, ULONG index, FLONG hook) {
  if (!dc.inPage) {
    SetLastError(ERROR_INVALID_PARAMETER);  // drawing needs a page
    return false;
  }
  TarnSurfaceInfo info{};
  // The driver must have the entry, the surface must be readable, and the surface must be hooked
  // for the call. Failure of any one is reported as not supported, apart from the missing page
  // above.
  if (!Has(dc, index) || !tarn_GetSurfaceInfo(dc.pdev->surface, &info) || !(info.hooks & hook)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  return true;
}

DeviceContext* DrawingDc(HDC hdc, ULONG index, FLONG hook) {
  DeviceContext* dc = FindDc(hdc);
  return dc && CanDraw(*dc, index, hook) ? dc : nullptr;
}

ULONG DeviceColour(const DeviceContext& dc, COLORREF colour) {
  // A COLORREF has red in its low byte. RGB(255, 128, 0) is 0x0080FF, which becomes 0xFF8000 for a
  // PAL_BGR device and stays 0x0080FF otherwise; the top byte is dropped.
  const ULONG r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  if (tarn_GetPaletteMode(dc.pdev->devInfo.hpalDefault) == PAL_BGR) return (r << 16) | (g << 8) | b;
  return r | (g << 8) | (b << 16);
}

XFORML WorldXform(const DrawState& state) {
  const XFORM& w = state.world;
  return XFORML{w.eM11, w.eM12, w.eM21, w.eM22, w.eDx, w.eDy};
}

void ToDevice(const DrawState& state, double x, double y, double* dx, double* dy) {
  const XFORM& w = state.world;
  *dx = x * w.eM11 + y * w.eM21 + w.eDx;
  *dy = x * w.eM12 + y * w.eM22 + w.eDy;
}

POINTFIX ToFix(const DrawState& state, double x, double y) {
  double dx, dy;
  ToDevice(state, x, y, &dx, &dy);
  // 28.4 has 16 steps to a pixel: device x = 2.5 becomes 40. Rounding happens after the scaling,
  // so the fraction survives to a sixteenth.
  return POINTFIX{Round(dx * 16.0), Round(dy * 16.0)};
}

// The low byte is the foreground mix, the high byte the background mix. R2_COPYPEN (13) gives
// 0x0D0D.
MIX MixOf(int rop2) { return static_cast<MIX>(rop2 | (rop2 << 8)); }

namespace {
// The ROP3 that leaves the destination as it is.
constexpr BYTE kRop3Destination = 0xAA;

bool SeeThroughHatch(const DrawState& state, const GdiObject& brush) {
  return state.backMode == TRANSPARENT && brush.hatch >= 0 && !brush.hollow;
}
}  // namespace

MIX FillMixOf(const DrawState& state, const GdiObject& brush) {
  if (!SeeThroughHatch(state, brush)) return MixOf(state.rop2);
  // With a transparent background the gaps between hatch lines must not be painted, so the
  // background mix is R2_NOP (11): R2_COPYPEN gives 0x0B0D.
  return static_cast<MIX>(state.rop2 | (R2_NOP << 8));
}

ROP4 FillRop4Of(const DrawState& state, const GdiObject& brush, BYTE rop3) {
  // The same rule in ROP4 form, with the background in the high byte. A rop3 of 0xF0 gives 0xAAF0
  // for a see-through hatch and 0xF0F0 otherwise.
  const BYTE background = SeeThroughHatch(state, brush) ? kRop3Destination : rop3;
  return static_cast<ROP4>(background) << 8 | rop3;
}

Owned<CLIPOBJ> MakeClip(DeviceContext& dc, const RECTL* within, const RECTL* bounds, bool* nothing) {
  *nothing = false;
  const RECTL page = PageOf(dc);
  const DrawState& state = dc.draw;
  // With nothing to restrict, the page itself is the clip, and `bounds` is not looked at.
  if (!state.clipped && within == nullptr) return Owned<CLIPOBJ>(tarn_CreateClip(DC_TRIVIAL, 0, nullptr, &page));
  // A clip region may reach beyond the surface, so it is cut to the page before the driver sees
  // it.
  std::vector<RECTL> rects = CombineRects(state.clipped ? state.clip : std::vector<RECTL>{page}, {page}, RGN_AND);
  if (within != nullptr) rects = CombineRects(rects, {*within}, RGN_AND);
  // `bounds` only decides whether anything can show; the clip is not narrowed to it. A clip ending
  // at x = 50 with bounds starting at x = 60 leaves nothing to draw.
  if (bounds != nullptr && CombineRects(rects, {*bounds}, RGN_AND).empty()) rects.clear();
  if (rects.empty()) {
    *nothing = true;
    return nullptr;
  }
  return Owned<CLIPOBJ>(tarn_CreateClip(rects.size() == 1 ? DC_RECT : DC_COMPLEX, static_cast<ULONG>(rects.size()),
                                        rects.data(), nullptr));
}

// The tables are static, so the returned pointer stays valid. Each count must equal the length of
// its array; a style without a table gets a count of 0, which draws unbroken.
PenStyleTable PenStyleOf(DWORD style) {
  switch (style) {
    case PS_DASH: return {kDash, 2};
    case PS_DOT: return {kDot, 2};
    case PS_DASHDOT: return {kDashDot, 4};
    case PS_DASHDOTDOT: return {kDashDotDot, 6};
    default: return {nullptr, 0};
  }
}

}  // namespace tarn::gdi::front

using namespace tarn::gdi::front;

namespace tarn::gdi::front::local {

// --- state ---------------------------------------------------------------------------------
int WINAPI SetROP2(HDC hdc, int rop2) {
  DrawState* state = StateOf(hdc);
  // 0 can signal failure because the accepted range, 1 to 16, does not contain it. Values in that
  // range also fit the single byte MixOf gives each half.
  if (!state || rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  return std::exchange(state->rop2, rop2);
}

int WINAPI SetPolyFillMode(HDC hdc, int mode) {
  DrawState* state = StateOf(hdc);
  if (!state || (mode != ALTERNATE && mode != WINDING)) return 0;
  return std::exchange(state->polyFillMode, mode);
}

int WINAPI SetGraphicsMode(HDC hdc, int iMode) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc || (iMode != GM_COMPATIBLE && iMode != GM_ADVANCED)) return 0;
  // Back to compatible only with the identity transform (as GDI).
  const XFORM& w = dc->draw.world;
  // The comparison is exact, so a matrix scaled back to nearly 1 by rounding still counts as
  // changed. ModifyWorldTransform with MWT_IDENTITY stores exactly these values.
  const bool identity = w.eM11 == 1 && w.eM12 == 0 && w.eM21 == 0 && w.eM22 == 1 && w.eDx == 0 && w.eDy == 0;
  if (iMode == GM_COMPATIBLE && !identity) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return std::exchange(dc->draw.graphicsMode, iMode);
}

BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* lpxf) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return FALSE;
  if (!lpxf || dc->draw.graphicsMode != GM_ADVANCED || !Invertible(*lpxf)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  dc->draw.world = *lpxf;
  return TRUE;
}

BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return FALSE;
  if (dc->draw.graphicsMode != GM_ADVANCED || (mode != MWT_IDENTITY && !lpxf)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Built apart from the stored transform, so a refused change leaves the old one in force. A left
  // multiply applies the new matrix to points before the current transform, a right multiply after
  // it.
  XFORM next;
  switch (mode) {
    case MWT_IDENTITY: next = XFORM{1, 0, 0, 1, 0, 0}; break;
    case MWT_LEFTMULTIPLY: next = Multiply(*lpxf, dc->draw.world); break;
    case MWT_RIGHTMULTIPLY: next = Multiply(dc->draw.world, *lpxf); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  // Tested on the product and not on the argument: two usable matrices can still multiply to an
  // infinity or to a zero determinant in float.
  if (!Invertible(next)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  dc->draw.world = next;
  return TRUE;
}

BOOL WINAPI GetWorldTransform(HDC hdc, LPXFORM lpxf) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc || !lpxf) return FALSE;
  *lpxf = dc->draw.world;
  return TRUE;
}

BOOL WINAPI SetMiterLimit(HDC hdc, FLOAT limit, FLOAT* old) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return FALSE;
  // Writing the test as a negated comparison is what catches NaN, since every ordered comparison
  // with it is false.
  if (!(limit >= 1.0f)) {  // also refuses NaN
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (old) *old = dc->draw.miterLimit;
  dc->draw.miterLimit = limit;
  return TRUE;
}

// --- clipping ------------------------------------------------------------------------------
int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) { return ExtSelectClipRgn(hdc, hrgn, RGN_COPY); }

int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode) {
  const bool memory = IsMemoryDc(hdc);
  DeviceContext* dc = memory ? nullptr : FindDc(hdc);
  if (!dc && !memory) return RGN_ERROR;
  if (mode < RGN_AND || mode > RGN_COPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return RGN_ERROR;
  }
  if (memory) {
    if (hrgn == nullptr) {
      if (mode != RGN_COPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return RGN_ERROR;
      }
      return MemorySelectClip(hdc, nullptr, mode);
    }
    std::vector<RECTL> rects;
    {
      std::lock_guard<std::mutex> lock(ObjectLock());
      GdiObject* region = FindObject(hrgn, ObjectKind::kRegion);
      if (!region) return RGN_ERROR;
      rects = region->rects;
    }
    return MemorySelectClip(hdc, &rects, mode);
  }
  // A null region is accepted only with RGN_COPY and removes the clip. The memory branch above
  // keeps the same rule.
  if (hrgn == nullptr) {
    if (mode != RGN_COPY) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return RGN_ERROR;
    }
    dc->draw.clipped = false;
    dc->draw.clip.clear();
    return SIMPLEREGION;  // the whole page
  }
  std::vector<RECTL> rects;
  {
    // The rectangles are copied under the lock so the region can change or go away afterwards
    // without affecting the clip. They are taken as device pixels, with no world transform
    // applied.
    std::lock_guard<std::mutex> lock(ObjectLock());
    GdiObject* region = FindObject(hrgn, ObjectKind::kRegion);
    if (!region) return RGN_ERROR;
    rects = region->rects;
  }
  return CombineClip(*dc, rects, mode);
}

int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  if (IsMemoryDc(hdc)) return MemoryIntersectClip(hdc, left, top, right, bottom);
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return RGN_ERROR;
  double xs[4], ys[4];
  const int corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  // The corners are logical, the stored clip is in device pixels. Taking the extremes handles
  // mirroring: with eM11 = -1 and eDx = 100, x from 10 to 30 maps to 90 and 70, giving 70 to 90.
  // Under a rotation the result is the box around the turned rectangle.
  for (int i = 0; i < 4; ++i) ToDevice(dc->draw, corners[i][0], corners[i][1], &xs[i], &ys[i]);
  const RECTL r{Round(*std::min_element(xs, xs + 4)), Round(*std::min_element(ys, ys + 4)),
                Round(*std::max_element(xs, xs + 4)), Round(*std::max_element(ys, ys + 4))};
  return CombineClip(*dc, {r}, RGN_AND);
}

// --- lines and shapes ----------------------------------------------------------------------
BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
  DrawState* state = StateOf(hdc);
  if (!state) return FALSE;
  if (lppt) *lppt = state->position;
  state->position = POINT{x, y};
  state->figureOpen = false;  // in a path, the next line starts a figure here
  return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  if (DrawState* memory = MemoryState(hdc)) {
    const POINT line[2] = {memory->position, POINT{x, y}};
    // The position moves only once the line is drawn, as in the direct drawing case below.
    if (!MemoryPolyline(hdc, line, 2)) return FALSE;
    memory->position = line[1];
    return TRUE;
  }
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return FALSE;
  DrawState& s = dc->draw;
  const POINT from = s.position;
  if (s.inPath) {
    // While a figure is open it is the last one in the path, so back() is the right one to extend.
    // From (0, 0), lines to (10, 0) and (10, 5) build one figure of three points: the first call
    // starts it, the second finds its end at the current position.
    if (!ContinuesFigure(s)) s.path.push_back(StartFigure(s, from.x, from.y));
    Add(s.path.back(), s, x, y, PointKind::kLine);
    s.figureOpen = true;
    s.figureEnd = POINT{x, y};
    s.position = POINT{x, y};
    return TRUE;
  }
  Figure f = StartFigure(s, from.x, from.y);
  Add(f, s, x, y, PointKind::kLine);
  BOOL ok = DrawFigures(hdc, {std::move(f)}, 0, true, false);
  if (ok) s.position = POINT{x, y};
  return ok;
}

BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) {
  if (IsMemoryDc(hdc)) return MemoryPolyline(hdc, apt, cpt);
  // The signed count is tested before the cast, so a negative one is refused instead of becoming
  // huge.
  return cpt >= 2 ? OpenFigure(hdc, apt, static_cast<DWORD>(cpt), PointKind::kLine) : Refuse();
}

BOOL WINAPI PolyBezier(HDC hdc, const POINT* apt, DWORD cpt) {
  if (IsMemoryDc(hdc)) return MemoryPolyBezier(hdc, apt, cpt, false);
  // One start point plus three per curve: 4 or 7 points pass, 5 and 6 do not. Testing for at least
  // 4 first keeps a count of 0 from wrapping in the subtraction.
  return cpt >= 4 && (cpt - 1) % 3 == 0 ? OpenFigure(hdc, apt, cpt, PointKind::kBezier) : Refuse();
}

BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt) {
  if (IsMemoryDc(hdc)) return MemoryPolyBezier(hdc, apt, cpt, true);
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return FALSE;
  // The current position serves as the start, so the count is a plain multiple of three, unlike in
  // PolyBezier.
  if (!apt || cpt < 3 || cpt % 3 != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DrawState& s = dc->draw;
  const POINT from = s.position;
  if (s.inPath) {
    if (!ContinuesFigure(s)) s.path.push_back(StartFigure(s, from.x, from.y));
    for (DWORD i = 0; i < cpt; ++i) Add(s.path.back(), s, apt[i].x, apt[i].y, PointKind::kBezier);
    s.figureOpen = true;
    s.figureEnd = apt[cpt - 1];
    s.position = apt[cpt - 1];
    return TRUE;
  }
  Figure f = StartFigure(s, from.x, from.y);
  for (DWORD i = 0; i < cpt; ++i) Add(f, s, apt[i].x, apt[i].y, PointKind::kBezier);
  BOOL ok = DrawFigures(hdc, {std::move(f)}, 0, true, false);
  if (ok) s.position = apt[cpt - 1];
  return ok;
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  if (IsMemoryDc(hdc)) return MemoryRectangle(hdc, left, top, right, bottom);
  DeviceContext* dc = FindDc(hdc);
  return dc && Shape(hdc, RectangleFigure(dc->draw, left, top, right, bottom), 0);
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  if (IsMemoryDc(hdc)) return MemoryEllipse(hdc, left, top, right, bottom);
  DeviceContext* dc = FindDc(hdc);
  // PO_ELLIPSE tells the driver that the curves form an ellipse; it reaches the driver only when
  // the shape is drawn directly.
  return dc && Shape(hdc, EllipseFigure(dc->draw, left, top, right, bottom), PO_ELLIPSE);
}

// --- paths ---------------------------------------------------------------------------------
BOOL WINAPI BeginPath(HDC hdc) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return FALSE;
  // Drops an earlier path, finished or not. The current position is kept, so a first LineTo starts
  // from wherever it was.
  dc->draw.path.clear();
  dc->draw.inPath = true;
  dc->draw.pathDone = false;
  dc->draw.figureOpen = false;
  return TRUE;
}

BOOL WINAPI EndPath(HDC hdc) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return FALSE;
  if (!dc->draw.inPath) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  dc->draw.inPath = false;
  // StrokePath, FillPath and StrokeAndFillPath need this flag, and the first of them to run uses
  // it up.
  dc->draw.pathDone = true;
  dc->draw.figureOpen = false;
  return TRUE;
}

BOOL WINAPI CloseFigure(HDC hdc) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return FALSE;
  if (!dc->draw.inPath || !dc->draw.figureOpen) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  // The current position stays at the figure's last point, so a following LineTo starts a new
  // figure there and not at the closed figure's start.
  dc->draw.path.back().closed = true;
  dc->draw.figureOpen = false;
  return TRUE;
}

BOOL WINAPI AbortPath(HDC hdc) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return FALSE;
  // Works on an open path, a finished one or none at all, and succeeds in each case.
  dc->draw.path.clear();
  dc->draw.inPath = dc->draw.pathDone = dc->draw.figureOpen = false;
  return TRUE;
}

BOOL WINAPI StrokePath(HDC hdc) { return DrawThePath(hdc, true, false); }
BOOL WINAPI FillPath(HDC hdc) { return DrawThePath(hdc, false, true); }
BOOL WINAPI StrokeAndFillPath(HDC hdc) { return DrawThePath(hdc, true, true); }

}  // namespace tarn::gdi::front::local
