// Page placement in the stream: the page matrix of the current page through
// the page-CTM cache (or recorded with a stored page), the matrices of the
// neutral layouts, N-up cell frames and poster crop marks.
#include <cmath>
#include <limits>
#include <utility>

#include "page_place_internal.h"
#include "tarndraw/page_store.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_ctm_cache.h"
#include "tarndraw/xl_writer.h"

using pageplace::Device;
using pageplace::LineResolution;
using pageplace::NeutralRecord;

namespace {

// job_ApplyPageMatrix passes a float[6] to the page store under this size, so a mismatch would cut
// values off or read past the array.
static_assert(sizeof(float[6]) == tarndraw::kPageMatrixBodySize, "a page-matrix record holds the six values");

// ROP3 of the frames and marks: the pen over whatever lies below.
constexpr std::uint8_t kRopPatternCopy = 0xF0;
constexpr std::uint8_t kBlack = 0;
// Hairlines are a quarter point wide.
constexpr float kHairlinePoints = 0.25f;
constexpr float kPointsPerInch = 72.0f;
// Crop marks are 10 mm long; their dashes are 1/15 and 1/60 inch.
constexpr std::int16_t kCropMarkTenths = 100;
constexpr std::uint16_t kDashPerInch = 15;
constexpr std::uint16_t kGapPerInch = 60;

// Recording counts as on only when the whole mask is set; comparing with the mask rather than
// testing for nonzero matters if the mask has several bits.
bool RecordsPageMatrices(const DriverPdev* pdev) {
  return (pdev->job.storeFlags & tarndraw::kStoreRecordingMatrices) == tarndraw::kStoreRecordingMatrices;
}

// Counts from 0. job_PageMatrixForCell adds the 1 that job_CellMatrix expects, while
// job_DrawCellFrames calls job_CellMatrix directly and must add it itself.
int Side(const DriverPdev* pdev) { return pdev->job.sideOnSheet; }

// The hairline of the frames and marks: its width in dots along each axis
// and the half width the lines are drawn inside by.
struct Hairline {
  float rx, ry;
  std::int32_t insetX, insetY;
};

// At 600 dpi a hairline is 600 * 0.25 / 72 = 2.08 dots and the inset is floor((2.08 + 1.999) / 2)
// = 2; at 300 dpi it is 1.04 dots with an inset of 1. A record without a resolution gets the
// values for 600.
Hairline HairlineFor(const PageRecord& r) {
  Hairline h;
  h.rx = static_cast<float>(LineResolution(r.resolutionX)) * kHairlinePoints / kPointsPerInch;
  h.ry = static_cast<float>(LineResolution(r.resolutionY)) * kHairlinePoints / kPointsPerInch;
  h.insetX = static_cast<std::int32_t>(std::floor((h.rx + 1.999f) * 0.5f));
  h.insetY = static_cast<std::int32_t>(std::floor((h.ry + 1.999f) * 0.5f));
  return h;
}

// A black hairline pen on no brush, solid or with the given dashes.
int SetHairlinePen(DriverPdev* pdev, const Hairline& h, const std::uint16_t* dashes) {
  // One pen width has to serve both axes: the mean of the two whole-dot widths, halves rounded up.
  // 600 by 300 dpi gives (2 + 1 + 1) / 2 = 2.
  const auto width = static_cast<std::uint16_t>(
      (static_cast<std::int32_t>(std::floor(h.rx)) + static_cast<std::int32_t>(std::floor(h.ry)) + 1) / 2);
  // The chain stops at the first call that fails, so after an error the pen is only partly set and
  // nothing should be drawn with it. When given, dashes must point to two values, the dash and
  // then the gap.
  const bool ok = xl_SetPenWidth(pdev, width) == 0 && xl_SetLineJoin(pdev, xlenum::kRoundJoin) == 0 &&
                  xl_SetLineCap(pdev, xlenum::kRoundCap) == 0 &&
                  (dashes != nullptr ? xl_SetLineDash(pdev, 2, dashes, 0) : xl_SetLineSolid(pdev)) == 0 &&
                  xl_SetColorSpace(pdev, xlenum::kGray) == 0 && xl_SetBrushNull(pdev) == 0 &&
                  xl_SetRop(pdev, kRopPatternCopy) == 0 && xl_SetPenGray(pdev, kBlack) == 0;
  return ok ? 0 : -1;
}

int Line(DriverPdev* pdev, XlPoint from, XlPoint to) {
  return xl_NewPath(pdev) == 0 && xl_SetCursor(pdev, from) == 0 && xl_LineTo(pdev, to) == 0 &&
                 xl_PaintPath(pdev) == 0
             ? 0
             : -1;
}

// Lines drawn straight on the sheet: the page matrix compared bit for bit
// is switched off meanwhile, so the identity after them is always written.
class SheetDrawing {
 public:
  // No destructor undoes this, so every path after construction has to reach Finish. The drawing
  // functions therefore gather errors in a flag instead of returning early.
  explicit SheetDrawing(DriverPdev* pdev)
      : pdev_(pdev), compare_(xl_CtmCacheSetCompare(pdev->pageCtmCache, 0)) {}
  SheetDrawing(const SheetDrawing&) = delete;
  SheetDrawing& operator=(const SheetDrawing&) = delete;
  // The identity back, the comparison as it was, the page's state forgotten.
  int Finish() {
    float identity[6];
    job_MatrixToArray(job_MatrixIdentity(), identity);
    // The result is kept rather than returned at once, so that the comparison setting is put back
    // and the page state reset even when writing the identity fails.
    const int applied = xl_CtmCacheApply(pdev_->pageCtmCache, identity);
    xl_CtmCacheSetCompare(pdev_->pageCtmCache, compare_);
    xl_CtmCacheResetPage(pdev_->pageCtmCache);
    return applied != 0 ? -1 : 0;
  }

