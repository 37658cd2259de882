// The blit body through the DDI entries on a page of a real job: what each
// ROP4 becomes (solid fill, pattern fill, nothing, an image, or the engine's
// own blit with the call's arguments), fills cut to a rectangular clip,
// sources clipped to their bitmap, and writers that fail at each call in
// turn failing the blit.

#include <algorithm>
#include <functional>

#include "image_blt_support.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_stream.h"

namespace {

using blttest::BlitTest;
using blttest::Bytes;
using blttest::Lines;

// A 2 x 2 24-bit source: black, white / white, black.
const Bytes kChecker24 = {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0};

constexpr ULONG kNoEngine = 0;

enum class Entry { kBitBlt, kStretchBltRop };

struct RopCase {
  const char* what;
  ROP4 rop4;
  bool mask;
  bool brush;
  Entry entry;
  ULONG engine;  // the engine blit it goes to, or kNoEngine
  Lines written;
};

// Pieces of the goldens. The page's clip is unknown until the first blit
// sets it.
Lines SolidOps(int level) {
  return {"SetClipToPage",
          "SetColorSpace ColorSpace=1",
          "SetBrushSource GrayLevel=" + std::to_string(level),
          "SetPenSource NullPen=0",
          "SetColorSpace ColorSpace=2",  // as the solid colour's conversion chose
          "SetFillMode FillMode=1",
          "SetPenSource NullPen=0",  // the new colour space forgot the pen
          "SetROP ROP3=240",
          "SetPaintTxMode TxMode=0",
          "SetSourceTxMode TxMode=0",
          "Rectangle BoundingBox=100,100,102,102"};
}
Lines PatternOps(int rop3) {
  return {"SetClipToPage",
          "SetROP ROP3=" + std::to_string(rop3),
          "SetPaintTxMode TxMode=0",
          "SetSourceTxMode TxMode=0",
          "SetColorSpace ColorSpace=2",
          "SetBrushSource RGBColor=255,0,0",
          "SetPenSource NullPen=0",
          "SetFillMode FillMode=1",
          "Rectangle BoundingBox=100,100,102,102"};
}
// A 2 x 2 RGB image at (100, 100); the brush only for ROP3s that use it.
Lines ImageOps(int rop3, bool brush) {
  Lines l = {"SetROP ROP3=" + std::to_string(rop3), "SetPaintTxMode TxMode=0", "SetSourceTxMode TxMode=0"};
  if (brush) {
    l.push_back("SetColorSpace ColorSpace=2");
    l.push_back("SetBrushSource RGBColor=255,0,0");
  }
  for (const char* s : {"SetClipToPage", "SetCursor Point=100,100", "SetColorSpace ColorSpace=2",
                        "BeginImage ColorMapping=0 ColorDepth=2 SourceWidth=2 SourceHeight=2 DestinationSize=2,2",
                        "ReadImage StartLine=0 BlockHeight=2 CompressMode=0 data=16", "EndImage"})
    l.push_back(s);
  if (brush) l.erase(std::find(l.begin() + 4, l.end(), "SetColorSpace ColorSpace=2"));
  return l;
}
// The same source as a 1-bit image over the brush.
const Lines kTwoToneOps = {
    "SetROP ROP3=184",
    "SetPaintTxMode TxMode=0",
    "SetSourceTxMode TxMode=0",
    "SetColorSpace ColorSpace=2",
    "SetBrushSource RGBColor=255,0,0",
    "SetClipToPage",
    "SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=0,0,0,255,255,255",
    "SetCursor Point=100,100",
    "BeginImage ColorMapping=1 ColorDepth=0 SourceWidth=2 SourceHeight=2 DestinationSize=2,2",
    "ReadImage StartLine=0 BlockHeight=2 CompressMode=0 data=8",
    "EndImage"};

const RopCase kRopCases[] = {
    {"0x0000 fills black", 0x0000, false, true, Entry::kBitBlt, kNoEngine, SolidOps(0)},
    {"0xFFFF fills white", 0xFFFF, false, true, Entry::kBitBlt, kNoEngine, SolidOps(255)},
    {"0xF0F0 fills with the brush", 0xF0F0, false, true, Entry::kBitBlt, kNoEngine, PatternOps(0xF0)},
    {"0x5A5A is a pattern fill", 0x5A5A, false, true, Entry::kBitBlt, kNoEngine, PatternOps(0x5A)},
    {"0x0505 is a pattern fill", 0x0505, false, true, Entry::kBitBlt, kNoEngine, PatternOps(0x05)},
    {"0xFAFA is a pattern fill", 0xFAFA, false, true, Entry::kBitBlt, kNoEngine, PatternOps(0xFA)},
    {"0xAAF0 without a mask is a pattern fill", 0xAAF0, false, true, Entry::kBitBlt, kNoEngine, PatternOps(0xF0)},
    {"0xAAF0 with a mask goes to the engine", 0xAAF0, true, true, Entry::kBitBlt, TARN_ENGINE_BITBLT, {}},
    {"0xAAA0 with a mask goes to the engine", 0xAAA0, true, true, Entry::kBitBlt, TARN_ENGINE_BITBLT, {}},
    {"0xAAAA draws nothing", 0xAAAA, false, true, Entry::kBitBlt, kNoEngine, {}},
    {"0xCCAA with a brush and no mask draws nothing", 0xCCAA, false, true, Entry::kBitBlt, kNoEngine, {}},
    {"0xCCAA with a mask goes to the engine", 0xCCAA, true, true, Entry::kBitBlt, TARN_ENGINE_BITBLT, {}},
    {"0xCCAA without a brush goes to the engine", 0xCCAA, false, false, Entry::kBitBlt, TARN_ENGINE_BITBLT, {}},
    {"0xCCCC is an image", 0xCCCC, false, true, Entry::kBitBlt, kNoEngine, ImageOps(0xCC, false)},
    {"0x8888 is an image without the brush", 0x8888, false, true, Entry::kBitBlt, kNoEngine, ImageOps(0x88, false)},
    {"0xC0C0 is an image with the brush", 0xC0C0, false, true, Entry::kBitBlt, kNoEngine, ImageOps(0xC0, true)},
    {"0xB8B8 over a black and white source is a 1-bit image", 0xB8B8, false, true, Entry::kBitBlt, kNoEngine,
     kTwoToneOps},
    {"bytes that differ go to EngBitBlt", 0x1234, false, true, Entry::kBitBlt, TARN_ENGINE_BITBLT, {}},
    {"bytes that differ in StretchBltROP go to EngStretchBltROP", 0x1234, false, true, Entry::kStretchBltRop,
     TARN_ENGINE_STRETCHBLTROP, {}},
};

class BltRop : public BlitTest, public ::testing::WithParamInterface<RopCase> {};

TEST_P(BltRop, WritesItsTreatment) {
  const RopCase& c = GetParam();
  ASSERT_TRUE(Begin());
  SURFOBJ* source = Bitmap(BMF_24BPP, 2, 2, kChecker24);
  SURFOBJ* mask = Bitmap(BMF_1BPP, 2, 2, Bytes{0x80, 0x40});
  BRUSHOBJ* brush = Solid(0xFF0000);
  RECTL target{100, 100, 102, 102};
  RECTL sourceRect{0, 0, 2, 2};
  POINTL sourcePoint{0, 0}, maskPoint{1, 0}, brushOrigin{3, 4};
  COLORADJUSTMENT adjustment{};
  BOOL result;
  if (c.entry == Entry::kBitBlt)
    result = DrvBitBlt(&surface_, source, c.mask ? mask : nullptr, nullptr, nullptr, &target, &sourcePoint, &maskPoint,
                       c.brush ? brush : nullptr, &brushOrigin, c.rop4);
  else
    result = DrvStretchBltROP(&surface_, source, c.mask ? mask : nullptr, nullptr, nullptr, &adjustment, &brushOrigin,
                              &target, &sourceRect, &maskPoint, 3, c.brush ? brush : nullptr, c.rop4);
  EXPECT_TRUE(result);
  const std::vector<TarnEngineBlit> calls = EngineCalls();
  if (c.engine == kNoEngine) {
    EXPECT_TRUE(calls.empty());
  } else {
    ASSERT_EQ(1u, calls.size());
    const TarnEngineBlit& e = calls[0];
    EXPECT_EQ(c.engine, e.call);
    EXPECT_EQ(&surface_, e.target);
    EXPECT_EQ(source, e.source);
    EXPECT_EQ(c.mask ? mask : nullptr, e.mask);
    EXPECT_EQ(c.brush ? brush : nullptr, e.brush);
    EXPECT_EQ(c.rop4, e.rop4);
    EXPECT_TRUE(e.hasTargetRect && e.targetRect.right == 102);
    EXPECT_TRUE(e.hasMaskOrigin && e.maskOrigin.x == 1);
    EXPECT_TRUE(e.hasBrushOrigin && e.brushOrigin.x == 3 && e.brushOrigin.y == 4);
    if (c.entry == Entry::kStretchBltRop) {
      EXPECT_EQ(&adjustment, e.colourAdjustment);
      EXPECT_TRUE(e.hasSourceRect && e.sourceRect.right == 2);
      EXPECT_EQ(3u, e.mode);
    } else {
      EXPECT_TRUE(e.hasSourceOrigin && e.sourceOrigin.x == 0);
    }
  }
  EXPECT_EQ(c.written, Written());
}

INSTANTIATE_TEST_SUITE_P(Table, BltRop, ::testing::ValuesIn(kRopCases));

// The engine's answer is the blit's.
TEST_F(BlitTest, TheEnginesFailureFailsTheBlit) {
  ASSERT_TRUE(Begin());
  tarn_ScriptEngineBlits(FALSE);
  SURFOBJ* source = Bitmap(BMF_24BPP, 2, 2, kChecker24);
  RECTL target{0, 0, 2, 2};
  POINTL origin{0, 0};
  EXPECT_FALSE(DrvBitBlt(&surface_, source, nullptr, nullptr, nullptr, &target, &origin, nullptr, nullptr, nullptr,
                         0x1234));
  EXPECT_EQ(1u, EngineCalls().size());
}

// StretchBlt and StretchBltROP hand the source rectangle's corner on as
// the source origin; a missing rectangle is refused before any drawing.
TEST_F(BlitTest, StretchBltTakesItsOriginFromTheSourceRectangle) {
  ASSERT_TRUE(Begin());
  const Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};  // 3 x 2
  SURFOBJ* source = Bitmap(BMF_24BPP, 3, 2, rows);
  RECTL target{10, 10, 14, 12};
  RECTL sourceRect{1, 0, 3, 2};
  EXPECT_TRUE(DrvStretchBlt(&surface_, source, nullptr, nullptr, nullptr, nullptr, nullptr, &target, &sourceRect,
                            nullptr, 3));
  SetLastError(0);
  EXPECT_FALSE(DrvStretchBlt(&surface_, source, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &sourceRect,
                             nullptr, 3));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(DrvStretchBltROP(&surface_, source, nullptr, nullptr, nullptr, nullptr, nullptr, &target, nullptr,
                                nullptr, 3, nullptr, 0xCCCC));
  const auto ops = Finish();
  const auto pictures = Pictures(ops);
  ASSERT_EQ(1u, pictures.size());
  EXPECT_EQ(2u, pictures[0].image.width);
  // Columns 1 and 2, blue-green-red held, red-green-blue written.
  EXPECT_EQ((Bytes{6, 5, 4, 9, 8, 7}), pictures[0].image.rows[0]);
  EXPECT_EQ((Bytes{15, 14, 13, 18, 17, 16}), pictures[0].image.rows[1]);
}

