// The stamp preview: where the copies of a picture stamp go (tiny pictures
// tiled without end or division by zero), and the preview painted off
// screen: a text stamp and a tiled picture inside the paper.
#include "tarnui/stamp_preview.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "stamp_fixture.h"
#include "stampeditor_ids.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/snapshot.h"
#include "tarnui/option_list.h"
#include "tarnui/stamp_geometry.h"

namespace stamptest {
namespace {

TEST(StampPreviewPlacement, TinyPicturesAreTiledOneUnitWideAndTheTilingEnds) {
  PictureCopies copies;
  // 2 x 2 pixels at 3780 pixels per metre, its own size: half a millimetre,
  // under a preview unit of about 1.9 mm.
  ASSERT_TRUE(stp_PlacePictureCopies(106, 151, 210.0 / 110, 2, 2, 3780, 3780, 1000, true, 0x202, &copies));
  EXPECT_EQ(copies.width, 1);
  EXPECT_EQ(copies.height, 1);
  EXPECT_EQ(copies.origins.size(), static_cast<std::size_t>(107 * 152));
  EXPECT_EQ(copies.origins.back().x, 106);
  EXPECT_EQ(copies.origins.back().y, 151);
  // A scale of 0 with tiling asked for draws one copy at its place.
  ASSERT_TRUE(stp_PlacePictureCopies(106, 151, 210.0 / 110, 2, 2, 3780, 3780, 0, true, 0x101, &copies));
  EXPECT_EQ(copies.origins.size(), 1u);
  EXPECT_FALSE(stp_PlacePictureCopies(106, 151, 210.0 / 110, 0, 2, 3780, 3780, 1000, true, 0, &copies));
}

TEST(StampPreviewPlacement, OneCopyGoesToItsPlaceAndUnlistedCodesToTheTopLeft) {
  // 200 x 100 pixels at 3780 per metre (52.9 x 26.5 mm) on units of 2 mm:
  // 26 x 13 units.
  struct Case {
    std::uint16_t code;
    LONG x, y;
  } const cases[] = {
      {0x101, 0, 0},   {0x201, 39, 0},   {0x301, 78, 0},   {0x102, 0, 68}, {0x202, 39, 68}, {0x302, 78, 68},
      {0x103, 0, 136}, {0x203, 39, 136}, {0x303, 78, 136}, {0x401, 0, 0},  {0x204, 0, 0},   {0, 0, 0},
  };
  for (const Case& c : cases) {
    PictureCopies copies;
    ASSERT_TRUE(stp_PlacePictureCopies(106, 151, 2.0, 200, 100, 3780, 3780, 1000, false, c.code, &copies));
    EXPECT_EQ(copies.width, 26);
    EXPECT_EQ(copies.height, 13);
    ASSERT_EQ(copies.origins.size(), 1u);
    EXPECT_EQ(copies.origins[0].x, c.x) << std::hex << c.code;
    EXPECT_EQ(copies.origins[0].y, c.y) << std::hex << c.code;
  }
  // No resolution in the header: 3780 pixels per metre.
  PictureCopies copies;
  ASSERT_TRUE(stp_PlacePictureCopies(106, 151, 2.0, 200, 100, 0, 0, 1000, false, 0x101, &copies));
  EXPECT_EQ(copies.width, 26);
  EXPECT_EQ(copies.height, 13);
}

TEST(StampPreviewDib, APackedDibIsStretchedIntoTheRectangleAndNoDibPaintsTheOperation) {
  // A 2 x 1 picture, 24 bits: blue then red (rows padded to 8 bytes).
  std::vector<std::uint8_t> dib(40 + 8, 0);
  const BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::memcpy(dib.data(), &header, sizeof header);
  const std::uint8_t pixels[] = {255, 0, 0, 0, 0, 255};  // BGR blue, BGR red
  std::memcpy(dib.data() + 40, pixels, sizeof pixels);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, target);
  const RECT all{0, 0, 8, 4};
  EXPECT_NE(stp_DrawDib(dc, &all, nullptr, 0, 0, 0, 0, WHITENESS), 0);
  const RECT right{4, 0, 8, 4};
  EXPECT_NE(stp_DrawDib(dc, &right, &dib, 0, 0, 2, 1, SRCCOPY), 0);
  EXPECT_EQ(GetPixel(dc, 1, 1) & 0xFFFFFF, RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 4, 0) & 0xFFFFFF, RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 5, 3) & 0xFFFFFF, RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 7, 2) & 0xFFFFFF, RGB(255, 0, 0));
  // A block shorter than a header counts as none: the operation alone.
  std::vector<std::uint8_t> cut(dib.begin(), dib.begin() + 20);
  EXPECT_NE(stp_DrawDib(dc, &right, &cut, 0, 0, 2, 1, BLACKNESS), 0);
  EXPECT_EQ(GetPixel(dc, 7, 2) & 0xFFFFFF, RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 3, 2) & 0xFFFFFF, RGB(255, 255, 255));
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
}

