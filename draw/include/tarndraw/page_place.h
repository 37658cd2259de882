// Page placement: where each logical page that GDI draws lands on the sheet.
// The job's page record (document paper, media paper, placement settings) is
// turned into a placement in device units and into the 2x3 page matrices the
// pipeline sends as the PCL XL page transformation: the plain page, a cell of
// an N-up sheet, one half of a booklet sheet, one tile of a poster. The same
// code draws the frames around N-up cells and the crop marks of poster tiles,
// and tells the image code by how much the page image is turned.
//
// Paper values are tenths of a millimetre; device values are v * R / 254 with
// R the page record's resolution (x for horizontal values, y for vertical
// ones). Unless stated otherwise, functions answer 0, or -1 for a missing
// argument or a value outside its list.
//
// The page pipeline owns the tray of the current sheet and the clip state of
// its first page; functions that need them take them as arguments.
#pragma once

#include <cstdint>

#include "tarndraw/pdev.h"

struct DddFile;
struct ModelFeatureBits;

namespace tarndraw {

// Page-store flags (JobState::storeFlags) of a page stored with its page
// matrices recorded instead of written.
inline constexpr std::uint32_t kStoreOpen = 0x8000;
inline constexpr std::uint32_t kStorePageActive = 0x0001;
inline constexpr std::uint32_t kStoreKindPageMatrices = 0x0020;
inline constexpr std::uint32_t kStoreRecordingMatrices = kStoreOpen | kStorePageActive | kStoreKindPageMatrices;

// Resolution taken when the setting gives none.
inline constexpr std::uint16_t kDefaultResolution = 600;
// Output size (setting 262) "the same as the document".
inline constexpr std::int16_t kOutputSizeAsDocument = 267;
// The manual-feed tray.
inline constexpr std::int16_t kManualTray = 4;
// What job_BookletPageAt answers for a position past the last page.
inline constexpr int kBookletBlankPage = -100;
// Most poster tiles along one side.
inline constexpr std::int16_t kPosterTilesMax = 4;

}  // namespace tarndraw

// --- matrices ------------------------------------------------------------------------
// A point (x, y) maps to (a*x + c*y + e, b*x + d*y + f); as the writer takes
// it, the six values in this order.
struct AffineMatrix {
  float a, b, c, d, e, f;
};

AffineMatrix job_MatrixIdentity();
AffineMatrix job_MatrixTranslate(float p, float q);
// Half a turn about the centre (p / 2, q / 2): x -> p - x, y -> q - y.
AffineMatrix job_MatrixRotate180(float p, float q);
// Mirror of y about h / 2: y -> h - y.
AffineMatrix job_MatrixFlip(float h);
// m first, then n.
AffineMatrix job_MatrixThen(const AffineMatrix& m, const AffineMatrix& n);
void job_MatrixToArray(const AffineMatrix& m, float out[6]);
// Copies the six values; -1 when either is missing.
int job_CopyMatrix(const AffineMatrix* source, AffineMatrix* destination);

// --- paper records -------------------------------------------------------------------
// A paper record from a geometry of the PDEV (units of 1/18432 inch): size
// and printable size (exchanged when the geometry is turned for landscape),
// the printable area centred, margins all round; with edgeToEdge the whole
// paper is printable. Duplex flag 1.
int job_PaperFromGeometry(const PageGeometry* geometry, std::int16_t code, bool edgeToEdge, PaperRecord* out);
// Same code, width and length.
bool job_SamePaper(const PaperRecord& a, const PaperRecord& b);

// The document paper: code from the page-margin record, the paper from the
// document geometry, `landscape` from the orientation (setting 7: 1 or 2,
// other values fail), the page-margin record's margins with customMargins
// unless they leave no room, the size-changed flag from the geometry's
// model paper record.
int job_FillDocumentPaper(PageRecord* record, const PageGeometry* documentPaper, const DevmodeMarginRecord* margins,
                          std::int16_t orientation, const JobSettings* settings);
// The media paper: code from the output size (setting 262; 267 takes the
// output geometry's model paper code), the paper from the output geometry,
// margins as the centred printable edges, the duplex flag from the model
// paper record (kept when there is none).
int job_FillMediaPaper(PageRecord* record, const PageGeometry* outputPaper, std::int16_t outputSize,
                       const JobSettings* settings);
// The two above with the PDEV's geometries and settings.
int job_BuildDocumentPaper(DriverPdev* pdev);
int job_BuildMediaPaper(DriverPdev* pdev);