 private:
  DriverPdev* pdev_;
  std::int32_t compare_;
};

// Cuts towards zero, so 236.2 becomes 236 and -0.7 becomes 0.
std::int32_t Truncate(float v) { return static_cast<std::int32_t>(v); }

// Tenths of a millimetre from device units, for a paper value.
bool DotsToTenths(std::int32_t dots, std::uint16_t resolution, std::int32_t* out) {
  // Unlike ToDevice, which leaves its output alone, a zero resolution is reported as a failure
  // here. The product is formed in 64 bits, and the division cuts towards zero: 100 dots at 600
  // dpi are 42 tenths, -100 dots are -42.
  if (resolution == 0) return false;
  *out = static_cast<std::int32_t>(std::int64_t{dots} * tarndraw::kTenthsPerInch / resolution);
  return true;
}

// Paper values are 16 bits wide. A sum outside that range returns false and leaves the value as it
// was, instead of wrapping to the other sign.
bool AddToPaperValue(std::int16_t* value, std::int32_t add) {
  const std::int32_t v = std::int32_t{*value} + add;
  if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max()) return false;
  *value = static_cast<std::int16_t>(v);
  return true;
}

// Margins of the neutral layouts for the crop marks and overlays: the
// media's printable edges.
void MarginsAtPrintableEdges(PaperRecord* paper) {
  // Right and bottom repeat the left and top offsets; the far printable edges are not consulted.
  // With these margins the horizontal part of the first shift in job_CellMatrix cancels to zero,
  // upright or landscape.
  paper->marginLeft = paper->marginRight = paper->printableLeft;
  paper->marginTop = paper->marginBottom = paper->printableTop;
}

}  // namespace

int job_PageMatrix(DriverPdev* pdev, std::int16_t currentTray, AffineMatrix* out) {
  if (pdev == nullptr) return -1;
  return job_PageMatrixForCell(&pdev->pageRecord, pdev->job.cellOnSheet, Side(pdev), pdev->jobSettings.manualDuplex,
                               currentTray, out);
}