// --- the painted preview ----------------------------------------------------------------------

// The preview of a dialog's control drawn into a 32-bit picture of its
// client size, read back pixel by pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  bool drawn = false;
  COLORREF At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Picture DrawPreview(HWND control, int* copies = nullptr) {
  Picture p;
  RECT client{};
  GetClientRect(control, &client);
  p.width = client.right;
  p.height = client.bottom;
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), p.width, -p.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, target);
  p.drawn = stp_DrawStampPreview(control, dc, copies);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.pixels.push_back(GetPixel(dc, x, y) & 0xFFFFFF);
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  return p;
}

// Where the paper lies in the preview: the paper picture centred, less its
// frame.
RECT PaperOf(const Picture& p, bool portrait) {
  const int w = (portrait ? kPreviewPaperWidth : kPreviewPaperLength) + 2 * kPreviewPaperFrame;
  const int h = (portrait ? kPreviewPaperLength : kPreviewPaperWidth) + 2 * kPreviewPaperFrame;
  const int x = (p.width - w) / 2;
  const int y = (p.height - h) / 2;
  return RECT{x + kPreviewPaperFrame, y + kPreviewPaperFrame, x + w - kPreviewPaperFrame, y + h - kPreviewPaperFrame};
}

// The box of the pixels of one colour; empty when there are none.
RECT BoxOf(const Picture& p, COLORREF colour, int* count) {
  RECT box{p.width, p.height, 0, 0};
  *count = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.At(x, y) == colour) {
        ++*count;
        box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                   std::max<LONG>(box.bottom, y + 1)};
      }
  return box;
}

class StampPreview : public StampEditorTest {
 protected:
  // A text stamp without frame, upright in the middle of a portrait page,
  // `points` high.
  void UseCentredTextStamp(const std::u16string& name, const std::u16string& text, COLORREF colour, int points) {
    SetText(kFidStampName, name);
    SetText(kFidStampText, text);
    SetText(kFidStampBitmapPath, u"");
    SetNumber(kFidStampColour, colour);
    SetNumber(kFidStampTransparent, 0);
    SetNumber(kFidStampFrame, 0);
    SetNumber(kFidStampRepeat, 0);
    SetNumber(kFidStampAlignment, kAlignCentre | kAlignMiddle);
    SetNumber(kFidStampAngle, 0);
    SetNumber(kFidStampSize, -points);
    SetNumber(tarndraw::fid::kOrientation, 1);
  }
  // A 2 x 2 picture of one colour (24 bits, bottom-up), written where the
  // driver's C: drive is; larger ones are a checker of the colour and white.
  std::u16string WriteTinyPicture(COLORREF colour, int side = 2) {
    const int stride = (side * 3 + 3) & ~3;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(14 + 40 + stride * side), 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&bytes[at], &v, 2); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<std::uint32_t>(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(side));
    put32(22, static_cast<std::uint32_t>(side));
    put16(26, 1);
    put16(28, 24);
    put32(34, static_cast<std::uint32_t>(stride * side));
    put32(38, 3780);
    put32(42, 3780);
    const int cell = side > 2 ? side / 2 : side;
    for (int row = 0; row < side; ++row)
      for (int x = 0; x < side; ++x) {
        const std::size_t at =
            54 + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x) * 3;
        const COLORREF c = ((row / cell + x / cell) % 2 == 0) ? colour : RGB(255, 255, 255);
        bytes[at] = static_cast<std::uint8_t>((c >> 16) & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>((c >> 8) & 0xFF);
        bytes[at + 2] = static_cast<std::uint8_t>(c & 0xFF);
      }
    const std::u16string path = side > 2 ? u"C:\\pictures\\checker.bmp" : u"C:\\pictures\\tiny.bmp";
    std::string host;
    EXPECT_TRUE(tarn_MapPath(path.c_str(), host));
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
};

