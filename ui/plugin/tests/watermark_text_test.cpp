// Text stamps and annotation lines drawn through the GDI front on the
// front's recording fake driver, and the annotation record built at
// document start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "front_fixture.h"
#include "escape_recorder.h"
#include "plugin_fixture.h"
#include "tarncore/fid.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarnplat/msgbox.h"
#include "tarnui/doc_events.h"
#include "tarnui/plugin.h"
#include "tarnui/watermark.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnstore/stamps.h"

namespace {

namespace esc = tarndraw::esc;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// At 72 dots per inch a point is a pixel.
constexpr int kTextResolution = 72;
constexpr LONG kPoints = 20;
constexpr float kAreaWidth = 250, kAreaHeight = 120;

// The height is positive and in points, as the stamp code takes it. The escapement is in tenths of
// a degree, so 1350 is 135 degrees. The zeroed structure supplies the terminator after the copied
// face name.
LOGFONTW StampFont(LONG escapement = 0, LONG weight = FW_NORMAL) {
  LOGFONTW lf{};
  lf.lfHeight = kPoints;
  lf.lfWeight = weight;
  lf.lfEscapement = escapement;
  const std::u16string face = u"DejaVu Sans";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return lf;
}

// Each test starts on an open page of a running document, with the size of "Draft" already
// measured. The expected places are computed from that measure, so they follow the font file and
// hold no fixed pixel numbers.
class TextStampTest : public gditest::FrontTest {
 protected:
  HDC dc_ = nullptr;
  tarnui::AnnotationPlacement placement_{};
  SIZE box_{};       // "Draft" in the stamp font
  LONG ascent_ = 0;  // ... and its ascent
  const LOGFONTW font_ = StampFont();

  void SetUp() override {
    FrontTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so it has to be asked for
    // here before going on without a working front.
    if (HasFatalFailure()) return;
    TarnInstalledFont f{};
    const std::u16string family = u"DejaVu Sans", style = u"Book";
    std::copy(family.begin(), family.end(), f.family);
    std::copy(style.begin(), style.end(), f.style);
    std::strcpy(f.path, kDejaVu);
    f.fontType = TRUETYPE_FONTTYPE;
    ASSERT_TRUE(tarn_SetInstalledFonts(&f, 1));
    // Both rectangles are the same, so choosing one or the other changes only whether the place of
    // a copy is announced, not where it belongs on the page.
    const float area[4] = {0, 0, kAreaWidth, kAreaHeight};
    std::copy(area, area + 4, placement_.pageArea);
    std::copy(area, area + 4, placement_.paperArea);
    int job = 0;
    dc_ = OpenInDocument(u"text stamps", &job);
    ASSERT_NE(dc_, nullptr);
    ASSERT_EQ(StartPage(dc_), 1);
    // The stamp's own measure of its text, in pixels.
    LOGFONTW lf = StampFont();
    // A negative height asks GDI for the character height, a positive one for the cell height
    // including internal leading. Measuring with +20 would give a smaller text than the stamp
    // draws.
    lf.lfHeight = -kPoints;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc_, font);
    ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"Draft", 5, &box_));
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
    ascent_ = tm.tmAscent;
    // The font has to leave the DC before it is deleted, because GDI objects must not be deleted
    // while selected.
    SelectObject(dc_, old);
    DeleteObject(font);
  }
  void TearDown() override {
    // The handle is null if SetUp stopped early. The installed fonts are cleared in either case,
    // so that the next test does not inherit them.
    if (dc_) {
      EndPage(dc_);
      EndDoc(dc_);
      DeleteDC(dc_);
    }
    tarn_SetInstalledFonts(nullptr, 0);
    FrontTest::TearDown();
  }
  // The count runs over the whole recording, SetUp included, so tests take it before and after a
  // call and compare the difference.
  std::size_t Escapes(ULONG code) {
    std::size_t n = 0;
    for (const FakeDriverCall& c : DriverCalls())
      if (c.index == INDEX_DrvEscape && c.value == code) ++n;
    return n;
  }
  // The horizontal extent of a path's points (device pixels).
  static std::pair<double, double> XRange(const FakeDrawCall& path) {
    // Path points are in 28.4 fixed point, 16 units to a pixel: 328 is 20.5 pixels. A path without
    // points would return the start values, low above high.
    double low = 1e9, high = -1e9;
    for (ULONG i = 0; i < path.pointCount; ++i) {
      low = std::min(low, path.points[i].x / 16.0);
      high = std::max(high, path.points[i].x / 16.0);
    }
    return {low, high};
  }
  // DrawCalls keeps growing during a test. The caller passes the size it had before the drawing as
  // from, so earlier calls are left out.
  std::vector<FakeDrawCall> CallsOf(const std::vector<FakeDrawCall>& calls, std::size_t from, ULONG index) {
    std::vector<FakeDrawCall> picked;
    for (std::size_t i = from; i < calls.size(); ++i)
      if (calls[i].index == index) picked.push_back(calls[i]);
    return picked;
  }
};