// A fill with equal source and destination sizes that sticks out of a
// rectangular clip keeps the page clip and is cut; one inside the clip is
// not cut, and the clip step decides.
TEST_F(BlitTest, AFillStickingOutOfARectangularClipIsCut) {
  ASSERT_TRUE(Begin());
  CLIPOBJ* clip = RectClip(RECTL{0, 0, 50, 50});
  RECTL outside{40, 40, 60, 60};
  RECTL inside{10, 10, 20, 20};
  EXPECT_TRUE(DrvBitBlt(&surface_, nullptr, nullptr, clip, nullptr, &outside, nullptr, nullptr, nullptr, nullptr,
                        0x0000));
  EXPECT_TRUE(Mark());
  EXPECT_TRUE(DrvBitBlt(&surface_, nullptr, nullptr, clip, nullptr, &inside, nullptr, nullptr, nullptr, nullptr,
                        0x0000));
  const Lines written = Written();
  ASSERT_FALSE(written.empty());
  EXPECT_EQ("Rectangle BoundingBox=10,10,20,20", written.back());
  for (const std::string& line : written) EXPECT_EQ(std::string::npos, line.find("Clip")) << line;
}

TEST_F(BlitTest, AFillStickingOutIsCutToTheClipBounds) {
  ASSERT_TRUE(Begin());
  CLIPOBJ* clip = RectClip(RECTL{0, 0, 50, 50});
  RECTL outside{40, 40, 60, 60};
  EXPECT_TRUE(DrvBitBlt(&surface_, nullptr, nullptr, clip, nullptr, &outside, nullptr, nullptr, nullptr, nullptr,
                        0x0000));
  const Lines written = Written();
  ASSERT_FALSE(written.empty());
  EXPECT_EQ("Rectangle BoundingBox=40,40,50,50", written.back());
  for (const std::string& line : written) EXPECT_EQ(std::string::npos, line.find("SetClipRectangle")) << line;
}

