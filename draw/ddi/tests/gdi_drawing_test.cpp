// A page drawn by an application through the GDI front into
// libtarndraw.so: text in two TrueType faces and in a resident font of the
// printer, a dashed polyline, an ellipse and a Bézier figure, all under a
// clip region of two rectangles. The spooled job must decode cleanly and
// carry each object in its PCL XL form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_codes.h"
#include "tarnplat/tarnspool.h"
#include "tarnpxl/pxldump.h"

namespace {

using dditest::DriverHost;
using dditest::Font;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLiberationSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

TarnInstalledFont Installed(const char16_t* family, const char16_t* style, const char* path) {
  TarnInstalledFont f{};
  std::memcpy(f.family, family, (std::u16string(family).size() + 1) * 2);
  std::memcpy(f.style, style, (std::u16string(style).size() + 1) * 2);
  std::strncpy(f.path, path, sizeof f.path - 1);
  f.fontType = TRUETYPE_FONTTYPE;
  return f;
}

class GdiDrawing : public DriverHost {
 protected:
  void SetUp() override {
    DriverHost::SetUp();
    if (HasFatalFailure()) return;
    const TarnInstalledFont fonts[] = {Installed(u"DejaVu Sans", u"Book", kDejaVu),
                                       Installed(u"Liberation Serif", u"Regular", kLiberationSerif)};
    ASSERT_TRUE(tarn_SetInstalledFonts(fonts, 2));
  }
  void TearDown() override {
    // The fonts are uninstalled only after the objects made from them go.
    ReleaseDcsAndObjects();
    tarn_SetInstalledFonts(nullptr, 0);
    DriverHost::TearDown();
  }
  static std::vector<const tarnpxl::Operator*> All(const tarnpxl::Job& job, const std::string& name) {
    std::vector<const tarnpxl::Operator*> found;
    for (const tarnpxl::Operator& op : job.operators)
      if (op.name == name) found.push_back(&op);
    return found;
  }
};

TEST_F(GdiDrawing, TextAndShapesUnderAComplexClipPrintAsPclXl) {
  // The TrueType faces downloaded, as an application's DEVMODE may ask (the
  // model's default lets printer fonts stand in for them).
  HDC dc = CreateDc(Devmode({dditest::Set(tarndraw::fid::kTrueTypeOption, DMTT_DOWNLOAD)}));
  ASSERT_NE(dc, nullptr) << "error " << lastError_;
  DOCINFOW doc{sizeof(DOCINFOW), u"Drawing", nullptr, nullptr, 0};
  const int job = StartDocW(dc, &doc);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);

  // The clip: two overlapping rectangles, which no single rectangle describes.
  HRGN top = Keep(CreateRectRgn(100, 100, 3000, 1500));
  HRGN lower = Keep(CreateRectRgn(600, 1200, 2400, 3400));
  ASSERT_NE(CombineRgn(top, top, lower, RGN_OR), 0);
  ASSERT_NE(SelectClipRgn(dc, top), 0);