TEST_F(StampPreview, ATextStampIsDrawnInItsColourInTheMiddleOfThePaper) {
  COLORREF red = 0;
  ASSERT_EQ(opt_GetColorCodeRgb(1, &red, kColourByCode), 1);
  UseCentredTextStamp(u"Shown", u"HELLO", red, 72);
  Picture picture;
  Run(kEditTextStampDialog,
      {Look([&](HWND dialog) { picture = DrawPreview(GetDlgItem(dialog, IDC_STAMP_TEXT_PREVIEW)); }),
       UiDriver::Click(kIdCancel)});
  ASSERT_TRUE(picture.drawn);
  const RECT paper = PaperOf(picture, true);
  ASSERT_GT(paper.left, 0);
  ASSERT_GT(paper.top, 0);
  EXPECT_EQ(picture.At(paper.left, paper.top), RGB(255, 255, 255));
  EXPECT_NE(picture.At(paper.left - 1, paper.top - 1), RGB(255, 255, 255));  // the frame
  int count = 0;
  const RECT text = BoxOf(picture, red, &count);
  ASSERT_GT(count, 20);
  // Inside the paper, centred on it within a unit or two.
  EXPECT_GE(text.left, paper.left);
  EXPECT_LE(text.right, paper.right);
  EXPECT_GE(text.top, paper.top);
  EXPECT_LE(text.bottom, paper.bottom);
  EXPECT_NEAR((text.left + text.right) / 2.0, (paper.left + paper.right) / 2.0, 3);
  EXPECT_NEAR((text.top + text.bottom) / 2.0, (paper.top + paper.bottom) / 2.0, 3);
  // 72 points at 600 dpi on a 202 mm wide page drawn 106 units wide: about
  // 19 units high.
  EXPECT_GT(text.bottom - text.top, 8);
  EXPECT_LT(text.bottom - text.top, 30);
}

// The preview shows a text stamp at the size it prints: the paper
// picture's width stands for the 202 mm printable width, so the words'
// share of it is the share their letters take of 202 mm when drawn at the
// printer's resolution, within 5 % (and a preview unit). A long text in
// small letters ("FOR INTERNAL USE" at 28 points, as the built-in stamp)
// is placed letter by letter where it prints: letters a few pixels high
// rounded to whole pixels each had made it a third wider.
TEST_F(StampPreview, ATextStampShowsOnThePaperAtTheSizeItPrints) {
  COLORREF red = 0;
  ASSERT_EQ(opt_GetColorCodeRgb(1, &red, kColourByCode), 1);
  const std::int64_t resolution = Number(tarndraw::fid::kResolution);
  ASSERT_GT(resolution, 0);
  struct Case {
    std::u16string words;
    int points;
  };
  const Case cases[] = {{u"PRINTED", 96}, {u"FOR INTERNAL USE", 28}, {u"CONFIDENTIAL", 34}, {u"URGENT", 56},
                        {u"DRAFT", 56},   {u"FINAL", 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.words.begin(), c.words.end()));
    UseCentredTextStamp(u"Sized", c.words, red, c.points);
    Picture preview;
    Run(kEditTextStampDialog,
        {Look([&](HWND dialog) { preview = DrawPreview(GetDlgItem(dialog, IDC_STAMP_TEXT_PREVIEW)); }),
         UiDriver::Click(kIdCancel)});
    ASSERT_TRUE(preview.drawn);
    const RECT paper = PaperOf(preview, true);
    int count = 0;
    const RECT shown = BoxOf(preview, red, &count);
    ASSERT_GT(count, 20);

    // The words as the printer draws them: the points at its resolution, in dots.
    LOGFONTW lf = StampFont();
    lf.lfHeight = -static_cast<LONG>(c.points * resolution / 72);
    lf.lfWidth = lf.lfEscapement = lf.lfOrientation = 0;
    Picture print;
    print.width = static_cast<int>(resolution * 8);
    print.height = static_cast<int>(resolution * 2);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), print.width, -print.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, target);
    PatBlt(dc, 0, 0, print.width, print.height, WHITENESS);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, red);
    const BOOL written = TextOutW(dc, static_cast<int>(resolution / 2), static_cast<int>(resolution / 2),
                                  c.words.c_str(), static_cast<int>(c.words.size()));
    // The section's pixels are 0x00RRGGBB; the picture keeps COLORREFs.
    const auto* row = static_cast<const std::uint32_t*>(bits);
    for (int i = 0; i < print.width * print.height; ++i) {
      const std::uint32_t p = row[i];
      print.pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, oldBitmap);
    DeleteObject(target);
    DeleteDC(dc);
    ASSERT_TRUE(written);
    int printed = 0;
    const RECT letters = BoxOf(print, red, &printed);
    ASSERT_GT(printed, 1000);
    ASSERT_LT(letters.right, print.width) << "the words fit the drawing";

    const double paperDots = resolution * kPreviewPrintableMm / kMmPerInch;
    const double expected = (letters.right - letters.left) / paperDots * (paper.right - paper.left);
    EXPECT_NEAR(shown.right - shown.left, expected, std::max(1.5, 0.05 * expected));
  }
}

