// Image emission: the classes of colour translations and the row
// operations, sources of every depth and layout blitted into real jobs and
// decoded back to the source's colours with each compression, a
// photo-like image of several blocks (JPEG within a PSNR bound), and the
// emitters' own cases (mirroring, odd starts, gray palettes, two-tone).

#include <algorithm>
#include <cmath>

#include "alloc_faults.h"
#include "image_blt_support.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarnrender/image_cache.h"

namespace {

using blttest::BlitTest;
using blttest::Bytes;
using blttest::Lines;
using namespace tarnrender;

// --- translation classes and row operations -----------------------------------------------------

class Translation : public BlitTest {};

// The flags depend on the translation and on the source depth together. Translating alone gives 2;
// exchanging red and blue adds 4, which makes 6; dropping the fourth byte adds 8, which makes 10.
// The fields32 object shows the part the depth plays: 10 at 32 bits, but 2 at 24 bits, where there
// is no fourth byte to drop.
TEST_F(Translation, ClassesFollowWhatTheTranslationDoes) {
  XLATEOBJ* swap = Kind(PAL_RGB);
  XLATEOBJ* trivial = Kind(PAL_BGR);
  XLATEOBJ* fields32 = Fields(0xFF0000, 0x00FF00, 0x0000FF);
  XLATEOBJ* fields555 = Fields(0x7C00, 0x03E0, 0x001F);
  XLATEOBJ* table = Table({0x000000, 0xFFFFFF});
  struct Case {
    const char* what;
    XLATEOBJ* xlate;
    int bits;
    int flags;
  } cases[] = {
      {"no translation", nullptr, 24, 0},
      {"red and blue exchanged, 24 bits", swap, 24, 6},
      {"red and blue exchanged, 32 bits", swap, 32, 6},
      {"the device's order without a fourth byte, 32 bits", fields32, 32, 10},
      {"the device's order without a fourth byte, 24 bits", fields32, 24, 2},
      {"trivial, 24 bits: copied as is", trivial, 24, 0},
      {"trivial, 32 bits: translated", trivial, 32, 2},
      {"16 bits are always translated", fields555, 16, 2},
      {"palette formats go through the palette", table, 8, 0},
      {"1 bit", table, 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.flags, img_ClassifyTranslation(c.xlate, c.bits)) << c.what;
}

// A swapping translation is applied once: swapping the bytes and then
// translating as well would give the pixels back unchanged.
TEST_F(Translation, ASwapIsAppliedOnce) {
  XLATEOBJ* swap = Kind(PAL_RGB);
  const std::uint8_t flags = img_ClassifyTranslation(swap, 24);
  ASSERT_EQ(kXlateTranslate | kXlateSwap, flags);
  const BYTE row[6] = {1, 2, 3, 4, 5, 6};
  BYTE out[6] = {};
  // The last two arguments are the source depth in bits and the pixel count. The output is three
  // bytes a pixel whatever the source depth, so two pixels fill the six bytes of out.
  img_TranslateRowTo24(row, out, swap, flags, 24, 2);
  for (std::uint32_t i = 0; i < 2; ++i) {
    const ULONG expected = XLATEOBJ_iXlate(swap, img_ReadPixel(row, 24, i));
    EXPECT_EQ(expected, img_ReadPixel(out, 24, i)) << i;
  }
  EXPECT_EQ((Bytes{3, 2, 1, 6, 5, 4}), Bytes(out, out + 6));
  // 32 bits: the same from four-byte pixels; a dropped fourth byte is a copy.
  const BYTE wide[8] = {1, 2, 3, 99, 4, 5, 6, 99};
  img_TranslateRowTo24(wide, out, swap, flags, 32, 2);
  EXPECT_EQ((Bytes{3, 2, 1, 6, 5, 4}), Bytes(out, out + 6));
  // With no translation object the flags alone steer the copy: bytes 1, 2, 3 are kept and 99 is
  // skipped, then the same for the second pixel.
  img_TranslateRowTo24(wide, out, nullptr, kXlateTranslate | kXlateDropFourth, 32, 2);
  EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6}), Bytes(out, out + 6));
}

// Rows are mirrored in place, and the first pixel of the result must sit at the top bit again even
// when the row ends inside a byte. Five pixels in 0xB0 are 10110; reversed they are 01101, stored
// as 0x68 with the three spare bits zero. At 24 bits the pixels change places but the bytes inside
// a pixel keep their order.
TEST(RowOperations, MirrorReversesPixelsOfEveryDepth) {
  struct Case {
    const char* what;
    Bytes row;
    std::uint32_t pixels;
    int bits;
    Bytes mirrored;
  } cases[] = {
      {"1 bit, 5 pixels", {0xB0}, 5, 1, {0x68}},
      {"1 bit, 12 pixels", {0xF0, 0x10}, 12, 1, {0x80, 0xF0}},
      {"1 bit, 16 pixels", {0x01, 0x80}, 16, 1, {0x01, 0x80}},
      {"4 bits, 3 pixels", {0x12, 0x30}, 3, 4, {0x32, 0x10}},
      {"4 bits, 4 pixels", {0x12, 0x34}, 4, 4, {0x43, 0x21}},
      {"8 bits", {1, 2, 3}, 3, 8, {3, 2, 1}},
      {"24 bits", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, 24, {7, 8, 9, 4, 5, 6, 1, 2, 3}},
  };
  for (Case& c : cases) {
    img_MirrorRow(c.row.data(), c.pixels, static_cast<std::uint32_t>(c.row.size()), c.bits);
    EXPECT_EQ(c.mirrored, c.row) << c.what;
  }
}

