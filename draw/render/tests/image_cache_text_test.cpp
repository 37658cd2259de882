// Deferred images and the text call after them: the bands the outside colour
// engine collects are written, converted and in their order, before the
// text that follows them on the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image_cache_support.h"
#include "tarnpxl/image.h"
#include "tarnpxl/pxldump.h"
#include "text_test_support.h"

// Queues three image bands, draws one glyph after them and decodes the finished job to see which
// came first. The text call itself has to empty the cache, as the entry count is read again before
// the page is sent. The engine must be bound before the first band is added, and the spooled bytes
// are decoded after EndDoc.
extern "C" BOOL WINAPI DrvTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                                  POINTL*, MIX);

namespace {
using cachetest::Bytes;

// The low byte of a MIX is the foreground mode and the next byte the background mode, so both
// copy.
constexpr MIX kTextCopyPen = R2_COPYPEN | (R2_COPYPEN << 8);

class ImageCacheTextTest : public cachetest::CacheJobTest {};

TEST_F(ImageCacheTextTest, CollectedBandsAreWrittenInOrderBeforeTheText) {
  Start(0);
  BindEngine();
  const std::uint32_t width = 40, height = 12;
  std::vector<Bytes> bands;
  for (int band = 0; band < 3; ++band) {
    ASSERT_EQ(0, Decide(width, height));
    bands.push_back(cachetest::Pixels(width, height, band));
    // The bands adjoin at y 400, 412 and 424, below the glyph at y 200, so their place in the job
    // follows the calls and not the position on the page.
    ASSERT_EQ(tarnrender::kCacheAdded,
              Add(bands.back(), width, height, 300, 400 + band * static_cast<LONG>(height), nullptr));
  }
  ASSERT_EQ(3u, img_CacheEntryCount(List()));

  texttest::TestFont font(std::string(texttest::kDejaVuSans), {});
  GLYPHPOS glyph{FT_Get_Char_Index(font.face(), u'A'), nullptr, POINTL{100, 200}};
  STROBJ* text = tarn_CreateString(1, &glyph, u"A", SO_HORIZONTAL, 0, 0);
  BRUSHOBJ* black = tarn_CreateBrush(0, 0, nullptr);
  EXPECT_TRUE(DrvTextOut(&surface_, text, font.get(), nullptr, nullptr, nullptr, black, black, nullptr, kTextCopyPen));
  tarn_DeleteBrush(black);
  tarn_DeleteString(text);
  EXPECT_EQ(0u, img_CacheEntryCount(List()));
  ASSERT_TRUE(job_SendPage(&surface_));
  ASSERT_TRUE(EndDoc());

  const tarnpxl::Job job = Decode(Spooled());
  const std::vector<std::string> names = Names(job);
  const auto textAt = std::find(names.begin(), names.end(), "Text");
  ASSERT_NE(textAt, names.end());
  // Decoding just the operators ahead of the first Text proves that the three images are complete
  // there, not merely begun.
  std::vector<tarnpxl::Operator> beforeText(job.operators.begin(), job.operators.begin() + (textAt - names.begin()));
  const tarnpxl::ImageDecode d = tarnpxl::DecodeImages(beforeText);
  EXPECT_TRUE(d.Ok());
  ASSERT_EQ(3u, d.images.size());
  for (int band = 0; band < 3; ++band)
    EXPECT_EQ(cachetest::RgbRows(cachetest::Inverted(bands[band]), width, height), d.images[band].rows) << band;
  EXPECT_EQ(3, Count(names, "BeginImage"));  // none after the text
}

}  // namespace