TEST_F(TextStampTest, PlacedFramedAndAnnouncedByAlignmentAndRectangle) {
  const double w = box_.cx, h = box_.cy;
  // The pen is 6 percent of the font size, here 1.2 pixels. The frame's box is the text plus a
  // fifth plus one pen: a text 50 wide would get 61.2, and it would start (61.2 - 50) / 2 = 5.6
  // from the left.
  const double rectPen = kPoints * 0.06;
  const double rectW = w * 1.2 + rectPen, rectH = h * 1.2 + rectPen;
  struct Case {
    std::uint16_t alignment;
    int frame;
    bool firstRectangle;
    double x, y;  // where the text's top left lands (before the driver's move)
    // The expected number of stroked frame paths, and of overlay offset escapes sent to the
    // driver.
    std::size_t paths, offsets;
  } const cases[] = {
      // Centred at the bottom of the area inside the margins: drawn in place.
      {0x203, tarnui::kFrameNone, true, (kAreaWidth - w) / 2, kAreaHeight - h, 0, 0},
      // A rectangle frame at the top left, the text centred inside it.
      {0x101, tarnui::kFrameRectangle, true, (rectW - w) / 2, (rectH - h) / 2, 1, 0},
      // On the page area the copy's place is announced and the copy drawn at the origin.
      {0x202, tarnui::kFrameCircle, false, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    const std::size_t before = DrawCalls().size(), offsets = Escapes(esc::kOverlayOffset);
    EXPECT_EQ(tarnui::wmk_DrawTextStamp(dc_, &placement_, kTextResolution, c.alignment, &font_, u"Draft",
                                        RGB(200, 0, 0), c.frame, c.firstRectangle),
              1);
    const auto calls = DrawCalls();
    const auto texts = CallsOf(calls, before, INDEX_DrvTextOut);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(gditest::Text(texts[0].text), u"Draft");
    EXPECT_NEAR(texts[0].glyphs[0].ptl.x, c.x, 2);
    // Glyph positions are on the baseline, so the ascent is added to the top of the text. The two
    // pixels of slack cover rounding of the font's measures and of the centring.
    EXPECT_NEAR(texts[0].glyphs[0].ptl.y, c.y + ascent_, 2);
    EXPECT_EQ(texts[0].hasOpaque, FALSE) << "a transparent background";
    const auto frames = CallsOf(calls, before, INDEX_DrvStrokePath);
    EXPECT_EQ(frames.size(), c.paths) << "the frame, outlined only";
    EXPECT_EQ(Escapes(esc::kOverlayOffset) - offsets, c.offsets);
    if (frames.empty()) continue;
    // The frame goes where its text goes: less the announced offset too.
    const auto [left, right] = XRange(frames[0]);
    EXPECT_LT(left, texts[0].glyphs[0].ptl.x);
    EXPECT_GT(right, texts[0].glyphs[0].ptl.x + box_.cx);
    EXPECT_LT(right - left, 2 * box_.cx) << "around the text, not around the page";
  }
}

TEST_F(TextStampTest, TheFrameFitsTheTextAsDrawnAmpersandsIncluded) {
  // The ampersand has to count as a character. If the text were drawn or measured with menu-style
  // prefixes, "&" would vanish and the next letter be underlined, and frame and words would no
  // longer agree in width.
  SIZE drawn{};
  LOGFONTW lf = font_;
  lf.lfHeight = -kPoints;
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc_, font);
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"R&D", 3, &drawn));
  SelectObject(dc_, old);
  DeleteObject(font);
  const std::size_t before = DrawCalls().size();
  EXPECT_EQ(tarnui::wmk_DrawTextStamp(dc_, &placement_, kTextResolution, 0x101, &font_, u"R&D", 0,
                                      tarnui::kFrameRectangle, true),
            1);
  const auto frames = CallsOf(DrawCalls(), before, INDEX_DrvStrokePath);
  ASSERT_EQ(frames.size(), 1u);
  const auto [left, right] = XRange(frames[0]);
  // The frame is the text's width and a fifth, plus the pen; its corners
  // sit half a pen inside on each side.
  EXPECT_NEAR(right - left, drawn.cx * 1.2, 2);
}

