// Page placement: matrices of plain, N-up, zoomed, turned, poster and booklet
// pages, the paper records, the placement settings and their refusals, the
// page image angle, the page matrix in the stream, cell frames and crop marks.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tarndraw/page_place.h"
#include "tarndraw/page_store.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_ctm_cache.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_records.h"
#include "xl_test_support.h"

namespace {

using namespace xltest;

// Allowed difference in device dots for sheet positions, and the same figure for the unitless
// scale numbers of a matrix. Sheet positions at 600 dpi run to about 7000 dots, so checks that go
// through several steps of float arithmetic use 0.1 instead.
constexpr float kTolerance = 0.01f;
// Dev converts with this value and Values() puts it into the settings, so expected positions and
// the matrices under test share one resolution. At 600 dpi, 254 tenths of a millimetre are exactly
// 600 dots.
constexpr std::uint16_t kDpi = 600;

struct Pt {
  float x, y;
};

// Points are row vectors: a and b say where a step along x goes, c and d where a step along y
// goes, and e and f are added last. With {0, 1, -1, 0, 0, 0} the point (1, 0) lands on (0, 1),
// which is how the tests below tell a quarter turn from an upright page.
Pt Map(const AffineMatrix& m, Pt p) { return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f}; }

// Tenths of a millimetre at 600 dpi.
float Dev(float tenths) { return tenths * kDpi / 254.0f; }

std::string Show(const AffineMatrix& m) {
  return "(" + std::to_string(m.a) + ", " + std::to_string(m.b) + ", " + std::to_string(m.c) + ", " +
         std::to_string(m.d) + ", " + std::to_string(m.e) + ", " + std::to_string(m.f) + ")";
}

::testing::AssertionResult Near(const AffineMatrix& got, const AffineMatrix& want, float tolerance = kTolerance) {
  const float g[6] = {got.a, got.b, got.c, got.d, got.e, got.f};
  const float w[6] = {want.a, want.b, want.c, want.d, want.e, want.f};
  // The test is written as "not within the tolerance" so that a NaN counts as a mismatch. Written
  // as "greater than", it would let a NaN pass, because such a comparison is false.
  for (int i = 0; i < 6; ++i)
    if (!(std::fabs(g[i] - w[i]) <= tolerance))
      return ::testing::AssertionFailure() << Show(got) << " is not " << Show(want);
  return ::testing::AssertionSuccess();
}

// The linear part only.
::testing::AssertionResult Turns(const AffineMatrix& got, float a, float b, float c, float d) {
  // Both translations are replaced by 0, so a caller can check scale and turn without working out
  // where the page lands.
  return Near({got.a, got.b, got.c, got.d, 0, 0}, {a, b, c, d, 0, 0});
}

// A4 with 4.2 mm margins all round.
PaperRecord A4() {
  // The numbers have to agree with one another, in tenths of a millimetre: 2100 - 2 * 42 = 2016
  // and 2970 - 2 * 42 = 2886. Many expected values below, such as 2058 = 42 + 2016 and 2928 = 42 +
  // 2886, rest on them.
  PaperRecord p{};
  p.code = 9;
  p.width = 2100;
  p.length = 2970;
  p.printableWidth = 2016;
  p.printableLength = 2886;
  p.printableLeft = p.printableTop = 42;
  p.marginLeft = p.marginRight = p.marginTop = p.marginBottom = 42;
  p.duplex = 1;
  return p;
}

// A set of values that job_FillLayoutSettings accepts, from which each test changes what it is
// about. Not all of it could be left at 0: duplex 0 is refused, and so is orientation 0 when
// docOrientation is 0 too. With docOrientation 0 the document follows the orientation.
LayoutSettingValues Values() {
  LayoutSettingValues v{};
  v.orientation = 1;
  v.resolution = kDpi;
  v.duplex = 1;
  v.zoomPercent = 100;
  v.nupCount = 1;
  return v;
}

// Papers and the landscape flag are set by hand because job_FillLayoutSettings is given a record
// that already has them. The check is an EXPECT since the ASSERT macros need a function returning
// void; after a failure the test goes on with the record as it stands.
PageRecord Record(const LayoutSettingValues& v, const JobSettings& s = {}) {
  PageRecord r{};
  r.docPaper = A4();
  r.mediaPaper = A4();
  r.landscape = v.orientation == 2 ? 1 : 0;
  const ModelFeatureBits features;
  EXPECT_EQ(job_FillLayoutSettings(&r, &s, &v, &features), 0);
  return r;
}

// Starts from the plain portrait settings, so docOrientation stays 0 and the document is portrait.
// Tests that need a landscape N-up sheet fill the settings themselves.
PageRecord NupRecord(std::int16_t count, std::int16_t order = 0) {
  LayoutSettingValues v = Values();
  v.nupCount = count;
  v.nupOrder = order;
  return Record(v);
}

// Cell and side count from 0 here, with side 1 the back. The two fixed arguments are manual duplex
// off and tray 1, so no extra half turn for hand-fed backs enters the result.
AffineMatrix PageMatrix(const PageRecord& r, int cell, int side = 0) {
  AffineMatrix m{};
  EXPECT_EQ(job_PageMatrixForCell(&r, cell, side, 0, 1, &m), 0);
  return m;
}

// Goes through LayoutParams instead of straight from the record, and here cell and side count from
// 1. Cell n of this helper is therefore cell n - 1 of PageMatrix. The rectangle is optional and is
// the one the pages and frames are checked against.
AffineMatrix CellMatrix(const PageRecord& r, int cell, int side = 1, CellRect* rect = nullptr) {
  LayoutParams l;
  EXPECT_EQ(job_LayoutFromPageRecord(&r, &l), 0);
  AffineMatrix m{};
  EXPECT_EQ(job_CellMatrix(&l, cell, side, &m, rect), 0);
  return m;
}