// Returns 0 without writing anything when the matrix is null or any of the three job flags is
// missing, so success does not prove that a matrix reached the stream.
int job_ApplyPageMatrix(DriverPdev* pdev, const AffineMatrix* matrix) {
  if (pdev == nullptr) return -1;
  constexpr std::int32_t kOpen = tarndraw::kJobStarted | tarndraw::kJobHeaderPrepared | tarndraw::kJobSheetOpen;
  if ((pdev->job.jobFlags & kOpen) != kOpen || matrix == nullptr) return 0;
  float m[6];
  job_MatrixToArray(*matrix, m);
  if (RecordsPageMatrices(pdev)) {
    // The replay places the stored page; it finds the matrix where the
    // drawing asked for it.
    if (spl_PageStoreMark(pdev->stream, tarndraw::kRecordPageMatrix, tarndraw::kPageMatrixBodySize, m) != 0)
      return -1;
    // Reached only once the mark is in the page store, so a failed mark leaves the cache
    // untouched.
    return xl_CtmCacheStore(pdev->pageCtmCache, m);
  }
  return xl_CtmCacheApply(pdev->pageCtmCache, m) != 0 ? -1 : 0;
}

// While matrices are being recorded, the identity goes into the store and the tray has no
// influence; otherwise the current page's matrix is computed and applied.
int job_SetupPageMatrix(DriverPdev* pdev, std::int16_t currentTray) {
  if (pdev == nullptr) return -1;
  AffineMatrix m = job_MatrixIdentity();
  if (!RecordsPageMatrices(pdev) && job_PageMatrix(pdev, currentTray, &m) != 0) return -1;
  return job_ApplyPageMatrix(pdev, &m);
}

// NeutralRecord leaves the grid, turned cells, alignment and offsets of the record in place, so
// they are cleared here. With a grid of one by one each cell index wraps to the same cell, which
// makes the index 1 passed below equal to 0.
int job_FrameMatrix(DriverPdev* pdev, std::int16_t currentTray, AffineMatrix* out) {
  if (pdev == nullptr) return -1;
  PageRecord r = NeutralRecord(pdev->pageRecord);
  r.docPaper.marginLeft = r.docPaper.marginRight = r.docPaper.marginTop = r.docPaper.marginBottom = 0;
  r.landscape = r.docLandscape = r.cellsTurned = 0;
  r.alignment = 0;
  r.offsetMode = 0;
  r.offsetX = r.offsetY = 0;
  r.nupColumns = r.nupRows = 1;
  return job_PageMatrixForCell(&r, 1, Side(pdev), pdev->jobSettings.manualDuplex, currentTray, out);
}

// In contrast to job_FrameMatrix, the record's grid, alignment and offsets stay in force and the
// current cell picks the place. Only the orientation comes from the caller.
int job_CropMarkMatrix(DriverPdev* pdev, std::uint32_t landscape, std::int16_t currentTray, AffineMatrix* out) {
  if (pdev == nullptr) return -1;
  PageRecord r = NeutralRecord(pdev->pageRecord);
  MarginsAtPrintableEdges(&r.docPaper);
  r.landscape = landscape;
  return job_PageMatrixForCell(&r, pdev->job.cellOnSheet, Side(pdev), pdev->jobSettings.manualDuplex, currentTray,
                               out);
}