TEST_F(TextStampTest, AFrameIsAnOutlineEvenForAFontWithoutHeight) {
  // A font that names no height is drawn at the DC's default size; its
  // frame still gets a pen and never a fill that would hide the text.
  LOGFONTW noHeight = StampFont();
  // The pen is a share of the font height, so a height of 0 would give no pen width at all without
  // a lower bound.
  noHeight.lfHeight = 0;
  for (const int frame : {tarnui::kFrameRectangle, tarnui::kFrameCircle}) {
    SCOPED_TRACE(frame);
    const std::size_t before = DrawCalls().size();
    EXPECT_EQ(tarnui::wmk_DrawTextStamp(dc_, &placement_, kTextResolution, 0x202, &noHeight, u"Draft", 0, frame, true), 1);
    const auto calls = DrawCalls();
    // A frame could reach the driver by any of three path calls. Only the plain stroke leaves the
    // text visible, so the other two are counted as well.
    EXPECT_EQ(CallsOf(calls, before, INDEX_DrvStrokePath).size(), 1u);
    EXPECT_EQ(CallsOf(calls, before, INDEX_DrvStrokeAndFillPath).size(), 0u);
    EXPECT_EQ(CallsOf(calls, before, INDEX_DrvFillPath).size(), 0u);
  }
}

TEST_F(TextStampTest, RepeatedStampAnnouncesEveryTileAndDrawsEachAtTheFirst) {
  // Tenths of a degree: upright, 135 degrees and -45 degrees.
  for (const LONG escapement : {0, 1350, -450}) {
    SCOPED_TRACE(escapement);
    const LOGFONTW turned = StampFont(escapement);
    const std::size_t before = DrawCalls().size(), offsets = Escapes(esc::kOverlayOffset);
    EXPECT_EQ(tarnui::wmk_DrawTextStamp(dc_, &placement_, kTextResolution, tarnui::kAlignRepeat, &turned,
                                        u"Draft", 0, tarnui::kFrameRectangle, false),
              1);
    const auto texts = CallsOf(DrawCalls(), before, INDEX_DrvTextOut);
    ASSERT_GT(texts.size(), 1u);
    EXPECT_EQ(Escapes(esc::kOverlayOffset) - offsets, texts.size()) << "one announcement a tile";
    for (const FakeDrawCall& t : texts) {
      // Each tile's offset is announced to the driver and taken off the drawing, so the recorded
      // glyphs of all tiles fall on the same spot. Without the subtraction the offset would count
      // twice on paper.
      EXPECT_NEAR(t.glyphs[0].ptl.x, texts[0].glyphs[0].ptl.x, 1);
      EXPECT_NEAR(t.glyphs[0].ptl.y, texts[0].glyphs[0].ptl.y, 1);
    }
    if (escapement == 0) {
      // Only the upright stamp has a box that is easy to work out here. Partly visible tiles
      // count, hence the rounding up: a box 61.2 wide on 250 gives 4.08, so 5 columns.
      const double w = box_.cx * 1.2 + kPoints * 0.06, h = box_.cy * 1.2 + kPoints * 0.06;
      EXPECT_EQ(texts.size(), std::size_t(std::ceil(kAreaWidth / w) * std::ceil(kAreaHeight / h)));
    }
  }
}