// Where the printable area of an A4 page that GDI draws lands on the sheet
// (y downwards).
struct Box {
  // PageImage keeps left <= right and top <= bottom whatever the turn of the page, so the fields
  // can be compared directly with sheet edges.
  float left, top, right, bottom;
};
// Page coordinates start at the corner of the printable area, not at the paper's corner, so the
// default size is 2016 by 2886 tenths. Callers with a landscape page must pass the two sizes
// swapped. Four corners are enough because an affine map keeps straight edges straight.
Box PageImage(const AffineMatrix& m, float width = Dev(2016), float length = Dev(2886)) {
  const Pt corners[4] = {Map(m, {0, 0}), Map(m, {width, 0}), Map(m, {0, length}), Map(m, {width, length})};
  Box b{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  // Which corner ends up leftmost or topmost depends on the turn. Under a half turn the page's
  // origin becomes the bottom right corner of its image, so the extremes are searched for rather
  // than taken from fixed corners.
  for (const Pt& p : corners) {
    b.left = std::min(b.left, p.x);
    b.right = std::max(b.right, p.x);
    b.top = std::min(b.top, p.y);
    b.bottom = std::max(b.bottom, p.y);
  }
  return b;
}

// Touching edges count as inside, and so does an overshoot within the tolerance. A page fitted
// exactly to its cell shares edges with it and would otherwise fail on rounding.
bool Inside(const Box& inner, const Box& outer) {
  return inner.left >= outer.left - kTolerance && inner.top >= outer.top - kTolerance &&
         inner.right <= outer.right + kTolerance && inner.bottom <= outer.bottom + kTolerance;
}

// --- matrices -------------------------------------------------------------------------

TEST(PagePlaceMatrix, ProductAppliesTheFirstMatrixFirst) {
  // The point (1, 1) moves to (11, 21) and then scales to (22, 63). In the other order it scales
  // to (2, 3) and then moves to (12, 23). The two scales differ, so swapped axes would show as
  // well.
  const AffineMatrix scale{2, 0, 0, 3, 0, 0};
  const AffineMatrix move = job_MatrixTranslate(10, 20);
  const Pt p{1, 1};
  const Pt moved_then_scaled = Map(job_MatrixThen(move, scale), p);
  EXPECT_FLOAT_EQ(moved_then_scaled.x, 22);
  EXPECT_FLOAT_EQ(moved_then_scaled.y, 63);
  const Pt scaled_then_moved = Map(job_MatrixThen(scale, move), p);
  EXPECT_FLOAT_EQ(scaled_then_moved.x, 12);
  EXPECT_FLOAT_EQ(scaled_then_moved.y, 23);
  // Worked out for m first, then n: a = 1*7 + 2*9 = 25, b = 1*8 + 2*10 = 28, c = 3*7 + 4*9 = 57, d
  // = 3*8 + 4*10 = 64, e = 5*7 + 6*9 + 11 = 100 and f = 5*8 + 6*10 + 12 = 112. The translation of
  // m passes through n's linear part before n's own is added.
  const AffineMatrix m{1, 2, 3, 4, 5, 6}, n{7, 8, 9, 10, 11, 12};
  EXPECT_TRUE(Near(job_MatrixThen(m, n), {25, 28, 57, 64, 100, 112}));
  EXPECT_TRUE(Near(job_MatrixThen(job_MatrixIdentity(), m), m));
  EXPECT_TRUE(Near(job_MatrixThen(m, job_MatrixIdentity()), m));
}

TEST(PagePlaceMatrix, NamedMatrices) {
  const struct {
    const char* name;
    AffineMatrix m;
    Pt in, out;
  } cases[] = {
      {"identity", job_MatrixIdentity(), {3, 4}, {3, 4}},
      {"translate", job_MatrixTranslate(5, -6), {3, 4}, {8, -2}},
      {"half turn about the centre of (0,0)-(10,20)", job_MatrixRotate180(10, 20), {3, 4}, {7, 16}},
      {"flip about 100", job_MatrixFlip(100), {3, 4}, {3, 96}},
  };
  // The half turn takes the size of the box, not its centre: x becomes 10 - 3 = 7 and y becomes 20
  // - 4 = 16. The flip leaves x alone and turns y into 100 - 4 = 96.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Pt p = Map(c.m, c.in);
    EXPECT_FLOAT_EQ(p.x, c.out.x);
    EXPECT_FLOAT_EQ(p.y, c.out.y);
  }
  float six[6];
  // The array order a, b, c, d, e, f is the one in which the matrix cache hands back its values
  // and page matrix records store them, as the stream tests below read them.
  job_MatrixToArray({1, 2, 3, 4, 5, 6}, six);
  EXPECT_EQ(std::vector<float>(six, six + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST(PagePlaceMatrix, CopyNeedsBothMatrices) {
  const AffineMatrix m{1, 2, 3, 4, 5, 6};
  AffineMatrix out{};
  EXPECT_EQ(job_CopyMatrix(&m, &out), 0);
  EXPECT_EQ(std::memcmp(&m, &out, sizeof m), 0);
  EXPECT_EQ(job_CopyMatrix(nullptr, &out), -1);
  EXPECT_EQ(job_CopyMatrix(&m, nullptr), -1);
}

// --- paper records ---------------------------------------------------------------------

// Units of 1/18432 inch for tenths of a millimetre.
std::int32_t Units(double tenths) { return static_cast<std::int32_t>(std::lround(tenths * 18432.0 / 254.0)); }

// Right and bottom are positions measured from the paper's left and top edge, not margins: A4 with
// a right margin of 42 passes 2100 - 42 = 2058. The rounding in Units moves an edge by less than a
// hundredth of a tenth.
PageGeometry Geometry(double width, double length, double left, double top, double right, double bottom,
                      bool rotated = false) {
  PageGeometry g{};
  g.paperWidth = Units(width);
  g.paperLength = Units(length);
  g.areaLeft = Units(left);
  g.areaTop = Units(top);
  g.areaRight = Units(right);
  g.areaBottom = Units(bottom);
  g.rotated = rotated ? 1 : 0;
  return g;
}

// In the uneven case the left margin is 40 and the right one 2159 - 2080 = 79, together 119.
// Centring splits that into 60 and 59 while the printable width stays 2080 - 40 = 2040. Rotated
// geometry comes out with width and length swapped back, so the record describes the paper
// upright.
TEST(PagePlacePaper, RecordFromGeometry) {
  const struct {
    const char* name;
    PageGeometry g;
    bool edgeToEdge;
    // width, length, printable width, length, left, top, margins left, right, top, bottom
    std::int16_t want[10];
  } cases[] = {
      {"A4 with even margins", Geometry(2100, 2970, 42, 42, 2058, 2928), false,
       {2100, 2970, 2016, 2886, 42, 42, 42, 42, 42, 42}},
      {"landscape geometry turned back", Geometry(2970, 2100, 42, 42, 2928, 2058, true), false,
       {2100, 2970, 2016, 2886, 42, 42, 42, 42, 42, 42}},
      {"uneven margins are centred, the odd tenth on the left", Geometry(2159, 2794, 40, 50, 2080, 2744), false,
       {2159, 2794, 2040, 2694, 60, 50, 60, 59, 50, 50}},
      {"edge to edge", Geometry(2100, 2970, 42, 42, 2058, 2928), true, {2100, 2970, 2100, 2970, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PaperRecord p{};
    ASSERT_EQ(job_PaperFromGeometry(&c.g, 9, c.edgeToEdge, &p), 0);
    const std::int16_t got[10] = {p.width,         p.length,     p.printableWidth, p.printableLength,
                                  p.printableLeft, p.printableTop, p.marginLeft,   p.marginRight,
                                  p.marginTop,     p.marginBottom};
    EXPECT_EQ(std::vector<std::int16_t>(got, got + 10), std::vector<std::int16_t>(c.want, c.want + 10));
    EXPECT_EQ(p.code, 9);
    EXPECT_EQ(p.duplex, 1);
    // These fields start at 0 and must still be 0, so a write that spills into them is noticed.
    // Joining them with OR tests the four at once.
    EXPECT_EQ(p.unused[0] | p.unused[1] | p.reserved[0] | p.reserved[1], 0);
  }
}

// Pins down the byte layout: code at offset 0, marginLeft at 18, duplex in bytes 28 to 31, low
// byte first, 32 bytes in all. The bytes of the three values all differ, so a moved field or a
// changed byte order shows up. Adding or reordering fields breaks this test.
TEST(PagePlacePaper, RecordLayout) {
  PaperRecord p{};
  p.code = 0x0102;
  p.marginLeft = 0x0304;
  p.duplex = 0x05060708;
  std::uint8_t bytes[32];
  static_assert(sizeof p == sizeof bytes);
  std::memcpy(bytes, &p, sizeof bytes);
  EXPECT_EQ(bytes[0], 0x02);
  EXPECT_EQ(bytes[18], 0x04);
  EXPECT_EQ(bytes[28], 0x08);
  EXPECT_EQ(bytes[31], 0x05);
}

TEST(PagePlacePaper, UnrepresentableSizeIsRefused) {
  // The record holds sizes as 16-bit signed numbers, so 40000 tenths is above the limit of 32767.
  // The conversion has to return -1 instead of storing a wrapped, negative length.
  PageGeometry g = Geometry(2100, 2970, 42, 42, 2058, 2928);
  g.paperLength = Units(40000);
  PaperRecord p{};
  EXPECT_EQ(job_PaperFromGeometry(&g, 9, false, &p), -1);
  EXPECT_EQ(job_PaperFromGeometry(nullptr, 9, false, &p), -1);
}

TEST(PagePlacePaper, DocumentPaper) {
  const PageGeometry g = Geometry(2100, 2970, 42, 42, 2058, 2928);
  const struct {
    const char* name;
    std::int16_t orientation;
    std::uint32_t customMargins;
    std::uint16_t margins[4];  // left, right, top, bottom
    int rc;
    std::uint32_t landscape;
    std::int16_t want[4];
  } cases[] = {
      {"portrait", 1, 0, {10, 20, 30, 40}, 0, 0, {42, 42, 42, 42}},
      {"landscape", 2, 0, {10, 20, 30, 40}, 0, 1, {42, 42, 42, 42}},
      {"custom margins", 1, 1, {10, 20, 30, 40}, 0, 0, {10, 20, 30, 40}},
      {"custom margins wider than the paper", 1, 1, {1050, 1050, 30, 40}, 0, 0, {42, 42, 42, 42}},
      {"custom margins longer than the paper", 1, 1, {10, 20, 2000, 970}, 0, 0, {42, 42, 42, 42}},
      {"orientation 0", 0, 0, {}, -1, 0, {}},
      {"orientation 3", 3, 0, {}, -1, 0, {}},
  };
  // Custom margins that use up the paper are not an error: 1050 + 1050 = 2100 leaves no width and
  // 2000 + 970 = 2970 leaves no length, so the call still returns 0 and the margins from the
  // geometry are kept. Reaching the paper size exactly is already too much. An orientation other
  // than 1 or 2 is a failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageRecord r{};
    JobSettings s{};
    s.customMargins = c.customMargins;
    // The paper code 11 is given in this record and in no other argument, so finding it in
    // docPaper.code shows where the code is taken from.
    const DevmodeMarginRecord margins{11, 0, {c.margins[0], c.margins[1], c.margins[2], c.margins[3]}};
    ASSERT_EQ(job_FillDocumentPaper(&r, &g, &margins, c.orientation, &s), c.rc);
    if (c.rc != 0) continue;
    EXPECT_EQ(r.docPaper.code, 11);
    EXPECT_EQ(r.landscape, c.landscape);
    const std::int16_t got[4] = {r.docPaper.marginLeft, r.docPaper.marginRight, r.docPaper.marginTop,
                                 r.docPaper.marginBottom};
    EXPECT_EQ(std::vector<std::int16_t>(got, got + 4), std::vector<std::int16_t>(c.want, c.want + 4));
    EXPECT_EQ(r.sizeChanged, 0u);
  }
}

TEST(PagePlacePaper, SizeChangedByTheModelPaper) {
  for (WORD value : {WORD{9}, WORD{0xFFFF}}) {
    SCOPED_TRACE(value);
    PageGeometry g = Geometry(2100, 2970, 42, 42, 2058, 2928);
    // The paper record is made anew for each value and released through ddd_FreeRecordOfType,
    // which takes the address of the pointer. The value 0xFFFF in word1 marks the size as changed;
    // an ordinary value such as 9 does not.
    auto* paper = new DddPaperRecord;
    paper->type = tarnmodel::kKindPaper;
    paper->word1 = value;
    g.paperRecord = paper;
    PageRecord r{};
    const JobSettings s{};
    const DevmodeMarginRecord margins{9, 0, {}};
    EXPECT_EQ(job_FillDocumentPaper(&r, &g, &margins, 1, &s), 0);
    EXPECT_EQ(r.sizeChanged, value == 0xFFFF ? 1u : 0u);
    ddd_FreeRecordOfType(&g.paperRecord, kRecOwnType);
  }
}

TEST(PagePlacePaper, MediaPaper) {
  // The format number is shared by the whole process, so it is saved here and put back on the last
  // line. The checks in between are EXPECTs, which do not leave the test early; an ASSERT that
  // failed would skip the restore and change what later tests see.
  const DWORD format = ddd_CurrentFormatNumber();
  ddd_SetCurrentFormatNumber(512);  // the duplex kind is there from format 512
  const struct {
    const char* name;
    bool model;
    BYTE duplexKind;
    DddPoint low, high;  // the sizes duplex takes
    std::int16_t outputSize;
    std::int16_t code;
    std::int32_t duplex;
  } cases[] = {
      {"no model paper: the duplex flag stays", false, 0, {}, {}, 9, 9, 7},
      {"no model paper, same as the document", false, 0, {}, {}, 267, 267, 7},
      {"simplex-only paper", true, 0, {}, {}, 9, 9, 0},
      {"duplex paper", true, 1, {}, {}, 9, 9, 1},
      {"duplex within the size limits", true, 2, {2000, 2900}, {2200, 3000}, 9, 9, 1},
      {"duplex outside the size limits", true, 2, {2000, 2900}, {2099, 3000}, 9, 9, 0},
      {"same as the document takes the paper's code", true, 3, {}, {}, 267, 262, 1},
  };
  // With a model paper, duplex kind 0 gives 0, kinds 1 and 3 give 1, and kind 2 compares the size
  // with the limits. A4 at 2100 by 2970 lies between 2000 by 2900 and 2200 by 3000, but an upper
  // width of 2099 is one tenth too small. Size 267 takes the code 262 from the model paper and
  // stays 267 without one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageGeometry g = Geometry(2100, 2970, 40, 50, 2060, 2920);
    if (c.model) {
      auto* paper = new DddPaperRecord;
      paper->type = tarnmodel::kKindPaper;
      paper->word1 = 262;
      paper->paperClass = 2;  // the media-size code has no say
      paper->byte2 = c.duplexKind;
      paper->fourthA = c.low;
      paper->fourthB = c.high;
      g.paperRecord = paper;
    }
    PageRecord r{};
    // The value 7 is one the function does not produce in these cases, so finding it afterwards
    // proves the flag was left alone, while 0 and 1 prove it was written.
    r.mediaPaper.duplex = 7;
    const JobSettings s{};
    EXPECT_EQ(job_FillMediaPaper(&r, &g, c.outputSize, &s), 0);
    EXPECT_EQ(r.mediaPaper.code, c.code);
    EXPECT_EQ(r.mediaPaper.duplex, c.duplex);
    // Margins are the centred printable edges on both sides.
    EXPECT_EQ(r.mediaPaper.printableLeft, 40);
    EXPECT_EQ(r.mediaPaper.printableTop, 50);
    EXPECT_EQ(r.mediaPaper.marginRight, 40);
    EXPECT_EQ(r.mediaPaper.marginBottom, 50);
    if (g.paperRecord != nullptr) ddd_FreeRecordOfType(&g.paperRecord, kRecOwnType);
  }
  // A model file older than the duplex kind leaves the flag as it was.
  ddd_SetCurrentFormatNumber(511);
  PageGeometry g = Geometry(2100, 2970, 40, 50, 2060, 2920);
  auto* paper = new DddPaperRecord;
  paper->type = tarnmodel::kKindPaper;
  g.paperRecord = paper;
  PageRecord r{};
  r.mediaPaper.duplex = 7;
  const JobSettings s{};
  EXPECT_EQ(job_FillMediaPaper(&r, &g, 9, &s), 0);
  EXPECT_EQ(r.mediaPaper.duplex, 7);
  ddd_FreeRecordOfType(&g.paperRecord, kRecOwnType);
  ddd_SetCurrentFormatNumber(format);
}

TEST(PagePlacePaper, SamePaperComparesCodeAndSize) {
  // The printable area and the duplex flag may differ and the papers still count as the same,
  // while a single tenth in the length or another code makes them different.
  PaperRecord a = A4(), b = A4();
  b.printableLeft = 0;
  b.duplex = 0;
  EXPECT_TRUE(job_SamePaper(a, b));
  b.length = 2971;
  EXPECT_FALSE(job_SamePaper(a, b));
  b = A4();
  b.code = 262;
  EXPECT_FALSE(job_SamePaper(a, b));
}

// --- placement settings ------------------------------------------------------------------

TEST(PagePlaceSettings, ValuesOutsideTheirListsFail) {
  const struct {
    const char* name;
    void (*change)(LayoutSettingValues&, JobSettings&);
  } cases[] = {
      {"rotate180 4", [](LayoutSettingValues& v, JobSettings&) { v.rotate180 = 4; }},
      {"duplex 0", [](LayoutSettingValues& v, JobSettings&) { v.duplex = 0; }},
      {"duplex 4", [](LayoutSettingValues& v, JobSettings&) { v.duplex = 4; }},
      {"gutter edge 9", [](LayoutSettingValues& v, JobSettings&) { v.gutterEdge = 9; }},
      {"gutter edge -1", [](LayoutSettingValues& v, JobSettings&) { v.gutterEdge = -1; }},
      {"zoom 24", [](LayoutSettingValues& v, JobSettings&) { v.zoomOn = 1, v.zoomPercent = 24; }},
      {"zoom 401", [](LayoutSettingValues& v, JobSettings&) { v.zoomOn = 1, v.zoomPercent = 401; }},
      {"N-up order 7", [](LayoutSettingValues& v, JobSettings&) { v.nupOrder = 7; }},
      {"N-up order -1", [](LayoutSettingValues& v, JobSettings&) { v.nupOrder = -1; }},
      {"N-up 3", [](LayoutSettingValues& v, JobSettings&) { v.nupCount = 3; }},
      {"N-up 64", [](LayoutSettingValues& v, JobSettings&) { v.nupCount = 64; }},
      {"document orientation 3", [](LayoutSettingValues& v, JobSettings&) { v.docOrientation = 3; }},
      {"orientation 0 without a document orientation",
       [](LayoutSettingValues& v, JobSettings&) { v.orientation = 0; }},
      {"booklet direction 2", [](LayoutSettingValues& v, JobSettings& s) { s.booklet = 1, v.bookletDirection = 2; }},
      {"poster of 5 tiles",
       [](LayoutSettingValues&, JobSettings& s) { s.poster = 1, s.posterTilesX = 5, s.posterTilesY = 5; }},
      {"poster of 0 tiles",
       [](LayoutSettingValues&, JobSettings& s) { s.poster = 1, s.posterTilesX = 0, s.posterTilesY = 2; }},
  };
  // Each row starts from accepted settings, so the change in that row is what causes the refusal.
  // The zoom rows switch zoomOn on as well, because the percentage is not checked while zoom is
  // off. Orientation 0 fails since docOrientation is 0 and has to be derived from it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutSettingValues v = Values();
    JobSettings s{};
    c.change(v, s);
    PageRecord r{};
    const ModelFeatureBits features;
    EXPECT_EQ(job_FillLayoutSettings(&r, &s, &v, &features), -1);
  }
  // The same arguments are valid together, so each call fails because of the one pointer that is
  // null, whichever of the four it is.
  PageRecord r{};
  const LayoutSettingValues v = Values();
  const JobSettings s{};
  const ModelFeatureBits features;
  EXPECT_EQ(job_FillLayoutSettings(nullptr, &s, &v, &features), -1);
  EXPECT_EQ(job_FillLayoutSettings(&r, nullptr, &v, &features), -1);
  EXPECT_EQ(job_FillLayoutSettings(&r, &s, nullptr, &features), -1);
  EXPECT_EQ(job_FillLayoutSettings(&r, &s, &v, nullptr), -1);
}

TEST(PagePlaceSettings, SettingsOnlyAPosterOrBookletIgnoresAreNotChecked) {
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "poster" : "booklet");
    // The value 9 for duplex, gutter edge, N-up order or N-up count is one that a plain page would
    // refuse. Here the call succeeds and the record gets neutral values: no binding, no gutter,
    // order 0 and one page per cell. Alignment 2 survives in a booklet but is dropped for a
    // poster.
    LayoutSettingValues v = Values();
    v.duplex = 9;
    v.gutterEdge = 9;
    v.nupOrder = 9;
    v.nupCount = 9;
    v.alignment = 2;
    JobSettings s{};
    if (kind == 0) s.poster = 1, s.posterTilesX = s.posterTilesY = 3;
    else s.booklet = 1;
    PageRecord r{};
    const ModelFeatureBits features;
    ASSERT_EQ(job_FillLayoutSettings(&r, &s, &v, &features), 0);
    EXPECT_EQ(r.binding, 0u);
    EXPECT_EQ(r.gutterEdge, 0u);
    EXPECT_EQ(r.nupOrder, 0u);
    EXPECT_EQ(r.nupCount, 1);
    EXPECT_EQ(r.nupRotated, 0u);
    EXPECT_EQ(r.posterTilesX, kind == 0 ? 3 : 1);
    // The setting counts directions from 0 and the record from 1, so setting 0 is stored as 1 for
    // a booklet. A stored 0 means that there is no booklet.
    EXPECT_EQ(r.bookletDirection, kind == 0 ? 0u : 1u);
    EXPECT_EQ(r.alignment, kind == 0 ? 0u : 2u);
  }
}