  // Text: two TrueType faces, then the printer's own face.
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, Keep(Font(u"DejaVu Sans", 100)));
  const std::u16string sans = u"DejaVu Sans on the page";
  ASSERT_TRUE(ExtTextOutW(dc, 200, 300, 0, nullptr, sans.c_str(), static_cast<UINT>(sans.size()), nullptr))
      << GetLastError();
  SelectObject(dc, Keep(Font(u"Liberation Serif", 100)));
  const std::u16string serif = u"Liberation Serif too";
  ASSERT_TRUE(ExtTextOutW(dc, 200, 500, 0, nullptr, serif.c_str(), static_cast<UINT>(serif.size()), nullptr))
      << GetLastError();
  SelectObject(dc, Keep(Font(u"Venspar Sans", 100)));
  const std::u16string resident = u"Resident";
  ASSERT_TRUE(ExtTextOutW(dc, 200, 700, 0, nullptr, resident.c_str(), static_cast<UINT>(resident.size()), nullptr))
      << GetLastError();

  // A dashed polyline in blue.
  SelectObject(dc, Keep(CreatePen(PS_DASH, 1, RGB(0, 0, 255))));
  const POINT line[] = {{200, 900}, {1400, 900}, {1400, 1100}, {2800, 1100}};
  ASSERT_TRUE(Polyline(dc, line, 4)) << GetLastError();

  // A red ellipse with a thin black outline (a cosmetic pen: one Ellipse
  // operator; a wide pen would make it a general path).
  SelectObject(dc, Keep(CreatePen(PS_SOLID, 1, RGB(0, 0, 0))));
  SelectObject(dc, Keep(CreateSolidBrush(RGB(255, 0, 0))));
  ASSERT_TRUE(Ellipse(dc, 700, 1300, 1500, 1900)) << GetLastError();

  // A closed Bézier figure, stroked and filled.
  SelectObject(dc, Keep(CreateSolidBrush(RGB(0, 160, 0))));
  ASSERT_TRUE(BeginPath(dc));
  ASSERT_TRUE(MoveToEx(dc, 900, 2200, nullptr));
  const POINT curve[] = {{1300, 1800}, {2000, 2800}, {2200, 2300}, {2300, 2600}, {1500, 3300}, {900, 2200}};
  ASSERT_TRUE(PolyBezierTo(dc, curve, 6));
  ASSERT_TRUE(CloseFigure(dc));
  ASSERT_TRUE(EndPath(dc));
  ASSERT_TRUE(StrokeAndFillPath(dc)) << GetLastError();

  // A gold band across the clip's step: its ends left of and right of the
  // lower rectangle, below the upper one, are cut away.
  SelectObject(dc, GetStockObject(NULL_PEN));
  SelectObject(dc, Keep(CreateSolidBrush(RGB(230, 180, 0))));
  constexpr RECT kBand{200, 1350, 2900, 2000};
  ASSERT_TRUE(Rectangle(dc, kBand.left, kBand.top, kBand.right, kBand.bottom)) << GetLastError();

  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  const tarnpxl::Job decoded = DecodeSpoolJob(job);
  // For a look by hand: the job's bytes where the variable says.
  if (const char* out = std::getenv("TARN_DRAWING_JOB_OUT")) {
    const std::vector<BYTE> bytes = tarnplat::SpoolJobBytes(static_cast<DWORD>(job));
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  }

  // The clip region went out as a clip path: the region's bands, each a
  // closed rectangle of the path before SetClipReplace.
  std::vector<RECT> bands;
  const tarnpxl::Operator* clip = nullptr;
  tarnpxl::Point at;
  for (const tarnpxl::Operator& op : decoded.operators) {
    if (op.name == "NewPath") bands.clear();
    if (op.name == "SetCursor") at = {static_cast<std::int32_t>(op.Find("Point")->value.Int(0)),
                                      static_cast<std::int32_t>(op.Find("Point")->value.Int(1))};
    if (op.name == "LineRelPath" && op.pointRun) {
      RECT box{at.x, at.y, at.x, at.y};
      for (const tarnpxl::Point& p : tarnpxl::AbsolutePoints(*op.pointRun, at)) {
        box = {std::min<LONG>(box.left, p.x), std::min<LONG>(box.top, p.y), std::max<LONG>(box.right, p.x),
               std::max<LONG>(box.bottom, p.y)};
      }
      bands.push_back(box);
    }
    if (op.name == "SetClipReplace") {
      clip = &op;
      break;
    }
  }
  ASSERT_NE(clip, nullptr);
  const auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  ASSERT_EQ(2u, bands.size());
  EXPECT_TRUE(same(bands[0], RECT{100, 100, 3000, 1500}));
  EXPECT_TRUE(same(bands[1], RECT{600, 1500, 2400, 3400}));
  // The band is drawn under that clip (no other clip in between), across
  // its step: part of it lies inside the clip, its ends outside, cut away.
  const tarnpxl::Operator* band = nullptr;
  bool clipChanged = false;
  for (const tarnpxl::Operator& op : decoded.operators) {
    if (&op <= clip) continue;
    if (op.name == "SetClipToPage" || op.name == "SetClipReplace" || op.name == "SetClipIntersect")
      clipChanged = true;
    if (op.name == "Rectangle") band = &op;
  }
  ASSERT_NE(band, nullptr);
  EXPECT_FALSE(clipChanged);
  const tarnpxl::Attribute* box = band->Find("BoundingBox");
  ASSERT_NE(box, nullptr);
  const RECT drawn{static_cast<LONG>(box->value.Int(0)), static_cast<LONG>(box->value.Int(1)),
                   static_cast<LONG>(box->value.Int(2)), static_cast<LONG>(box->value.Int(3))};
  EXPECT_TRUE(same(drawn, kBand));
  const auto inClip = [&bands](LONG x, LONG y) {
    return std::any_of(bands.begin(), bands.end(),
                       [&](const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; });
  };
  EXPECT_TRUE(inClip(1000, 1800)) << "the middle of the band prints";
  EXPECT_FALSE(inClip(drawn.left + 10, drawn.bottom - 10)) << "its left end is cut";
  EXPECT_FALSE(inClip(drawn.right - 10, drawn.bottom - 10)) << "its right end is cut";
  // Text: two downloaded outline fonts, each with its own header, and one
  // Text operator per run; the resident run names the printer's font.
  const auto headers = All(decoded, "BeginFontHeader");
  EXPECT_EQ(2u, headers.size());
  EXPECT_FALSE(All(decoded, "ReadChar").empty());
  EXPECT_EQ(3u, All(decoded, "Text").size());
  bool residentFont = false;
  for (const tarnpxl::Operator* op : All(decoded, "SetFont")) {
    const tarnpxl::Attribute* name = op->Find("FontName");
    if (name != nullptr && name->value.Text().rfind("Univers", 0) == 0) residentFont = true;
  }
  EXPECT_TRUE(residentFont);
  // Shapes: a dash, the ellipse in one operator, the Bézier figure as a path.
  EXPECT_FALSE(All(decoded, "SetLineDash").empty());
  EXPECT_EQ(1u, All(decoded, "Ellipse").size());
  EXPECT_FALSE(All(decoded, "BezierPath").empty() && All(decoded, "BezierRelPath").empty());
  EXPECT_FALSE(All(decoded, "PaintPath").empty());
  // The fonts are removed at the page end.
  EXPECT_EQ(2u, All(decoded, "RemoveFont").size());
}