TEST_F(TextStampTest, FailuresEndTheDrawingAndRestoreTheDc) {
  // Values a fresh DC does not have, so that a stamp which changes them and fails to put them back
  // is noticed.
  SetROP2(dc_, R2_NOT);
  SetTextColor(dc_, RGB(1, 2, 3));
  // No placement, no font, no text.
  EXPECT_EQ(tarnui::wmk_DrawTextStamp(dc_, nullptr, kTextResolution, 0x101, &font_, u"x", 0, 0, true), -1);
  EXPECT_EQ(tarnui::wmk_DrawTextStamp(dc_, &placement_, kTextResolution, 0x101, nullptr, u"x", 0, 0, true), -1);
  EXPECT_EQ(tarnui::wmk_DrawTextStamp(dc_, &placement_, kTextResolution, 0x101, &font_, nullptr, 0, 0, true), -1);
  // An empty text has no size to place.
  EXPECT_EQ(tarnui::wmk_DrawTextStamp(dc_, &placement_, kTextResolution, 0x101, &font_, u"", 0, 0, true), -1);
  // SetROP2 and SetTextColor return the previous value, so each call reads the state the stamps
  // left behind while setting a new one.
  EXPECT_EQ(SetROP2(dc_, R2_COPYPEN), R2_NOT);
  EXPECT_EQ(SetTextColor(dc_, 0), RGB(1, 2, 3));
  // RestoreDC(-1) pops the last saved state and fails if there is none. A failure here therefore
  // means that each SaveDC made on the way to an error was matched.
  EXPECT_FALSE(RestoreDC(dc_, -1)) << "no state left saved";
}

TEST_F(TextStampTest, RefusedAnnouncementFailsTheStamp) {
  // The document from SetUp is closed first and a new one opened with the escape option changed.
  // The new handle goes into dc_, so TearDown ends this document and not the old one.
  EndPage(dc_);
  EndDoc(dc_);
  DeleteDC(dc_);
  setOptions_(kFakeNoEscape);
  int job = 0;
  dc_ = OpenInDocument(u"no escapes", &job);
  ASSERT_NE(dc_, nullptr);
  ASSERT_EQ(StartPage(dc_), 1);
  const std::size_t before = DrawCalls().size();
  EXPECT_EQ(tarnui::wmk_DrawTextStamp(dc_, &placement_, kTextResolution, tarnui::kAlignRepeat, &font_, u"Draft", 0,
                                      tarnui::kFrameNone, false),
            -1);
  // The offset is announced before its tile is drawn. A tile drawn after a refusal would land at
  // the origin instead of its place, so nothing may be recorded at all.
  EXPECT_EQ(DrawCalls().size(), before);
  EXPECT_FALSE(RestoreDC(dc_, -1));
}

TEST_F(TextStampTest, WatermarkWithTextAndBitmapDrawsTheText) {
  tarnui::WatermarkSettings s;
  s.text = u"Draft";
  s.bitmapPath = u"C:\\stamp.bmp";
  s.font = StampFont();
  s.resolution = kTextResolution;
  s.alignment = 0x202;
  const std::size_t before = DrawCalls().size(), brackets = Escapes(esc::kAnnotationBracket);
  EXPECT_EQ(tarnui::wmk_DrawWatermarkWith(dc_, s, &placement_), 1);
  const auto calls = DrawCalls();
  // One call in all: the text is drawn, the bitmap is not, and the settings left at their defaults
  // add no frame.
  ASSERT_EQ(calls.size() - before, 1u);
  EXPECT_EQ(calls.back().index, ULONG(INDEX_DrvTextOut));
  EXPECT_EQ(Escapes(esc::kAnnotationBracket) - brackets, 2u) << "opened and closed";
}