TEST(PagePlaceSettings, Mappings) {
  const struct {
    std::int16_t duplex, gutterEdge;
    std::uint32_t binding, gutter;
  } sides[] = {{1, 0, 0, 0}, {2, 1, 2, 1}, {3, 3, 1, 1}, {1, 2, 0, 2}, {1, 7, 0, 2},
               {1, 4, 0, 4}, {1, 8, 0, 4}, {1, 5, 0, 3}, {1, 6, 0, 3}};
  // Duplex 1, 2 and 3 become binding 0, 2 and 1, so the record swaps the last two. The gutter
  // settings fold nine values into five: 1 and 3 become edge 1, 2 and 7 edge 2, 5 and 6 edge 3, 4
  // and 8 edge 4. The widths are dropped when there is no edge to put them on.
  for (const auto& c : sides) {
    SCOPED_TRACE(::testing::Message() << "duplex " << c.duplex << " gutter " << c.gutterEdge);
    LayoutSettingValues v = Values();
    v.duplex = c.duplex;
    v.gutterEdge = c.gutterEdge;
    v.gutterWidth1 = 50;
    v.gutterWidth2 = 60;
    const PageRecord r = Record(v);
    EXPECT_EQ(r.binding, c.binding);
    EXPECT_EQ(r.gutterEdge, c.gutter);
    EXPECT_EQ(r.gutterWidth1, c.gutter != 0 ? 50 : 0);
    EXPECT_EQ(r.gutterWidth2, c.gutter != 0 ? 60 : 0);
  }
  const struct {
    std::int16_t count, columns, rows;
    std::uint32_t rotated;
  } nup[] = {{1, 1, 1, 0}, {2, 1, 2, 1}, {4, 2, 2, 0}, {8, 2, 4, 1}, {16, 4, 4, 0}, {32, 4, 8, 1}};
  // The counts 2, 8 and 32 have twice as many rows as columns and are marked as rotated; the
  // square grids are not. Cells are turned when exactly one of "landscape document" and "rotated
  // grid" holds: 2-up portrait gives 1, 2-up landscape gives 0, 4-up landscape gives 1.
  for (const auto& c : nup) {
    SCOPED_TRACE(::testing::Message() << c.count << "-up");
    for (std::int16_t docOrientation : {1, 2}) {
      LayoutSettingValues v = Values();
      v.nupCount = c.count;
      v.docOrientation = docOrientation;
      const PageRecord r = Record(v);
      EXPECT_EQ(r.nupColumns, c.columns);
      EXPECT_EQ(r.nupRows, c.rows);
      EXPECT_EQ(r.nupRotated, c.rotated);
      EXPECT_EQ(r.docLandscape, docOrientation == 2 ? 1u : 0u);
      EXPECT_EQ(r.cellsTurned, (docOrientation == 2) != (c.rotated != 0) ? 1u : 0u);
    }
  }
}

TEST(PagePlaceSettings, DerivedValues) {
  const struct {
    const char* name;
    void (*change)(LayoutSettingValues&, JobSettings&, ModelFeatureBits&);
    void (*check)(const PageRecord&);
  } cases[] = {
      {"resolution 0 becomes 600", [](LayoutSettingValues& v, JobSettings&, ModelFeatureBits&) { v.resolution = 0; },
       [](const PageRecord& r) { EXPECT_EQ(r.resolutionX, 600); EXPECT_EQ(r.resolutionY, 600); }},
      {"a negative resolution becomes 600",
       [](LayoutSettingValues& v, JobSettings&, ModelFeatureBits&) { v.resolution = -3; },
       [](const PageRecord& r) { EXPECT_EQ(r.resolutionX, 600); EXPECT_EQ(r.resolutionY, 600); }},
      {"resolution 1200", [](LayoutSettingValues& v, JobSettings&, ModelFeatureBits&) { v.resolution = 1200; },
       [](const PageRecord& r) { EXPECT_EQ(r.resolutionX, 1200); EXPECT_EQ(r.resolutionY, 1200); }},
      {"zoom 150", [](LayoutSettingValues& v, JobSettings&, ModelFeatureBits&) { v.zoomOn = 1, v.zoomPercent = 150; },
       [](const PageRecord& r) { EXPECT_EQ(r.zoomOn, 1u); EXPECT_EQ(r.zoomPercent, 150); }},
      {"zoom off keeps 100",
       [](LayoutSettingValues& v, JobSettings&, ModelFeatureBits&) { v.zoomOn = 0, v.zoomPercent = 10; },
       [](const PageRecord& r) { EXPECT_EQ(r.zoomOn, 0u); EXPECT_EQ(r.zoomPercent, 100); }},
      {"zoom is refused for N-up",
       [](LayoutSettingValues& v, JobSettings&, ModelFeatureBits&) { v.zoomOn = 1, v.zoomPercent = 150, v.nupCount = 4; },
       [](const PageRecord& r) { EXPECT_EQ(r.zoomOn, 0u); EXPECT_EQ(r.zoomPercent, 100); }},
      {"zoom clears the fit to the gutter",
       [](LayoutSettingValues& v, JobSettings&, ModelFeatureBits&) { v.zoomOn = 1, v.fitGutter = 1; },
       [](const PageRecord& r) { EXPECT_EQ(r.fitGutter, 0u); }},
      {"fit to the gutter", [](LayoutSettingValues& v, JobSettings&, ModelFeatureBits&) { v.fitGutter = 5; },
       [](const PageRecord& r) { EXPECT_EQ(r.fitGutter, 1u); }},
      {"feature 42 drops the gutter of job type 3",
       [](LayoutSettingValues& v, JobSettings& s, ModelFeatureBits& f) {
         // Feature 42 is bit 10 of the second 32-bit word, since 42 = 32 + 10. The gutter goes
         // only when this feature and job type 3 come together; the next row keeps the feature and
         // changes the job type.
         v.gutterEdge = 1, v.gutterWidth1 = 50, s.jobType = 3, f.words[1] = 1u << 10;
       },
       [](const PageRecord& r) { EXPECT_EQ(r.gutterEdge, 0u); EXPECT_EQ(r.gutterWidth1, 0); }},
      {"feature 42 keeps the gutter of other job types",
       [](LayoutSettingValues& v, JobSettings& s, ModelFeatureBits& f) {
         v.gutterEdge = 1, v.gutterWidth1 = 50, s.jobType = 2, f.words[1] = 1u << 10;
       },
       [](const PageRecord& r) { EXPECT_EQ(r.gutterEdge, 1u); EXPECT_EQ(r.gutterWidth1, 50); }},
      {"document orientation from the orientation",
       [](LayoutSettingValues& v, JobSettings&, ModelFeatureBits&) { v.orientation = 2, v.docOrientation = 0; },
       [](const PageRecord& r) { EXPECT_EQ(r.docLandscape, 1u); }},
      {"document orientation of its own",
       [](LayoutSettingValues& v, JobSettings&, ModelFeatureBits&) { v.orientation = 2, v.docOrientation = 1; },
       [](const PageRecord& r) { EXPECT_EQ(r.docLandscape, 0u); }},
      {"alignment outside 1-4 is none",
       [](LayoutSettingValues& v, JobSettings&, ModelFeatureBits&) { v.alignment = 5; },
       [](const PageRecord& r) { EXPECT_EQ(r.alignment, 0u); }},
      {"offsets in mode 1",
       [](LayoutSettingValues& v, JobSettings&, ModelFeatureBits&) { v.offsetMode = 1, v.offsetX = 5, v.offsetY = -7; },
       [](const PageRecord& r) { EXPECT_EQ(r.offsetMode, 1u); EXPECT_EQ(r.offsetX, 5); EXPECT_EQ(r.offsetY, -7); }},
      {"no offsets in mode 2",
       [](LayoutSettingValues& v, JobSettings&, ModelFeatureBits&) { v.offsetMode = 2, v.offsetX = 5, v.offsetY = 7; },
       [](const PageRecord& r) { EXPECT_EQ(r.offsetMode, 2u); EXPECT_EQ(r.offsetX, 0); EXPECT_EQ(r.offsetY, 0); }},
      {"offset mode 3 is none",
       [](LayoutSettingValues& v, JobSettings&, ModelFeatureBits&) { v.offsetMode = 3, v.offsetX = 5; },
       [](const PageRecord& r) { EXPECT_EQ(r.offsetMode, 0u); EXPECT_EQ(r.offsetX, 0); }},
      {"booklet gutter",
       [](LayoutSettingValues& v, JobSettings& s, ModelFeatureBits&) {
         // Direction setting 1 is stored as 2, in line with setting 0 being stored as 1. The
         // gutter width and the fit flag are taken over because the gutter itself is switched on.
         s.booklet = 1, v.bookletGutterOn = 1, v.bookletFitGutter = 1, v.bookletGutter = 80, v.bookletDirection = 1;
       },
       [](const PageRecord& r) {
         EXPECT_EQ(r.bookletGutterOn, 1u); EXPECT_EQ(r.bookletFitGutter, 1u); EXPECT_EQ(r.bookletGutter, 80);
             EXPECT_EQ(r.bookletDirection, 2u);
       }},
      {"booklet gutter off",
       [](LayoutSettingValues& v, JobSettings& s, ModelFeatureBits&) {
         // The width and the fit flag are set while the gutter switch stays 0, so both must come
         // out as 0 and nothing can apply a gutter that is switched off.
         s.booklet = 1, v.bookletFitGutter = 1, v.bookletGutter = 80;
       },
       [](const PageRecord& r) {
         EXPECT_EQ(r.bookletGutterOn, 0u); EXPECT_EQ(r.bookletFitGutter, 0u); EXPECT_EQ(r.bookletGutter, 0);
       }},
      {"booklet settings without a booklet",
       [](LayoutSettingValues& v, JobSettings&, ModelFeatureBits&) {
         // Direction 7 would be refused in a booklet, but without one it is not looked at. The
         // record ends up with direction 0 and no gutter, and the call still succeeds.
         v.bookletGutterOn = 1, v.bookletGutter = 80, v.bookletDirection = 7;
       },
       [](const PageRecord& r) {
         EXPECT_EQ(r.bookletGutterOn, 0u); EXPECT_EQ(r.bookletGutter, 0); EXPECT_EQ(r.bookletDirection, 0u);
       }},
  };
  // Settings, job and feature bits are built afresh for each row, so no row depends on the one
  // before. The ASSERT comes before the row's check because the record has no useful contents
  // after a refusal.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutSettingValues v = Values();
    JobSettings s{};
    ModelFeatureBits f;
    c.change(v, s, f);
    PageRecord r{};
    ASSERT_EQ(job_FillLayoutSettings(&r, &s, &v, &f), 0);
    c.check(r);
  }
}