// The third argument is the number of bits to move and the fourth the bit to start from. Twelve
// bits from bit 4 of 0A BC D0 are A, B, C, giving AB C0: the nibble D behind them must not leak
// into the spare low bits. A start of 0 is a plain copy.
TEST(RowOperations, AlignMovesTheFirstPixelToTheTopBit) {
  const BYTE row[3] = {0x0A, 0xBC, 0xD0};
  BYTE out[2] = {};
  img_AlignRowBits(row, out, 12, 4);
  EXPECT_EQ((Bytes{0xAB, 0xC0}), Bytes(out, out + 2));
  img_AlignRowBits(row, out, 8, 0);
  EXPECT_EQ(0x0A, out[0]);
  const BYTE ones[1] = {0x7F};
  img_AlignRowBits(ones, out, 7, 1);
  EXPECT_EQ(0xFE, out[0]);  // nothing read past the row
}

// A set bit means exactly white: 255, 255, 254 misses by one and stays 0, so the three pixels give
// 100, or 0x80. Indexed pixels are judged by their translated colour: the nibbles 1, 0, 0, 1 look
// up white, black, black, white and give 1001, or 0x90.
TEST(RowOperations, OneBitRowsMarkWhite) {
  XLATEOBJ* none = nullptr;
  const BYTE rgb[9] = {255, 255, 255, 0, 0, 0, 255, 255, 254};
  // Filled with a pattern beforehand, so that bits the call fails to clear would show in the
  // result.
  BYTE out[1] = {0xAA};
  img_TranslateRowTo1(rgb, out, none, 0, 24, 3);
  EXPECT_EQ(0x80, out[0]);
  const BYTE nibbles[2] = {0x10, 0x01};
  ULONG colours[2] = {0x000000, 0xFFFFFF};
  XLATEOBJ table{};
  table.flXlate = XO_TABLE;
  table.cEntries = 2;
  table.pulXlate = colours;
  img_TranslateRowTo1(nibbles, out, &table, 0, 4, 4);
  EXPECT_EQ(0x90, out[0]);
}

// --- round trips ------------------------------------------------------------------------------------

enum class XlateKind { kNone, kPalette, k555, k565, kSwap, kFields32 };

struct RoundTrip {
  const char* what;
  ULONG format;
  LONG width;
  LONG height;
  bool topDown;
  XlateKind xlate;
  // For the direct colour images of BltPhoto, 0 sends the rows uncompressed, 1 as delta rows and 2
  // as JPEG. The round trips keep to 0 and 1, as they compare the pixels exactly.
  int compression;  // the image compression setting
};

int BitsOf(ULONG format) { return img_FormatBitsPerPixel(format); }

class BltRoundTrip : public BlitTest, public ::testing::WithParamInterface<RoundTrip> {
 protected:
  // Builds the translation that suits a source depth. The palette has an entry for each possible
  // index, 2, 16 or 256 of them. The multiplier is odd, so no two entries are equal after the mask
  // and a wrong index shows as a wrong colour; entries 0 and 1 are 0x102030 and 0x4B3F57.
  XLATEOBJ* Make(XlateKind kind, int bits) {
    switch (kind) {
      case XlateKind::kPalette: {
        std::vector<ULONG> colours(1u << bits);
        for (std::size_t i = 0; i < colours.size(); ++i)
          colours[i] = static_cast<ULONG>((i * 0x3B1F27u + 0x102030u) & 0xFFFFFF);
        return Table(colours);
      }
      case XlateKind::k555:
        return Fields(0x7C00, 0x03E0, 0x001F);
      case XlateKind::k565:
        return Fields(0xF800, 0x07E0, 0x001F);
      case XlateKind::kSwap:
        return Kind(PAL_RGB);
      case XlateKind::kFields32:
        return Fields(0xFF0000, 0x00FF00, 0x0000FF);
      default:
        return nullptr;
    }
  }
};