// Every built-in stamp fits the printable area of the smallest paper the
// sample offers, the envelope DL (97.2 x 207.2 mm printable), drawn at 600
// dots per inch in the faces that stand in for Arial and Times New Roman on
// this machine: its words and its frame (the pen's outer edge) stay inside.
class BuiltinStampFit : public TextStampTest {
 protected:
  void SetUp() override {
    TextStampTest::SetUp();
    if (HasFatalFailure()) return;
    // The base SetUp registers DejaVu Sans alone. The built-in stamps name their own faces, so the
    // fonts of the machine are loaded after it.
    ASSERT_GT(tarn_LoadInstalledFonts(nullptr), 0u);
    // Install reports a problem as text, and an empty string means success.
    ASSERT_EQ(resources_.Install(), "");
  }
  void TearDown() override {
    // The resources go before the base class tears down, the reverse of the order in SetUp.
    resources_.Remove();
    TextStampTest::TearDown();
  }
  tarn::testing::SampleDriver resources_{root_, {.resourceFile = true, .installPrinter = false}};
};

TEST_F(BuiltinStampFit, EveryBuiltinStampFitsTheSmallestPapersPrintableArea) {
  constexpr int kDpi = 600;
  // An inch is 254 tenths of a millimetre, so one tenth is about 2.362 dots. The area becomes
  // about 2296 by 4894 dots.
  constexpr double kDotsPerTenthMm = kDpi / 254.0;
  const float width = static_cast<float>(972 * kDotsPerTenthMm), height = static_cast<float>(2072 * kDotsPerTenthMm);
  tarnui::AnnotationPlacement dl{};
  const float area[4] = {0, 0, width, height};
  std::copy(area, area + 4, dl.pageArea);
  std::copy(area, area + 4, dl.paperArea);
  // Built-in stamps are numbered from 1, so the last row is the count itself.
  for (int row = 1; row <= tarnstore::kBuiltinStampCount; ++row) {
    tarnstore::StampDefinition stamp{};
    ASSERT_EQ(stm_LoadBuiltinStamp(&stamp, row), 1);
    const std::u16string name = stamp.record.name;
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    const std::size_t before = DrawCalls().size();
    // The stamp's own settings are passed on unchanged: setting012F as the alignment, setting012D
    // as the colour and setting012E as the frame. The rectangle inside the margins is chosen, so
    // no offset is announced and the recorded coordinates are page coordinates.
    ASSERT_EQ(tarnui::wmk_DrawTextStamp(dc_, &dl, kDpi, stamp.record.setting012F, &stamp.record.font,
                                        stamp.record.text, stamp.record.setting012D, stamp.record.setting012E, true),
              1);
    const auto calls = DrawCalls();
    const auto texts = CallsOf(calls, before, INDEX_DrvTextOut);
    ASSERT_EQ(texts.size(), 1u);
    // The text's background rectangle is checked rather than the glyph origins, since the origins
    // say nothing about where the last letter ends.
    const RECTL& box = texts[0].background;
    EXPECT_GE(box.left, 0);
    EXPECT_GE(box.top, 0);
    EXPECT_LE(box.right, width) << "the words run " << box.left << " to " << box.right;
    EXPECT_LE(box.bottom, height) << "the words run " << box.top << " to " << box.bottom;
    for (const FakeDrawCall& frame : CallsOf(calls, before, INDEX_DrvStrokePath)) {
      // The line width is a union: a geometric pen holds it as a float in e. Any other pen counts
      // as one pixel wide, half of it on each side of the path.
      const double half = (frame.line.fl & LA_GEOMETRIC) != 0 ? frame.line.elWidth.e / 2.0 : 0.5;
      for (ULONG i = 0; i < frame.pointCount; ++i) {
        const double x = frame.points[i].x / 16.0, y = frame.points[i].y / 16.0;
        // The ink reaches half a pen beyond the path. A point at 10 with a pen of 24 would start
        // at -2 and fail, although the point itself is inside.
        EXPECT_GE(x - half, 0) << "frame point " << i;
        EXPECT_GE(y - half, 0) << "frame point " << i;
        EXPECT_LE(x + half, width) << "frame point " << i;
        EXPECT_LE(y + half, height) << "frame point " << i;
      }
    }
  }
}