// --- layout and cell matrices -------------------------------------------------------------

TEST(PagePlaceLayout, ResolutionZeroLeavesDeviceValuesUnset) {
  PageRecord r = Record(Values());
  // The resolution has to be cleared after the record is filled, because job_FillLayoutSettings
  // replaces 0 by 600. The layout call itself still succeeds; it is the cell matrix that fails.
  r.resolutionX = r.resolutionY = 0;
  LayoutParams l;
  ASSERT_EQ(job_LayoutFromPageRecord(&r, &l), 0);
  for (float v : {l.pageWidth, l.pageHeight, l.printLeft, l.printRight, l.mediaWidth, l.mediaPrintBottom,
                  l.marginLeft, l.gutterWidth1, l.offsetX})
    EXPECT_EQ(v, 0.0f);
  // Nothing to fit a page into.
  AffineMatrix m;
  EXPECT_EQ(job_CellMatrix(&l, 1, 1, &m, nullptr), -1);
}

TEST(PagePlaceLayout, DeviceUnitsOfThePortraitAndLandscapePage) {
  const PageRecord portrait = Record(Values());
  LayoutParams l;
  ASSERT_EQ(job_LayoutFromPageRecord(&portrait, &l), 0);
  EXPECT_NEAR(l.pageWidth, Dev(2100), kTolerance);
  EXPECT_NEAR(l.pageHeight, Dev(2970), kTolerance);
  EXPECT_NEAR(l.printRight, Dev(2058), kTolerance);
  EXPECT_NEAR(l.printBottom, Dev(2928), kTolerance);
  EXPECT_NEAR(l.mediaPrintBottom, Dev(2928), kTolerance);

  LayoutSettingValues v = Values();
  v.orientation = 2;
  PageRecord landscape = Record(v);
  // With equal margins nobody could tell which edge became which. A top value of 50 beside a left
  // value of 42 shows that the paper's top becomes the landscape page's left, so the printable
  // area runs from 50 to 50 + 2886. The media size does not turn with the page and stays 2100
  // wide.
  landscape.docPaper.printableTop = 50;
  ASSERT_EQ(job_LayoutFromPageRecord(&landscape, &l), 0);
  EXPECT_NEAR(l.pageWidth, Dev(2970), kTolerance);
  EXPECT_NEAR(l.pageHeight, Dev(2100), kTolerance);
  EXPECT_NEAR(l.printLeft, Dev(50), kTolerance);
  EXPECT_NEAR(l.printRight, Dev(50 + 2886), kTolerance);
  EXPECT_NEAR(l.printTop, Dev(42), kTolerance);
  EXPECT_NEAR(l.mediaWidth, Dev(2100), kTolerance);
}

TEST(PagePlaceLayout, OnePageLandsWhereItsPrintableAreaIs) {
  // The page's origin is the corner of its printable area, so even an unscaled page needs a shift
  // of 42 tenths, or 42 * 600 / 254 = 99.2 dots, both ways.
  const AffineMatrix m = PageMatrix(Record(Values()), 0);
  EXPECT_TRUE(Near(m, {1, 0, 0, 1, Dev(42), Dev(42)}));
}

TEST(PagePlaceLayout, BadCellOrSideIsRefused) {
  LayoutParams l;
  const PageRecord r = Record(Values());
  ASSERT_EQ(job_LayoutFromPageRecord(&r, &l), 0);
  AffineMatrix m;
  // Zero is out of range for both cell and side in job_CellMatrix, which counts from 1. In
  // job_PageMatrixForCell cell 0 is the first, so there -1 is the first bad value.
  EXPECT_EQ(job_CellMatrix(&l, 0, 1, &m, nullptr), -1);
  EXPECT_EQ(job_CellMatrix(&l, 1, 0, &m, nullptr), -1);
  EXPECT_EQ(job_CellMatrix(nullptr, 1, 1, &m, nullptr), -1);
  EXPECT_EQ(job_PageMatrixForCell(&r, -1, 0, 0, 1, &m), -1);
}

// Quadrants of the sheet: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
int Quadrant(const AffineMatrix& m) {
  // The point is the middle of the printable area, 2016 / 2 by 2886 / 2. Its image is compared
  // with the middle of the sheet at (1050, 1485), so the answer stays the same when the page is
  // turned or mirrored in its cell.
  const Pt centre = Map(m, {Dev(1008), Dev(1443)});
  const int right = centre.x > Dev(1050) ? 1 : 0;
  const int bottom = centre.y > Dev(1485) ? 1 : 0;
  return bottom * 2 + right;
}

TEST(PagePlaceLayout, FourUpOrders) {
  const struct {
    std::int16_t order;
    int quadrants[4];
  } cases[] = {
      // Orders 0-2 have no order of their own for four cells: they fill as order 3.
      {0, {0, 1, 2, 3}}, {1, {0, 1, 2, 3}}, {2, {0, 1, 2, 3}}, {3, {0, 1, 2, 3}},
      {4, {0, 2, 1, 3}}, {5, {1, 0, 3, 2}}, {6, {1, 3, 0, 2}},
  };
  // Orders 3 and 4 start at the top left and go right or down first; orders 5 and 6 start at the
  // top right and go left or down first. For order 6 the pages 0 to 3 land in quadrants 1, 3, 0,
  // 2: down the right column, then down the left one.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "order " << c.order);
    const PageRecord r = NupRecord(4, c.order);
    for (int cell = 0; cell < 4; ++cell) {
      const AffineMatrix m = PageMatrix(r, cell);
      EXPECT_EQ(Quadrant(m), c.quadrants[cell]) << "cell " << cell;
      // A4 on a quarter of A4: half the size.
      EXPECT_TRUE(Turns(m, 0.5f, 0, 0, 0.5f));
    }
  }
}

TEST(PagePlaceLayout, FifthPageOfFourUpStartsTheNextSheet) {
  // The cell number wraps round at the page count, so the fifth page takes the first cell again: 5
  // and 1 when counting from 1, 4 and 0 when counting from 0. The last check makes sure different
  // cells do give different matrices, without which the other two would say little.
  const PageRecord r = NupRecord(4);
  EXPECT_TRUE(Near(CellMatrix(r, 5), CellMatrix(r, 1)));
  EXPECT_TRUE(Near(PageMatrix(r, 4), PageMatrix(r, 0)));
  EXPECT_FALSE(Near(PageMatrix(r, 1), PageMatrix(r, 0)));
}

TEST(PagePlaceLayout, PagesStayInsideTheirCells) {
  for (std::int16_t count : {1, 2, 4, 8, 16, 32}) {
    for (std::int16_t docOrientation : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << count << "-up, document orientation " << docOrientation);
      LayoutSettingValues v = Values();
      v.nupCount = count;
      v.docOrientation = docOrientation;
      v.orientation = docOrientation;
      const PageRecord r = Record(v);
      LayoutParams l;
      ASSERT_EQ(job_LayoutFromPageRecord(&r, &l), 0);
      // The size is taken from the layout because its width and length are already swapped for a
      // landscape page. The loops cover 1 + 2 + 4 + 8 + 16 + 32 = 63 cells in each of two
      // orientations.
      const float width = l.printRight - l.printLeft, length = l.printBottom - l.printTop;
      for (int cell = 0; cell < count; ++cell) {
        CellRect rect;
        CellMatrix(r, cell + 1, 1, &rect);
        const Box image = PageImage(PageMatrix(r, cell), width, length);
        EXPECT_TRUE(Inside(image, {rect.left, rect.top, rect.right, rect.bottom}))
            << "cell " << cell << ": " << image.left << " " << image.top << " " << image.right << " "
            << image.bottom << " not in " << rect.left << " " << rect.top << " " << rect.right << " "
            << rect.bottom;
      }
    }
  }
}

TEST(PagePlaceLayout, TwoUpPortraitTurnsEachPage) {
  const PageRecord r = NupRecord(2);
  ASSERT_EQ(r.cellsTurned, 1u);
  // The cell is the full printable width and half its length; the page's
  // length runs along the cell's width.
  const float fit = std::min(2016.0f / 2886.0f, 1443.0f / 2016.0f);
  // The page's 2886 along the cell's 2016 allows 0.699 and its 2016 across the cell's 1443 allows
  // 0.716, so the smaller one counts. The layout has y running upwards and the page matrix
  // downwards. Reversing y on both sides negates b and c, which is why the signs differ between
  // the two checks.
  EXPECT_TRUE(Turns(CellMatrix(r, 1), 0, fit, -fit, 0));
  EXPECT_TRUE(Turns(PageMatrix(r, 0), 0, -fit, fit, 0));
  // The pages' right runs up the sheet, so the reader's left is the
  // sheet's bottom: "Right, then down" puts page 1 there.
  EXPECT_EQ(Quadrant(PageMatrix(r, 0)) / 2, 1);
  // Dividing by 2 drops the left and right part of the quadrant and keeps top or bottom. With a
  // single column that is the part that tells the two pages apart.
  EXPECT_EQ(Quadrant(PageMatrix(r, 1)) / 2, 0);
}

// At 150 percent the page is larger than its area and is left so, with a scale of 1.5. With four
// pages on the sheet the zoom is switched off when the record is filled, and the fitted scale of
// 0.5 remains.
TEST(PagePlaceLayout, ZoomScalesWithoutFitting) {
  LayoutSettingValues v = Values();
  v.zoomOn = 1;
  v.zoomPercent = 150;
  EXPECT_TRUE(Turns(CellMatrix(Record(v), 1), 1.5f, 0, 0, 1.5f));
  v.nupCount = 4;
  EXPECT_TRUE(Turns(CellMatrix(Record(v), 1), 0.5f, 0, 0, 0.5f));
}

TEST(PagePlaceLayout, HalfTurnByOrientation) {
  const struct {
    std::uint8_t rotate180;
    std::int16_t orientation;
    bool turned;
  } cases[] = {{0, 1, false}, {0, 2, false}, {1, 1, false}, {1, 2, true},
               {2, 1, true},  {2, 2, false}, {3, 1, true},  {3, 2, true}};
  // The setting works as two bits: 1 turns landscape pages, 2 turns portrait pages and 3 turns
  // both. Each row is compared with the same settings at rotate180 0, so the test needs no fixed
  // numbers for either orientation.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rotate180 " << int{c.rotate180} << " orientation " << c.orientation);
    LayoutSettingValues v = Values();
    v.rotate180 = c.rotate180;
    v.orientation = c.orientation;
    const PageRecord r = Record(v);
    const AffineMatrix m = PageMatrix(r, 0);
    v.rotate180 = 0;
    const AffineMatrix straight = PageMatrix(Record(v), 0);
    // Turned half round: the linear part negated.
    if (c.turned) {
      EXPECT_TRUE(Turns(m, -straight.a, -straight.b, -straight.c, -straight.d));
    } else {
      EXPECT_TRUE(Near(m, straight));
    }
    // Turned about the printable area's centre: the page covers the same part of the sheet.
    const Box a = PageImage(m, Dev(c.orientation == 2 ? 2886 : 2016), Dev(c.orientation == 2 ? 2016 : 2886));
    // The page size is swapped for landscape because PageImage assumes a portrait page by default.
    const Box b = PageImage(straight, Dev(c.orientation == 2 ? 2886 : 2016), Dev(c.orientation == 2 ? 2016 : 2886));
    EXPECT_NEAR(a.left, b.left, 0.1f);
    EXPECT_NEAR(a.top, b.top, 0.1f);
  }
}

TEST(PagePlaceLayout, GutterMovesOrShrinksThePage) {
  const struct {
    const char* name;
    std::int16_t duplex, gutterEdge;
    std::int32_t fitGutter;
    int side;
    // expected left and right edge of the page image in tenths
    float left, right, top, bottom;
  } cases[] = {
      {"left gutter moves the page right", 1, 1, 0, 0, 100, 100 + 2016, 42, 2928},
      {"left gutter fitted shrinks the page", 1, 1, 1, 0, 100, 2058, 42, 2928},
      {"long-edge back side mirrors the gutter to the right", 2, 1, 0, 1, 42 - 78, 2058 - 78, 42, 2928},
      {"long-edge front keeps it left", 2, 1, 0, 0, 100, 100 + 2016, 42, 2928},
      // Edges 3 and 4 name the edges of the layout, whose y runs upwards:
      // 4 keeps the gutter from the sheet's bottom edge, 3 from its top.
      {"gutter edge 4 makes room at the bottom", 1, 4, 0, 0, 42, 2058, 42 - 58, 2928 - 58},
      {"short-edge back side mirrors it to the top", 3, 4, 0, 1, 42, 2058, 42 + 78, 2928 + 78},
      {"gutter edge 3 makes room at the top", 1, 5, 0, 0, 42, 2058, 42 + 58, 2928 + 58},
  };
  // Width 1 is for the front and width 2 for the back, counted from the paper's edge. A front
  // gutter of 100 moves the page from 42 to 100, so by 58, and its right edge to 2116. The back
  // side uses 120, so the shift is 120 - 42 = 78, and towards the opposite edge because the sheet
  // is turned over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutSettingValues v = Values();
    v.duplex = c.duplex;
    v.gutterEdge = c.gutterEdge;
    v.gutterWidth1 = 100;
    v.gutterWidth2 = 120;
    v.fitGutter = c.fitGutter;
    const PageRecord r = Record(v);
    const Box image = PageImage(PageMatrix(r, 0, c.side));
    // A fitted page keeps its proportions inside the narrower area.
    EXPECT_NEAR(image.left, Dev(c.left), 0.1f);
    if (c.fitGutter == 0) {
      EXPECT_NEAR(image.right, Dev(c.right), 0.1f);
      EXPECT_NEAR(image.top, Dev(c.top), 0.1f);
      EXPECT_NEAR(image.bottom, Dev(c.bottom), 0.1f);
    } else {
      // Fitting leaves 2058 - 100 = 1958 of the 2016 tenths, a scale of about 0.971. The length
      // shrinks by the same factor and no longer reaches both ends of the printable area, so just
      // the left edge and the width are checked.
      EXPECT_NEAR(image.right - image.left, Dev(c.right - c.left), 0.1f);
    }
  }
}