// x and y are in dots. The offset is built into the paper values before the matrix is computed,
// and the half turns are added afterwards on the finished sheet, because NeutralRecord has cleared
// rotate180.
int job_OverlayMatrix(DriverPdev* pdev, std::int32_t x, std::int32_t y, std::uint32_t flag,
                      std::int16_t currentTray, AffineMatrix* out) {
  if (pdev == nullptr || out == nullptr) return -1;
  const PageRecord& record = pdev->pageRecord;
  const JobSettings& s = pdev->jobSettings;
  const bool sheetLandscape = flag != 0;
  std::int32_t dx = 0, dy = 0;
  if (!DotsToTenths(x, record.resolutionX, &dx) || !DotsToTenths(y, record.resolutionY, &dy)) return -1;

  PageRecord r = NeutralRecord(record);
  MarginsAtPrintableEdges(&r.docPaper);
  PaperRecord& media = r.mediaPaper;
  // Only the media copy moves; docPaper and the printable size stay, so the offset shifts the
  // overlay without changing its fit. On a landscape sheet the axes change places. With x = 600 at
  // 600 dpi, 254 tenths are added to printableLeft when upright and to printableTop when
  // landscape.
  if (!AddToPaperValue(&media.printableLeft, sheetLandscape ? dy : dx) ||
      !AddToPaperValue(&media.printableTop, sheetLandscape ? dx : -dy))
    return -1;
  r.landscape = r.docLandscape = r.cellsTurned = sheetLandscape ? 1 : 0;
  r.nupColumns = r.nupRows = 1;
  // Otherwise the record's own page offset would be added on top of x and y.
  r.offsetMode = 0;
  AffineMatrix m;
  if (job_PageMatrixForCell(&r, 0, Side(pdev), s.manualDuplex, currentTray, &m) != 0) return -1;

  // Turns about the sheet's centre: a point (p, q) goes to (width - p, length - q).
  const AffineMatrix halfTurn = job_MatrixRotate180(Device(record.mediaPaper.width, record.resolutionX),
                                                    Device(record.mediaPaper.length, record.resolutionY));
  bool turn;
  if (s.booklet != 0) {
    turn = !sheetLandscape;
  } else {
    const std::uint8_t rot = record.rotate180;
    // The same cases as TurnsHalf, but judged by the caller's sheet orientation, and applied only
    // with one page per side.
    turn = record.nupCount == 1 &&
           ((rot == 1 && sheetLandscape) || (rot == 2 && !sheetLandscape) || rot == 3);
  }
  if (turn) m = job_MatrixThen(m, halfTurn);
  // Two half turns cancel out: an upright booklet sheet with direction 2 ends up unturned, while a
  // landscape one is turned once.
  if (s.booklet != 0 && record.bookletDirection == 2) m = job_MatrixThen(m, halfTurn);
  *out = m;
  return 0;
}

// Booklets and rotated N-up lay pages across the sheet, so the answer is the opposite of the
// document's orientation. A null device gives -1, which a plain test for nonzero would take for
// landscape.
int job_IsSheetLandscape(const DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  const PageRecord& r = pdev->pageRecord;
  if (pdev->jobSettings.booklet != 0 || r.nupRotated != 0) return r.docLandscape == 0 ? 1 : 0;
  if (r.nupCount <= 1) return r.landscape != 0 ? 1 : 0;
  return r.docLandscape != 0 ? 1 : 0;
}

int job_DrawCellFrames(DriverPdev* pdev, int count, std::int32_t clipIgnoredAtStart) {
  if (pdev == nullptr) return -1;
  // The page begun while the clip was ignored is not one of the cells.
  if (clipIgnoredAtStart != 0) count = pdev->job.cellOnSheet - 1;
  LayoutParams l;
  if (job_LayoutFromPageRecord(&pdev->pageRecord, &l) != 0) return -1;
  const Hairline h = HairlineFor(pdev->pageRecord);

  SheetDrawing drawing(pdev);
  bool ok = xl_SetClipToPage(pdev) == 0 && SetHairlinePen(pdev, h, nullptr) == 0;
  for (int i = 0; ok && i < count; ++i) {
    AffineMatrix unused;
    CellRect cell;
    // The matrix is not used, but job_CellMatrix refuses a null output. The rectangle already
    // includes gutter and offset. A failure leaves the loop rather than the function, so that
    // Finish still runs.
    if (job_CellMatrix(&l, i + 1, Side(pdev) + 1, &unused, &cell) != 0) {
      ok = false;
      break;
    }
    // Each frame is drawn inside its cell, so neighbours do not share a line: with an inset of 2
    // and a common edge at 1000, one frame ends at 998 and the next starts at 1002.
    const std::int32_t left = Truncate(cell.left) + h.insetX, right = Truncate(cell.right) - h.insetX;
    const std::int32_t top = Truncate(cell.top) + h.insetY, bottom = Truncate(cell.bottom) - h.insetY;
    ok = Line(pdev, {left, top}, {left, bottom}) == 0 && Line(pdev, {left, bottom}, {right, bottom}) == 0 &&
         Line(pdev, {right, bottom}, {right, top}) == 0 && Line(pdev, {right, top}, {left, top}) == 0;
  }
  const int finished = drawing.Finish();
  return ok && finished == 0 ? 0 : -1;
}