// A record with the user, the document and the time on one line and the
// page number on another (short texts: the fake keeps 16 characters).
std::vector<std::uint8_t> StampRecord(std::uint32_t filled) {
  std::vector<std::uint8_t> r(esc::kAnnotationRecordSize, 0);
  // This flag says whether the record holds anything. With 0 the texts below are still written,
  // but the drawing must ignore them.
  std::memcpy(r.data() + esc::kRecordValuesSetOffset, &filled, sizeof filled);
  // In item order: user, document and time share the top left, the page number is at the bottom
  // right, host and date are off.
  const std::int16_t positions[6] = {0x101, -1, 0x101, 0x303, -1, 0x101};
  std::memcpy(r.data() + esc::kRecordValuesOffset, positions, sizeof positions);
  const std::uint16_t page = 3;
  std::memcpy(r.data() + esc::kRecordSheetNoOffset, &page, sizeof page);
  tarnui::wmk_SetRecordText(r.data(), esc::kPartUser, u"al");
  tarnui::wmk_SetRecordText(r.data(), esc::kPartDocument, u"Rep");
  tarnui::wmk_SetRecordText(r.data(), esc::kPartTime, u"9:30");
  return r;
}

TEST_F(TextStampTest, AnnotationLinesAreDrawnInsideTheOverlayBracket) {
  const std::vector<std::uint8_t> record = StampRecord(1);
  const std::size_t before = DrawCalls().size(), brackets = Escapes(esc::kOverlayBracket);
  EXPECT_EQ(tarnui::wmk_DrawAnnotationLines(dc_, record.data(), font_, RGB(0, 0, 255), kTextResolution, &placement_),
            1);
  const auto texts = CallsOf(DrawCalls(), before, INDEX_DrvTextOut);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(gditest::Text(texts[0].text), u"al : Rep : 9:30");
  // Only the digit is compared, because the suffix is supplied by the drawing code and not by this
  // record.
  EXPECT_EQ(gditest::Text(texts[1].text).substr(0, 1), u"3") << "the page number and its suffix";
  EXPECT_EQ(Escapes(esc::kOverlayBracket) - brackets, 1u) << "opened; the caller clears it";
  // A record that holds nothing draws nothing and opens no bracket.
  const std::vector<std::uint8_t> empty = StampRecord(0);
  EXPECT_EQ(tarnui::wmk_DrawAnnotationLines(dc_, empty.data(), font_, 0, kTextResolution, &placement_), 1);
  // The count still starts at the first before, so 2 means that the second call added no text.
  EXPECT_EQ(CallsOf(DrawCalls(), before, INDEX_DrvTextOut).size(), 2u);
  EXPECT_EQ(Escapes(esc::kOverlayBracket) - brackets, 1u);
}

// --- the record built at document start -------------------------------------------------------

class AnnotationRecordTest : public uiplugintest::SamplePrinterTest {
 protected:
  void SetUp() override {
    SamplePrinterTest::SetUp();
    if (HasFatalFailure()) return;
    settings_.assign(tarnui::kDocumentPartBytes, 0);
    // DM_COPY without an input makes the printer's default settings the output, so the zeroed
    // buffer becomes a complete DEVMODE that the setters below can work on.
    ASSERT_EQ(DrvDocumentProperties(nullptr, printer_, Name(), reinterpret_cast<DEVMODEW*>(settings_.data()), nullptr,
                                    DM_COPY),
              IDOK);
  }
  // The value is read first only to learn its type, which the setter has to be given.
  void On(std::uint16_t id) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    ASSERT_EQ(fid_GetValue(id, settings_.data(), nullptr, &type, &size, &holder), tarndm::kDmaOk) << id;
    ASSERT_EQ(fid_SetValueTypedV(settings_.data(), nullptr, id, type, 1), tarndm::kDmaOk) << id;
  }
  std::vector<std::uint8_t> settings_;
};

