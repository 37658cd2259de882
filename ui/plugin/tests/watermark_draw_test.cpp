// Stamps drawn through the GDI front on a printer whose driver records what
// it is handed (the front's fake driver).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "front_fixture.h"
#include "tarnui/watermark.h"
#include "bmp_builder.h"
#include "stamp_file.h"

namespace {

// The test stamp (5 x 3 pixels) at 3000 pixels per metre: at 254 dots per
// inch and scale 6000 it prints 100 x 60 pixels.
constexpr LONG kPixelsPerMetre = 3000;
// 254 dots per inch are 10000 per metre, so the stamp's 5 x 3 pixels measure about 16.67 x 10 dots
// before scaling.
constexpr int kResolution = 254;
// In thousandths, so 6 times: 16.67 x 10 dots become 100 x 60.
constexpr float kScale = 6000;

// SetUp writes the stamp file and a 250 x 120 paper area; a test then opens a page, draws, and
// compares the fake driver's record with its length before the call.
class StampDrawTest : public gditest::FrontTest {
 protected:
  HDC dc_ = nullptr;
  std::u16string stamp_ = u"C:\\stamp.bmp";
  tarnui::AnnotationPlacement placement_{};

  // A fatal failure in the base SetUp only leaves that function, so it is checked here before
  // going on.
  void SetUp() override {
    FrontTest::SetUp();
    if (HasFatalFailure()) return;
    std::string host;
    ASSERT_TRUE(tarn_MapPath(stamp_, host));
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    const auto bytes = uiplugintest::EightBitStamp(kPixelsPerMetre);
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const float page[4] = {0, 0, 250, 120};
    std::copy(page, page + 4, placement_.paperArea);
  }
  // Closes page, document and DC in that order, before the base class tears down. dc_ stays null
  // when a test never opened a page.
  void TearDown() override {
    if (dc_) {
      EndPage(dc_);
      EndDoc(dc_);
      DeleteDC(dc_);
    }
    FrontTest::TearDown();
  }
  // The DC is kept in dc_ so that TearDown closes it even when an ASSERT ends the test early. A
  // failed StartPage is reported, but the DC is still returned.
  HDC OpenPage() {
    int job = 0;
    dc_ = OpenInDocument(u"stamp", &job);
    if (dc_) {
      EXPECT_EQ(StartPage(dc_), 1);
    }
    return dc_;
  }
  // Watermark settings of the test stamp, one aligned copy.
  tarnui::WatermarkSettings StampSettings() const {
    tarnui::WatermarkSettings s;
    s.bitmapPath = stamp_;
    s.scale = kScale;
    s.resolution = kResolution;
    // The high byte places the copy across and the low byte down: 2 is centred, 3 is at the
    // bottom.
    s.alignment = 0x203;
    return s;
  }
  // Counts over the whole record, not from a mark as the draw counts do, so a later check in the
  // same test includes the earlier escapes.
  std::size_t Escapes(ULONG code) {
    std::size_t n = 0;
    for (const FakeDriverCall& c : DriverCalls())
      if (c.index == INDEX_DrvEscape && c.value == code) ++n;
    return n;
  }
};

TEST_F(StampDrawTest, RepeatedStampAnnouncesEveryTile) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  // R2_NOT differs from the default mode, so the check at the end can tell a restored DC from a
  // freshly reset one.
  SetROP2(dc, R2_NOT);
  const std::size_t before = DrawCalls().size();
  EXPECT_EQ(tarnui::wmk_DrawBitmapStamp(dc, &placement_, kResolution, tarnui::kAlignRepeat, stamp_.c_str(), false,
                                        kScale, false),
            1);
  const auto calls = DrawCalls();
  // The 250 x 120 area needs 3 columns of 100, the last cut off at the edge, and exactly 2 rows of
  // 60.
  ASSERT_EQ(calls.size() - before, 6u) << "3 columns x 2 rows";
  EXPECT_EQ(Escapes(tarndraw::esc::kOverlayOffset), 6u);
  // Every tile is drawn at the origin; its place on the page travels in the overlay offset escape
  // instead.
  for (std::size_t i = before; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].target.left, 0);
    EXPECT_EQ(calls[i].target.top, 0);
    EXPECT_EQ(calls[i].target.right, 100);
    EXPECT_EQ(calls[i].target.bottom, 60);
  }
  // The state of the DC is the caller's again.
  EXPECT_EQ(SetROP2(dc, R2_COPYPEN), R2_NOT);
  // RestoreDC with -1 takes back the latest saved state and fails when there is none, so a success
  // here would mean a SaveDC without its restore.
  EXPECT_FALSE(RestoreDC(dc, -1)) << "no state left saved";
}

