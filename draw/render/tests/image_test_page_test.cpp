// Pages of blits left beside the build for a look with a PCL XL
// interpreter (nothing here depends on one): bitmaps of every depth, a
// photograph, hatch and pattern brushes, raster operations with and without
// a source, and a transparent blit, one job per image compression. Every
// call must succeed and the job must decode without a fault, images
// included. Then many random blits on turned pages, the same way.
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "image_blt_support.h"
#include "tarnplat/wingdi.h"
#include "pjl_support.h"
#include "tarnrender/brush.h"
#include "tarnrender/colour_state.h"
#include "tarnrender/image_cache.h"
#include "tarnrender/render.h"

namespace blitpage {

using blttest::Bytes;

struct PageCase {
  const char* name;  // file name part
  int compression;   // the image-compression setting
};

class BlitTestPage : public blttest::BlitTest, public ::testing::WithParamInterface<PageCase> {
 protected:
  struct Pattern {
    BlitTestPage* test;
    SURFOBJ* pattern;
    XLATEOBJ* xlate;
    ULONG hatch;
  };
  // A brush the driver realises from `pattern` when it is first selected.
  BRUSHOBJ* PatternBrush(SURFOBJ* pattern, XLATEOBJ* xlate, ULONG hatch) {
    patterns_.push_back(std::make_unique<Pattern>(Pattern{this, pattern, xlate, hatch}));
    const TarnBrushSource source{patterns_.back().get(), [](void* context, BRUSHOBJ* brush) -> BOOL {
                                   auto* p = static_cast<Pattern*>(context);
                                   return img_RealizeBrush(brush, &p->test->surface_, p->pattern, nullptr, p->xlate,
                                                           p->hatch);
                                 }};
    BRUSHOBJ* b = tarn_CreateBrush(TARN_NOT_SOLID, 0, &source);
    brushes_.push_back(b);
    return b;
  }
  BRUSHOBJ* Hatch(ULONG style, ULONG foreground, ULONG background) {
    return PatternBrush(Bitmap(BMF_1BPP, 8, 8, Bytes(8, 0)), Table({background, foreground}), style);
  }
  BOOL Fill(RECTL r, BRUSHOBJ* brush, ROP4 rop4) {
    return DrvBitBlt(&surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush, nullptr, rop4);
  }
  // A colour state asking for the outside engine, with the stand-in bound,
  // in place of the one StartDoc made: direct-colour copies are collected.
  void BindEngine() {
    ASSERT_EQ(0, clr_ColourStateFree(&pdev_->render.colourState));
    ddtest::SetSetting(pdev_, tarndraw::fid::kColourEngineMode, 5);
    ASSERT_EQ(0, clr_ColourStateCreate(&pdev_->render.colourState, pdev_->devmode, nullptr, nullptr));
    const std::u16string path = pjltest::WinPath(TARN_TEST_MODULE_DIR) + u"\\tarnqre_stub.dll";
    ASSERT_EQ(0, clr_BindColourEngine(pdev_->render.colourState, path.c_str(), u"C:\\driver\\model.dat"));
  }
  void RandomBlits(bool engine);
  std::vector<std::unique_ptr<Pattern>> patterns_;
};

// Rows of `bits` per pixel whose values run across in bands, so each depth
// shows stripes of its palette or a ramp of its colour fields.
Bytes Ramp(int bits, LONG width, LONG height) {
  const std::size_t rowBytes = (static_cast<std::size_t>(bits) * width + 7) / 8;
  Bytes rows(rowBytes * height);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      const std::uint32_t v = static_cast<std::uint32_t>(x * 255 / width) ^ static_cast<std::uint32_t>(y / 16 * 37);
      std::uint8_t* row = rows.data() + y * rowBytes;
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          const std::uint32_t value = (static_cast<std::uint32_t>(x) * (1u << bits) / width + y / 32) % (1u << bits);
          const std::uint32_t bit = static_cast<std::uint32_t>(x) * bits;
          row[bit / 8] |= static_cast<std::uint8_t>(value << (8 - bits - bit % 8));
          break;
        }
        case 16: {
          const std::uint16_t w = static_cast<std::uint16_t>((v * 0x0101u) ^ (y * 0x21u));
          row[x * 2] = static_cast<std::uint8_t>(w);
          row[x * 2 + 1] = static_cast<std::uint8_t>(w >> 8);
          break;
        }
        default: {
          const int n = bits / 8;
          row[x * n] = static_cast<std::uint8_t>(255 - v);                  // blue
          row[x * n + 1] = static_cast<std::uint8_t>(y * 255 / height);     // green
          row[x * n + 2] = static_cast<std::uint8_t>(v);                    // red
          if (n == 4) row[x * n + 3] = 0;
        }
      }
    }
  return rows;
}