TEST_P(BltRoundTrip, DecodedPixelsAreTheSourcesColours) {
  const RoundTrip& c = GetParam();
  ddtest::SetSetting(pdev_, tarndraw::fid::kImageCompression, c.compression);
  ASSERT_TRUE(Begin());
  const int bits = BitsOf(c.format);
  // Rounded up to whole bytes without further padding: 13 pixels of 1 bit take 2 bytes and 7
  // pixels of 4 bits take 4. The comparison below finds row y at y * rowBytes on that basis.
  const std::size_t rowBytes = (static_cast<std::size_t>(bits) * c.width + 7) / 8;
  Bytes rows(rowBytes * c.height);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>((i * 97 + 13) ^ (i >> 3));
  // The rows are given from the top of the picture down for both values of topDown, so the
  // comparison need not turn them over for a bottom-up source.
  SURFOBJ* source = Bitmap(c.format, c.width, c.height, rows, c.topDown);
  ASSERT_NE(source, nullptr);
  XLATEOBJ* xlate = Make(c.xlate, bits);
  RECTL target{20, 30, 20 + c.width, 30 + c.height};
  POINTL origin{0, 0};
  ASSERT_TRUE(Blt(source, xlate, target, origin, 0xCCCC));
  const auto pictures = Pictures(Finish());
  ASSERT_EQ(1u, pictures.size());
  const blttest::Picture& p = pictures[0];
  ASSERT_EQ(static_cast<std::uint32_t>(c.width), p.image.width);
  ASSERT_EQ(static_cast<std::uint32_t>(c.height), p.image.height);
  ASSERT_EQ(static_cast<std::size_t>(c.height), p.image.rows.size());
  for (LONG y = 0; y < c.height; ++y)
    for (LONG x = 0; x < c.width; ++x) {
      const ULONG raw = img_ReadPixel(rows.data() + y * rowBytes, bits, static_cast<std::uint32_t>(x));
      // The expected colour is worked out from the source bytes, independently of the emitter. The
      // mask takes the fourth byte of a 32-bit pixel out of the comparison.
      const ULONG expected = (xlate != nullptr ? XLATEOBJ_iXlate(xlate, raw) : raw) & 0xFFFFFF;
      ASSERT_EQ(expected, p.Rgb(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)))
          << "pixel " << x << "," << y;
    }
}

// The widths are odd, so that rows of 1 and 4 bits end inside a byte. Top-down goes with no
// compression and bottom-up with compression, except in the two exchanged cases, which pair them
// the other way round.
const RoundTrip kRoundTrips[] = {
    {"1 bit, palette, odd width", BMF_1BPP, 13, 3, true, XlateKind::kPalette, 0},
    {"1 bit, bottom-up, packed", BMF_1BPP, 13, 3, false, XlateKind::kPalette, 1},
    {"4 bits, odd width", BMF_4BPP, 7, 3, true, XlateKind::kPalette, 0},
    {"4 bits, bottom-up, packed", BMF_4BPP, 7, 3, false, XlateKind::kPalette, 1},
    {"8 bits", BMF_8BPP, 9, 4, true, XlateKind::kPalette, 0},
    {"8 bits, bottom-up, packed", BMF_8BPP, 9, 4, false, XlateKind::kPalette, 1},
    {"16 bits as 555", BMF_16BPP, 5, 3, true, XlateKind::k555, 0},
    {"16 bits as 555, bottom-up, delta rows", BMF_16BPP, 5, 3, false, XlateKind::k555, 1},
    {"16 bits as 565", BMF_16BPP, 5, 3, true, XlateKind::k565, 0},
    {"16 bits as 565, bottom-up, delta rows", BMF_16BPP, 5, 3, false, XlateKind::k565, 1},
    {"24 bits in the device's order", BMF_24BPP, 7, 3, true, XlateKind::kNone, 0},
    {"24 bits, bottom-up, delta rows", BMF_24BPP, 7, 3, false, XlateKind::kNone, 1},
    {"24 bits with red and blue exchanged", BMF_24BPP, 7, 3, true, XlateKind::kSwap, 1},
    {"32 bits", BMF_32BPP, 5, 3, true, XlateKind::kFields32, 0},
    {"32 bits, bottom-up, delta rows", BMF_32BPP, 5, 3, false, XlateKind::kFields32, 1},
    {"32 bits with red and blue exchanged", BMF_32BPP, 5, 3, false, XlateKind::kSwap, 0},
};

INSTANTIATE_TEST_SUITE_P(Depths, BltRoundTrip, ::testing::ValuesIn(kRoundTrips));

// A photo-like image larger than one data block, with each compression:
// the lossless kinds give the pixels back, JPEG within a PSNR bound (red
// and blue exchanged would fall far below it).
class BltPhoto : public BlitTest, public ::testing::WithParamInterface<int> {};

// The photo takes 420 * 300 * 3 = 378000 bytes as 24-bit rows. The lossless cases need it to stay
// larger than one data block, as they expect more than one compression mode to be recorded.
constexpr LONG kPhotoWidth = 420;
constexpr LONG kPhotoHeight = 300;