TEST(PagePlaceLayout, OffsetsMoveThePage) {
  LayoutSettingValues v = Values();
  v.offsetMode = 1;
  v.offsetX = 30;
  v.offsetY = 20;
  const Box moved = PageImage(PageMatrix(Record(v), 0));
  const Box plain = PageImage(PageMatrix(Record(Values()), 0));
  EXPECT_NEAR(moved.left - plain.left, Dev(30), 0.1f);
  // A positive y offset moves the page up while sheet positions grow downwards, hence the minus
  // sign. A positive x offset moves it to the right.
  EXPECT_NEAR(moved.top - plain.top, -Dev(20), 0.1f);
}

TEST(PagePlaceLayout, AlignmentPlacesThePageInItsCell) {
  // A page zoomed to half its size leaves half the printable width and
  // length free; alignment 0 keeps it in the top left corner.
  const float sx = Dev(1008), sy = Dev(1443);
  const struct {
    const char* name;
    std::int16_t alignment, duplex;
    int side;
    float dx, dy;
  } cases[] = {
      {"top left", 0, 1, 0, 0, 0},
      {"top right", 1, 1, 0, sx, 0},
      {"bottom right", 2, 1, 0, sx, sy},
      {"bottom left", 3, 1, 0, 0, sy},
      {"centred", 4, 1, 0, sx / 2, sy / 2},
      {"long-edge back mirrors left and right", 1, 2, 1, 0, 0},
      {"long-edge back mirrors 3 to 2", 3, 2, 1, sx, sy},
      {"long-edge front keeps it", 1, 2, 0, sx, 0},
      {"short-edge back mirrors top and bottom", 1, 3, 1, sx, sy},
      {"short-edge back mirrors 0 to 3", 0, 3, 1, 0, sy},
      {"centred stays centred", 4, 2, 1, sx / 2, sy / 2},
  };
  // At 50 percent the page covers 1008 of 2016 and 1443 of 2886 tenths, so the free space equals
  // the page's own size and each alignment shifts it by nothing, half of that or all of it. A page
  // that filled its cell would look the same under all alignments.
  LayoutSettingValues v = Values();
  v.zoomOn = 1;
  v.zoomPercent = 50;
  const Box topLeft = PageImage(PageMatrix(Record(v), 0));
  EXPECT_NEAR(topLeft.left, Dev(42), 0.1f);
  EXPECT_NEAR(topLeft.top, Dev(42), 0.1f);
  EXPECT_NEAR(topLeft.right - topLeft.left, Dev(1008), 0.1f);
  // Alignments 0 to 3 go clockwise from the top left and 4 is the centre. On a long-edge back 0
  // swaps with 1 and 3 with 2; on a short-edge back 0 swaps with 3 and 1 with 2. The front keeps
  // the setting as it is.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    v.alignment = c.alignment;
    v.duplex = c.duplex;
    const Box image = PageImage(PageMatrix(Record(v), 0, c.side));
    EXPECT_NEAR(image.left - topLeft.left, c.dx, 0.1f);
    EXPECT_NEAR(image.top - topLeft.top, c.dy, 0.1f);
  }
}

TEST(PagePlaceLayout, ManualDuplexTurnsTheBackOfALongEdgeSheet) {
  LayoutSettingValues v = Values();
  v.duplex = 2;
  const PageRecord longEdge = Record(v);
  v.duplex = 3;
  const PageRecord shortEdge = Record(v);
  // The turn is about the middle of the whole sheet, 2100 by 2970, not of the printable area. It
  // is applied after the page matrix, since it stands for the sheet being put back the other way
  // round.
  const AffineMatrix turn = job_MatrixRotate180(Dev(2100), Dev(2970));
  const struct {
    const char* name;
    const PageRecord* record;
    std::uint32_t manualDuplex;
    int side;
    std::int16_t tray;
    bool turned;
  } cases[] = {
      {"long edge back", &longEdge, 1, 1, 1, true},
      {"long edge front", &longEdge, 1, 0, 1, false},
      {"without manual duplex", &longEdge, 0, 1, 1, false},
      {"short edge back", &shortEdge, 1, 1, 1, false},
      {"short edge back from the manual tray", &shortEdge, 1, 1, 4, true},
      {"long edge back from the manual tray", &longEdge, 1, 1, 4, false},
  };
  // The same call is made without and with manual duplex, so the difference is the turn alone. A
  // back side is turned for long edge from tray 1 and for short edge from the manual tray 4:
  // taking the back from tray 4 reverses the rule. The front is left alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AffineMatrix plain, got;
    ASSERT_EQ(job_PageMatrixForCell(c.record, 0, c.side, 0, c.tray, &plain), 0);
    ASSERT_EQ(job_PageMatrixForCell(c.record, 0, c.side, c.manualDuplex, c.tray, &got), 0);
    EXPECT_TRUE(Near(got, c.turned ? job_MatrixThen(plain, turn) : plain));
  }
}

// --- poster ---------------------------------------------------------------------------

PageRecord PosterRecord(std::int16_t tiles, std::int16_t orientation = 1, std::int16_t docOrientation = 0) {
  // With docOrientation left at 0 the document follows the orientation and the poster is upright
  // on its sheets. Passing the two differently produces the quarter-turned poster.
  LayoutSettingValues v = Values();
  v.orientation = orientation;
  v.docOrientation = docOrientation;
  JobSettings s{};
  s.poster = 1;
  s.posterTilesX = s.posterTilesY = tiles;
  return Record(v, s);
}

TEST(PagePlacePoster, ThreeByThreeTiles) {
  const PageRecord r = PosterRecord(3);
  PosterLayout p;
  ASSERT_EQ(job_PosterLayout(&r, &p), 0);
  EXPECT_EQ(p.walk, PosterWalk::kRowByRow);
  EXPECT_NEAR(p.stepX, Dev(2016), kTolerance);
  EXPECT_NEAR(p.stepY, Dev(2886), kTolerance);
  // The page is three tiles wide: three times the size.
  EXPECT_TRUE(Turns(p.base, 3, 0, 0, 3));
  // A tile keeps the poster's scale and differs by a shift of whole steps, one step being a
  // sheet's printable area in dots. Tile 5 is in column 5 % 3 = 2 and row 5 / 3 = 1, so its matrix
  // is moved left by two steps and up by one.
  for (int tile = 0; tile < 9; ++tile) {
    SCOPED_TRACE(tile);
    AffineMatrix m;
    ASSERT_EQ(job_PosterTileMatrix(&p, tile, &m), 0);
    const AffineMatrix want{p.base.a, p.base.b, p.base.c, p.base.d, p.base.e - (tile % 3) * p.stepX,
                            p.base.f - (tile / 3) * p.stepY};
    EXPECT_TRUE(Near(m, want));
    // Each tile shows its own ninth of the page on the tile's printable area.
    const float gx = Dev(2016) * (tile % 3) / 3 + 1, gy = Dev(2886) * (tile / 3) / 3 + 1;
    // The point lies one dot inside its ninth of the page, which is three dots after scaling. It
    // must therefore land just inside the printable corner of this sheet and not of a neighbouring
    // one.
    const Pt at = Map(m, {gx, gy});
    EXPECT_GE(at.x, Dev(42) - 1);
    EXPECT_LE(at.x, Dev(2058));
    EXPECT_GE(at.y, Dev(42) - 1);
    EXPECT_LE(at.y, Dev(2928));
  }
  AffineMatrix m;
  EXPECT_EQ(job_PosterTileMatrix(&p, 9, &m), -1);
  EXPECT_EQ(job_PosterTileMatrix(&p, -1, &m), -1);
}

TEST(PagePlacePoster, QuarterTurnedPosterGoesColumnByColumn) {
  // A portrait document laid out on a landscape sheet.
  const PageRecord r = PosterRecord(2, 2, 1);
  PosterLayout p;
  ASSERT_EQ(job_PosterLayout(&r, &p), 0);
  EXPECT_EQ(p.walk, PosterWalk::kColumnByColumn);
  // The turned page reads upwards on the sheet, so the first tile is the lower one of the left
  // column, then the one above it, and then the right column in the same way. The numbers are the
  // steps subtracted from the base matrix.
  const int x[4] = {0, 0, 1, 1}, y[4] = {1, 0, 1, 0};
  for (int tile = 0; tile < 4; ++tile) {
    AffineMatrix m;
    ASSERT_EQ(job_PosterTileMatrix(&p, tile, &m), 0);
    EXPECT_NEAR(p.base.e - m.e, x[tile] * p.stepX, kTolerance) << tile;
    EXPECT_NEAR(p.base.f - m.f, y[tile] * p.stepY, kTolerance) << tile;
  }
}

TEST(PagePlacePoster, WalkOfTheBaseMatrix) {
  const struct {
    AffineMatrix base;
    int rc;
    PosterWalk walk;
  } cases[] = {
      {{1, 0, 0, 1, 5, 5}, 0, PosterWalk::kRowByRow},
      {{-2, 0, 0, -2, 5, 5}, 0, PosterWalk::kRowByRow},
      {{1, 0, 0, -1, 5, 5}, 0, PosterWalk::kRowByRow},
      {{0, -1, 1, 0, 5, 5}, 0, PosterWalk::kColumnByColumn},
      {{0, 1, -1, 0, 5, 5}, 0, PosterWalk::kColumnByColumn},
      {{0, 1, 1, 0, 5, 5}, 0, PosterWalk::kRowByRow},
      {{1, 1, 1, 1, 5, 5}, -1, PosterWalk::kRowByRow},
      {{1, 0, 1, 1, 5, 5}, -1, PosterWalk::kRowByRow},
      {{0, 0, 0, 1, 5, 5}, -1, PosterWalk::kRowByRow},
  };
  // An upright or half-turned base gives rows, and so does one mirrored along y. A quarter turn
  // gives columns if b and c have opposite signs; with equal signs a mirror is involved as well
  // and the walk goes back to rows. A base that is skewed, or has no width, is refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.base));
    PosterWalk walk = PosterWalk::kRowByRow;
    ASSERT_EQ(job_PosterWalkOf(&c.base, &walk), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(walk, c.walk);
    }
  }
}

TEST(PagePlacePoster, PosterLargerThanAPaperValueFails) {
  PageRecord r = PosterRecord(4);
  // Four tiles of 11916 tenths make 47664, more than a 16-bit paper value can hold.
  r.mediaPaper.printableLength = 11916;
  r.mediaPaper.length = 12000;
  PosterLayout p;
  EXPECT_EQ(job_PosterLayout(&r, &p), -1);
  // The tile count is written straight into the record because the settings would refuse 5 before
  // the layout was reached. The media paper is put back to A4 first, so the size can no longer be
  // the reason for the failure.
  r.posterTilesX = 5;
  r.mediaPaper = A4();
  EXPECT_EQ(job_PosterLayout(&r, &p), -1);
}

// --- booklet --------------------------------------------------------------------------