TEST_F(StampDrawTest, AlignedStampIsOneCopyWithoutAnnouncement) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  // The free space is 250 - 100 = 150 across and 120 - 60 = 60 down. 0x203 therefore gives 75 and
  // 60 (centred, bottom), and 0x302 gives 150 and 30 (right, middle).
  struct Case {
    std::uint16_t alignment;
    LONG x, y;
  } cases[] = {{0x101, 0, 0}, {0x203, 75, 60}, {0x302, 150, 30}};
  for (const auto& c : cases) {
    const std::size_t before = DrawCalls().size();
    EXPECT_EQ(tarnui::wmk_DrawBitmapStamp(dc, &placement_, kResolution, c.alignment, stamp_.c_str(), true, kScale,
                                          false),
              1);
    const auto calls = DrawCalls();
    ASSERT_EQ(calls.size() - before, 1u) << c.alignment;
    EXPECT_EQ(calls.back().target.left, c.x) << c.alignment;
    EXPECT_EQ(calls.back().target.top, c.y) << c.alignment;
  }
  EXPECT_EQ(Escapes(tarndraw::esc::kOverlayOffset), 0u);
}

// Every kind of picture the loader takes draws: the rows are found after
// the masks of a bit-field picture, and a top-down picture keeps its size.
TEST_F(StampDrawTest, PicturesOfOtherDepthsAndRowOrdersDraw) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  struct Case {
    WORD bits;
    LONG height;
    bool fields;
  } cases[] = {{16, 3, true}, {24, -3, false}, {32, 3, false}, {1, -3, false}};
  for (const auto& c : cases) {
    uitest::BmpShape s;
    s.bits = c.bits;
    s.width = 5;
    s.height = c.height;
    s.fields = c.fields;
    if (c.fields) {
      // Five bits of red, six of green and five of blue, which together fill the 16-bit pixel.
      s.masks[0] = 0xF800;
      s.masks[1] = 0x07E0;
      s.masks[2] = 0x001F;
    }
    // One bit per pixel selects between two colours, so the table needs both entries.
    if (c.bits == 1) s.colours = uitest::Palette(2);
    auto file = uitest::BuildBmp(s, uitest::PatternRows(s));
    // The test stamp's resolution, so each prints 100 x 60 pixels.
    for (std::size_t at : {14u + 24u, 14u + 28u}) std::memcpy(&file[at], &kPixelsPerMetre, sizeof kPixelsPerMetre);
    std::string host;
    ASSERT_TRUE(tarn_MapPath(u"C:\\other.bmp", host));
    // SetUp already created the directory for the stamp, so it is not created again here.
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    const std::size_t before = DrawCalls().size();
    EXPECT_EQ(tarnui::wmk_DrawBitmapStamp(dc, &placement_, kResolution, 0x101, u"C:\\other.bmp", false, kScale,
                                          false),
              1)
        << c.bits;
    const auto calls = DrawCalls();
    ASSERT_EQ(calls.size() - before, 1u) << c.bits;
    EXPECT_EQ(calls.back().target.right - calls.back().target.left, 100) << c.bits;
    // For the cases of height -3 this also shows that the sign does not reach the printed size.
    EXPECT_EQ(calls.back().target.bottom - calls.back().target.top, 60) << c.bits;
  }
}

TEST_F(StampDrawTest, MissingFileDrawsNothingAndDoesNotFail) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  const std::size_t before = DrawCalls().size();
  // The answer is 1, the same as for a drawn stamp; only the unchanged draw count tells the two
  // apart.
  EXPECT_EQ(tarnui::wmk_DrawBitmapStamp(dc, &placement_, kResolution, 0, u"C:\\none.bmp", false, kScale, false), 1);
  EXPECT_EQ(DrawCalls().size(), before);
}

