// Downloads and text inside whole jobs: a PDEV of the sample printer with
// its settings, pages begun and sent through the job entries, and the
// spooled job decoded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "job_fixture.h"
#include "tarnplat/byte_order.h"
#include "tarnpxl/fonts.h"
#include "tarnrender/render.h"
#include "tarnrender/text.h"
#include "text_test_support.h"
#include "xl_test_support.h"

namespace {

using namespace tarnrender;
using tarnplat::AppendBe16;
using texttest::Bytes;
using texttest::Download;
using texttest::TestFont;

// The operators from the first BeginFontHeader on.
std::vector<tarnpxl::Operator> FontOps(const tarnpxl::Job& job) {
  std::vector<tarnpxl::Operator> ops;
  bool on = false;
  for (const auto& op : job.operators) {
    // The flag is set before it is tested, so the first BeginFontHeader is itself part of the
    // result, and it stays set from then on.
    on = on || op.name == "BeginFontHeader";
    if (on && op.name != "Comment" && op.name != "EndPage" && op.name != "EndSession" &&
        op.name != "CloseDataSource")
      ops.push_back(op);
  }
  return ops;
}

std::vector<std::string> OpNames(const std::vector<tarnpxl::Operator>& ops) {
  std::vector<std::string> names;
  for (const auto& op : ops) names.push_back(op.name);
  return names;
}

class TextJobTest : public ddtest::JobTest {
 protected:
  bool BeginPage() { return job_StartPage(&surface_) && job_EnsurePageStarted(pdev_) == 0; }
  bool EndPage() { return job_SendPage(&surface_) == TRUE; }
};

TEST_F(TextJobTest, BitmapFontHeaderAndCharacters) {
  TestFont font(std::string(texttest::kDejaVuSans), {});
  // The two resolutions differ so that a swap shows in the header: 600 appears there as 02 58 and
  // 300 as 01 2C.
  ddtest::SetSetting(pdev_, tarndraw::fid::kResolution, 600);
  ddtest::SetSetting(pdev_, tarndraw::fid::kResolutionY, 300);
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(BeginPage());
  const FT_UInt a = FT_Get_Char_Index(font.face(), 'g');
  const FT_UInt b = FT_Get_Char_Index(font.face(), 0xC5);  // a composite in the font
  std::vector<std::uint16_t> ids = {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b),
                                    static_cast<std::uint16_t>(a)};
  ASSERT_EQ(0, Download(pdev_, font, kFontKindBitmap, "DejaVu Sans:BM", &ids, nullptr));
  // Download replaces the glyph ids in place with the character codes of the font. The third id
  // repeats the first and gets code 0 again, so only two characters are sent.
  EXPECT_EQ((std::vector<std::uint16_t>{0, 1, 0}), ids);
  ASSERT_TRUE(EndPage());
  ASSERT_TRUE(EndDoc());
  const auto ops = FontOps(Decode(Spooled()));
  ASSERT_EQ((std::vector<std::string>{"BeginFontHeader", "ReadFontHeader", "EndFontHeader", "BeginChar", "ReadChar",
                                      "ReadChar", "EndChar", "RemoveFont"}),
            OpNames(ops));
  // Symbol set 309, technology 254, 1024 characters, BR 600 x 300, null segment.
  EXPECT_EQ("00 00 01 35 FE 00 04 00 42 52 00 00 00 04 02 58 01 2C FF FF 00 00 00 00", xltest::ToHex(ops[1].data));
  EXPECT_EQ("DejaVu Sans:BM", ops[7].Find("FontName")->value.Text());
  // Each character: format 0, class 0, left, top, width, height, then
  // FreeType's own mono rows.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TestFont::Bitmap bm = font.Render(i == 0 ? a : b);
    Bytes c = {0, 0};
    // The offsets may be negative. The cast keeps their two's complement bits, which are then
    // written high byte first.
    AppendBe16(c, static_cast<std::uint16_t>(bm.left));
    AppendBe16(c, static_cast<std::uint16_t>(bm.top));
    AppendBe16(c, static_cast<std::uint16_t>(bm.width));
    AppendBe16(c, static_cast<std::uint16_t>(bm.height));
    c.insert(c.end(), bm.rows.begin(), bm.rows.end());
    // The list of names above puts the two ReadChar operators at places 4 and 5.
    EXPECT_EQ(xltest::ToHex(c), xltest::ToHex(ops[4 + i].data));
    EXPECT_EQ(i, ops[4 + i].Find("CharCode")->value.Int());
    const tarnpxl::CharData d = tarnpxl::DecodeCharData(ops[4 + i].data);
    EXPECT_TRUE(d.Ok());
    EXPECT_EQ(bm.rows, d.rows);
    // Guards the comparisons above, which would also hold if both sides were empty.
    EXPECT_GT(bm.rows.size(), 10u);
  }
  // The repeated glyph is not asked of the font a second time.
  EXPECT_EQ(2, font.glyphCalls());
}

TEST_F(TextJobTest, FontsOfAnUnfinishedPageGoWithThePdev) {
  // The page is never sent: the PDEV's end frees the records.
  TestFont font(std::string(texttest::kDejaVuSans), {});
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(BeginPage());
  std::vector<std::uint16_t> ids = {3, 4};
  ASSERT_EQ(0, Download(pdev_, font, kFontKindBitmap, "A:BM", &ids, nullptr));
  // A second font name gives a second record, so the freeing has to follow the whole list and not
  // just its head.
  ids = {5};
  ASSERT_EQ(0, Download(pdev_, font, kFontKindBitmap, "B:BM", &ids, nullptr));
  EXPECT_EQ(2u, pdev_->downloadBudget.fontCount);
  // The record pointers are taken now, because the list can no longer be reached once the PDEV is
  // gone.
  auto* first = static_cast<DownloadedFont*>(pdev_->downloadBudget.fonts);
  DownloadedFont* second = first->next;
  ASSERT_NE(nullptr, second);
  // For a live fixed block GlobalFlags answers 0, which shows that the records come from the
  // global heap and makes the later checks meaningful.
  EXPECT_EQ(0u, GlobalFlags(first));
  // The job state is freed while the PDEV still exists, then the PDEV itself. The member is
  // cleared so that nothing uses the old pointer.
  job_FreeJobState(pdev_);
  ddtest::FreePdev(pdev_);
  pdev_ = nullptr;
  // This is GMEM_INVALID_HANDLE, the answer of GlobalFlags for something that is not an allocated
  // block.
  constexpr UINT kNotAllocated = 0x8000;
  EXPECT_EQ(kNotAllocated, GlobalFlags(first));
  EXPECT_EQ(kNotAllocated, GlobalFlags(second));
}

}  // namespace