TEST_F(AnnotationRecordTest, ItemsThatAreOnAreFilledAndMarkTheRecord) {
  std::vector<std::uint8_t> record(esc::kAnnotationRecordSize, 0);
  // Having no item on is not an error: the call returns 1 and leaves the record marked as empty.
  EXPECT_EQ(tarnui::evt_BuildAnnotationRecord(record.data(), printer_, nullptr, settings_.data(), nullptr, u"Report",
                                              nullptr),
            1);
  std::uint32_t filled = 7;
  std::memcpy(&filled, record.data(), sizeof filled);
  EXPECT_EQ(filled, 0u) << "nothing is on";

  // An ASSERT inside On ends only that helper. Without this wrapper the test would run on with the
  // setting still off.
  ASSERT_NO_FATAL_FAILURE(On(tarnui::kFidAnnotateUser));
  ASSERT_NO_FATAL_FAILURE(On(tarnui::kFidAnnotateDocument));
  ASSERT_NO_FATAL_FAILURE(On(tarnui::kFidAnnotateTime));
  ASSERT_NO_FATAL_FAILURE(On(tarnui::kFidAnnotateHost));
  const std::u16string longName(300, u'n');
  EXPECT_EQ(tarnui::evt_BuildAnnotationRecord(record.data(), printer_, nullptr, settings_.data(), nullptr,
                                              longName.c_str(), nullptr),
            1);
  std::memcpy(&filled, record.data(), sizeof filled);
  EXPECT_EQ(filled, 1u);
  WCHAR buffer[257] = {};
  DWORD capacity = 257;
  const WCHAR* user = utl_GetUserName(buffer, &capacity);
  // The function may return null, in which case the name is taken from the buffer. The test
  // compares with the same lookup, so it does not depend on the account it runs under.
  const std::u16string userName = reinterpret_cast<const char16_t*>(user ? user : buffer);
  EXPECT_EQ(tarnui::wmk_RecordText(record.data(), esc::kPartUser), userName);
  // The host text starts with the user name and a backslash. Only this beginning is compared,
  // since what follows depends on the machine.
  EXPECT_EQ(tarnui::wmk_RecordText(record.data(), esc::kPartHost).substr(0, userName.size() + 1), userName + u"\\");
  // The document part holds 260 characters and a terminator, so 40 of the 300 are cut off.
  EXPECT_EQ(tarnui::wmk_RecordText(record.data(), esc::kPartDocument), longName.substr(0, 260));
  const std::u16string time = tarnui::wmk_RecordText(record.data(), esc::kPartTime);
  ASSERT_EQ(time.size(), 5u) << "hh:mm";
  EXPECT_EQ(time[2], u':');
  EXPECT_EQ(tarnui::wmk_RecordText(record.data(), esc::kPartDate), u"") << "the date is off";
  // The positions are the graphics driver's: none are set here.
  const std::vector<std::uint8_t> zero(12, 0);
  EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + esc::kRecordValuesOffset,
                                      record.begin() + esc::kRecordValuesOffset + 12),
            zero);
}

// The record built at document start names no positions; when the driver
// holds none and it is used, each item that is on prints at its position
// setting and the others not at all (rather than all of them tiled over the
// page at position 0).
class AnnotationFallbackTest : public AnnotationRecordTest {
 protected:
  void SetUp() override {
    AnnotationRecordTest::SetUp();
    if (HasFatalFailure()) return;
    // The receiver is set before the escape function that records into it, so an escape sent by
    // the first event already has somewhere to go.
    uiplugintest::g_receiver = &receiver_;
    evt_SetEscapeFunction(uiplugintest::Record);
    const DEVMODEW* app = nullptr;
    DEVMODEW* out = nullptr;
    // The event before CreateDC hands out a DEVMODE through out. It is copied into settings_
    // before the event after CreateDC gets the same pointer back, because the memory may not be
    // used after that.
    ASSERT_EQ(DrvDocumentEvent(printer_, Dc(), tarnui::kEventCreateDcPre, sizeof app, &app, sizeof out, &out), 1);
    ASSERT_NE(out, nullptr);
    // The smaller of the two sizes keeps the copy inside both buffers.
    std::memcpy(settings_.data(), out, std::min<std::size_t>(settings_.size(), tarndm::kDriverDevmodeSize));
    DrvDocumentEvent(printer_, Dc(), tarnui::kEventCreateDcPost, sizeof out, &out, 0, nullptr);
  }
  void TearDown() override {
    // The DeleteDC event comes first, while the escape function and its receiver are still in
    // place. Both are then removed so that no later test reaches a destroyed receiver.
    DrvDocumentEvent(printer_, Dc(), tarnui::kEventDeleteDc, 0, nullptr, 0, nullptr);
    evt_SetEscapeFunction(nullptr);
    uiplugintest::g_receiver = nullptr;
    AnnotationRecordTest::TearDown();
  }
  void SetNumber(std::uint16_t id, std::uint32_t value) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    ASSERT_EQ(fid_GetValue(id, settings_.data(), nullptr, &type, &size, &holder), tarndm::kDmaOk) << id;
    ASSERT_EQ(fid_SetValueTypedV(settings_.data(), nullptr, id, type, value), tarndm::kDmaOk) << id;
  }
  // Not a real device context. Escapes go to the recording function, so the handle only has to be
  // the same value in each call.
  static HDC Dc() { return reinterpret_cast<HDC>(0x4321); }
  uiplugintest::Receiver receiver_;
};