// Whatever a text stamp's height, angle and placement, the preview draws a
// bounded number of copies: one when placed, and for a tiled one at most a
// copy per square of the smallest text height on the paper. A height of 0
// (as a stamp stored from untouched settings has) had its box measured with
// a 1-pixel font, a few hundredths of a unit, and the tiling drew copies by
// the hundred thousand.
TEST_F(StampPreview, EveryTextStampIsDrawnWithABoundedNumberOfCopies) {
  COLORREF red = 0;
  ASSERT_EQ(opt_GetColorCodeRgb(1, &red, kColourByCode), 1);
  struct Case {
    int points;
    int angle;  // degrees
    bool tiled;
    int frame;
    const char16_t* words;
  };
  std::vector<Case> cases;
  for (const int points : {0, 1, 600, 32767})
    for (const int angle : {0, 45, 90})
      for (const bool tiled : {false, true})
        for (const int frame : {kFrameNone, kFrameRectangle, kFrameCircle})
          cases.push_back({points, angle, tiled, frame, u"DRAFT COPY"});
  cases.push_back({0, 0, true, kFrameNone, u"."});
  cases.push_back({1, 90, true, kFrameNone, u"i"});
  for (const bool portrait : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.points << " points, " << c.angle << " degrees, tiled " << c.tiled
                                      << ", frame " << c.frame << ", portrait " << portrait);
      UseCentredTextStamp(u"Sized", c.words, red, c.points);
      SetNumber(kFidStampRepeat, c.tiled ? 1 : 0);
      SetNumber(kFidStampFrame, c.frame);
      SetNumber(kFidStampAngle, c.angle * 10);
      SetNumber(tarndraw::fid::kOrientation, portrait ? 1 : 2);
      Picture preview;
      int copies = -1;
      Run(kEditTextStampDialog,
          {Look([&](HWND dialog) { preview = DrawPreview(GetDlgItem(dialog, IDC_STAMP_TEXT_PREVIEW), &copies); }),
           UiDriver::Click(kIdCancel)});
      ASSERT_TRUE(preview.drawn);
      const RECT paper = PaperOf(preview, portrait);
      const int across = (paper.right - paper.left + kPreviewMinTextHeight - 1) / kPreviewMinTextHeight;
      const int down = (paper.bottom - paper.top + kPreviewMinTextHeight - 1) / kPreviewMinTextHeight;
      EXPECT_GE(copies, 1);
      EXPECT_LE(copies, c.tiled ? across * down : 1);
      // The stamp shows, inside the paper (a tiled stamp larger than the
      // paper may leave it bare, as it prints).
      int count = 0;
      const RECT shown = BoxOf(preview, red, &count);
      if (!c.tiled || c.points <= 1) {
        EXPECT_GT(count, 0);
      }
      EXPECT_GE(shown.left, paper.left);
      EXPECT_GE(shown.top, paper.top);
      EXPECT_LE(shown.right, paper.right);
      EXPECT_LE(shown.bottom, paper.bottom);
    }
  }
}