TEST(PagePlaceBooklet, Sides) {
  // A sheet has two sides with two pages each, so the page count is rounded up to a multiple of 4:
  // pages 0 to 8 are nine and need three sheets, 6 sides. With the cover alone, six pages take one
  // side for the cover and two for the other four. A range that does not start at page 0 has no
  // cover. A last page of -1 means empty, not an error.
  const struct {
    int first, last;
    bool cover;
    int sides;
  } cases[] = {{0, 5, false, 4}, {0, 7, false, 4}, {0, 8, false, 6}, {0, 0, false, 2}, {4, 11, false, 4},
               {0, 5, true, 3},  {0, 7, true, 5},  {2, 5, true, 2},  {0, -1, false, 0}, {3, 1, false, -1},
               {-1, 3, false, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(job_BookletSides(c.first, c.last, c.cover), c.sides) << c.first << ".." << c.last << " " << c.cover;
}

TEST(PagePlaceBooklet, SixPagesWithoutCover) {
  const struct {
    std::uint32_t direction;
    bool outerFirst;
    int pages[4][2];
  } cases[] = {
      {2, false, {{4, 3}, {2, 5}, {-100, 1}, {0, -100}}},
      {1, false, {{3, 4}, {5, 2}, {1, -100}, {-100, 0}}},
      {2, true, {{0, -100}, {-100, 1}, {2, 5}, {4, 3}}},
      {1, true, {{-100, 0}, {1, -100}, {5, 2}, {3, 4}}},
  };
  ASSERT_EQ(job_BookletSides(0, 5, false), 4);
  // Six pages are padded to eight, and the two on a side add up to 7: 4 and 3, 2 and 5, then 1
  // with the blank 6 and 0 with the blank 7. A blank is reported as -100. Direction 1 swaps the
  // two positions, and outer first reverses the order of the sides without changing the pairs.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "direction " << c.direction << " outer first " << c.outerFirst);
    for (int side = 0; side < 4; ++side)
      for (int position = 0; position < 2; ++position)
        EXPECT_EQ(job_BookletPageAt(0, 5, side, c.direction, position, c.outerFirst, false), c.pages[side][position])
            << "side " << side << " position " << position;
  }
  // A side or position out of range gives -1, which callers must keep apart from the -100 of a
  // blank half.
  EXPECT_EQ(job_BookletPageAt(0, 5, 4, 2, 0, false, false), -1);
  EXPECT_EQ(job_BookletPageAt(0, 5, 0, 2, 2, false, false), -1);
}

TEST(PagePlaceBooklet, EveryPageLandsOnceWithTheCoverAlone) {
  for (bool outerFirst : {false, true}) {
    const int sides = job_BookletSides(0, 8, true);
    std::vector<int> seen(9, 0);
    for (int side = 0; side < sides; ++side)
      for (int position = 0; position < 2; ++position) {
        // Nine pages on five sides leave one of the ten places blank. The range test drops that
        // value before it is used as an index, and the counts then show both missing pages and
        // pages placed twice.
        const int page = job_BookletPageAt(0, 8, side, 2, position, outerFirst, true);
        if (page >= 0 && page <= 8) ++seen[static_cast<std::size_t>(page)];
      }
    EXPECT_EQ(seen, std::vector<int>(9, 1)) << "outer first " << outerFirst;
  }
}

TEST(PagePlaceBooklet, Subsets) {
  const struct {
    int pages;
    bool reverse;
    int sheets;
    std::vector<std::pair<int, int>> subsets;
  } cases[] = {
      {20, false, 2, {{0, 7}, {8, 15}, {16, 19}}},
      {20, true, 2, {{16, 19}, {8, 15}, {0, 7}}},
      {21, false, 2, {{0, 7}, {8, 15}, {16, 20}}},
      {10, false, 5, {{0, 9}}},
      {32, false, 3, {{0, 11}, {12, 23}, {24, 31}}},
      {0, false, 2, {}},
  };
  // A subset holds four pages a sheet, so two sheets take 8 pages and 20 pages give 8, 8 and 4.
  // Reverse changes the order of the subsets, while the pages inside a subset still run upwards.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pages << " pages, " << c.sheets << " sheets" << (c.reverse ? " reverse" : ""));
    // Calling with no list and capacity 0 just returns the number of subsets, so a caller can ask
    // for the size before providing the room.
    EXPECT_EQ(job_BookletSubsets(c.pages, c.reverse, c.sheets, nullptr, 0), static_cast<int>(c.subsets.size()));
    BookletSubset list[8];
    ASSERT_EQ(job_BookletSubsets(c.pages, c.reverse, c.sheets, list, 8), static_cast<int>(c.subsets.size()));
    std::vector<std::pair<int, int>> got;
    for (std::size_t i = 0; i < c.subsets.size(); ++i) got.emplace_back(list[i].first, list[i].last);
    EXPECT_EQ(got, c.subsets);
  }
  BookletSubset one[1];
  // Twenty pages in subsets of two sheets need three entries, so a list of one is refused instead
  // of being filled in part. Zero sheets is refused as well, as no subset could hold a page.
  EXPECT_EQ(job_BookletSubsets(20, false, 2, one, 1), -1);
  EXPECT_EQ(job_BookletSubsets(20, false, 0, nullptr, 0), -1);
}

TEST(PagePlaceBooklet, SubsetFull) {
  // Two sheets hold eight pages, so 0 to 6 is one short. With the cover alone two sheets are full
  // at six pages, but that applies to the subset that starts at page 0: 4 to 9 also has six pages
  // and still needs eight. With 0 sheets no subset counts as full.
  const struct {
    int first, last, sheets;
    bool cover, full;
  } cases[] = {{0, 7, 2, false, true},  {0, 6, 2, false, false}, {4, 11, 2, false, true}, {0, 5, 2, true, true},
               {0, 4, 2, true, false},  {4, 9, 2, true, false},  {0, 100, 0, false, false}};
  for (const auto& c : cases)
    EXPECT_EQ(job_BookletSubsetFull(c.first, c.last, c.sheets, c.cover), c.full)
        << c.first << ".." << c.last << " of " << c.sheets << (c.cover ? " cover alone" : "");
}

TEST(PagePlaceBooklet, HalvesLieOnEitherSideOfTheFold) {
  bool firstOnTop[2] = {};
  for (std::int16_t direction : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "direction setting " << direction);
    LayoutSettingValues v = Values();
    v.bookletDirection = direction;
    JobSettings s{};
    s.booklet = 1;
    const PageRecord r = Record(v, s);
    const PaperRecord page = A4();
    Box halves[2];
    for (int half = 0; half < 2; ++half) {
      AffineMatrix m;
      ASSERT_EQ(job_BookletSideMatrix(&r, &page, 0, half, 0, &m), 0);
      // A4 pages on half an A4 sheet: turned a quarter and scaled down.
      EXPECT_NEAR(std::fabs(m.b), std::fabs(m.c), kTolerance);
      // A quarter turn leaves exactly 0 here, not merely something small. Together with b and c of
      // equal size it shows that the page is turned and scaled alike in both directions.
      EXPECT_EQ(m.a, 0.0f);
      halves[half] = PageImage(m);
      EXPECT_TRUE(Inside(halves[half], {Dev(42), Dev(42), Dev(2058), Dev(2928)}))
          << halves[half].left << " " << halves[half].top << " " << halves[half].right << " " << halves[half].bottom;
    }
    const float fold = Dev(1485);
    // Which half is on top depends on the reading direction, so it is found out first. The upper
    // page must then end at the fold and the lower one begin there, each within the tolerance.
    firstOnTop[direction] = halves[0].bottom <= fold + kTolerance;
    const Box& lower = firstOnTop[direction] ? halves[1] : halves[0];
    const Box& upper = firstOnTop[direction] ? halves[0] : halves[1];
    EXPECT_LE(upper.bottom, fold + kTolerance);
    EXPECT_GE(lower.top, fold - kTolerance);
  }
  // Right-to-left reading swaps the halves.
  EXPECT_NE(firstOnTop[0], firstOnTop[1]);
  AffineMatrix m;
  PageRecord r = Record(Values());
  const PaperRecord page = A4();
  EXPECT_EQ(job_BookletSideMatrix(&r, &page, 0, 2, 0, &m), -1);
  EXPECT_EQ(job_BookletSideMatrix(&r, nullptr, 0, 0, 0, &m), -1);
}

TEST(PagePlaceBooklet, GutterPushesThePagesFromTheFold) {
  LayoutSettingValues v = Values();
  JobSettings s{};
  s.booklet = 1;
  const PageRecord plain = Record(v, s);
  v.bookletGutterOn = 1;
  v.bookletGutter = 100;
  const PageRecord gutter = Record(v, s);
  const PaperRecord page = A4();
  const float fold = Dev(1485);
  for (int half = 0; half < 2; ++half) {
    AffineMatrix a, b;
    ASSERT_EQ(job_BookletSideMatrix(&plain, &page, 0, half, 0, &a), 0);
    ASSERT_EQ(job_BookletSideMatrix(&gutter, &page, 0, half, 0, &b), 0);
    const Box pa = PageImage(a), pb = PageImage(b);
    // The distance is taken from whichever edge is nearer to the fold, so the same lines serve
    // both halves. Each page moves by the full gutter of 100 tenths, about 236 dots, not by half
    // of it. The fit flag is off, so the page moves instead of shrinking.
    const float nearA = std::min(std::fabs(pa.top - fold), std::fabs(pa.bottom - fold));
    const float nearB = std::min(std::fabs(pb.top - fold), std::fabs(pb.bottom - fold));
    EXPECT_NEAR(nearB - nearA, Dev(100), 0.1f) << "half " << half;
  }
}

TEST(PagePlaceBooklet, OddPagesMirrorTheAlignment) {
  // A page as wide as A4 is long leaves room along the fold, an A4 page across it.
  PaperRecord wide = A4();
  // A single page shape leaves free room along one direction only, and alignment has no effect in
  // the other. Running both shapes makes all the mirrored pairs matter.
  std::swap(wide.width, wide.length);
  std::swap(wide.printableWidth, wide.printableLength);
  for (std::int16_t docOrientation : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << "document orientation " << docOrientation);
    // Across the spine: an upright page swaps left and right, a turned one
    // the alignments whose x differs; the height stays.
    const std::uint32_t mirror[5] = {docOrientation == 1 ? 1u : 3u, docOrientation == 1 ? 0u : 2u,
                                     docOrientation == 1 ? 3u : 1u, docOrientation == 1 ? 2u : 0u, 4u};
    LayoutSettingValues v = Values();
    v.docOrientation = docOrientation;
    JobSettings s{};
    s.booklet = 1;
    PageRecord r = Record(v, s);
    bool moved = false;
    for (const PaperRecord& page : {A4(), wide}) {
      for (std::uint32_t a = 0; a <= 4; ++a) {
        AffineMatrix odd, even, plain;
        r.alignment = a;
        // The fifth argument is the page number. Odd page 3 with alignment a must match even page
        // 2 with the mirrored alignment. For an upright page 0 swaps with 1 and 2 with 3; for a
        // turned one 0 swaps with 3 and 1 with 2.
        ASSERT_EQ(job_BookletSideMatrix(&r, &page, 0, 0, 3, &odd), 0);
        ASSERT_EQ(job_BookletSideMatrix(&r, &page, 0, 0, 2, &plain), 0);
        r.alignment = mirror[a];
        ASSERT_EQ(job_BookletSideMatrix(&r, &page, 0, 0, 2, &even), 0);
        EXPECT_TRUE(Near(odd, even)) << "alignment " << a;
        // Remembers whether mirroring made a difference at least once. Without it the comparison
        // above would also hold for a matrix that ignored alignment altogether.
        moved = moved || !Near(odd, plain);
      }
    }
    EXPECT_TRUE(moved);
  }
}

// --- neutral layouts --------------------------------------------------------------------

std::unique_ptr<DriverPdev> PdevWith(const PageRecord& r) {
  auto pdev = std::make_unique<DriverPdev>();
  pdev->pageRecord = r;
  return pdev;
}

TEST(PagePlaceNeutral, FrameMatrixOfACentredSheetIsTheIdentity) {
  for (std::int16_t count : {1, 4, 8}) {
    // Zoom, half turn and alignment are all set to values that would change a page matrix. The
    // frame matrix must still be the identity, as frames are drawn around the cells and not around
    // the page contents.
    LayoutSettingValues v = Values();
    v.nupCount = count;
    v.zoomOn = 1;
    v.zoomPercent = 200;
    v.rotate180 = 3;
    v.alignment = 4;
    auto pdev = PdevWith(Record(v));
    AffineMatrix m;
    ASSERT_EQ(job_FrameMatrix(pdev.get(), 1, &m), 0);
    EXPECT_TRUE(Near(m, job_MatrixIdentity())) << count;
  }
}

TEST(PagePlaceNeutral, CropMarkMatrixIgnoresThePagePlacement) {
  LayoutSettingValues v = Values();
  v.rotate180 = 3;
  v.zoomOn = 1;
  v.zoomPercent = 300;
  auto pdev = PdevWith(Record(v));
  // The wide document margin, the zoom and the half turn must leave no trace: the result is a
  // plain shift to the corner of the sheet's printable area, 42 tenths in both directions. With
  // the second argument 1 the matrix is a quarter turn instead, so a is 0.
  pdev->pageRecord.docPaper.marginLeft = 300;
  AffineMatrix m;
  ASSERT_EQ(job_CropMarkMatrix(pdev.get(), 0, 1, &m), 0);
  EXPECT_TRUE(Near(m, {1, 0, 0, 1, Dev(42), Dev(42)}));
  ASSERT_EQ(job_CropMarkMatrix(pdev.get(), 1, 1, &m), 0);
  EXPECT_EQ(m.a, 0.0f);
}