int job_DrawPosterCropMarks(DriverPdev* pdev, std::int16_t currentTray) {
  if (pdev == nullptr) return -1;
  const PageRecord& r = pdev->pageRecord;
  AffineMatrix matrix;
  if (job_CropMarkMatrix(pdev, r.landscape, currentTray, &matrix) != 0) return -1;
  float m[6];
  job_MatrixToArray(matrix, m);
  // Applied before SheetDrawing exists, so the early returns up to here leave the comparison
  // setting alone.
  if (xl_CtmCacheApply(pdev->pageCtmCache, m) != 0) return -1;

  const std::uint16_t rx = LineResolution(r.resolutionX);
  std::int32_t width = Truncate(Device(r.mediaPaper.printableWidth, r.resolutionX));
  std::int32_t height = Truncate(Device(r.mediaPaper.printableLength, r.resolutionY));
  // The sizes come from the upright media, whereas the marks are drawn in the coordinates of the
  // turned page.
  if (r.landscape != 0) std::swap(width, height);
  const std::int32_t g = Truncate(Device(kCropMarkTenths, r.resolutionX));
  const std::int32_t hLen = Truncate(Device(kCropMarkTenths, r.resolutionY));
  // At 600 dpi this gives dashes of 40 dots and gaps of 10.
  const std::uint16_t dashes[2] = {static_cast<std::uint16_t>(rx / kDashPerInch),
                                   static_cast<std::uint16_t>(rx / kGapPerInch)};
  const Hairline h = HairlineFor(r);
  const std::int32_t hx = h.insetX, hy = h.insetY;
  const std::int32_t b = height - hy;
  const std::int32_t right = width - hx;

  SheetDrawing drawing(pdev);
  bool ok = xl_SetClipToPage(pdev) == 0 && SetHairlinePen(pdev, h, dashes) == 0;
  // The corners: each a horizontal and a vertical line pointing inwards.
  const XlPoint corners[4] = {{hx, b}, {hx, hy}, {right, b}, {right, hy}};
  for (const XlPoint& c : corners) {
    if (!ok) break;
    // The sign follows from the edge the corner lies on. With g = 236, a mark at x = 2 runs to
    // 238, and one at 4798 runs back to 4562.
    const std::int32_t inX = c.x == hx ? g : -g;
    const std::int32_t inY = c.y == hy ? hLen : -hLen;
    ok = Line(pdev, c, {c.x + inX, c.y}) == 0 && Line(pdev, c, {c.x, c.y + inY}) == 0;
  }
  // The middles of the four sides.
  const std::int32_t midX = width / 2, midY = height / 2;
  // Each mark is centred on its side: for a width of 4800 and g = 236 it runs from 2282 to 2518.
  ok = ok && Line(pdev, {midX - g / 2, b}, {midX + g / 2, b}) == 0 &&
       Line(pdev, {midX - g / 2, hy}, {midX + g / 2, hy}) == 0 &&
       Line(pdev, {hx, midY + hLen / 2}, {hx, midY - hLen / 2}) == 0 &&
       Line(pdev, {right, midY + hLen / 2}, {right, midY - hLen / 2}) == 0;
  const int finished = drawing.Finish();
  return ok && finished == 0 ? 0 : -1;
}