// --- bitmaps, brushes and raster operations ----------------------------------------------------

// A DIB of `bits` per pixel (colours for 1-8 bits, masks for 16 and 32),
// top-down rows of a colourful pattern.
struct Dib {
  std::vector<std::uint8_t> info;  // BITMAPINFO with its colours or masks
  std::vector<std::uint8_t> rows;
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

Dib MakeDib(int bits, LONG width, LONG height, std::vector<DWORD> masks = {}) {
  Dib d;
  const std::size_t colours = bits <= 8 ? (1u << bits) : 0;
  d.info.assign(sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD) + masks.size() * sizeof(DWORD), 0);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = -height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  h.biCompression = masks.empty() ? BI_RGB : BI_BITFIELDS;
  std::memcpy(d.info.data(), &h, sizeof h);
  auto* quads = reinterpret_cast<RGBQUAD*>(d.info.data() + sizeof h);
  for (std::size_t i = 0; i < colours; ++i) {
    const double t = colours == 1 ? 0 : static_cast<double>(i) / static_cast<double>(colours - 1);
    quads[i] = RGBQUAD{static_cast<BYTE>(255 * (1 - t)), static_cast<BYTE>(128 + 127 * std::sin(6 * t)),
                       static_cast<BYTE>(255 * t), 0};
  }
  if (!masks.empty()) std::memcpy(d.info.data() + sizeof h, masks.data(), masks.size() * sizeof(DWORD));
  const std::size_t stride = ((static_cast<std::size_t>(bits) * width + 31) / 32) * 4;
  d.rows.assign(stride * height, 0);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      std::uint8_t* row = d.rows.data() + stride * y;
      const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
      const auto r = static_cast<unsigned>(255 * fx), g = static_cast<unsigned>(255 * fy),
                 b = static_cast<unsigned>(127 + 127 * std::sin(9 * (fx + fy)));
      switch (bits) {
        case 1:
          if (((x / 8) + (y / 8)) % 2 != 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
          break;
        case 4:
          row[x / 2] |= static_cast<std::uint8_t>(((x + y) / 6 % 16) << ((x % 2) != 0 ? 0 : 4));
          break;
        case 8:
          row[x] = static_cast<std::uint8_t>((x * 2 + y) % 256);
          break;
        case 16: {
          const bool six = masks[1] == 0x07E0;
          const unsigned v = six ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                                 : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
          row[2 * x] = static_cast<std::uint8_t>(v);
          row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        default: {
          std::uint8_t* p = row + (bits / 8) * x;
          p[0] = static_cast<std::uint8_t>(b);
          p[1] = static_cast<std::uint8_t>(g);
          p[2] = static_cast<std::uint8_t>(r);
        }
      }
    }
  return d;
}

class GdiBlits : public GdiDrawing, public ::testing::WithParamInterface<int> {};

// Every bitmap depth, a photo, brushes of each kind with several raster
// operations and a transparent blit, with the image compression of the
// parameter: the job decodes cleanly, and its images and fills are there.
TEST_P(GdiBlits, BitmapsBrushesAndRopsPrintAsPclXl) {
  const int compression = GetParam();
  HDC dc = CreateDc(Devmode({dditest::Set(tarndraw::fid::kColourMode, 2),
                             dditest::Set(tarndraw::fid::kImageCompression, compression)}));
  ASSERT_NE(dc, nullptr) << "error " << lastError_;
  DOCINFOW doc{sizeof(DOCINFOW), u"Blits", nullptr, nullptr, 0};
  const int job = StartDocW(dc, &doc);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);

