// Page placement matrices: the layout of a page record in device units, the
// matrix of an N-up cell with its gutter, offsets and alignment, the page
// matrix that wraps it between GDI's coordinates and the sheet's, posters
// and booklet halves.
#include <algorithm>
#include <cmath>
#include <limits>

#include "page_place_internal.h"

using pageplace::Device;
using pageplace::ToDevice;

// --- matrices ------------------------------------------------------------------------

AffineMatrix job_MatrixIdentity() { return {1, 0, 0, 1, 0, 0}; }
AffineMatrix job_MatrixTranslate(float p, float q) { return {1, 0, 0, 1, p, q}; }
AffineMatrix job_MatrixRotate180(float p, float q) { return {-1, 0, 0, -1, p, q}; }
AffineMatrix job_MatrixFlip(float h) { return {1, 0, 0, -1, 0, h}; }

AffineMatrix job_MatrixThen(const AffineMatrix& m, const AffineMatrix& n) {
  return {m.a * n.a + m.b * n.c,       m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
          m.c * n.b + m.d * n.d,       m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

void job_MatrixToArray(const AffineMatrix& m, float out[6]) {
  out[0] = m.a, out[1] = m.b, out[2] = m.c, out[3] = m.d, out[4] = m.e, out[5] = m.f;
}

int job_CopyMatrix(const AffineMatrix* source, AffineMatrix* destination) {
  if (source == nullptr || destination == nullptr) return -1;
  *destination = *source;
  return 0;
}

// --- layout ---------------------------------------------------------------------------

int job_LayoutFromPageRecord(const PageRecord* record, LayoutParams* out) {
  if (record == nullptr || out == nullptr) return -1;
  const PageRecord& r = *record;
  const std::uint16_t rx = r.resolutionX, ry = r.resolutionY;
  LayoutParams l{};
  l.rotate180 = r.rotate180;
  l.zoomOn = r.zoomOn;
  l.zoomPercent = static_cast<std::uint16_t>(r.zoomPercent);
  l.landscape = r.landscape;
  l.docLandscape = r.docLandscape;
  l.binding = r.binding;
  l.nupOrder = r.nupOrder;
  l.nupCount = r.nupCount;
  l.nupRotated = r.nupRotated;
  l.nupColumns = static_cast<std::uint16_t>(r.nupColumns);
  l.nupRows = static_cast<std::uint16_t>(r.nupRows);
  l.cellsTurned = r.cellsTurned;
  l.gutterEdge = r.gutterEdge;
  l.fitGutter = r.fitGutter;
  l.alignment = r.alignment;
  l.offsetMode = r.offsetMode;

  const PaperRecord& doc = r.docPaper;
  const bool turned = r.landscape != 0;
  // The margins across the page take the resolution of the axis they lie on
  // in the turned page.
  const std::uint16_t across = turned ? ry : rx, along = turned ? rx : ry;
  ToDevice(&l.marginLeft, doc.marginLeft, across);
  ToDevice(&l.marginRight, doc.marginRight, across);
  ToDevice(&l.marginTop, doc.marginTop, along);
  ToDevice(&l.marginBottom, doc.marginBottom, along);
  ToDevice(&l.gutterWidth1, r.gutterWidth1, rx);
  ToDevice(&l.gutterWidth2, r.gutterWidth2, rx);
  ToDevice(&l.offsetX, r.offsetX, rx);
  ToDevice(&l.offsetY, r.offsetY, rx);

  const std::int32_t width = turned ? doc.length : doc.width;
  const std::int32_t length = turned ? doc.width : doc.length;
  const std::int32_t left = turned ? doc.printableTop : doc.printableLeft;
  const std::int32_t top = turned ? doc.printableLeft : doc.printableTop;
  const std::int32_t printWidth = turned ? doc.printableLength : doc.printableWidth;
  const std::int32_t printLength = turned ? doc.printableWidth : doc.printableLength;
  ToDevice(&l.pageWidth, width, rx);
  ToDevice(&l.pageHeight, length, ry);
  ToDevice(&l.printLeft, left, rx);
  ToDevice(&l.printTop, top, ry);
  ToDevice(&l.printRight, left + printWidth, rx);
  ToDevice(&l.printBottom, top + printLength, ry);

  const PaperRecord& media = r.mediaPaper;
  ToDevice(&l.mediaWidth, media.width, rx);
  ToDevice(&l.mediaHeight, media.length, ry);
  ToDevice(&l.mediaPrintLeft, media.printableLeft, rx);
  ToDevice(&l.mediaPrintTop, media.printableTop, ry);
  ToDevice(&l.mediaPrintRight, media.printableLeft + media.printableWidth, rx);
  ToDevice(&l.mediaPrintBottom, media.printableTop + media.printableLength, ry);
  *out = l;
  return 0;
}

// --- cell matrix ------------------------------------------------------------------------

namespace {

enum GutterSide { kGutterLeft = 0, kGutterBottom = 1, kGutterTop = 2, kGutterRight = 3 };

// The gutter takes room from the media's printable area: on odd sides (and
// without a binding) on its own edge with the first width, on even sides
// with a binding on the edge the binding mirrors it to, with the second.
void ApplyGutter(LayoutParams* l, int side) {
  int code;
  bool mirrors;
  switch (l->gutterEdge) {
    case 1: code = kGutterLeft, mirrors = l->binding == 2; break;
    case 2: code = kGutterRight, mirrors = l->binding == 2; break;
    case 3: code = kGutterBottom, mirrors = l->binding == 1; break;
    case 4: code = kGutterTop, mirrors = l->binding == 1; break;
    default: return;
  }
  int edge = code;
  float g = l->gutterWidth1;
  if (side % 2 == 0 && l->binding != 0) {
    if (mirrors) edge = kGutterRight - code;
    g = l->gutterWidth2;
  }
  const bool move = l->fitGutter == 0;
  switch (edge) {
    case kGutterLeft:
      if (g > l->mediaPrintLeft) {
        if (move) l->mediaPrintRight += g - l->mediaPrintLeft;
        l->mediaPrintLeft = g;
      }
      break;
    case kGutterBottom:
      if (g + l->mediaPrintBottom > l->mediaHeight) {
        const float excess = g + l->mediaPrintBottom - l->mediaHeight;
        l->mediaPrintBottom -= excess;
        if (move) l->mediaPrintTop -= excess;
      }
      break;
    case kGutterTop:
      if (g > l->mediaPrintTop) {
        if (move) l->mediaPrintBottom += g - l->mediaPrintTop;
        l->mediaPrintTop = g;
      }
      break;
    case kGutterRight:
      if (g + l->mediaPrintRight > l->mediaWidth) {
        const float excess = g + l->mediaPrintRight - l->mediaWidth;
        l->mediaPrintRight -= excess;
        if (move) l->mediaPrintLeft -= excess;
      }
      break;
  }
}

void ApplyOffset(LayoutParams* l) {
  // Pages turned in their cells (2, 8 and 32 per side) take the offsets the
  // other way round.
  const bool turned = (l->docLandscape != 0) != (l->nupRotated != 0);
  const float dx = turned ? -l->offsetY : l->offsetX;
  const float dy = turned ? l->offsetX : l->offsetY;
  l->mediaPrintLeft += dx;
  l->mediaPrintRight += dx;
  l->mediaPrintTop += dy;
  l->mediaPrintBottom += dy;
}

bool TurnsHalf(std::uint8_t rotate180, std::uint32_t landscape) {
  return (rotate180 == 1 && landscape != 0) || (rotate180 == 2 && landscape == 0) || rotate180 == 3;
}

// The order in which the cells of a sheet fill (the states of the table in
// CellPosition). Orders 3-6 read right then down, down then right, left
// then down and down then left, as the document's pages stand; orders 0-2
// name no order of their own and fill as order 3 ("Right, then down").
// Two cells follow the same rule as more: their single row or column is
// only a short grid, so page 1 lands where the order's name puts it in both
// orientations.
int CellOrderState(const LayoutParams& l) {
  if (l.nupCount == 1) return 4;
  const std::uint32_t order = l.nupOrder >= 3 && l.nupOrder <= 6 ? l.nupOrder : 3;
  static constexpr int kTurned[] = {1, 0, 5, 4};
  static constexpr int kStraight[] = {4, 5, 6, 7};
  return (l.cellsTurned != 0 ? kTurned : kStraight)[order - 3];
}

// Column v and row w (row 0 at mediaPrintTop) of cell k of r columns and t rows.
void CellPosition(int state, int k, int r, int t, int* v, int* w) {
  switch (state) {
    case 0: *v = k % r, *w = k / r; break;
    case 1: *v = k / t, *w = k % t; break;
    case 2: *v = r - 1 - k % r, *w = k / r; break;
    case 3: *v = r - 1 - k / t, *w = k % t; break;
    case 4: *v = k % r, *w = t - 1 - k / r; break;
    case 5: *v = k / t, *w = t - 1 - k % t; break;
    case 6: *v = r - 1 - k % r, *w = t - 1 - k / r; break;
    default: *v = r - 1 - k / t, *w = t - 1 - k % t; break;
  }
}

struct Cell {
  AffineMatrix matrix;  // C
  float fit;            // D
  float x0, y0, x1, y1;
};

bool PlaceCell(const LayoutParams& l, int cell, float z, Cell* out) {
  AffineMatrix c;
  if (l.docLandscape == 0 && l.landscape != 0)
    c = {0, 1, -1, 0, l.printBottom, -l.printRight};
  else if (l.docLandscape == 1 && l.landscape == 0)
    c = {0, -1, 1, 0, -l.printTop, l.printLeft};
  else
    c = job_MatrixTranslate(-l.printLeft, -l.printBottom);
  c = {c.a * z, c.b * z, c.c * z, c.d * z, c.e * z, c.f * z};

  const int r = l.nupColumns, t = l.nupRows;
  const int k = static_cast<int>((std::int64_t{cell} - 1) % (std::int64_t{r} * t));
  int v = 0, w = 0;
  CellPosition(CellOrderState(l), k, r, t, &v, &w);
  const float cw = (l.mediaPrintRight - l.mediaPrintLeft) / static_cast<float>(r);
  const float ch = (l.mediaPrintBottom - l.mediaPrintTop) / static_cast<float>(t);
  out->x0 = static_cast<float>(v) * cw + l.mediaPrintLeft;
  out->x1 = out->x0 + cw;
  out->y0 = static_cast<float>(w) * ch + l.mediaPrintTop;
  out->y1 = out->y0 + ch;

  float fit = 1.0f;
  if (l.zoomOn == 0) {
    float pa = std::fabs(l.printBottom - l.printTop), pb = std::fabs(l.printRight - l.printLeft);
    if (l.landscape != 0) std::swap(pa, pb);
    float ca = std::fabs(ch), cb = std::fabs(cw);
    if ((l.docLandscape != 0) != (l.cellsTurned != 0)) std::swap(ca, cb);
    // A page without a printable area has no scale to fit it.
    if (pa == 0.0f || pb == 0.0f) return false;
    fit = std::min(ca / pa, cb / pb);
  }
  out->fit = fit;
  const AffineMatrix place = l.cellsTurned != 0 ? AffineMatrix{0, fit, -fit, 0, out->x0, out->y0}
                                                : AffineMatrix{fit, 0, 0, fit, out->x0, out->y1};
  out->matrix = job_MatrixThen(c, place);
  return true;
}

// Swaps 0 with 1 and 2 with 3 (acrossFirst), or 0 with 3 and 1 with 2; 4 stays.
std::uint32_t MirrorAlignment(std::uint32_t a, bool acrossFirst) {
  static constexpr std::uint32_t kPairs[] = {1, 0, 3, 2};
  static constexpr std::uint32_t kEnds[] = {3, 2, 1, 0};
  if (a > 3) return a;
  return acrossFirst ? kPairs[a] : kEnds[a];
}

AffineMatrix Alignment(const LayoutParams& l, int side, float z, float fit) {
  std::uint32_t a = l.alignment;
  const bool turned = l.cellsTurned != 0;
  if (side % 2 == 0 && l.binding != 0) {
    const bool across = (l.binding == 2 && !turned) || (l.binding == 1 && turned);
    const bool along = (l.binding == 1 && !turned) || (l.binding == 2 && turned);
    if (across || along) a = MirrorAlignment(a, across);
  }
  float kx = 0, ky = 0;
  switch (a) {
    case 1: turned ? (ky = 1) : (kx = 1); break;
    case 2:
    case 4: kx = 1, ky = turned ? 1.0f : -1.0f; break;
    case 3: turned ? (kx = 1) : (ky = -1); break;
    default: break;
  }
  float width = l.printRight - l.printLeft, height = l.printBottom - l.printTop;
  if (l.landscape != 0) std::swap(width, height);
  if (l.nupRotated != 0) std::swap(width, height);
  float sx = (l.mediaPrintRight - l.mediaPrintLeft) / static_cast<float>(l.nupColumns) - z * width * fit;
  float sy = (l.mediaPrintBottom - l.mediaPrintTop) / static_cast<float>(l.nupRows) - z * height * fit;
  if (a == 4) sx *= 0.5f, sy *= 0.5f;
  return job_MatrixTranslate(kx * sx, ky * sy);
}

}  // namespace

int job_CellMatrix(const LayoutParams* layout, int cell, int side, AffineMatrix* out, CellRect* rect) {
  if (layout == nullptr || out == nullptr || cell < 1 || side < 1 || layout->nupColumns < 1 || layout->nupRows < 1)
    return -1;
  LayoutParams l = *layout;
  AffineMatrix m = l.landscape != 0
                       ? job_MatrixTranslate(l.marginBottom - l.printLeft, l.pageHeight - l.printBottom - l.marginLeft)
                       : job_MatrixTranslate(l.marginLeft - l.printLeft, l.pageHeight - l.printBottom - l.marginTop);
  if (l.gutterEdge != 0) ApplyGutter(&l, side);
  if (l.offsetMode != 0) ApplyOffset(&l);
  if (TurnsHalf(l.rotate180, l.landscape))
    m = job_MatrixThen(m, job_MatrixRotate180(l.printRight + l.printLeft, l.printTop + l.printBottom));
  const float z = l.zoomOn != 0 ? static_cast<float>(l.zoomPercent) / 100.0f : 1.0f;
  Cell c;
  if (!PlaceCell(l, cell, z, &c)) return -1;
  m = job_MatrixThen(m, c.matrix);
  m = job_MatrixThen(m, Alignment(l, side, z, c.fit));
  *out = m;
  if (rect != nullptr) *rect = {c.x0, l.mediaHeight - c.y1, c.x1, l.mediaHeight - c.y0};
  return 0;
}

// --- page matrices -------------------------------------------------------------------------

namespace {

// GDI's device coordinates of the page (y downwards from the printable
// area's corner) through the cell matrix to the sheet's.
AffineMatrix WrapPage(const LayoutParams& l, const AffineMatrix& m, float sheetHeight) {
  AffineMatrix p = job_MatrixThen(job_MatrixTranslate(l.printLeft, l.printTop), job_MatrixFlip(l.pageHeight));
  p = job_MatrixThen(p, m);
  return job_MatrixThen(p, job_MatrixFlip(sheetHeight));
}

}  // namespace

int job_PageMatrixForCell(const PageRecord* record, int cellIndex, int sideIndex, std::uint32_t manualDuplex,
                          std::int16_t currentTray, AffineMatrix* out) {
  if (record == nullptr || out == nullptr || cellIndex < 0 || sideIndex < 0) return -1;
  LayoutParams l;
  AffineMatrix m;
  if (job_LayoutFromPageRecord(record, &l) != 0 || job_CellMatrix(&l, cellIndex + 1, sideIndex + 1, &m, nullptr) != 0)
    return -1;
  AffineMatrix p = WrapPage(l, m, l.mediaHeight);
  // The back of a sheet that goes through the printer twice comes out turned
  // when it is bound on the edge the turn goes round (the manual-feed tray
  // takes the sheet the other way).
  const std::uint32_t turningBinding = currentTray == tarndraw::kManualTray ? 1 : 2;
  if (manualDuplex == 1 && sideIndex % 2 == 1 && l.binding == turningBinding)
    p = job_MatrixThen(p, job_MatrixRotate180(l.mediaWidth, l.mediaHeight));
  *out = p;
  return 0;
}

PageRecord pageplace::NeutralRecord(const PageRecord& record) {
  PageRecord r = record;
  r.docPaper = r.mediaPaper;
  r.rotate180 = 0;
  r.zoomOn = 0;
  r.zoomPercent = 100;
  r.nupCount = 1;
  r.nupOrder = 0;
  r.nupRotated = 0;
  r.gutterEdge = 0;
  return r;
}

// --- poster ---------------------------------------------------------------------------

int job_PosterWalkOf(const AffineMatrix* base, PosterWalk* walk) {
  if (base == nullptr || walk == nullptr) return -1;
  const AffineMatrix& b = *base;
  // Tiles are cut along the sheet's axes: the page must stand straight or a
  // quarter turn on them.
  if ((b.a != 0.0f) == (b.b != 0.0f) || (b.c != 0.0f) == (b.d != 0.0f)) return -1;
  // A quarter turn runs the page's rows down the sheet's columns, upwards.
  const bool quarterTurn = b.b != 0.0f && b.c != 0.0f && ((b.b > 0.0f) != (b.c > 0.0f));
  *walk = quarterTurn ? PosterWalk::kColumnByColumn : PosterWalk::kRowByRow;
  return 0;
}

int job_PosterLayout(const PageRecord* record, PosterLayout* out) {
  if (record == nullptr || out == nullptr) return -1;
  const std::int16_t tx = record->posterTilesX, ty = record->posterTilesY;
  if (tx < 1 || ty < 1 || tx > tarndraw::kPosterTilesMax || ty > tarndraw::kPosterTilesMax) return -1;
  // The whole poster as one sheet: the printable area tilesX times as wide
  // and tilesY times as long, the edges as on one tile.
  PageRecord whole = *record;
  PaperRecord& m = whole.mediaPaper;
  const std::int32_t printWidth = std::int32_t{m.printableWidth} * tx;
  const std::int32_t printLength = std::int32_t{m.printableLength} * ty;
  const std::int32_t width = printWidth + 2 * std::int32_t{m.printableLeft};
  const std::int32_t length = printLength + 2 * std::int32_t{m.printableTop};
  constexpr std::int32_t kMax = std::numeric_limits<std::int16_t>::max();
  if (width > kMax || length > kMax) return -1;
  m.printableWidth = static_cast<std::int16_t>(printWidth);
  m.printableLength = static_cast<std::int16_t>(printLength);
  m.width = static_cast<std::int16_t>(width);
  m.length = static_cast<std::int16_t>(length);

  PosterLayout p{};
  if (job_PageMatrixForCell(&whole, 0, 0, 0, 0, &p.base) != 0 || job_PosterWalkOf(&p.base, &p.walk) != 0) return -1;
  p.stepX = Device(record->mediaPaper.printableWidth, record->resolutionX);
  p.stepY = Device(record->mediaPaper.printableLength, record->resolutionY);
  p.tilesX = tx;
  p.tilesY = ty;
  *out = p;
  return 0;
}

int job_PosterTileMatrix(const PosterLayout* layout, int tile, AffineMatrix* out) {
  if (layout == nullptr || out == nullptr || tile < 0 || tile >= layout->tilesX * layout->tilesY) return -1;
  int x, y;
  if (layout->walk == PosterWalk::kColumnByColumn) {
    x = tile / layout->tilesY;
    y = layout->tilesY - 1 - tile % layout->tilesY;
  } else {
    x = tile % layout->tilesX;
    y = tile / layout->tilesX;
  }
  AffineMatrix m = layout->base;
  m.e -= static_cast<float>(x) * layout->stepX;
  m.f -= static_cast<float>(y) * layout->stepY;
  *out = m;
  return 0;
}

// --- booklet halves -----------------------------------------------------------------------

int job_BookletSideMatrix(const PageRecord* record, const PaperRecord* storedPaper, std::uint32_t storedLandscape,
                          int half, int pageNumber, AffineMatrix* out) {
  if (record == nullptr || storedPaper == nullptr || out == nullptr || (half != 0 && half != 1) || pageNumber < 0)
    return -1;
  // The stored page on the record's media, one page to a half sheet.
  PageRecord r = *record;
  r.docPaper = *storedPaper;
  r.landscape = storedLandscape;
  r.nupCount = 1;
  r.nupColumns = r.nupRows = 1;
  r.nupOrder = 0;
  r.binding = 0;
  r.nupRotated = 0;
  r.zoomOn = 0;
  r.zoomPercent = 100;
  r.cellsTurned = r.docLandscape != 0 ? 1 : 0;
  r.fitGutter = r.bookletFitGutter;
  LayoutParams l;
  if (job_LayoutFromPageRecord(&r, &l) != 0) return -1;

  // The sheet turned: its length runs along x.
  const PaperRecord& media = record->mediaPaper;
  const std::uint16_t rx = record->resolutionX, ry = record->resolutionY;
  const float mediaLength = Device(media.length, ry);
  const float mediaWidth = Device(media.width, rx);
  const float printTop = Device(media.printableTop, ry);
  const float printBottom = Device(media.printableTop + media.printableLength, ry);
  const float middle = (printTop + printBottom) / 2.0f;
  l.mediaWidth = mediaLength;
  l.mediaHeight = mediaWidth;
  l.mediaPrintLeft = half == 0 ? middle : printTop;
  l.mediaPrintRight = half == 0 ? printBottom : middle;
  l.mediaPrintTop = Device(media.printableLeft, rx);
  l.mediaPrintBottom = Device(media.printableLeft + media.printableWidth, rx);
  // The gutter pushes each page away from the fold.
  l.gutterEdge = half == 0 ? 1 : 2;
  l.gutterWidth1 = l.gutterWidth2 = mediaLength / 2.0f + Device(record->bookletGutter, rx);
  // Facing pages mirror their alignment across the spine, which runs across
  // the layout's x: an upright page swaps left and right (0 with 1), a
  // turned one the pairs whose x differs (0 with 3). Mirrored the other way
  // a page placed at the top would face one placed at the bottom.
  if (pageNumber % 2 == 1) l.alignment = MirrorAlignment(l.alignment, l.docLandscape == 0);

  AffineMatrix m;
  if (job_CellMatrix(&l, 1, 1, &m, nullptr) != 0) return -1;
  if (record->bookletDirection == 2) m = job_MatrixThen(m, job_MatrixRotate180(mediaLength, mediaWidth));
  m = job_MatrixThen(m, AffineMatrix{0, 1, -1, 0, mediaWidth, 0});
  *out = WrapPage(l, m, mediaLength);
  return 0;
}