TEST_F(StampDrawTest, RefusedAnnouncementEndsTheDrawingAndRestoresTheDc) {
  // Makes the fake driver refuse escapes, the means by which a copy's offset is announced.
  setOptions_(kFakeNoEscape);
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  SetROP2(dc, R2_NOT);
  const std::size_t before = DrawCalls().size();
  // Alignment 0 announces its copies, unlike the aligned placements, so it meets the refused
  // escape. The answer is -1, not the 1 given for a missing file.
  EXPECT_EQ(tarnui::wmk_DrawBitmapStamp(dc, &placement_, kResolution, 0, stamp_.c_str(), false, kScale, false), -1);
  // The announcement comes before the tile it belongs to, so a refusal leaves nothing drawn.
  EXPECT_EQ(DrawCalls().size(), before);
  EXPECT_EQ(SetROP2(dc, R2_COPYPEN), R2_NOT);
  EXPECT_FALSE(RestoreDC(dc, -1));
}

}  // namespace

namespace {

TEST_F(StampDrawTest, WatermarkIsBracketedOnlyWhenThereIsOne) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  const tarnui::WatermarkSettings s = StampSettings();
  const float inside[4] = {0, 0, 250, 120};
  // SetUp filled only the paper area. With both areas equal, the result does not depend on which
  // one the settings select.
  std::copy(inside, inside + 4, placement_.pageArea);
  std::size_t before = DrawCalls().size();
  EXPECT_EQ(tarnui::wmk_DrawWatermarkWith(dc, s, &placement_), 1);
  EXPECT_EQ(DrawCalls().size() - before, 1u);
  EXPECT_EQ(Escapes(tarndraw::esc::kAnnotationBracket), 2u) << "opened and closed";
  // Nothing to draw: no bracket at all.
  tarnui::WatermarkSettings none;
  EXPECT_EQ(tarnui::wmk_DrawWatermarkWith(dc, none, &placement_), 1);
  // Still 2, because the count includes the pair from the first watermark.
  EXPECT_EQ(Escapes(tarndraw::esc::kAnnotationBracket), 2u);
}

TEST_F(StampDrawTest, WatermarkFailsWhenTheBracketCannotOpen) {
  setOptions_(kFakeNoEscape);
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  // These settings give one aligned copy, which announces no offset, so the escape refused here is
  // the bracket's.
  const tarnui::WatermarkSettings s = StampSettings();
  const std::size_t before = DrawCalls().size();
  EXPECT_EQ(tarnui::wmk_DrawWatermarkWith(dc, s, &placement_), -1);
  EXPECT_EQ(DrawCalls().size(), before);
}

}  // namespace

namespace {

// The area comes from the graphics driver: an absurd one draws somewhere
// valid instead of overflowing the copy's position.
TEST_F(StampDrawTest, AbsurdAreaKeepsTheCopyInRange) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  // Subtracting the stamp's size from 1e30 leaves a value no LONG can hold, and converting it
  // unchecked would be undefined.
  const float huge[4] = {0, 0, 1e30f, -1e30f};
  std::copy(huge, huge + 4, placement_.paperArea);
  EXPECT_EQ(tarnui::wmk_DrawBitmapStamp(dc, &placement_, kResolution, 0x303, stamp_.c_str(), false, kScale, false),
            1);
  // Comparisons with NaN are false, so a limit written as a plain "greater than" test would let it
  // through.
  const float broken[4] = {0, 0, NAN, NAN};
  std::copy(broken, broken + 4, placement_.paperArea);
  EXPECT_EQ(tarnui::wmk_DrawBitmapStamp(dc, &placement_, kResolution, 0x202, stamp_.c_str(), false, kScale, false),
            1);
  // The NaN area is still set, so here the number of tiles has to come out finite too, not just
  // one copy's position.
  EXPECT_EQ(tarnui::wmk_DrawBitmapStamp(dc, &placement_, kResolution, 0, stamp_.c_str(), false, kScale, false), 1);
}

}  // namespace