TEST(PagePlaceNeutral, OverlayMatrix) {
  const struct {
    const char* name;
    std::uint8_t rotate180;
    std::uint32_t booklet, direction;
    std::uint32_t flag;
    bool turned;
  } cases[] = {
      {"plain", 0, 0, 0, 0, false},
      {"portrait turned", 2, 0, 0, 0, true},
      {"landscape-only turn on a portrait sheet", 1, 0, 0, 0, false},
      {"always turned", 3, 0, 0, 0, true},
      {"booklet portrait sheet", 0, 1, 1, 0, true},
      {"booklet right to left", 0, 1, 2, 0, false},
      {"booklet landscape sheet right to left", 0, 1, 2, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pdev = PdevWith(Record(Values()));
    // The booklet switch and the direction are set directly, because the record was filled without
    // a booklet and so holds direction 0. Direction 1 is turned on a portrait sheet and direction
    // 2 is not; on a landscape sheet direction 2 is.
    pdev->pageRecord.rotate180 = c.rotate180;
    pdev->jobSettings.booklet = c.booklet;
    pdev->pageRecord.bookletDirection = c.direction;
    AffineMatrix m;
    ASSERT_EQ(job_OverlayMatrix(pdev.get(), 0, 0, c.flag, 1, &m), 0);
    // On a portrait sheet the page is upright or half turned, so the sign of a tells which. With
    // the flag set it lies a quarter turned, a is of no use and the sign of b decides.
    if (c.flag == 0) {
      EXPECT_EQ(m.a < 0, c.turned) << Show(m);
    }
    else EXPECT_EQ(m.b > 0, c.turned) << Show(m);
  }
  // The overlay's point moves the page by as much.
  auto pdev = PdevWith(Record(Values()));
  AffineMatrix at0, at;
  ASSERT_EQ(job_OverlayMatrix(pdev.get(), 0, 0, 0, 1, &at0), 0);
  // The point is given in dots and passes through tenths: 600 dots are 254 tenths and 300 dots are
  // 127, so the page moves by 600 and 300 dots again. That detour explains the limits checked
  // below: 2000000 dots are about 787000 tenths more than paper values can hold, and resolution 0
  // allows no conversion.
  ASSERT_EQ(job_OverlayMatrix(pdev.get(), 600, 300, 0, 1, &at), 0);
  EXPECT_NEAR(at.e - at0.e, Dev(254), 0.1f);
  EXPECT_NEAR(at.f - at0.f, Dev(127), 0.1f);
  // A point that takes the page off any paper size.
  EXPECT_EQ(job_OverlayMatrix(pdev.get(), 0, 2000000, 0, 1, &at), -1);
  // No resolution, no conversion.
  pdev->pageRecord.resolutionX = 0;
  EXPECT_EQ(job_OverlayMatrix(pdev.get(), 1, 1, 0, 1, &at), -1);
}

TEST(PagePlaceNeutral, SheetLandscape) {
  const struct {
    std::uint32_t booklet;
    std::int16_t nup, orientation, docOrientation;
    int landscape;
  } cases[] = {{0, 1, 1, 0, 0}, {0, 1, 2, 0, 1}, {0, 1, 2, 1, 1}, {0, 2, 1, 0, 1}, {0, 2, 2, 2, 0},
               {0, 4, 1, 0, 0}, {0, 4, 2, 2, 1}, {0, 4, 1, 2, 1}, {1, 1, 1, 1, 1}, {1, 1, 2, 2, 0}};
  // A single page follows the orientation setting even when the document's differs. With 4-up the
  // sheet follows the document's orientation. With 2-up and booklets it is the opposite of the
  // document's, since two portrait pages lie side by side on a landscape sheet.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "booklet " << c.booklet << " " << c.nup << "-up orientation "
                                      << c.orientation << "/" << c.docOrientation);
    LayoutSettingValues v = Values();
    v.nupCount = c.nup;
    v.orientation = c.orientation;
    v.docOrientation = c.docOrientation;
    JobSettings s{};
    s.booklet = c.booklet;
    auto pdev = PdevWith(Record(v, s));
    // The switch is needed twice: in the settings from which the record is filled, and in the
    // device's own job settings, which the function under test looks at.
    pdev->jobSettings.booklet = c.booklet;
    EXPECT_EQ(job_IsSheetLandscape(pdev.get()), c.landscape);
  }
  EXPECT_EQ(job_IsSheetLandscape(nullptr), -1);
}

// --- rotation -------------------------------------------------------------------------

TEST(PagePlaceRotation, FeedClass) {
  // Class 1 stands for feeding the short edge first, class 2 for the long edge first and 0 for not
  // known. Feed 0x0606 does not settle it alone and the paper code decides: 1 and 283 give 2, 3
  // and 282 give 1, and 5 gives 0.
  const struct {
    std::int16_t feed, paper;
    int feedClass;
  } cases[] = {{0x0303, 9, 2}, {0x0404, 1, 2}, {0x0101, 9, 1}, {0x0202, 9, 1}, {0x0606, 1, 2},
               {0x0606, 283, 2}, {0x0606, 3, 1}, {0x0606, 282, 1}, {0x0606, 5, 0}, {0x0505, 9, 0}, {0, 9, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(job_FeedClass(c.feed, c.paper), c.feedClass) << std::hex << c.feed << " " << std::dec << c.paper;
}

TEST(PagePlaceRotation, ImageAngle) {
  // An upright page needs 0 degrees when fed short edge first and 90 when fed long edge first; a
  // landscape page needs 270 and 0. Two or eight pages on the sheet swap portrait and landscape
  // before that, four do not. The half turn adds 180, but feed class 0 stays at 0 even then.
  const struct {
    int feedClass;
    std::uint32_t landscape;
    std::uint16_t pagesPerSheet;
    bool turnHalf;
    int angle;
  } cases[] = {{1, 0, 1, false, 0},  {2, 0, 1, false, 90},  {1, 1, 1, false, 270}, {2, 1, 1, false, 0},
               {1, 0, 2, false, 270}, {2, 0, 2, false, 0},  {1, 1, 8, false, 0},   {2, 1, 4, false, 0},
               {2, 0, 1, true, 270},  {1, 0, 1, true, 180}, {0, 0, 1, true, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(job_PageImageAngle(c.feedClass, c.landscape, c.pagesPerSheet, c.turnHalf), c.angle)
        << c.feedClass << " " << c.landscape << " " << c.pagesPerSheet << " " << c.turnHalf;
}

class PagePlaceModel : public ::testing::Test {
 protected:
  void SetUp() override {
    std::u16string path;
    // The path is widened one byte at a time, which is right for plain ASCII paths.
    for (char ch : std::string(TARN_MODEL_DIR "/VTQ820D.DDD")) path.push_back(static_cast<char16_t>(ch));
    // A failure here makes the test framework skip the test body, but TearDown still runs, so
    // closing has to cope with a pair that was not opened.
    ASSERT_EQ(ddd_OpenModelFiles(reinterpret_cast<LPCWSTR>(path.c_str()), &primary_, &shared_), kDddOk);
  }
  void TearDown() override { ddd_CloseFilePair(&primary_, &shared_); }
  DddFile primary_, shared_;
};

TEST_F(PagePlaceModel, TrayFeedClass) {
  const struct {
    std::int16_t tray, paper;
    bool manualLongEdge;
    int feedClass;
  } cases[] = {
      {1, 1, false, 2},   // listed with class 1
      {1, 5, false, 2},   // class 2
      {1, 7, false, 0},   // listed without a class
      {1, 27, false, 0},  // not listed
      {2, 1, false, 2},
      {4, 1, false, 1},  // the manual tray: long edge only when set so
      {4, 1, true, 2},
      {4, 9, true, 0},  // class 5 is none
      {3, 1, false, 0},  // no such tray
  };
  // A paper that is not listed, a tray that does not exist and missing model files are answered
  // with 0 and not with an error. Feed class 0 then leads to an unturned page image in
  // job_PageImageAngle.
  for (const auto& c : cases)
    EXPECT_EQ(job_TrayFeedClass(&primary_, &shared_, c.tray, c.paper, c.manualLongEdge), c.feedClass)
        << "tray " << c.tray << " paper " << c.paper;
  EXPECT_EQ(job_TrayFeedClass(nullptr, nullptr, 1, 1, false), 0);
}

TEST_F(PagePlaceModel, PageRotationOfThePdev) {
  auto pdev = PdevWith(Record(Values()));
  // The device borrows the two files opened by the fixture, which closes them after the test body
  // has ended and the device is gone.
  pdev->modelFile = &primary_;
  pdev->modelFile2 = &shared_;
  pdev->jobSettings.pagesPerSheet = 1;
  // Tray 2 feeds letter long edge first: a portrait page is turned a quarter.
  pdev->pageRecord.mediaPaper.code = 1;
  EXPECT_EQ(job_PageRotation(pdev.get(), 2), 90);
  EXPECT_EQ(pdev->job.pageRotationAngle, 90);
  EXPECT_EQ(pdev->job.pageRotated, 1u);
  // The feed code decides before the tray: short edge first.
  pdev->jobSettings.feedCodes[1] = 0x0101;
  EXPECT_EQ(job_PageRotation(pdev.get(), 2), 0);
  EXPECT_EQ(pdev->job.pageRotated, 0u);
  // Media "as the document" takes the document's code.
  pdev->jobSettings.feedCodes[1] = 0;
  pdev->pageRecord.mediaPaper.code = 267;
  // Code 27 is not listed for tray 1, so the class is 0 and so is the angle. Code 5 is listed with
  // class 2, which turns a portrait page by 90 degrees. Both results show that the document's code
  // was used, not 267.
  pdev->pageRecord.docPaper.code = 27;
  EXPECT_EQ(job_PageRotation(pdev.get(), 1), 0);
  pdev->pageRecord.docPaper.code = 5;
  EXPECT_EQ(job_PageRotation(pdev.get(), 1), 90);
  EXPECT_EQ(job_PageRotation(nullptr, 1), -1);
}

TEST(PagePlaceRotation, BaseRotation) {
  const struct {
    std::uint32_t booklet, bookletDirection, landscape, cellsTurned;
    std::uint16_t pagesPerSheet;
    std::int32_t code;
  } cases[] = {
      {1, 1, 1, 0, 2, kBaseRotation180}, {1, 1, 0, 0, 2, kBaseRotation90}, {1, 2, 1, 0, 2, kBaseRotationNone},
      {1, 2, 0, 0, 2, kBaseRotation270}, {0, 0, 1, 0, 1, kBaseRotation90}, {0, 0, 0, 1, 1, kBaseRotationNone},
      {0, 0, 1, 0, 4, kBaseRotationNone}, {0, 0, 0, 1, 2, kBaseRotation90},
  };
  // In a booklet the direction and the sheet's orientation decide. Otherwise a single page goes by
  // the landscape flag and ignores cellsTurned, while several pages on a sheet go by cellsTurned
  // and ignore the landscape flag, as the 1-up and 4-up rows show.
  for (const auto& c : cases) {
    PageRecord r{};
    r.bookletDirection = c.bookletDirection;
    r.landscape = c.landscape;
    r.cellsTurned = c.cellsTurned;
    EXPECT_EQ(job_BaseRotation(&r, c.booklet, c.pagesPerSheet), c.code)
        << c.booklet << " " << c.bookletDirection << " " << c.landscape << " " << c.cellsTurned << " "
        << c.pagesPerSheet;
  }
  auto pdev = std::make_unique<DriverPdev>();
  pdev->pageRecord.landscape = 1;
  pdev->jobSettings.pagesPerSheet = 1;
  // The old value is one that this record cannot lead to, so it shows whether the call wrote
  // anything. job_SetSheetBaseRotation replaces it for one page per sheet and leaves it for two,
  // whereas job_SetBaseRotation writes its result in that case as well.
  pdev->pageBaseRotation = kBaseRotation270;
  ASSERT_EQ(job_SetSheetBaseRotation(pdev.get()), 0);
  EXPECT_EQ(pdev->pageBaseRotation, kBaseRotation90);
  pdev->jobSettings.pagesPerSheet = 2;
  pdev->pageBaseRotation = kBaseRotation270;
  ASSERT_EQ(job_SetSheetBaseRotation(pdev.get()), 0);
  EXPECT_EQ(pdev->pageBaseRotation, kBaseRotation270);
  ASSERT_EQ(job_SetBaseRotation(pdev.get()), 0);
  EXPECT_EQ(pdev->pageBaseRotation, kBaseRotationNone);
}

// --- in the stream ------------------------------------------------------------------------

class PagePlaceStream : public ::testing::Test {
 protected:
  void SetUp() override {
    t->pageRecord = Record(Values());
    // Page matrices are written to the stream when the job is started, its header prepared and a
    // sheet open. The fixture sets the three flags itself instead of running a job up to that
    // point.
    t->job.jobFlags = tarndraw::kJobStarted | tarndraw::kJobHeaderPrepared | tarndraw::kJobSheetOpen;
    cache = xl_CtmCacheCreate(t.get(), 1);
    ASSERT_NE(cache, nullptr);
    t->pageCtmCache = cache;
  }
  void TearDown() override { xl_CtmCacheFree(cache); }
  int PageCtmsWritten(const std::vector<Operator>& ops) {
    int n = 0;
    for (const auto& o : ops) n += o.tag == xlop::kSetPageDefaultCTM;
    return n;
  }

  TestPdev t;
  PageCtmCache* cache = nullptr;
};

TEST_F(PagePlaceStream, PageMatrixGoesThroughTheCache) {
  // The second call finds the same matrix in the cache and writes nothing, so two calls leave one
  // operator in the stream.
  ASSERT_EQ(job_SetupPageMatrix(t.get(), 1), 0);
  ASSERT_EQ(job_SetupPageMatrix(t.get(), 1), 0);
  const auto ops = Decode(t.Take());
  EXPECT_EQ(PageCtmsWritten(ops), 1);
  float held[6];
  ASSERT_EQ(xl_CtmCacheGetMatrix(cache, held), 0);
  EXPECT_NEAR(held[4], Dev(42), kTolerance);
  // A null matrix writes nothing.
  EXPECT_EQ(job_ApplyPageMatrix(t.get(), nullptr), 0);
  EXPECT_TRUE(t.Take().empty());
  EXPECT_EQ(job_ApplyPageMatrix(nullptr, nullptr), -1);
}

TEST_F(PagePlaceStream, NothingBeforeTheSheetIsOpen) {
  // Each of these sets lacks at least one of the flags the fixture sets. Applying a matrix too
  // early is not an error: the call returns 0 and the stream stays empty.
  for (std::int32_t flags : {0, tarndraw::kJobStarted | tarndraw::kJobHeaderPrepared,
                             tarndraw::kJobStarted | tarndraw::kJobSheetOpen}) {
    t->job.jobFlags = flags;
    const AffineMatrix m = job_MatrixTranslate(5, 5);
    EXPECT_EQ(job_ApplyPageMatrix(t.get(), &m), 0);
    EXPECT_TRUE(t.Take().empty()) << flags;
  }
}

TEST_F(PagePlaceStream, RecordedWhileTheStoreKeepsPageMatrices) {
  // While this flag is set, a matrix goes into the page store as a record and not into the stream.
  // Each record body is six floats of four bytes, 24 in all, so the matrix can be applied when the
  // page is played back.
  t->job.storeFlags = tarndraw::kStoreRecordingMatrices;
  const AffineMatrix m{0.5f, 0, 0, 0.5f, 100, 200};
  ASSERT_EQ(job_ApplyPageMatrix(t.get(), &m), 0);
  // The pipeline itself applies the identity meanwhile.
  ASSERT_EQ(job_SetupPageMatrix(t.get(), 1), 0);
  std::vector<TestPdev::Record> records;
  EXPECT_TRUE(t.Take(&records).empty());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].type, tarndraw::kRecordPageMatrix);
  ASSERT_EQ(records[0].body.size(), 24u);
  float stored[6];
  std::memcpy(stored, records[0].body.data(), sizeof stored);
  EXPECT_EQ(std::vector<float>(stored, stored + 6), (std::vector<float>{0.5f, 0, 0, 0.5f, 100, 200}));
  std::memcpy(stored, records[1].body.data(), sizeof stored);
  EXPECT_EQ(std::vector<float>(stored, stored + 6), (std::vector<float>{1, 0, 0, 1, 0, 0}));
  // The cache holds the last one without having written it.
  float held[6];
  ASSERT_EQ(xl_CtmCacheGetMatrix(cache, held), 0);
  EXPECT_EQ(held[0], 1.0f);
}

TEST_F(PagePlaceStream, RefusedMatrixIsAFailure) {
  const AffineMatrix m = job_MatrixTranslate(5, 5);
  // The failure of the stream has to reach the caller as -1. Once writing works again the same
  // matrix must be accepted, so the failed attempt must not leave the cache in a state that blocks
  // it.
  t.FailWrites();
  EXPECT_EQ(job_ApplyPageMatrix(t.get(), &m), -1);
  t.ResumeWrites();
  EXPECT_EQ(job_ApplyPageMatrix(t.get(), &m), 0);
}

// Equality takes the direction into account: a line drawn from right to left is not equal to the
// same line drawn the other way. The expected lists therefore fix the order of drawing too.
struct Segment {
  XlPoint from, to;
  bool operator==(const Segment&) const = default;
};

// The lines drawn (NewPath, SetCursor, LinePath, PaintPath each), and the
// operators before the first of them.
std::vector<Segment> Lines(const std::vector<Operator>& ops, std::vector<std::uint8_t>* before = nullptr) {
  std::vector<Segment> lines;
  // Walks the operators by index because a line takes four of them and is skipped as a whole.
  // Operators found after the first line are passed over, so the matrix written at the end does
  // not disturb the list.
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].tag != xlop::kNewPath) {
      if (lines.empty() && before != nullptr) before->push_back(ops[i].tag);
      continue;
    }
    EXPECT_LT(i + 3, ops.size());
    // The EXPECT above reports a line that is cut short but does not stop, so the loop has to end
    // here before it reads past the last operator.
    if (i + 3 >= ops.size()) break;
    EXPECT_EQ(ops[i + 1].tag, xlop::kSetCursor);
    EXPECT_EQ(ops[i + 2].tag, xlop::kLinePath);
    EXPECT_EQ(ops[i + 3].tag, xlop::kPaintPath);
    const auto point = [](const Operator& o, std::uint16_t id) {
      return XlPoint{static_cast<std::int32_t>(Num(o, id, 0)), static_cast<std::int32_t>(Num(o, id, 1))};
    };
    lines.push_back({point(ops[i + 1], xlattr::kPoint), point(ops[i + 2], xlattr::kEndPoint)});
    i += 3;
  }
  return lines;
}