// --- placement settings ----------------------------------------------------------------
// The settings the placement settings come from, as read.
struct LayoutSettingValues {
  std::int16_t orientation;       // 7
  std::int16_t resolution;        // 20
  std::int16_t duplex;            // 16
  std::int16_t zoomPercent;       // 263
  std::int16_t nupOrder;          // 264
  std::int16_t gutterEdge;        // 267
  std::int16_t gutterWidth1;      // 268
  std::int16_t gutterWidth2;      // 269
  std::int16_t docOrientation;    // 294
  std::int16_t nupCount;          // 295
  std::int16_t bookletDirection;  // 322
  std::int16_t bookletGutter;     // 324
  std::int16_t alignment;         // 382, effective
  std::uint8_t rotate180;         // 437
  std::uint8_t offsetMode;        // 459, effective
  std::int16_t offsetX;           // 460
  std::int16_t offsetY;           // 461
  std::int32_t zoomOn;            // 1281
  std::int32_t fitGutter;         // 1283
  std::int32_t bookletGutterOn;   // 1291
  std::int32_t bookletFitGutter;  // 1292
};

// Reads them from the PDEV's settings.
int job_ReadLayoutSettingValues(DriverPdev* pdev, LayoutSettingValues* values);
// Fills the placement settings of the page record (resolution included);
// -1 for a value outside its list, the fields before it assigned. Settings a
// poster or booklet does not use are neither read nor checked for it.
int job_FillLayoutSettings(PageRecord* record, const JobSettings* settings, const LayoutSettingValues* values,
                           const ModelFeatureBits* features);
// The two above with the PDEV's settings and its model's feature words.
int job_BuildLayoutSettings(DriverPdev* pdev);

// --- layout ---------------------------------------------------------------------------
// A page record in device units.
struct LayoutParams {
  float pageWidth, pageHeight;
  float printLeft, printBottom, printRight, printTop;  // the document's printable area
  float mediaWidth, mediaHeight;
  float mediaPrintLeft, mediaPrintBottom, mediaPrintRight, mediaPrintTop;
  std::uint8_t rotate180;
  std::uint32_t zoomOn;
  std::uint16_t zoomPercent;
  std::uint32_t landscape;
  std::uint32_t docLandscape;
  std::uint32_t binding;
  std::uint32_t nupOrder;
  std::int16_t nupCount;
  std::uint32_t nupRotated;
  std::uint16_t nupColumns, nupRows;
  std::uint32_t cellsTurned;
  std::uint32_t gutterEdge;
  float gutterWidth1, gutterWidth2;
  std::uint32_t fitGutter;
  std::uint32_t alignment;
  float marginLeft, marginRight, marginTop, marginBottom;
  std::uint32_t offsetMode;
  float offsetX, offsetY;
};

// With a resolution of 0 the values of that axis stay 0.
int job_LayoutFromPageRecord(const PageRecord* record, LayoutParams* out);

// A cell of the sheet, in media device units with y growing upwards.
struct CellRect {
  float left, top, right, bottom;
};

// The matrix of logical page `cell` (from 1) on side `side` (from 1, odd
// sides are fronts), and the rectangle of its cell (may be null).
int job_CellMatrix(const LayoutParams* layout, int cell, int side, AffineMatrix* out, CellRect* rect);

// The page matrix of cell `cellIndex` (from 0) on side `sideIndex` (0 front,
// 1 back): GDI's device coordinates to the sheet's. With manual duplex the
// back side of a sheet bound on the edge the printer turns is turned half
// round (`currentTray` tells the manual-feed tray, which turns the other edge).
int job_PageMatrixForCell(const PageRecord* record, int cellIndex, int sideIndex, std::uint32_t manualDuplex,
                          std::int16_t currentTray, AffineMatrix* out);
// The page matrix of the PDEV's current cell and side.
int job_PageMatrix(DriverPdev* pdev, std::int16_t currentTray, AffineMatrix* out);
// Puts the page matrix into the stream: the identity while the page store
// records page matrices (the replay places the page), else job_PageMatrix.
int job_SetupPageMatrix(DriverPdev* pdev, std::int16_t currentTray);
// The matrix through the page-CTM cache, or, while the page store records
// page matrices, as a page-matrix record of the stored page (the cache holds
// it without writing). Nothing unless the job is started, its header
// prepared and a sheet open; a null matrix writes nothing. -1 without a
// PDEV or when the stream refuses the matrix.
int job_ApplyPageMatrix(DriverPdev* pdev, const AffineMatrix* matrix);

// Matrices of a neutral layout (the media taken as the document paper, no
// zoom, N-up, rotation or gutter): for the cell frames, for the crop marks
// (in the given orientation), and for overlay output at (x, y) device units
// of the sheet (flag 1: the sheet in landscape).
int job_FrameMatrix(DriverPdev* pdev, std::int16_t currentTray, AffineMatrix* out);
int job_CropMarkMatrix(DriverPdev* pdev, std::uint32_t landscape, std::int16_t currentTray, AffineMatrix* out);
int job_OverlayMatrix(DriverPdev* pdev, std::int32_t x, std::int32_t y, std::uint32_t flag,
                      std::int16_t currentTray, AffineMatrix* out);