Bytes Photo() {
  Bytes rows(static_cast<std::size_t>(kPhotoWidth) * kPhotoHeight * 3);
  for (LONG y = 0; y < kPhotoHeight; ++y)
    for (LONG x = 0; x < kPhotoWidth; ++x) {
      std::uint8_t* p = rows.data() + (static_cast<std::size_t>(y) * kPhotoWidth + x) * 3;
      // Smooth shading that changes every few rows, as scanned photos of
      // skies and walls do; the delta-row form pays off on it.
      const double band = y / 4;
      // The blue and red swings pass the ends of a byte: those samples clip.
      const auto sample = [](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); };
      // The band is an integer division, so four rows in a row come out identical. Blue runs
      // between 60 - 80 and 60 + 80 and clips at 0, red between 200 - 60 and 200 + 60 and clips at
      // 255; green stays within 38 to 218. Without the clamp the conversion to a byte would be
      // undefined for the samples outside it.
      p[0] = sample(60 + 50 * std::sin(x / 23.0) + 30 * std::cos(band / 5.0));   // blue
      p[1] = sample(128 + 90 * std::sin((x + 4 * band) / 41.0));                 // green
      p[2] = sample(200 - 40 * std::cos(x / 31.0) - 20 * std::sin(band / 3.0));  // red
    }
  return rows;
}

// Compares a decoded picture with the source rows over all three samples of every pixel, in
// decibels, higher being closer. With swapped set, the source is read as if red and blue were
// exchanged, which tells how such a mistake would score.
double Psnr(const blttest::Picture& p, const Bytes& bgr, bool swapped) {
  double sum = 0;
  for (LONG y = 0; y < kPhotoHeight; ++y)
    for (LONG x = 0; x < kPhotoWidth; ++x) {
      const std::uint8_t* s = bgr.data() + (static_cast<std::size_t>(y) * kPhotoWidth + x) * 3;
      const std::uint32_t rgb = p.Rgb(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      const int got[3] = {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
                          static_cast<int>(rgb & 0xFF)};
      // The source stores blue first, while the decoded value has red in its top byte, so source
      // byte 2 belongs to the first sample.
      const int want[3] = {swapped ? s[0] : s[2], s[1], swapped ? s[2] : s[0]};
      for (int i = 0; i < 3; ++i) sum += (got[i] - want[i]) * (got[i] - want[i]);
    }
  const double mse = sum / (3.0 * kPhotoWidth * kPhotoHeight);
  // Equal pictures have no error to divide by, so they get the fixed value 99, which the lossless
  // cases compare exactly. Otherwise a mean squared error of 100 gives 10 * log10(65025 / 100),
  // about 28.1.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST_P(BltPhoto, ComesBackWithEachCompression) {
  const int compression = GetParam();
  ddtest::SetSetting(pdev_, tarndraw::fid::kImageCompression, compression);
  ASSERT_TRUE(Begin());
  const Bytes rows = Photo();
  SURFOBJ* source = Bitmap(BMF_24BPP, kPhotoWidth, kPhotoHeight, rows, false);
  RECTL target{100, 100, 100 + kPhotoWidth, 100 + kPhotoHeight};
  POINTL origin{0, 0};
  // DrvCopyBits takes no raster operation, so the photo also covers the plain copy entry point,
  // where the round trips go through a blit.
  ASSERT_TRUE(DrvCopyBits(&surface_, source, nullptr, nullptr, &target, &origin));
  const auto ops = Finish();
  const auto pictures = Pictures(ops);
  ASSERT_EQ(1u, pictures.size());
  const blttest::Picture& p = pictures[0];
  ASSERT_EQ(static_cast<std::size_t>(kPhotoHeight), p.image.rows.size());
  const std::vector<std::uint8_t>& modes = p.image.compressModes;
  if (compression == 2) {
    // JPEG carries the whole photo under a single recorded mode, whereas the lossless kinds record
    // one for each of several blocks.
    EXPECT_EQ((std::vector<std::uint8_t>{xlenum::kJPEGCompression}), modes);
    EXPECT_GT(Psnr(p, rows, false), 28.0);
    // Shows that the photo is able to tell the channels apart: if this score came near 28 as well,
    // the bound above would prove nothing about their order.
    EXPECT_LT(Psnr(p, rows, true), 20.0);
  } else {
    EXPECT_GT(modes.size(), 1u);  // several blocks
    for (std::uint8_t m : modes)
      EXPECT_EQ(compression == 0 ? xlenum::kNoCompression : xlenum::kDeltaRowCompression, m);
    EXPECT_EQ(99.0, Psnr(p, rows, false));
  }
}

INSTANTIATE_TEST_SUITE_P(Compressions, BltPhoto, ::testing::Values(0, 1, 2));

// --- the emitters' cases ----------------------------------------------------------------------------

class BltEmit : public BlitTest {};

TEST_F(BltEmit, AReversedDestinationMirrorsTheRowsAtTheSmallerX) {
  ASSERT_TRUE(Begin());
  const Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};  // 3 x 2
  SURFOBJ* source = Bitmap(BMF_24BPP, 3, 2, rows);
  // Left is greater than right, which asks for a mirrored image 3 pixels wide. The cursor must
  // still go to the smaller x, 10, because the rows themselves are reversed.
  RECTL target{13, 5, 10, 7};
  POINTL origin{0, 0};
  ASSERT_TRUE(Blt(source, nullptr, target, origin, 0xCCCC));
  const auto ops = Finish();
  const Lines lines = Describe(ops);
  EXPECT_TRUE(Has(lines, "SetCursor Point=10,5"));
  const auto pictures = Pictures(ops);
  ASSERT_EQ(1u, pictures.size());
  // Two reversals meet here. The pixel order is mirrored, so 7, 8, 9 comes first, and blue-first
  // source bytes become red-first in the job, so it reads 9, 8, 7. The rows keep their order from
  // top to bottom.
  EXPECT_EQ((Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1}), pictures[0].image.rows[0]);
  EXPECT_EQ((Bytes{19, 18, 17, 16, 15, 14, 13, 12, 11}), pictures[0].image.rows[1]);
}