TEST_F(PagePlaceStream, CellFramesOfFourUp) {
  t->pageRecord = NupRecord(4);
  ASSERT_EQ(job_DrawCellFrames(t.get(), 4, 0), 0);
  const auto ops = Decode(t.Take());
  std::vector<std::uint8_t> before;
  const auto lines = Lines(ops, &before);
  EXPECT_EQ(before, (std::vector<std::uint8_t>{xlop::kSetClipToPage, xlop::kSetPenWidth, xlop::kSetLineJoin,
                                               xlop::kSetLineCap, xlop::kSetLineDash, xlop::kSetColorSpace,
                                               xlop::kSetBrushSource, xlop::kSetROP, xlop::kSetPenSource}));
  // These checks run for operators that are present. The exact list compared just above guarantees
  // that each of the kinds looked at here does occur.
  for (const auto& o : ops) {
    if (o.tag == xlop::kSetPenWidth) {
      EXPECT_EQ(Num(o, xlattr::kPenWidth), 2);
    }
    if (o.tag == xlop::kSetROP) {
      EXPECT_EQ(Num(o, xlattr::kROP3), 240);
    }
    if (o.tag == xlop::kSetColorSpace) {
      EXPECT_EQ(Num(o, xlattr::kColorSpace), xlenum::kGray);
    }
    if (o.tag == xlop::kSetLineCap) {
      EXPECT_EQ(Num(o, xlattr::kLineCapStyle), xlenum::kRoundCap);
    }
  }
  // Four cells with four edges each. An edge shared by two cells is drawn twice, once for either
  // cell.
  ASSERT_EQ(lines.size(), 16u);
  // The first cell, inset by half the pen (2 dots at 600 dpi): left, bottom,
  // right, top.
  CellRect rect;
  CellMatrix(t->pageRecord, 1, 1, &rect);
  // The float edges are cut to whole dots first and the inset is applied after that, so the order
  // matters for edges that are not whole numbers.
  const std::int32_t l = static_cast<std::int32_t>(rect.left) + 2, r = static_cast<std::int32_t>(rect.right) - 2;
  const std::int32_t tp = static_cast<std::int32_t>(rect.top) + 2, b = static_cast<std::int32_t>(rect.bottom) - 2;
  EXPECT_EQ(lines[0], (Segment{{l, tp}, {l, b}}));
  EXPECT_EQ(lines[1], (Segment{{l, b}, {r, b}}));
  EXPECT_EQ(lines[2], (Segment{{r, b}, {r, tp}}));
  EXPECT_EQ(lines[3], (Segment{{r, tp}, {l, tp}}));
  // The first cell is the sheet's top left quarter.
  EXPECT_LT(r, static_cast<std::int32_t>(Dev(1050)));
  EXPECT_LT(b, static_cast<std::int32_t>(Dev(1485)));
  // Then the identity, written whatever the cache held; the comparison is back on.
  EXPECT_EQ(ops.back().tag, xlop::kSetPageRotation);
  EXPECT_EQ(PageCtmsWritten(ops), 1);
  // The comparison must be on again after the frames. If it stayed off, page matrices equal to the
  // cached one would be written again.
  EXPECT_EQ(cache->holder->compare, 1);
  float held[6];
  ASSERT_EQ(xl_CtmCacheGetMatrix(cache, held), 0);
  // The cache ends up with six zeros instead of the identity just written. No usable page matrix
  // equals that, so the next one is sent to the stream. Comparing the bits also rejects a negative
  // zero.
  for (float v : held) EXPECT_EQ(std::bit_cast<std::uint32_t>(v), 0u);
}

TEST_F(PagePlaceStream, CellFramesAfterAnAnnotationPage) {
  t->pageRecord = NupRecord(4);
  // With the sheet at its third cell and the last argument 1, two cells are framed instead of
  // four: 2 * 4 = 8 lines.
  t->job.cellOnSheet = 3;
  ASSERT_EQ(job_DrawCellFrames(t.get(), 4, 1), 0);
  EXPECT_EQ(Lines(Decode(t.Take())).size(), 8u);
}

TEST_F(PagePlaceStream, FramesFailWithTheStream) {
  t->pageRecord = NupRecord(4);
  t.FailWrites();
  EXPECT_EQ(job_DrawCellFrames(t.get(), 4, 0), -1);
  t.ResumeWrites();
  // The frames switch the comparison off while they are drawn, so it has to be switched on again
  // on the failing path too, not just after success.
  EXPECT_EQ(cache->holder->compare, 1);
}

TEST_F(PagePlaceStream, PosterCropMarks) {
  t->pageRecord = PosterRecord(2);
  ASSERT_EQ(job_DrawPosterCropMarks(t.get(), 1), 0);
  const auto ops = Decode(t.Take());
  // The crop-mark matrix, then the marks, then the identity.
  EXPECT_EQ(PageCtmsWritten(ops), 2);
  bool dashed = false;
  for (const auto& o : ops)
    if (o.tag == xlop::kSetLineDash) {
      const tarnpxl::Attribute* dash = Attr(o, xlattr::kLineDashStyle);
      ASSERT_NE(dash, nullptr);
      EXPECT_EQ(dash->value.items, (std::vector<double>{40, 10}));
      dashed = true;
    }
  EXPECT_TRUE(dashed);
  const auto lines = Lines(ops);
  // Two lines at each of the four corners make eight, and one in the middle of each of the four
  // sides makes twelve.
  ASSERT_EQ(lines.size(), 12u);
  // The marks are drawn under the crop mark matrix, whose origin is the corner of the printable
  // area, so positions run from 0 to 4762 and 0 to 6817 dots and not from the sheet's edge. A mark
  // is 100 tenths long, cut to 236 dots.
  const std::int32_t w = static_cast<std::int32_t>(Dev(2016)), h = static_cast<std::int32_t>(Dev(2886));
  const std::int32_t g = static_cast<std::int32_t>(Dev(100));
  const std::int32_t bottom = h - 2;
  EXPECT_EQ(lines[0], (Segment{{2, bottom}, {2 + g, bottom}}));
  EXPECT_EQ(lines[1], (Segment{{2, bottom}, {2, bottom - g}}));
  EXPECT_EQ(lines[2], (Segment{{2, 2}, {2 + g, 2}}));
  EXPECT_EQ(lines[3], (Segment{{2, 2}, {2, 2 + g}}));
  EXPECT_EQ(lines[6], (Segment{{w - 2, 2}, {w - 2 - g, 2}}));
  // The side marks are centred: half of 4762 is 2381, so this one runs from 2381 - 118 = 2263 to
  // 2499, at the same inset of two dots as the corner marks. The halves are whole-number
  // divisions, which matters for the odd height of 6817, where the middle is 3408.
  EXPECT_EQ(lines[8], (Segment{{w / 2 - g / 2, bottom}, {w / 2 + g / 2, bottom}}));
  EXPECT_EQ(lines[11], (Segment{{w - 2, h / 2 + g / 2}, {w - 2, h / 2 - g / 2}}));
}

}  // namespace