// 1 when the sheet lies in landscape, 0 when not, -1 without a PDEV.
int job_IsSheetLandscape(const DriverPdev* pdev);

// Thin frames around the first `count` cells of the current side (the page
// end has applied job_FrameMatrix). A page begun while the clip was ignored
// (the annotation's own cell) frames the cells placed on the sheet before it.
int job_DrawCellFrames(DriverPdev* pdev, int count, std::int32_t clipIgnoredAtStart);
// Dashed crop marks in the corners and the middles of a poster tile.
int job_DrawPosterCropMarks(DriverPdev* pdev, std::int16_t currentTray);

// --- poster ---------------------------------------------------------------------------
enum class PosterWalk : std::uint8_t {
  kRowByRow,        // tile n: column n mod tilesX, row n div tilesX
  kColumnByColumn,  // tile n: column n div tilesY, row tilesY - 1 - n mod tilesY
};

struct PosterLayout {
  AffineMatrix base;  // the page over the whole poster
  float stepX, stepY;  // one tile's printable width and length, device units
  std::int16_t tilesX, tilesY;
  PosterWalk walk;
};

// How the tiles of a poster are counted for its base matrix: -1 unless the
// page stands straight or a quarter turn on the sheet (exactly one of a and
// b, and one of c and d, not zero).
int job_PosterWalkOf(const AffineMatrix* base, PosterWalk* walk);
// -1 also when the poster is larger than a paper value can hold, or when the
// base matrix has no walk.
int job_PosterLayout(const PageRecord* record, PosterLayout* out);
// The matrix of tile 0 .. tilesX * tilesY - 1.
int job_PosterTileMatrix(const PosterLayout* layout, int tile, AffineMatrix* out);

// --- booklet --------------------------------------------------------------------------
// Sides of a booklet of logical pages first..last (two pages a side);
// with the cover alone (first 0) the cover takes a side of its own.
int job_BookletSides(int first, int last, bool coverAlone);
// The logical page at position 0 or 1 of side `side`: a page number, or
// kBookletBlankPage past the last page; -1 for arguments outside their range.
// direction 1 reads left to right, 2 right to left; outerFirst starts with
// the outer sheet.
int job_BookletPageAt(int first, int last, int side, std::uint32_t direction, int position, bool outerFirst,
                      bool coverAlone);

struct BookletSubset {
  int first, last;  // logical pages
};
// Splits a booklet of `pages` pages into subsets of at most `sheets` sheets
// of balanced size: the number of subsets, -1 for no sheets per subset or a
// list shorter than the subsets. With no list only the number is answered;
// with reverse the list is filled from its end.
int job_BookletSubsets(int pages, bool reverse, int sheets, BookletSubset* list, int capacity);
// Whether pages first..last fill a subset of `sheets` sheets.
bool job_BookletSubsetFull(int first, int last, int sheets, bool coverAlone);
// The matrix of a stored page on half `half` (0: the half that reads first)
// of a booklet sheet: the stored page's paper and orientation, the record's
// media and settings. `pageNumber` decides the alignment's mirror.
int job_BookletSideMatrix(const PageRecord* record, const PaperRecord* storedPaper, std::uint32_t storedLandscape,
                          int half, int pageNumber, AffineMatrix* out);

// --- rotation -------------------------------------------------------------------------
// How the paper is fed: 1 short edge first, 2 long edge first, 0 not known.
int job_FeedClass(std::int16_t feedCode, std::int16_t paperCode);
// The feed class of a paper in a tray by the model's tray record: the
// record's first list holds paper codes, the second their classes. 0 when
// the record or the code is not there.
// In the manual-feed tray the paper lies long edge first only when
// manualLongEdge (setting 438 is 1).
int job_TrayFeedClass(DddFile* primary, DddFile* shared, std::int16_t tray, std::int16_t paperCode,
                      bool manualLongEdge);
// The page image angle for a feed class: 0, 90, 180 or 270.
int job_PageImageAngle(int feedClass, std::uint32_t landscape, std::uint16_t pagesPerSheet, bool turnHalf);
// At each page start: the angle of the page image into the PDEV's job state;
// the angle, or -1 without a PDEV.
int job_PageRotation(DriverPdev* pdev, std::int16_t currentTray);

// The base rotation code of a sheet (kBaseRotation*) for the writer.
std::int32_t job_BaseRotation(const PageRecord* record, std::uint32_t booklet, std::uint16_t pagesPerSheet);
// At the job header: the PDEV's base rotation.
int job_SetBaseRotation(DriverPdev* pdev);
// At every sheet: a job with one page per sheet takes it from its orientation
// again.
int job_SetSheetBaseRotation(DriverPdev* pdev);