TEST_F(AnnotationFallbackTest, TheStartDocRecordPrintsItemsThatAreOnAtTheirPositions) {
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidAnnotateUser, 1));
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidAnnotateDocument, 1));
  // Each item's position setting has the id of the first one plus the item's index.
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidAnnotationPositionFirst + tarnui::kItemUser, 0x101));
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidAnnotationPositionFirst + tarnui::kItemDocument, 0x303));
  DocEventRecord* r = evt_FindDocRecord(printer_);
  ASSERT_NE(r, nullptr);
  // This fills the document's own record, which names no positions. The driver's record comes back
  // without content, so the next build has to fall back on this one and take the positions from
  // the settings.
  ASSERT_EQ(tarnui::evt_BuildAnnotationRecord(r->annotation, printer_, Dc(), settings_.data(), nullptr, u"Report",
                                              nullptr),
            1);
  std::vector<std::uint8_t> record(esc::kAnnotationRecordSize, 0);
  ASSERT_EQ(tarnui::wmk_BuildAnnotationRecord(printer_, Dc(), record.data(), settings_.data()), 1);
  std::int16_t positions[tarnui::kItemCount];
  std::memcpy(positions, record.data() + esc::kRecordValuesOffset, sizeof positions);
  // User and document carry their settings, the items that are off get -1. Leaving those at 0
  // would make them count as placed.
  const std::int16_t expected[tarnui::kItemCount] = {0x101, -1, 0x303, -1, -1, -1};
  for (int i = 0; i < tarnui::kItemCount; ++i) EXPECT_EQ(positions[i], expected[i]) << i;
  const auto lines = tarnui::wmk_JoinAnnotationLines(record.data(), u" p.");
  // Two different positions, so two lines, in item order: the user first, the document second.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].text, u"Report");
  EXPECT_EQ(lines[1].position, 0x303);
  // Without a record of either kind nothing can be built.
  EXPECT_EQ(tarnui::wmk_BuildAnnotationRecord(printer_, Dc(), nullptr, settings_.data()), 0);
}

TEST_F(AnnotationFallbackTest, TheOverlayFlagIsClearedEvenWhenNothingIsDrawn) {
  // The driver's record (all zero here) holds nothing: nothing is drawn,
  // the flag is never set, yet cleared at the end.
  tarnui::AnnotationPlacement placement{};
  // SetUp has already sent events, and escapes recorded then must not count here.
  receiver_.sent.clear();
  EXPECT_EQ(tarnui::wmk_DrawAnnotations(printer_, Dc(), settings_.data(), &placement), 1);
  // Exactly two escapes: the request for the driver's record, then the bracket with a 32-bit 0
  // that clears the flag. If the clearing depended on something having been drawn, a flag left
  // from before could stay set.
  ASSERT_EQ(receiver_.sent.size(), 2u);
  EXPECT_EQ(receiver_.sent[0].code, esc::kGetAnnotationRecord);
  EXPECT_EQ(receiver_.sent[1].code, esc::kOverlayBracket);
  EXPECT_EQ(receiver_.sent[1].in, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

}  // namespace