// A source origin left of the bitmap loses the columns outside it.
TEST_F(BlitTest, ASourceOriginLeftOfTheBitmapDrawsFromColumnZero) {
  ASSERT_TRUE(Begin());
  Bytes rows(100 * 3);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i);
  SURFOBJ* source = Bitmap(BMF_24BPP, 100, 1, rows);
  RECTL target{0, 0, 100, 1};
  POINTL origin{-10, 0};
  EXPECT_TRUE(DrvBitBlt(&surface_, source, nullptr, nullptr, nullptr, &target, &origin, nullptr, nullptr, nullptr,
                        0xCCCC));
  const auto pictures = Pictures(Finish());
  ASSERT_EQ(1u, pictures.size());
  ASSERT_EQ(90u, pictures[0].image.width);
  for (std::uint32_t x = 0; x < 90; ++x)
    EXPECT_EQ(((rows[3 * x + 2] << 16) | (rows[3 * x + 1] << 8) | rows[3 * x]) & 0xFFFFFFu, pictures[0].Rgb(x, 0));
}

TEST_F(BlitTest, AnIndexedSourceWithoutATranslationFails) {
  ASSERT_TRUE(Begin());
  SURFOBJ* source = Bitmap(BMF_8BPP, 4, 1, Bytes{0, 1, 2, 3});
  RECTL target{0, 0, 4, 1};
  POINTL origin{0, 0};
  EXPECT_FALSE(DrvBitBlt(&surface_, source, nullptr, nullptr, nullptr, &target, &origin, nullptr, nullptr, nullptr,
                         0xCCCC));
  EXPECT_EQ((Lines{}), Written());
}