  // One row of each depth, drawn at its size and then twice as large.
  const Dib dibs[] = {MakeDib(1, 120, 90),  MakeDib(4, 120, 90),
                      MakeDib(8, 120, 90),  MakeDib(16, 120, 90, {0x7C00, 0x03E0, 0x001F}),
                      MakeDib(16, 120, 90, {0xF800, 0x07E0, 0x001F}), MakeDib(24, 121, 90),
                      MakeDib(32, 120, 90, {0xFF0000, 0x00FF00, 0x0000FF})};
  int x = 150;
  for (const Dib& d : dibs) {
    const LONG w = d.Info()->bmiHeader.biWidth;
    ASSERT_EQ(90, StretchDIBits(dc, x, 150, w, 90, 0, 0, w, 90, d.rows.data(), d.Info(), DIB_RGB_COLORS, SRCCOPY));
    ASSERT_EQ(90, StretchDIBits(dc, x, 300, 2 * w, 180, 0, 0, w, 90, d.rows.data(), d.Info(), DIB_RGB_COLORS,
                                SRCCOPY));
    x += 2 * w + 40;
  }

  // Brushes: solid, hatched and a pattern, each with a few raster operations.
  SelectObject(dc, Keep(CreateSolidBrush(RGB(0, 120, 255))));
  ASSERT_TRUE(PatBlt(dc, 150, 600, 400, 200, PATCOPY));
  ASSERT_TRUE(PatBlt(dc, 250, 650, 400, 200, PATINVERT));
  SelectObject(dc, Keep(CreateHatchBrush(HS_DIAGCROSS, RGB(200, 0, 0))));
  ASSERT_TRUE(PatBlt(dc, 750, 600, 400, 200, PATCOPY));
  const Dib pattern = MakeDib(8, 16, 16);
  std::vector<std::uint8_t> packed(pattern.info);
  packed.insert(packed.end(), pattern.rows.begin(), pattern.rows.end());
  SelectObject(dc, Keep(CreateDIBPatternBrushPt(packed.data(), DIB_RGB_COLORS)));
  ASSERT_TRUE(PatBlt(dc, 1250, 600, 400, 200, PATCOPY));
  ASSERT_TRUE(PatBlt(dc, 1750, 600, 200, 200, BLACKNESS));
  ASSERT_TRUE(PatBlt(dc, 1800, 650, 100, 100, WHITENESS));
  ASSERT_TRUE(PatBlt(dc, 2050, 600, 200, 200, DSTINVERT));
  // An image ANDed over the solid fill, and a two-tone image over a brush.
  SelectObject(dc, Keep(CreateSolidBrush(RGB(255, 160, 0))));
  ASSERT_TRUE(PatBlt(dc, 150, 900, 600, 300, PATCOPY));
  ASSERT_EQ(90, StretchDIBits(dc, 200, 950, 240, 180, 0, 0, 120, 90, dibs[5].rows.data(), dibs[5].Info(),
                              DIB_RGB_COLORS, SRCAND));
  Dib blackAndWhite = dibs[0];
  auto* quads = reinterpret_cast<RGBQUAD*>(blackAndWhite.info.data() + sizeof(BITMAPINFOHEADER));
  quads[0] = RGBQUAD{0, 0, 0, 0};
  quads[1] = RGBQUAD{255, 255, 255, 0};
  SelectObject(dc, Keep(CreateSolidBrush(RGB(0, 0, 200))));
  ASSERT_EQ(90, StretchDIBits(dc, 500, 950, 120, 90, 0, 0, 120, 90, blackAndWhite.rows.data(), blackAndWhite.Info(),
                              DIB_RGB_COLORS, 0x00B8074A));