TEST_F(BltEmit, AFourBitSourceAtAnOddColumnStartsAtTheHighNibble) {
  ASSERT_TRUE(Begin());
  SURFOBJ* source = Bitmap(BMF_4BPP, 4, 1, Bytes{0x12, 0x34});
  std::vector<ULONG> colours(16);
  for (ULONG i = 0; i < 16; ++i) colours[i] = i * 0x111111;
  XLATEOBJ* xlate = Table(colours);
  RECTL target{0, 0, 3, 1};
  // Starting at column 1 skips the nibble 1 and leaves 2, 3, 4. They have to be shifted up by half
  // a byte, to 0x23 0x40, since an image row in the job begins at the top of its first byte. The
  // spare nibble is zero.
  POINTL origin{1, 0};
  ASSERT_TRUE(Blt(source, xlate, target, origin, 0xCCCC));
  const auto pictures = Pictures(Finish());
  ASSERT_EQ(1u, pictures.size());
  EXPECT_EQ((Bytes{0x23, 0x40}), pictures[0].image.rows[0]);
}

// Black and white only, and not a plain copy: the palette goes gray.
TEST_F(BltEmit, ABlackAndWhitePaletteNotCopiedPlainlyIsGray) {
  ASSERT_TRUE(Begin());
  SURFOBJ* source = Bitmap(BMF_8BPP, 4, 1, Bytes{0, 1, 1, 0});
  XLATEOBJ* xlate = Table({0x000000, 0xFFFFFF});
  RECTL target{0, 0, 4, 1};
  POINTL origin{0, 0};
  // 0x8888 combines the source with the page by AND, where 0xCCCC would simply copy it. That is
  // what makes this blit differ from a plain copy of the same palette.
  ASSERT_TRUE(Blt(source, xlate, target, origin, 0x8888));
  const auto ops = Finish();
  const Lines lines = Describe(ops);
  // The gray palette has one byte for each of the 256 indexes that 8 bits can hold, although the
  // translation names just two colours.
  EXPECT_TRUE(Has(lines, "SetColorSpace ColorSpace=1 PaletteDepth=2 PaletteData=[256]"));
  EXPECT_TRUE(Has(lines, "BeginImage ColorMapping=1 ColorDepth=2 SourceWidth=4 SourceHeight=1 DestinationSize=4,1"));
  const auto pictures = Pictures(ops);
  ASSERT_EQ(1u, pictures.size());
  EXPECT_EQ(0x000000u, pictures[0].Rgb(0, 0));
  EXPECT_EQ(0xFFFFFFu, pictures[0].Rgb(1, 0));
}

TEST_F(BltEmit, AOneBitBlackAndWhiteSourceOverASolidBrushIsTwoTone) {
  ASSERT_TRUE(Begin());
  SURFOBJ* source = Bitmap(BMF_1BPP, 8, 1, Bytes{0xA5});
  XLATEOBJ* xlate = Table({0xFFFFFF, 0x000000});  // index 0 is white
  BRUSHOBJ* brush = Solid(0x00FF00);
  RECTL target{0, 0, 8, 1};
  POINTL origin{0, 0};
  // This operation leaves the page alone where the source is white and paints the brush where it
  // is black. With index 0 white, the set bits of 0xA5, at pixels 0, 2, 5 and 7, are the black
  // ones.
  ASSERT_TRUE(Blt(source, xlate, target, origin, 0xB8B8, brush));
  const auto ops = Finish();
  const Lines lines = Describe(ops);
  // A 1-bit source keeps its bits; the palette says which is white.
  EXPECT_TRUE(Has(lines, "SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=255,255,255,0,0,0"));
  EXPECT_TRUE(Has(lines, "BeginImage ColorMapping=1 ColorDepth=0 SourceWidth=8 SourceHeight=1 DestinationSize=8,1"));
  const auto pictures = Pictures(ops);
  ASSERT_EQ(1u, pictures.size());
  // Turning the bits round and the palette with them would look the same on paper, so the raw byte
  // is checked as well as the colour of pixel 1.
  EXPECT_EQ((Bytes{0xA5}), pictures[0].image.rows[0]);
  EXPECT_EQ(0xFFFFFFu, pictures[0].Rgb(1, 0));
}