// Every write of a blit counts: with the spooler refusing and room in the
// stream's buffer for only the first bytes of the blit, the write that does
// not fit fails, and so does the blit, wherever it stops.
TEST_F(BlitTest, AWriterFailingAtEachCallInTurnFailsTheBlit) {
  ASSERT_TRUE(Begin());
  SURFOBJ* rgb = Bitmap(BMF_24BPP, 2, 2, kChecker24);
  SURFOBJ* indexed = Bitmap(BMF_8BPP, 3, 2, Bytes{0, 1, 2, 2, 1, 0});
  XLATEOBJ* palette = Table({0x000000, 0xFF0000, 0x00FF00});
  BRUSHOBJ* brush = Solid(0x0000FF);
  RECTL target{100, 100, 102, 102};
  RECTL wide{100, 100, 103, 102};
  POINTL origin{0, 0};
  struct Call {
    const char* what;
    std::function<BOOL()> run;
  } calls[] = {
      {"a solid fill",
       [&] { return DrvBitBlt(&surface_, nullptr, nullptr, nullptr, nullptr, &target, nullptr, nullptr, nullptr,
                              nullptr, 0xFFFF); }},
      {"a pattern fill",
       [&] { return DrvBitBlt(&surface_, nullptr, nullptr, nullptr, nullptr, &target, nullptr, nullptr, brush,
                              nullptr, 0xF0F0); }},
      {"an RGB image",
       [&] { return DrvBitBlt(&surface_, rgb, nullptr, nullptr, nullptr, &target, &origin, nullptr, nullptr,
                              nullptr, 0xCCCC); }},
      {"an indexed image with the brush",
       [&] { return DrvBitBlt(&surface_, indexed, nullptr, nullptr, palette, &wide, &origin, nullptr, brush,
                              nullptr, 0xC0C0); }},
      {"a two-tone image",
       [&] { return DrvBitBlt(&surface_, rgb, nullptr, nullptr, nullptr, &target, &origin, nullptr, brush,
                              nullptr, 0xB8B8); }},
  };
  XlOutputStream* stream = pdev_->stream;
  ASSERT_EQ(0, spl_Flush(stream));
  for (const Call& call : calls) {
    SCOPED_TRACE(call.what);
    ASSERT_TRUE(call.run());  // the page clip is set once for good
    ASSERT_EQ(0, xl_InvalidateStateCache(pdev_));
    stream->fill = 0;
    ASSERT_TRUE(call.run());
    const std::uint32_t total = stream->fill;
    ASSERT_GT(total, 0u);
    stream->sendFailed = 1;
    for (std::uint32_t room = 0; room < total; ++room) {
      ASSERT_EQ(0, xl_InvalidateStateCache(pdev_));
      stream->fill = tarndraw::kStreamBufferSize - room;
      EXPECT_FALSE(call.run()) << "room for " << room << " of " << total << " bytes";
    }
    ASSERT_EQ(0, xl_InvalidateStateCache(pdev_));
    stream->fill = tarndraw::kStreamBufferSize - total;
    EXPECT_TRUE(call.run());
    stream->sendFailed = 0;
  }
  stream->fill = 0;
}