  // A transparent blit of an 8-bit DIB section: its first colour (index 0)
  // stays see-through.
  HDC memory = CreateCompatibleDC(dc);
  ASSERT_NE(memory, nullptr);
  void* bits = nullptr;
  const Dib sprite = MakeDib(8, 200, 150);
  HBITMAP section = CreateDIBSection(dc, sprite.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(section, nullptr);
  std::memcpy(bits, sprite.rows.data(), sprite.rows.size());
  auto* pixels = static_cast<std::uint8_t*>(bits);
  for (LONG y = 0; y < 150; ++y)
    for (LONG sx = 0; sx < 200; ++sx)
      if ((sx - 100) * (sx - 100) + (y - 75) * (y - 75) > 70 * 70) pixels[y * 200 + sx] = 0;
  SelectObject(memory, section);
  ASSERT_TRUE(PatBlt(dc, 900, 900, 400, 300, PATCOPY));
  ASSERT_TRUE(TransparentBlt(dc, 1000, 950, 200, 150, memory, 0, 0, 200, 150, RGB(0, 128, 255)));

  // A photo-like image of several blocks.
  const LONG pw = 1200, ph = 800;
  Dib photo = MakeDib(24, pw, ph);
  ASSERT_EQ(ph, StretchDIBits(dc, 150, 1400, pw, ph, 0, 0, pw, ph, photo.rows.data(), photo.Info(), DIB_RGB_COLORS,
                              SRCCOPY));

  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(memory);
  DeleteObject(section);
  const tarnpxl::Job decoded = DecodeSpoolJob(job);
  if (const char* out = std::getenv("TARN_BLIT_JOB_OUT")) {
    const std::vector<BYTE> bytes = tarnplat::SpoolJobBytes(static_cast<DWORD>(job));
    std::ofstream(std::string(out) + std::to_string(compression) + ".prn", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // 14 depth images, the AND and two-tone images, the photo, and three
  // transparent passes (the sprite's palette has no white).
  EXPECT_EQ(20u, All(decoded, "BeginImage").size());
  EXPECT_EQ(All(decoded, "BeginImage").size(), All(decoded, "EndImage").size());
  EXPECT_GE(All(decoded, "Rectangle").size(), 9u);
  // The compression each setting allows: none; RLE or delta rows; JPEG.
  std::vector<std::int64_t> modes;
  for (const tarnpxl::Operator* op : All(decoded, "ReadImage")) modes.push_back(op->Find("CompressMode")->value.Int());
  auto has = [&](std::int64_t m) { return std::find(modes.begin(), modes.end(), m) != modes.end(); };
  EXPECT_EQ(compression == 2, has(xlenum::kJPEGCompression));
  EXPECT_EQ(compression == 1, has(xlenum::kDeltaRowCompression) || has(xlenum::kRLECompression));
}

INSTANTIATE_TEST_SUITE_P(Compressions, GdiBlits, ::testing::Values(0, 1, 2));

// A booklet of four pages on Letter and A4, upright and turned, at every
// alignment: the two pages of each spread are turned the same way and sit
// at the same place along the spine (the sheet's x: the height of an
// upright page, the width of a turned one), each aligned to its outer or
// inner edge as its side of the spine asks; asked for one-sided, the
// booklet is still printed on both sides, turned over the short edge.
TEST_F(GdiDrawing, BookletSpreadsFacePagesAtOneHeightOnBothSidesOfTheSheet) {
  constexpr std::int64_t kLetter = 1, kA4 = 9;
  for (std::int64_t orientation : {1, 2})
  for (std::int64_t paper : {kLetter, kA4}) {
    for (std::int64_t alignment : {0, 1, 2, 3, 4}) {
      SCOPED_TRACE("orientation " + std::to_string(orientation) + ", paper " + std::to_string(paper) +
                   ", alignment " + std::to_string(alignment));
      HDC dc = CreateDc(Devmode({dditest::Set(tarndraw::fid::kLayout, tarndraw::fid::kLayoutValueBooklet),
                                 dditest::Set(tarndraw::fid::kOrientation, orientation),
                                 dditest::Set(tarndraw::fid::kDuplex, tarndraw::fid::kDuplexValueSimplex),
                                 dditest::Set(tarndraw::fid::kOutputPaper, paper),
                                 dditest::Set(tarndraw::fid::kAlignment, alignment)}));
      ASSERT_NE(dc, nullptr) << "error " << lastError_;
      DOCINFOW doc{sizeof(DOCINFOW), u"Booklet", nullptr, nullptr, 0};
      const int job = StartDocW(dc, &doc);
      ASSERT_GT(job, 0);
      for (int page = 0; page < 4; ++page) {
        ASSERT_GT(StartPage(dc), 0);
        ASSERT_TRUE(Rectangle(dc, 100, 100, 700, 400));
        ASSERT_GT(EndPage(dc), 0);
      }
      ASSERT_GT(EndDoc(dc), 0);
      const tarnpxl::Job decoded = DecodeSpoolJob(job);
      std::vector<std::string> pjl;
      for (const tarnpxl::PjlLine& line : decoded.pjlHeader) pjl.push_back(line.text);
      EXPECT_NE(std::find(pjl.begin(), pjl.end(), "@PJL SET DUPLEX=ON"), pjl.end());
      EXPECT_NE(std::find(pjl.begin(), pjl.end(), "@PJL SET BINDING=SHORTEDGE"), pjl.end());
      // Per sheet side: the page origins of its two halves.
      std::vector<std::vector<double>> sides;
      for (const tarnpxl::Operator& op : decoded.operators) {
        if (op.name == "BeginPage") sides.emplace_back();
        if (op.name == "SetPageOrigin" && !sides.empty()) sides.back().push_back(op.Find("PageOrigin")->value.items[0]);
      }
      ASSERT_EQ(2u, sides.size());
      for (const std::vector<double>& origins : sides) {
        ASSERT_EQ(2u, origins.size());
        EXPECT_EQ(origins[0], origins[1]);
      }
    }
  }
}

// A resolution the model does not offer never reaches the session: the
// units a printer would refuse (600 by 0) are corrected before the device
// context is made, so GDI's resolution and the session's agree.
TEST_F(GdiDrawing, AResolutionTheModelDoesNotOfferIsCorrectedBeforeTheSession) {
  struct Case {
    const char* what;
    std::int64_t x, y;
    double unitsX, unitsY;
  } cases[] = {
      {"offered", 1200, 1200, 1200, 1200},
      {"no vertical resolution", 600, 0, 600, 600},
      {"a vertical one the model does not pair", 1200, 300, 1200, 1200},
      {"a horizontal one the model does not offer", 0, 0, 600, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HDC dc = CreateDc(
        Devmode({dditest::Set(tarndraw::fid::kResolution, c.x), dditest::Set(tarndraw::fid::kResolutionY, c.y)}));
    ASSERT_NE(dc, nullptr) << "error " << lastError_;
    EXPECT_EQ(c.unitsX, GetDeviceCaps(dc, LOGPIXELSX));
    DOCINFOW doc{sizeof(DOCINFOW), u"Resolution", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &doc);
    ASSERT_GT(job, 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_TRUE(Rectangle(dc, 100, 100, 400, 400));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    const tarnpxl::Job decoded = DecodeSpoolJob(job);
    const std::vector<const tarnpxl::Operator*> sessions = All(decoded, "BeginSession");
    ASSERT_EQ(1u, sessions.size());
    const tarnpxl::Attribute* units = sessions[0]->Find("UnitsPerMeasure");
    ASSERT_NE(units, nullptr);
    EXPECT_EQ((std::vector<double>{c.unitsX, c.unitsY}), units->value.items);
  }
}

}  // namespace