// A gray job's colour state turns images gray: direct images become one
// byte a pixel, packed as RLE by the lossless kind; indexed ones get a gray
// palette.
TEST_F(BltEmit, AGrayJobSendsGrayImages) {
  // The colour state is made when the document starts, so the gray setting has to be in place
  // before Begin.
  ddtest::SetSetting(pdev_, tarndraw::fid::kColourMode, 1);
  ddtest::SetSetting(pdev_, tarndraw::fid::kImageCompression, 1);
  ASSERT_TRUE(Begin());
  Bytes rows(16 * 4 * 3, 0);
  for (std::size_t i = 0; i < rows.size(); i += 3) rows[i + 2] = 200;  // red
  SURFOBJ* rgb = Bitmap(BMF_24BPP, 16, 4, rows);
  SURFOBJ* indexed = Bitmap(BMF_8BPP, 4, 1, Bytes{0, 1, 1, 0});
  XLATEOBJ* xlate = Table({0x0000FF, 0x00FF00});
  ASSERT_TRUE(Blt(rgb, nullptr, RECTL{0, 0, 16, 4}, POINTL{0, 0}, 0xCCCC));
  ASSERT_TRUE(Blt(indexed, xlate, RECTL{0, 10, 4, 11}, POINTL{0, 0}, 0xCCCC));
  const auto ops = Finish();
  const auto pictures = Pictures(ops);
  ASSERT_EQ(2u, pictures.size());
  EXPECT_EQ(xlenum::kGray, pictures[0].image.colorSpace);
  EXPECT_EQ(xlenum::kDirectPixel, pictures[0].image.colorMapping);
  // One byte for each of the 16 pixels, where colour rows would take 48.
  EXPECT_EQ(16u, pictures[0].image.rowBytes);
  EXPECT_EQ((std::vector<std::uint8_t>{xlenum::kRLECompression}), pictures[0].image.compressModes);
  // The exact weights are left open: a pure red of 200 has to come out darker than 200 but not
  // black.
  const std::uint32_t level = pictures[0].Rgb(0, 0) & 0xFF;
  EXPECT_GT(level, 0u);
  EXPECT_LT(level, 200u);
  EXPECT_EQ(pictures[0].Rgb(0, 0), pictures[0].Rgb(15, 3));
  EXPECT_EQ(xlenum::kIndexedPixel, pictures[1].image.colorMapping);
  EXPECT_EQ(1u, pictures[1].paletteComponents);
  EXPECT_EQ(256u, pictures[1].palette.size());
  // The blue and green entries must stay apart as grays; a palette that lost its colours would
  // make them equal.
  EXPECT_NE(pictures[1].Rgb(0, 0), pictures[1].Rgb(1, 0));
}

// On a page turned by 90 degrees an image larger than 64 pixels both ways
// is turned with it; one of 64 pixels is not.
TEST_F(BltEmit, ImagesTurnWithTheirPageAbove64Pixels) {
  ASSERT_TRUE(Begin());
  // The angle is set straight on the job after the start, so the page itself was begun unturned
  // and the emitter has to write the rotation around the image.
  pdev_->job.pageRotationAngle = 90;
  if (pdev_->rotateBuffer == nullptr) pdev_->rotateBuffer = img_RotateBufferCreate();
  auto photo = [&](LONG w, LONG h) {
    Bytes rows(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 7);
    return rows;
  };
  const Bytes small = photo(64, 200), large = photo(65, 200);
  ASSERT_TRUE(Blt(Bitmap(BMF_24BPP, 64, 200, small), nullptr, RECTL{100, 50, 164, 250}, POINTL{0, 0}, 0xCCCC));
  // What came before the mark is left out of the operators Finish returns, so a single picture is
  // expected further down although two are drawn.
  ASSERT_TRUE(Mark());
  ASSERT_EQ(0, xl_InvalidateStateCache(pdev_));  // the colour space is written again for the decoder
  ASSERT_TRUE(Blt(Bitmap(BMF_24BPP, 65, 200, large), nullptr, RECTL{100, 50, 165, 250}, POINTL{0, 0}, 0xCCCC));
  const auto ops = Finish();
  const Lines lines = Describe(ops);
  EXPECT_TRUE(Has(lines, "SetPageRotation PageAngle=90"));
  // Turning by 90 degrees makes the negated bottom edge the new x and the left edge the new y: the
  // target from 100,50 to 165,250 starts at -250,100. Width and height change places with it, 65 x
  // 200 becoming 200 x 65.
  EXPECT_TRUE(Has(lines, "SetCursor Point=-250,100"));
  EXPECT_TRUE(Has(lines, "BeginImage ColorMapping=0 ColorDepth=2 SourceWidth=200 SourceHeight=65 DestinationSize=200,65"));
  // 90 and 270 make a full turn, so what is drawn next finds the page as it was.
  EXPECT_EQ("SetPageRotation PageAngle=270", lines.back());
  const auto pictures = Pictures(ops);
  ASSERT_EQ(1u, pictures.size());
  // Column i of row j goes to row i, column height - 1 - j.
  for (std::uint32_t j : {0u, 7u, 199u})
    for (std::uint32_t i : {0u, 30u, 64u}) {
      // The chosen rows and columns include the first and last of each. The last source pixel,
      // column 64 of row 199, must land in column 0 of row 64.
      const std::uint8_t* p = large.data() + (static_cast<std::size_t>(j) * 65 + i) * 3;
      EXPECT_EQ((static_cast<std::uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0], pictures[0].Rgb(199 - j, i));
    }
}