// Smooth shading with some detail, as photographs have.
Bytes Photo(LONG width, LONG height) {
  Bytes rows(static_cast<std::size_t>(width) * height * 3);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      std::uint8_t* p = rows.data() + (static_cast<std::size_t>(y) * width + x) * 3;
      const double dx = x - width / 2.0, dy = y - height / 2.0, d = std::sqrt(dx * dx + dy * dy);
      p[0] = static_cast<std::uint8_t>(120 + 100 * std::sin(y / 97.0));                      // blue: sky bands
      p[1] = static_cast<std::uint8_t>(128 + 100 * std::cos(d / 53.0));                      // green: rings
      // red: a ramp, and a sun in the middle
      p[2] = static_cast<std::uint8_t>(std::fmin(255.0, 40 + 200.0 * x / width + (d < 150 ? 40 : 0)));
    }
  return rows;
}

TEST_P(BlitTestPage, EveryKindOfBlitPrintsAndDecodes) {
  ddtest::SetSetting(pdev_, tarndraw::fid::kImageCompression, GetParam().compression);
  ASSERT_TRUE(Begin());
  POINTL origin{0, 0};

  // Row 1: each depth, 480 x 360 device pixels; odd widths and bottom-up rows on some.
  struct Depth {
    const char* name;
    ULONG format;
    int bits;
    LONG width;
    bool topDown;
    std::function<XLATEOBJ*()> xlate;
  };
  std::vector<ULONG> palette256(256);
  for (std::size_t i = 0; i < palette256.size(); ++i)
    palette256[i] = static_cast<ULONG>(((i * 0x3B1F27u) ^ (i << 16)) & 0xFFFFFF);
  const Depth depths[] = {
      {"1 bit", BMF_1BPP, 1, 481, true, [&] { return Table({0x000000, 0xFFFFFF}); }},
      {"4 bit", BMF_4BPP, 4, 479, false,
       [&] {
         return Table({0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
                       0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF});
       }},
      {"8 bit", BMF_8BPP, 8, 480, true, [&] { return Table(palette256); }},
      {"16 bit 555", BMF_16BPP, 16, 480, false, [&] { return Fields(0x7C00, 0x03E0, 0x001F); }},
      {"16 bit 565", BMF_16BPP, 16, 481, true, [&] { return Fields(0xF800, 0x07E0, 0x001F); }},
      {"24 bit", BMF_24BPP, 24, 480, false, [&]() -> XLATEOBJ* { return nullptr; }},
      {"32 bit", BMF_32BPP, 32, 480, true, [&] { return Fields(0xFF0000, 0x00FF00, 0x0000FF); }},
  };
  LONG x = 200;
  for (const Depth& d : depths) {
    SCOPED_TRACE(d.name);
    SURFOBJ* source = Bitmap(d.format, d.width, 360, Ramp(d.bits, d.width, 360), d.topDown);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(Blt(source, d.xlate(), RECTL{x, 300, x + d.width, 660}, origin, tarnrender::kRop4SourceCopy));
    x += 620;
  }

  // Row 2: a photograph 1800 x 1200, 1:1.
  SURFOBJ* photo = Bitmap(BMF_24BPP, 1800, 1200, Photo(1800, 1200), false);
  ASSERT_NE(photo, nullptr);
  RECTL photoTarget{200, 900, 2000, 2100};
  EXPECT_TRUE(DrvCopyBits(&surface_, photo, nullptr, nullptr, &photoTarget, &origin));

  // Beside it: the six hatches, a 1-bit pattern and a colour pattern.
  for (ULONG style = 0; style < tarnrender::kHatchStyles; ++style) {
    SCOPED_TRACE(style);
    const LONG left = 2300 + static_cast<LONG>(style % 3) * 700, top = 900 + static_cast<LONG>(style / 3) * 450;
    EXPECT_TRUE(Fill(RECTL{left, top, left + 600, top + 380}, Hatch(style, 0x0000C0, 0xFFFFC0), 0xF0F0));
  }
  const Bytes checker = {0xF0, 0, 0, 0, 0xF0, 0, 0, 0, 0xF0, 0, 0, 0, 0xF0, 0, 0, 0,
                         0x0F, 0, 0, 0, 0x0F, 0, 0, 0, 0x0F, 0, 0, 0, 0x0F, 0, 0, 0};
  BRUSHOBJ* mono = PatternBrush(Bitmap(BMF_1BPP, 8, 8, checker), Table({0xFFFFFF, 0x008000}), tarnrender::kHatchStyles);
  EXPECT_TRUE(Fill(RECTL{2300, 1800, 2900, 2100}, mono, 0xF0F0));
  Bytes colourRows(8 * 8 * 3);
  for (std::size_t i = 0; i < 64; ++i) {
    colourRows[i * 3] = static_cast<std::uint8_t>(i * 4);            // blue
    colourRows[i * 3 + 1] = static_cast<std::uint8_t>(255 - i * 4);  // green
    colourRows[i * 3 + 2] = (i / 8 + i % 8) % 2 ? 255 : 0;           // red
  }
  BRUSHOBJ* colour = PatternBrush(Bitmap(BMF_24BPP, 8, 8, colourRows), Fields(0xFF0000, 0x00FF00, 0x0000FF),
                                  tarnrender::kHatchStyles);
  EXPECT_TRUE(Fill(RECTL{3000, 1800, 3600, 2100}, colour, 0xF0F0));

  // Row 3: raster operations over a ramp: fills (no source) and source ROPs.
  struct Rop {
    const char* name;
    ROP4 rop4;
    bool source;
  };
  const Rop rops[] = {
      {"black", tarnrender::kRop4Black, false},
      {"white", tarnrender::kRop4White, false},
      {"invert", 0x5555, false},
      {"pattern invert", 0x5A5A, false},
      {"pattern and", 0xA0A0, false},
      {"pattern or", 0xFAFA, false},
      {"source and", 0x8888, true},
      {"source paint", 0xEEEE, true},
      {"source invert", 0x6666, true},
      {"not source", 0x3333, true},
      {"two-tone", 0xB8B8, true},
      {"merge copy", 0xC0C0, true},
  };
  SURFOBJ* ramp = Bitmap(BMF_24BPP, 300, 300, Ramp(24, 300, 300), true);
  SURFOBJ* stripes = Bitmap(BMF_1BPP, 300, 300, Ramp(1, 300, 300), true);
  XLATEOBJ* blackWhite = Table({0x000000, 0xFFFFFF});
  BRUSHOBJ* blue = Solid(0x0000FF);
  for (std::size_t i = 0; i < std::size(rops); ++i) {
    SCOPED_TRACE(rops[i].name);
    const LONG left = 200 + static_cast<LONG>(i % 6) * 700, top = 2400 + static_cast<LONG>(i / 6) * 500;
    const RECTL box{left, top, left + 300, top + 300};
    EXPECT_TRUE(Blt(ramp, nullptr, box, origin, tarnrender::kRop4SourceCopy));  // the destination the ROP meets
    const RECTL over{left + 100, top + 100, left + 400, top + 400};
    if (rops[i].source)
      EXPECT_TRUE(Blt(stripes, blackWhite, over, origin, rops[i].rop4, blue));
    else
      EXPECT_TRUE(Fill(over, blue, rops[i].rop4));
  }

  // Row 4: a transparent blit of the ramp, white left out, over a hatch.
  EXPECT_TRUE(Fill(RECTL{200, 3600, 1400, 4200}, Hatch(5, 0x000000, 0xFFFFFF), 0xF0F0));
  SURFOBJ* keyed = Bitmap(BMF_8BPP, 600, 300, Ramp(8, 600, 300), true);
  XLATEOBJ* keyedPalette = Table(palette256);
  RECTL keyedTarget{400, 3750, 1000, 4050};
  RECTL keyedSource{0, 0, 600, 300};
  EXPECT_TRUE(DrvTransparentBlt(&surface_, keyed, nullptr, keyedPalette, &keyedTarget, &keyedSource, 0, 0));

  EXPECT_TRUE(job_SendPage(&surface_));
  EXPECT_TRUE(EndDoc());
  const std::vector<BYTE> job = Spooled();
  const tarnpxl::Job decoded = Decode(job);
  const tarnpxl::ImageDecode images = tarnpxl::DecodeImages(decoded.operators);
  for (const tarnpxl::Problem& p : images.problems) ADD_FAILURE() << p.reason << " at " << p.offset;
  EXPECT_GE(images.images.size(), std::size(depths) + 1);
  const std::string path = std::string(TARN_BINARY_DIR) + "/blit_test_page_" + GetParam().name + ".pxl";
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, out);
  std::fwrite(job.data(), 1, job.size(), out);
  std::fclose(out);
}

