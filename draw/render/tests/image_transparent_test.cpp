// Transparent blits through the DDI entry on a page of a real job: the mask
// of the transparent colour, the two passes when white can be printed, the
// three passes when not, the engine's TransparentBlt for what cannot be
// done here, and a pass that fails failing the call.

#include "image_blt_support.h"

namespace {

using blttest::BlitTest;
using blttest::Bytes;
using blttest::Lines;
using namespace tarnrender;

class TransparentBlt : public BlitTest {
 protected:
  // The ROP3 of every image, in order.
  static std::vector<int> ImageRops(const std::vector<tarnpxl::Operator>& ops) {
    std::vector<int> rops;
    int rop = -1;
    for (const tarnpxl::Operator& op : ops) {
      if (op.name == "SetROP") rop = static_cast<int>(op.Find("ROP3")->value.Int());
      if (op.name == "BeginImage") rops.push_back(rop);
    }
    return rops;
  }
};

TEST_F(TransparentBlt, APaletteWithWhiteDrawsTwoPasses) {
  ASSERT_TRUE(Begin());
  SURFOBJ* source = Bitmap(BMF_8BPP, 4, 1, Bytes{1, 2, 1, 3});
  XLATEOBJ* xlate = Table({0x000000, 0xFF0000, 0xFFFFFF, 0x00FF00});
  RECTL target{10, 10, 14, 11};
  RECTL sourceRect{0, 0, 4, 1};
  ASSERT_TRUE(DrvTransparentBlt(&surface_, source, nullptr, xlate, &target, &sourceRect, 1, 0));
  EXPECT_TRUE(EngineCalls().empty());
  const auto ops = Finish();
  EXPECT_EQ((std::vector<int>{0xEE, 0x88}), ImageRops(ops));
  const auto pictures = Pictures(ops);
  ASSERT_EQ(2u, pictures.size());
  // The mask: white where the source is drawn, black where transparent.
  EXPECT_EQ(0x000000u, pictures[0].Rgb(0, 0));
  EXPECT_EQ(0xFFFFFFu, pictures[0].Rgb(1, 0));
  EXPECT_EQ(0x000000u, pictures[0].Rgb(2, 0));
  EXPECT_EQ(0xFFFFFFu, pictures[0].Rgb(3, 0));
  // The copy: transparent pixels hold the white index.
  EXPECT_EQ((Bytes{2, 2, 2, 3}), pictures[1].image.rows[0]);
  // The caller's bitmap is left as it was.
  EXPECT_EQ(1, static_cast<const BYTE*>(source->pvScan0)[0]);
}

TEST_F(TransparentBlt, ATranslationThatNeverGivesWhiteDrawsThreePasses) {
  ASSERT_TRUE(Begin());
  const Bytes rows = {1, 2, 3, 4, 5, 6, 1, 2, 3};  // 3 x 1, pixels 0 and 2 transparent
  SURFOBJ* source = Bitmap(BMF_24BPP, 3, 1, rows);
  XLATEOBJ* xlate = Fields(0xFF000000, 0x0000FF00, 0x000000FF);
  ASSERT_EQ(-1, img_FindWhiteIndex(source, xlate));
  RECTL target{0, 0, 3, 1};
  RECTL sourceRect{0, 0, 3, 1};
  ASSERT_TRUE(DrvTransparentBlt(&surface_, source, nullptr, xlate, &target, &sourceRect, 0x030201, 0));
  const auto ops = Finish();
  EXPECT_EQ((std::vector<int>{0x66, 0x22, 0x66}), ImageRops(ops));
  const auto pictures = Pictures(ops);
  ASSERT_EQ(3u, pictures.size());
  EXPECT_EQ(0x000000u, pictures[1].Rgb(0, 0));
  EXPECT_EQ(0xFFFFFFu, pictures[1].Rgb(1, 0));
  EXPECT_EQ(0x000000u, pictures[1].Rgb(2, 0));
}

TEST_F(TransparentBlt, AColourNoPixelHasStillDrawsThePasses) {
  ASSERT_TRUE(Begin());
  SURFOBJ* source = Bitmap(BMF_8BPP, 8, 1, Bytes{0, 1, 0, 1, 0, 1, 0, 1});
  XLATEOBJ* xlate = Table({0x000000, 0xFFFFFF});
  RECTL target{0, 0, 8, 1};
  RECTL sourceRect{0, 0, 8, 1};
  ASSERT_TRUE(DrvTransparentBlt(&surface_, source, nullptr, xlate, &target, &sourceRect, 7, 0));
  const auto ops = Finish();
  EXPECT_EQ((std::vector<int>{0xEE, 0x88}), ImageRops(ops));
  const auto pictures = Pictures(ops);
  ASSERT_EQ(2u, pictures.size());
  for (std::uint32_t x = 0; x < 8; ++x) EXPECT_EQ(0xFFFFFFu, pictures[0].Rgb(x, 0)) << x;
}

TEST_F(TransparentBlt, MaskOfAnOddWidthFourBitSource) {
  SURFOBJ* source = Bitmap(BMF_4BPP, 3, 2, Bytes{0x12, 0x30, 0x33, 0x10});
  XLATEOBJ* xlate = Table({0, 0xFF0000, 0xFFFFFF, 0x00FF00});
  SURFOBJ* copy = img_CopySurface(source);
  SURFOBJ* mask = img_CreateMaskSurface(source);
  ASSERT_NE(nullptr, copy);
  ASSERT_NE(nullptr, mask);
  EXPECT_EQ(1, img_BuildTransparentMask(source, xlate, 3, copy, mask));
  const auto* bits = static_cast<const BYTE*>(mask->pvScan0);
  EXPECT_EQ(1, mask->lDelta);
  EXPECT_EQ(0xDF, bits[0]);  // the last pixel, the high nibble of the row's last byte
  EXPECT_EQ(0x3F, bits[1]);
  EXPECT_EQ(0x20, img_SourceRow(copy, 0)[1]);  // now the white index
  EXPECT_EQ(0x22, img_SourceRow(copy, 1)[0]);
  EXPECT_EQ(0x30, img_SourceRow(source, 0)[1]);
  img_FreeSurfaceCopy(copy);
  img_FreeSurfaceCopy(mask);
}

TEST(TransparentWhite, TheRawValueThatPrintsWhite) {
  SURFOBJ s{};
  ULONG colours[3] = {0x000000, 0x123456, 0xFFFFFF};
  XLATEOBJ table{};
  table.flXlate = XO_TABLE;
  table.cEntries = 3;
  table.pulXlate = colours;
  s.iBitmapFormat = BMF_8BPP;
  EXPECT_EQ(2, img_FindWhiteIndex(&s, &table));
  EXPECT_EQ(-1, img_FindWhiteIndex(&s, nullptr));
  s.iBitmapFormat = BMF_24BPP;
  EXPECT_EQ(0xFFFFFF, img_FindWhiteIndex(&s, nullptr));
  s.iBitmapFormat = BMF_32BPP;
  EXPECT_EQ(0xFFFFFF, img_FindWhiteIndex(&s, nullptr));
  s.iBitmapFormat = BMF_16BPP;
  EXPECT_EQ(-1, img_FindWhiteIndex(&s, nullptr));
}

// What cannot be masked here goes to the engine with the call's arguments.
TEST_F(TransparentBlt, ASourceWithoutBitsGoesToTheEngine) {
  ASSERT_TRUE(Begin());
  SURFOBJ source{};
  source.iBitmapFormat = BMF_8BPP;
  source.sizlBitmap = SIZEL{4, 4};
  RECTL target{0, 0, 4, 4};
  RECTL sourceRect{0, 0, 4, 4};
  tarn_ScriptEngineBlits(FALSE);
  EXPECT_FALSE(DrvTransparentBlt(&surface_, &source, nullptr, nullptr, &target, &sourceRect, 5, 9));
  const auto calls = EngineCalls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(static_cast<ULONG>(TARN_ENGINE_TRANSPARENTBLT), calls[0].call);
  EXPECT_EQ(&source, calls[0].source);
  EXPECT_EQ(5u, calls[0].transparentColour);
  EXPECT_EQ(9u, calls[0].mode);
  EXPECT_EQ((Lines{}), Written());
}

// A pass whose writing fails fails the call, whichever call it is.
TEST_F(TransparentBlt, AFailingPassFailsTheCall) {
  ASSERT_TRUE(Begin());
  const Bytes rows = {1, 2, 3, 4, 5, 6, 1, 2, 3};
  SURFOBJ* source = Bitmap(BMF_24BPP, 3, 1, rows);
  XLATEOBJ* xlate = Fields(0xFF000000, 0x0000FF00, 0x000000FF);
  RECTL target{0, 0, 3, 1};
  RECTL sourceRect{0, 0, 3, 1};
  auto blit = [&] { return DrvTransparentBlt(&surface_, source, nullptr, xlate, &target, &sourceRect, 0x030201, 0); };
  ExpectEachWriterCallFails(blit);
}

}  // namespace