TEST_F(BltEmit, AnImageOf64PixelsStaysUnturned) {
  ASSERT_TRUE(Begin());
  pdev_->job.pageRotationAngle = 90;
  if (pdev_->rotateBuffer == nullptr) pdev_->rotateBuffer = img_RotateBufferCreate();
  // The height of 200 is well past the limit, but both sides have to exceed 64 before an image is
  // turned, and the width does not.
  ASSERT_TRUE(Blt(Bitmap(BMF_24BPP, 64, 200, Bytes(64 * 200 * 3, 9)), nullptr, RECTL{100, 50, 164, 250},
                  POINTL{0, 0}, 0xCCCC));
  const Lines lines = Written();
  for (const std::string& line : lines) EXPECT_EQ(std::string::npos, line.find("SetPageRotation")) << line;
  EXPECT_TRUE(Has(lines, "BeginImage ColorMapping=0 ColorDepth=2 SourceWidth=64 SourceHeight=200 DestinationSize=64,200"));
}

// A deep photograph drawn smaller than its pixels goes out reduced to the
// down-sampling limit; a palette image is never reduced.
TEST_F(BltEmit, DeepPhotographsAreReducedToTheLimit) {
  ddtest::SetSetting(pdev_, tarndraw::fid::kDownsampling, 1);
  ddtest::SetSetting(pdev_, tarndraw::fid::kDownsampleLimit, 150);
  ASSERT_TRUE(Begin());
  const int dpi = gd_GetSettingShort(pdev_, tarndraw::fid::kResolution);
  // Drawn one source pixel to a device pixel, the photograph has the printer's own resolution, so
  // it is above the limit of 150 just when the printer is.
  ASSERT_GT(dpi, 150);
  constexpr LONG kSide = 400;
  Bytes rows(kSide * kSide * 3);
  for (std::size_t i = 0; i < rows.size(); i += 3) {
    rows[i] = 10;
    rows[i + 1] = 120;
    rows[i + 2] = 230;
  }
  ASSERT_TRUE(Blt(Bitmap(BMF_24BPP, kSide, kSide, rows), nullptr, RECTL{0, 0, kSide, kSide}, POINTL{0, 0}, 0xCCCC));
  SURFOBJ* indexed = Bitmap(BMF_8BPP, kSide, 4, Bytes(kSide * 4, 1));
  ASSERT_TRUE(Blt(indexed, Table({0, 0xFF0000}), RECTL{0, 500, kSide, 504}, POINTL{0, 0}, 0xCCCC));
  const auto pictures = Pictures(Finish());
  ASSERT_EQ(2u, pictures.size());
  // At 600 dpi this is 400 * 150 / 600 = 100 pixels a side. The resolution is read from the
  // settings so that the test holds for other defaults.
  const std::uint32_t side = static_cast<std::uint32_t>(kSide * 150 / dpi);
  EXPECT_EQ(side, pictures[0].image.width);
  EXPECT_EQ(side, pictures[0].image.height);
  ASSERT_EQ(side, pictures[0].image.rows.size());
  // Every pixel is the same 10, 120, 230, so any correct averaging returns 0xE6780A. The last
  // corner is checked too, where a reducer that stops a row or column early would show.
  EXPECT_EQ(0xE6780Au, pictures[0].Rgb(0, 0));
  EXPECT_EQ(0xE6780Au, pictures[0].Rgb(side - 1, side - 1));
  // The palette image keeps its 400 columns: its samples are indexes, and averaging those would
  // not average the colours.
  EXPECT_EQ(static_cast<std::uint32_t>(kSide), pictures[1].image.width);
}