INSTANTIATE_TEST_SUITE_P(Compressions, BlitTestPage,
                         ::testing::Values(PageCase{"raw", 0}, PageCase{"lossless", 1}, PageCase{"jpeg", 2}),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// Many blits of random depths, sizes, stretches, mirrors, raster
// operations and clips on one turned page (with the outside colour engine
// bound, runs of equal-width plain copies that it collects among them):
// each call answers, and the job decodes without a fault.
void BlitTestPage::RandomBlits(bool engine) {
  ddtest::SetSetting(pdev_, tarndraw::fid::kImageCompression, GetParam().compression);
  ASSERT_TRUE(Begin());
  if (engine) BindEngine();
  // Pages turned each way across the runs: larger images turn with them.
  const int angles[] = {0, 90, 180, 270};
  pdev_->job.pageRotationAngle = angles[(GetParam().compression + (engine ? 1 : 0)) % 4];
  if (pdev_->rotateBuffer == nullptr) pdev_->rotateBuffer = img_RotateBufferCreate();
  std::uint32_t seed = 12345;
  auto next = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const ULONG formats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
  const int bits[] = {1, 4, 8, 16, 24, 32};
  constexpr std::size_t k24 = 4;
  const ROP4 rops[] = {0xCCCC, 0xCCCC, 0x8888, 0xEEEE, 0x6666, 0x3333, 0xB8B8, 0xC0C0, 0xF0F0, 0x5A5A, 0xAAF0, 0x0000};
  std::vector<ULONG> palette(256);
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<ULONG>((i * 0x10307u) & 0xFFFFFF);
  BRUSHOBJ* brush = Solid(0x336699);
  int answered = 0, collected = 0;
  LONG bandWidth = 40;
  for (int n = 0; n < 120; ++n) {
    // A band of the engine's picture: a plain copy as wide as the last band.
    const bool band = engine && next(2) == 0;
    const std::size_t k = band ? k24 : next(6);
    const LONG w = band ? bandWidth : 1 + static_cast<LONG>(next(200)), h = 1 + static_cast<LONG>(next(120));
    if (band && next(8) == 0) bandWidth = 1 + static_cast<LONG>(next(200));
    Bytes rows((static_cast<std::size_t>(bits[k]) * w + 7) / 8 * h);
    for (auto& b : rows) b = static_cast<std::uint8_t>(next(256));
    SURFOBJ* source = Bitmap(formats[k], w, h, rows, next(2) == 0);
    ASSERT_NE(source, nullptr);
    XLATEOBJ* xlate = nullptr;
    if (bits[k] <= 8)
      xlate = Table(std::vector<ULONG>(palette.begin(), palette.begin() + (1u << bits[k])));
    else if (bits[k] == 16)
      xlate = next(2) ? Fields(0x7C00, 0x03E0, 0x001F) : Fields(0xF800, 0x07E0, 0x001F);
    else if (bits[k] == 32)
      xlate = Fields(0xFF0000, 0x00FF00, 0x0000FF);
    const LONG x = static_cast<LONG>(next(4000)), y = static_cast<LONG>(next(6000));
    const LONG dw = !band && next(3) == 0 ? w * (1 + static_cast<LONG>(next(4))) : w;
    const LONG dh = !band && next(3) == 0 ? h / 2 + 1 : h;
    RECTL target{x, y, x + dw, y + dh};
    if (!band && next(5) == 0) std::swap(target.left, target.right);
    RECTL sourceRect{0, 0, w, h};
    POINTL origin{band ? 0 : static_cast<LONG>(next(3)) - 1, 0};
    CLIPOBJ* clip = nullptr;
    const std::uint32_t clipKind = next(4);
    if (clipKind == 1) clip = RectClip(RECTL{x + 5, y + 5, x + dw / 2 + 6, y + dh});
    if (clipKind == 2) {
      const RECTL parts[2] = {RECTL{x, y, x + dw / 2 + 1, y + dh / 2 + 1},
                              RECTL{x + dw / 3, y + dh / 2 + 1, x + dw, y + dh}};
      const RECTL bounds{x, y, x + dw, y + dh};
      clip = tarn_CreateClip(DC_COMPLEX, 2, parts, &bounds);
      clips_.push_back(clip);
    }
    const ROP4 rop = band ? tarnrender::kRop4SourceCopy : rops[next(std::size(rops))];
    BOOL ok;
    if (!band && next(6) == 0 && target.left < target.right)
      ok = DrvTransparentBlt(&surface_, source, clip, xlate, &target, &sourceRect, next(256), 0);
    else if (next(6) == 0 && dw == w && dh == h && target.left < target.right)
      ok = DrvCopyBits(&surface_, source, clip, xlate, &target, &origin);
    else if (dw != w || dh != h || target.left > target.right)
      ok = DrvStretchBltROP(&surface_, source, nullptr, clip, xlate, nullptr, nullptr, &target, &sourceRect, nullptr,
                            COLORONCOLOR, brush, rop);
    else
      ok = DrvBitBlt(&surface_, source, nullptr, clip, xlate, &target, &origin, nullptr, brush, nullptr, rop);
    answered += ok ? 1 : 0;
    collected += img_CacheEntryCount(pdev_->render.imageCacheCompanion) > 0 ? 1 : 0;
  }
  EXPECT_GT(answered, 60);
  if (engine) {
    EXPECT_GT(collected, 10);
  }
  EXPECT_TRUE(job_SendPage(&surface_));
  EXPECT_TRUE(EndDoc());
  const tarnpxl::Job decoded = Decode(Spooled());
  const tarnpxl::ImageDecode images = tarnpxl::DecodeImages(decoded.operators);
  for (const tarnpxl::Problem& p : images.problems) ADD_FAILURE() << p.reason << " at " << p.offset;
  EXPECT_GT(images.images.size(), 30u);
}

TEST_P(BlitTestPage, RandomBlitsDecode) { RandomBlits(false); }
TEST_P(BlitTestPage, RandomBlitsCollectedByTheColourEngineDecode) { RandomBlits(true); }

}  // namespace blitpage