TEST_F(StampPreview, ATiledTinyPictureCoversThePaperAndNothingElse) {
  const COLORREF blue = RGB(0, 0, 255);
  const std::u16string path = WriteTinyPicture(blue);
  SetText(kFidStampName, u"Tiles");
  SetText(kFidStampText, u"");
  SetText(kFidStampBitmapPath, path);
  SetNumber(kFidStampRepeat, 1);
  SetNumber(kFidStampScale, 1000);
  SetNumber(tarndraw::fid::kOrientation, 2);
  Picture picture;
  Run(kEditBitmapStampDialog,
      {Look([&](HWND dialog) { picture = DrawPreview(GetDlgItem(dialog, IDC_BITMAP_PREVIEW)); }),
       UiDriver::Click(kIdCancel)});
  ASSERT_TRUE(picture.drawn);
  const RECT paper = PaperOf(picture, false);
  int count = 0;
  const RECT box = BoxOf(picture, blue, &count);
  EXPECT_EQ(box.left, paper.left);
  EXPECT_EQ(box.top, paper.top);
  EXPECT_EQ(box.right, paper.right);
  EXPECT_EQ(box.bottom, paper.bottom);
  EXPECT_EQ(count, (paper.right - paper.left) * (paper.bottom - paper.top));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(StampPreview, OnABlackOnlyPrinterThePaletteAndTheStampColourAreGrey) {
  SetNumber(kFidStampColour, RGB(255, 0, 0));
  for (const int light : {0, 1}) {
    SetNumber(kFidStampTransparent, light);
    for (const int mode : {1, 2}) {
      SetNumber(kColourModeId, mode);
      COLORREF colour = 0;
      HPALETTE palette = nullptr;
      bool grey = false;
      ASSERT_TRUE(stp_BuildPreviewPalette(session_->current.devmode, session_->current.printerData, model_, &colour,
                                          &palette, &grey));
      PALETTEENTRY entries[kPreviewPaletteEntries] = {};
      EXPECT_EQ(GetPaletteEntries(palette, 0, kPreviewPaletteEntries, entries),
                static_cast<UINT>(kPreviewPaletteEntries));
      DeleteObject(palette);
      const BYTE r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
      EXPECT_EQ(colour >> 24, 2u);  // palette-relative
      if (mode == 1) {
        EXPECT_TRUE(grey);
        EXPECT_TRUE(r == g && g == b) << light;
        for (const PALETTEENTRY& e : entries) EXPECT_TRUE(e.peRed == e.peGreen && e.peGreen == e.peBlue);
      } else {
        EXPECT_FALSE(grey);
        EXPECT_EQ(r, 255);
        EXPECT_EQ(g, light ? 128 : 0);
      }
    }
  }
}

// Pictures of the four editors for people to look at
// (build/h/ui/features/stamp_editor_<dialog>.png): a framed text stamp in
// the text dialogs, a small checker picture tiled in the picture dialogs.
TEST_F(StampPreview, PicturesOfTheFourEditors) {
  const std::u16string path = WriteTinyPicture(RGB(0, 128, 255), 40);
  COLORREF red = 0;
  ASSERT_EQ(opt_GetColorCodeRgb(1, &red, kColourByCode), 1);
  SetNumber(kFidStampColourChoice, 1);
  SetNumber(kFidStampColour, red);
  SetNumber(kFidStampSize, -48);
  SetNumber(kFidStampScale, 1000);
  SetNumber(kFidStampFrame, kFrameRectangle);
  SetNumber(kFidStampAlignment, kAlignCentre | kAlignMiddle);
  SetNumber(tarndraw::fid::kOrientation, 1);
  struct Shot {
    const PageTemplate* dialog;
    const char* file;
    bool picture;
  } const shots[] = {{&kNewTextStampDialog, "stamp_editor_18.png", false},
                     {&kEditTextStampDialog, "stamp_editor_19.png", false},
                     {&kNewBitmapStampDialog, "stamp_editor_50.png", true},
                     {&kEditBitmapStampDialog, "stamp_editor_51.png", true}};
  for (const Shot& shot : shots) {
    SetText(kFidStampName, shot.picture ? u"Logo" : u"Confidential");
    SetText(kFidStampText, shot.picture ? u"" : u"CONFIDENTIAL");
    SetText(kFidStampBitmapPath, shot.picture ? path : u"");
    SetNumber(kFidStampRepeat, shot.picture ? 1 : 0);
    const std::string file = std::string(TARN_BINARY_DIR) + "/ui/features/" + shot.file;
    std::vector<UiDriver::Step> steps;
    // A new picture stamp opens without a file: one is chosen first.
    if (shot.dialog == &kNewBitmapStampDialog) {
      steps.push_back(UiDriver::ChooseFile(path));
      steps.push_back(UiDriver::Click(IDC_BITMAP_BROWSE));
    }
    steps.push_back(
        UiDriver::Do("take a picture", [&](HWND dialog) { return tarnplat::WriteWindowPng(dialog, file); }));
    steps.push_back(UiDriver::Click(kIdCancel));
    Run(*shot.dialog, steps);
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  }
}

}  // namespace
}  // namespace stamptest
