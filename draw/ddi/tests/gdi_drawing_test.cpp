// A page drawn by an application through the GDI front into
// libtarndraw.so: text in two TrueType faces and in a resident font of the
// printer, a dashed polyline, an ellipse and a Bézier figure, all under a
// clip region of two rectangles. The spooled job must decode cleanly and
// carry each object in its PCL XL form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "tarnplat/tarnspool.h"
#include "tarnpxl/pxldump.h"

namespace {

using dditest::DriverHost;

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

HFONT Font(const char16_t* face, LONG height) {
  LOGFONTW lf{};
  lf.lfHeight = -height;
  lf.lfWeight = FW_NORMAL;
  std::memcpy(lf.lfFaceName, face, (std::u16string(face).size() + 1) * 2);
  return CreateFontIndirectW(&lf);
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
    // Objects still selected into a device context cannot be deleted: the
    // device contexts go first.
    for (HDC dc : dcs_) DeleteDC(dc);
    dcs_.clear();
    for (HGDIOBJ o : objects_) EXPECT_TRUE(DeleteObject(o));
    tarn_SetInstalledFonts(nullptr, 0);
    DriverHost::TearDown();
  }
  template <typename T>
  T Keep(T object) {
    EXPECT_NE(object, nullptr);
    objects_.push_back(object);
    return object;
  }
  static std::vector<const tarnpxl::Operator*> All(const tarnpxl::Job& job, const std::string& name) {
    std::vector<const tarnpxl::Operator*> found;
    for (const tarnpxl::Operator& op : job.operators)
      if (op.name == name) found.push_back(&op);
    return found;
  }
  std::vector<HGDIOBJ> objects_;
};

TEST_F(GdiDrawing, TextAndShapesUnderAComplexClipPrintAsPclXl) {
  HDC dc = CreateDc(Devmode());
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

  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  const tarnpxl::Job decoded = DecodeSpoolJob(job);
  // For a look by hand: the job's bytes where the variable says.
  if (const char* out = std::getenv("TARN_DRAWING_JOB_OUT")) {
    const std::vector<BYTE> bytes = tarnplat::SpoolJobBytes(static_cast<DWORD>(job));
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  }

  // The clip region went out as a clip path (two rectangles, even-odd).
  EXPECT_FALSE(All(decoded, "SetClipReplace").empty());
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

}  // namespace