// A JPEG image whose writing fails at any of its calls fails the blit.
TEST_F(BlitTest, AJpegImageThatCannotBeWrittenFailsTheBlit) {
  ddtest::SetSetting(pdev_, tarndraw::fid::kImageCompression, 2);
  ASSERT_TRUE(Begin());
  constexpr LONG kSide = 64;
  Bytes rows(kSide * kSide * 3);
  for (LONG y = 0; y < kSide; ++y)
    for (LONG x = 0; x < kSide; ++x) {
      std::uint8_t* p = rows.data() + (y * kSide + x) * 3;
      p[0] = static_cast<std::uint8_t>(x * 4);
      p[1] = static_cast<std::uint8_t>(y * 4);
      p[2] = static_cast<std::uint8_t>((x + y) * 2);
    }
  SURFOBJ* photo = Bitmap(BMF_24BPP, kSide, kSide, rows);
  RECTL target{0, 0, kSide, kSide};
  POINTL origin{0, 0};
  auto blit = [&] {
    return DrvBitBlt(&surface_, photo, nullptr, nullptr, nullptr, &target, &origin, nullptr, nullptr, nullptr,
                     0xCCCC);
  };
  ExpectEachWriterCallFails(blit);
  // The page now holds unfinished images: it is not decoded.
}

}  // namespace