// Whichever allocation fails, a reduced photograph is sent whole: reduced,
// at source size when the reducer lost a row, or not at all.
TEST_F(BltEmit, AReducerOutOfMemorySendsTheImageWhole) {
  ddtest::SetSetting(pdev_, tarndraw::fid::kDownsampling, 1);
  ddtest::SetSetting(pdev_, tarndraw::fid::kDownsampleLimit, 150);
  ASSERT_TRUE(Begin());
  constexpr LONG kSide = 120;
  Bytes rows(kSide * kSide * 3);
  // Dividing by 3 gives the pixel number and the remainder its column, since a row is exactly
  // kSide pixels long.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i / 3 % kSide);
  SURFOBJ* source = Bitmap(BMF_24BPP, kSide, kSide, rows);
  auto blit = [&] { return Blt(source, nullptr, RECTL{0, 0, kSide, kSide}, POINTL{0, 0}, 0xCCCC); };
  // A first blit with no failure counts the allocations one image needs. The loop then repeats the
  // blit once for each of them, failing the first, the second and so on, so no allocation on that
  // path goes untried.
  imgtest::FailAllocation(0);
  ASSERT_TRUE(blit());
  const int allocations = imgtest::Allocations();
  ASSERT_GT(allocations, 2);
  int drawn = 1;
  for (int n = 1; n <= allocations; ++n) {
    imgtest::FailAllocation(n);
    drawn += blit() ? 1 : 0;
  }
  imgtest::FailAllocation(0);
  const auto pictures = Pictures(Finish());
  // The count starts at 1 for the clean blit and grows with each later one that reports success.
  // Equality means a blit that failed left no image behind and one that succeeded left exactly
  // one.
  ASSERT_EQ(static_cast<std::size_t>(drawn), pictures.size());
  bool full = false;
  for (const blttest::Picture& p : pictures) {
    EXPECT_EQ(p.image.height, p.image.rows.size());
    // Either reduced, to 120 * 150 / 600 = 30 columns, or at the source's 120. The fixed 600
    // relies on the default resolution.
    EXPECT_TRUE(p.image.width == kSide * 150 / 600 || p.image.width == kSide) << p.image.width;
    full = full || p.image.width == kSide;
    // Column x of the source holds x in every byte.
    if (p.image.width == kSide) {
      // Column 55 is 0x37 in all three bytes. Reading it from the last row shows that the fallback
      // sent the picture to its end.
      EXPECT_EQ(0x373737u, p.Rgb(55, kSide - 1));
    }
  }
  // At least one failure must have led to the source size, or the check of the fallback above
  // would never have run.
  EXPECT_TRUE(full);
}

// A 16-bit source goes out as 24-bit rows, half as large again: rows past
// what an image record can count (4 GiB) are refused before any is copied,
// never truncated to a shorter buffer. The source is a surface of another
// driver's making: only its description is read.
TEST_F(BltEmit, AnImageWhoseRowsCannotBeCountedIsRefusedBeforeCopying) {
  ASSERT_TRUE(Begin());
  // The sizes lie on both sides of what 32 bits can count. 40000 * 40000 * 3 is 4800000000, which
  // truncated would pass as 505032704 bytes. 37837 * 3 is 113511 bytes a row and 4294915707 in
  // all, 51589 short of 2^32, so one more row would go past it.
  struct Case {
    const char* what;
    LONG side;
    bool refused;
  } cases[] = {
      {"40000 x 40000: 4.8 GB of RGB rows", 40000, true},
      {"37837 x 37837: one row short of 4 GiB", 37837, false},
  };
  for (const Case& c : cases) {
    // Eight bytes stand behind the whole surface. That is enough because the large copy is never
    // made: one case is refused first and the other has its allocation fail.
    BYTE pixels[8] = {};
    SURFOBJ source{};
    source.sizlBitmap = SIZEL{c.side, c.side};
    source.iBitmapFormat = BMF_16BPP;
    source.iType = STYPE_BITMAP;
    source.fjBitmap = BMF_TOPDOWN;
    source.pvBits = source.pvScan0 = pixels;
    source.lDelta = 0;  // every row reads the same pixels
    const RECTL target{0, 0, c.side, c.side};
    const float matrix[6] = {1, 0, 0, 1, 0, 0};
    imgtest::FailAllocation(1);  // the copy of the rows may not be had either way
    const int rc = img_EmitImage(pdev_, &source, nullptr, BltExtent{c.side, c.side}, POINTL{0, 0}, POINTL{0, 0},
                                 &target, Kind(PAL_BGR), matrix, nullptr, nullptr, 1);
    // Read before FailAllocation is called again, as the tests rely on that call to begin a new
    // count.
    const int allocations = imgtest::Allocations();
    imgtest::FailAllocation(0);
    // Both cases return 0, the one for its size and the other for lack of memory, so the number of
    // allocations is what tells them apart.
    EXPECT_EQ(0, rc) << c.what;
    // A refused image asks for no memory; one that can be held tries to copy its rows.
    EXPECT_EQ(c.refused ? 0 : 1, allocations) << c.what;
  }
  // Neither failure may leave a half-written image in the job.
  EXPECT_EQ((Lines{}), Written());
}

// A missing source counts as nothing to draw, not as an error: the result is 1, where an image
// that could not be sent gives 0.
TEST_F(BltEmit, WithoutASourceNothingIsWrittenAndItSucceeds) {
  ASSERT_TRUE(Begin());
  const RECTL target{0, 0, 4, 4};
  const float matrix[6] = {1, 0, 0, 1, 0, 0};
  EXPECT_EQ(1, img_EmitImage(pdev_, nullptr, nullptr, BltExtent{4, 4}, POINTL{0, 0}, POINTL{0, 0}, &target, nullptr,
                             matrix, nullptr, nullptr, 1));
  EXPECT_EQ((Lines{}), Written());
}

}  // namespace
