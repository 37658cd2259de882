// The bitmap file loader: every depth and header kind into one packed DIB
// layout, greying asked for per call, and hostile files refused with one
// warning per path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnui/bitmap_file.h"

namespace {

using uitest::BmpShape;
using uitest::BuildBmp;
using uitest::PatternRows;

// Runs stp_LoadBitmapFile against bitmap files built in memory and checks the packed DIB it
// returns: a 40-byte header, then the colour table or the three masks, then the rows. The fixture
// installs a sample driver under a temporary root and writes pictures to Windows paths mapped to
// host files. Tests build a shape, write it, load it and compare bytes at known offsets. Message
// boxes are recorded so that warnings can be counted; a failing path is reported once, so tests
// that expect a warning need a path not used before.
class BitmapFile : public ::testing::Test {
 protected:
  void SetUp() override {
    tarn::testing::SampleDriverSetup setup;
    setup.resourceFile = true;
    setup.installPrinter = false;
    driver_ = std::make_unique<tarn::testing::SampleDriver>(root_, setup);
    // driver_ is set before this assertion because gtest still runs TearDown after a fatal failure
    // here, and TearDown calls through the pointer.
    ASSERT_EQ(driver_->Install(), "");
  }
  void TearDown() override { driver_->Remove(); }

  // The name is widened character by character, so it has to be ASCII. Calls with the same name
  // overwrite one file.
  std::u16string Write(const std::vector<std::uint8_t>& bytes, const std::string& name = "stamp") {
    const std::u16string path = u"C:\\pictures\\" + std::u16string(name.begin(), name.end()) + u".bmp";
    std::string host;
    EXPECT_TRUE(tarn_MapPath(path.c_str(), host));
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is handed back.
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Declared before driver_, which is built from it, so that it is destroyed after the driver.
  tarn::testing::TempRoot root_;
  std::unique_ptr<tarn::testing::SampleDriver> driver_;
  tarn::testing::MessageBoxRecorder boxes_;
};

// Needs at least 40 bytes in dib, so callers assert that the load succeeded first.
BITMAPINFOHEADER HeaderOf(const std::vector<std::uint8_t>& dib) {
  BITMAPINFOHEADER h{};
  std::memcpy(&h, dib.data(), sizeof h);
  return h;
}

TEST_F(BitmapFile, EveryDepthBothRowOrdersLoads) {
  struct Case {
    WORD bits;
    std::size_t colours;  // table entries written
  } cases[] = {{1, 2}, {4, 16}, {8, 256}, {8, 5}, {16, 0}, {24, 0}, {32, 0}, {24, 3}};
  // The pairs {8, 5} and {24, 3} cover a table shorter than the depth allows and a palette on a
  // depth that does not index one; both must keep their count.
  for (const auto& c : cases) {
    // A negative height marks top-down rows. The loader has to keep both the sign and the stored
    // row order, so the rows are compared unflipped in either round.
    for (LONG height : {3, -3}) {
      BmpShape s;
      s.bits = c.bits;
      // Five pixels leave padding at the depths below 32: at 24 bits, 15 bytes are padded to 16.
      s.width = 5;
      s.height = height;
      s.colours = uitest::Palette(c.colours);
      const auto rows = PatternRows(s);
      std::vector<std::uint8_t> dib;
      const auto what = std::to_string(c.bits) + " bits, " + std::to_string(c.colours) + " colours, height " +
                        std::to_string(height);
      ASSERT_TRUE(stp_LoadBitmapFile(Write(BuildBmp(s, rows)).c_str(), nullptr, false, &dib)) << what;
      const auto h = HeaderOf(dib);
      EXPECT_EQ(h.biSize, 40u) << what;
      EXPECT_EQ(h.biHeight, height) << what;
      EXPECT_EQ(h.biSizeImage, rows.size()) << what;  // filled in
      EXPECT_EQ(h.biClrUsed, c.colours) << what;
      EXPECT_EQ(stp_GetDibColorTableSize(h), c.colours * 4) << what;
      // With 8 bits, 5 colours and 3 rows of 8 bytes this is 40 + 20 + 24 = 84. The exact size is
      // also what lets the row comparison below count back from the end.
      ASSERT_EQ(dib.size(), 40 + c.colours * 4 + rows.size()) << what;
      if (c.colours) {
        EXPECT_EQ(0, std::memcmp(dib.data() + 40, s.colours.data(), c.colours * 4)) << what;
      }
      EXPECT_TRUE(std::equal(rows.begin(), rows.end(), dib.end() - static_cast<std::ptrdiff_t>(rows.size()))) << what;
    }
  }
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
}

// A core header is 12 bytes, is followed by three-byte colour entries and has no field for a
// colour count, so 8 bits implies a full table of 256.
TEST_F(BitmapFile, CoreHeaderIsWidened) {
  for (WORD bits : {8, 24}) {
    BmpShape s;
    s.core = true;
    s.bits = bits;
    s.width = 3;
    s.height = 2;
    s.colours = uitest::Palette(bits == 8 ? 256 : 0);
    const auto rows = PatternRows(s);
    std::vector<std::uint8_t> dib;
    ASSERT_TRUE(stp_LoadBitmapFile(Write(BuildBmp(s, rows)).c_str(), nullptr, false, &dib)) << bits;
    const auto h = HeaderOf(dib);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 3);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, bits);
    EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
    // Resolution has no source in a core header and comes out as 0, while the colour counts are
    // written explicitly: 256 for 8 bits, 0 for 24.
    EXPECT_EQ(h.biXPelsPerMeter, 0);
    EXPECT_EQ(h.biClrUsed, s.colours.size());
    EXPECT_EQ(h.biClrImportant, s.colours.size());
    ASSERT_EQ(dib.size(), 40 + s.colours.size() * 4 + rows.size());
    // Entries grow from three bytes to four, and the added byte must be 0. At 24 bits the table is
    // empty and the loop does not run.
    for (std::size_t i = 0; i < s.colours.size(); ++i) {
      RGBQUAD q;
      std::memcpy(&q, dib.data() + 40 + i * 4, 4);
      EXPECT_EQ(q.rgbBlue, s.colours[i].rgbBlue);
      EXPECT_EQ(q.rgbGreen, s.colours[i].rgbGreen);
      EXPECT_EQ(q.rgbRed, s.colours[i].rgbRed);
      EXPECT_EQ(q.rgbReserved, 0);
    }
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), dib.end() - static_cast<std::ptrdiff_t>(rows.size())));
  }
}

TEST_F(BitmapFile, BitfieldMasksFollowTheHeader) {
  struct Case {
    WORD bits;
    // With a 40-byte header the masks sit behind it; the 108 and 124-byte forms hold them as
    // fields at that same offset. The result has one layout for both: 40 bytes of header, 12 of
    // masks, rows from byte 52.
    DWORD headerSize;
    std::uint32_t masks[3];
    bool offBits;
  } cases[] = {{16, 40, {0xF800, 0x07E0, 0x001F}, true},
               {32, 40, {0xFF0000, 0xFF00, 0xFF}, false},
               {32, 108, {0xFF, 0xFF00, 0xFF0000}, true},
               {16, 124, {0x7C00, 0x03E0, 0x001F}, true}};
  for (const auto& c : cases) {
    BmpShape s;
    s.bits = c.bits;
    s.headerSize = c.headerSize;
    s.fields = true;
    std::memcpy(s.masks, c.masks, sizeof s.masks);
    s.offBits = c.offBits;
    const auto rows = PatternRows(s);
    std::vector<std::uint8_t> dib;
    ASSERT_TRUE(stp_LoadBitmapFile(Write(BuildBmp(s, rows)).c_str(), nullptr, false, &dib)) << c.headerSize;
    const auto h = HeaderOf(dib);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(stp_GetDibColorTableSize(h), 12u);
    ASSERT_EQ(dib.size(), 40 + 12 + rows.size());
    // Masks are compared as written, so the case with red in the low byte shows that the channel
    // order is not normalised.
    EXPECT_EQ(0, std::memcmp(dib.data() + 40, c.masks, 12));
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), dib.begin() + 52));
  }
}

TEST_F(BitmapFile, GreyIsAskedForPerCall) {
  // Palette: a coloured entry turns grey with its fourth byte 0; a grey one
  // stays as it is.
  BmpShape pal;
  pal.bits = 8;
  pal.colours = {RGBQUAD{50, 100, 200, 9}, RGBQUAD{77, 77, 77, 5}};
  const auto palFile = Write(BuildBmp(pal, PatternRows(pal)), "palette");
  std::vector<std::uint8_t> dib;
  ASSERT_TRUE(stp_LoadBitmapFile(palFile.c_str(), nullptr, true, &dib));
  // The weights 85, 86 and 85 add up to 256, so the shift by 8 divides by their sum: 21250 + 8600
  // = 29850, and 29850 >> 8 is 116.
  const std::uint8_t g = ((200 + 50) * 85 + 100 * 86) >> 8;
  EXPECT_EQ(g, 116);
  EXPECT_EQ(std::vector<std::uint8_t>(dib.begin() + 40, dib.begin() + 48),
            (std::vector<std::uint8_t>{g, g, g, 0, 77, 77, 77, 5}));
  // The same file without the flag: colours as stored (no flag stays set).
  ASSERT_TRUE(stp_LoadBitmapFile(palFile.c_str(), nullptr, false, &dib));
  EXPECT_EQ(std::vector<std::uint8_t>(dib.begin() + 40, dib.begin() + 48),
            (std::vector<std::uint8_t>{50, 100, 200, 9, 77, 77, 77, 5}));

  // 24 bits, 3 pixels a row (9 bytes and 3 of padding): every row grey, the
  // padding untouched.
  BmpShape rgb;
  rgb.bits = 24;
  rgb.width = 3;
  rgb.height = 2;
  // Pixels are stored blue, green, red. The second row starts at byte 12, not 9, so greying that
  // ignored the padding would change the wrong bytes there.
  std::vector<std::uint8_t> rows = {50, 100, 200, 9, 9, 9, 0, 0, 255, 0xA1, 0xA2, 0xA3,
                                    255, 0, 0, 1, 2, 3, 7, 7, 7, 0xB1, 0xB2, 0xB3};
  ASSERT_TRUE(stp_LoadBitmapFile(Write(BuildBmp(rgb, rows), "rgb").c_str(), nullptr, true, &dib));
  // The shift drops the fraction: 255 * 85 = 21675 gives 84, and the pixel 1, 2, 3 gives 512 >> 8
  // = 2.
  const std::uint8_t red = (255 * 85) >> 8, blue = (255 * 85) >> 8, mixed = ((3 + 1) * 85 + 2 * 86) >> 8;
  const std::vector<std::uint8_t> greyRows = {g,    g,    g,    9,    9,    9,     red, red, red,  0xA1, 0xA2, 0xA3,
                                              blue, blue, blue, mixed, mixed, mixed, 7,   7,   7,    0xB1, 0xB2, 0xB3};
  EXPECT_EQ(std::vector<std::uint8_t>(dib.begin() + 40, dib.end()), greyRows);

  // 16 and 32 bits through their masks: the channels' shares averaged.
  struct Masked {
    WORD bits;
    bool fields;
    std::uint32_t masks[3];
    // The expected grey is the mean share, scaled to the width of the channel. Full red alone is a
    // third, so in 5-6-5 the 31 becomes 10 and the 63 becomes 21. With the zero mask two of three
    // shares are full, so 255 becomes 170 (0xAA), and the low byte, which no mask covers, stays
    // 0xFF.
    std::uint32_t pixel, grey;
  } masked[] = {
      {16, false, {}, 31u << 10, (10u << 10) | (10u << 5) | 10u},                       // 555, red only
      {16, true, {0xF800, 0x07E0, 0x001F}, 0xF800, (10u << 11) | (21u << 5) | 10u},     // 565
      {32, false, {}, 0xAAFF0000, 0xAA555555},                                          // bits outside kept
      {32, true, {0xFF0000, 0xFF00, 0}, 0x00FFFFFF, 0x00AAAAFF},                        // a zero mask counts 0
      {16, false, {}, 0x7FFF, 0x7FFF},                                                  // white stays white
  };
  for (const auto& m : masked) {
    BmpShape s;
    s.bits = m.bits;
    s.width = 1;
    s.height = 1;
    s.fields = m.fields;
    std::memcpy(s.masks, m.masks, sizeof s.masks);
    // Rows are padded to four bytes, so a 16-bit pixel fills the first two and the rest is
    // padding.
    std::vector<std::uint8_t> px(4, 0);
    std::memcpy(px.data(), &m.pixel, m.bits / 8);
    const auto path = Write(BuildBmp(s, px), "masked");
    ASSERT_TRUE(stp_LoadBitmapFile(path.c_str(), nullptr, true, &dib)) << std::hex << m.pixel;
    // Cleared because the 16-bit cases copy in just two bytes; the upper half must be 0 for the
    // comparison with a 32-bit value.
    std::uint32_t out = 0;
    std::memcpy(&out, dib.data() + 40 + (m.fields ? 12 : 0), m.bits / 8);
    EXPECT_EQ(out, m.grey) << std::hex << m.pixel;
    ASSERT_TRUE(stp_LoadBitmapFile(path.c_str(), nullptr, false, &dib));
    std::memcpy(&out, dib.data() + 40 + (m.fields ? 12 : 0), m.bits / 8);
    EXPECT_EQ(out, m.pixel);
  }

  // A 24-bit picture with a palette keeps its pixels (only the table greys).
  BmpShape withPalette = rgb;
  withPalette.colours = {RGBQUAD{50, 100, 200, 0}};
  ASSERT_TRUE(stp_LoadBitmapFile(Write(BuildBmp(withPalette, rows), "rgbpal").c_str(), nullptr, true, &dib));
  // One table entry of four bytes moves the rows from byte 40 to byte 44.
  EXPECT_EQ(std::vector<std::uint8_t>(dib.begin() + 44, dib.end()), rows);
}

TEST_F(BitmapFile, HostileFilesAreRefusedWithOneWarningPerPath) {
  struct Case {
    const char* what;
    // Counted from the start of the file, whose own header takes 14 bytes: 14 + 4 is the width, 14
    // + 8 the height, 14 + 20 the image size, and 10 the offset of the rows.
    std::size_t at;  // first byte changed
    // The truncation cases write 'B' over the 'B' already there, so the cut is the sole change.
    std::vector<std::uint8_t> value;
    std::size_t keep;  // bytes of the file kept (0: all)
    UINT message;
  } cases[] = {
      {"not BM", 0, {'X'}, 0, tarnui::kIdsBitmapCannotOpen},
      {"file header cut", 0, {'B'}, 10, tarnui::kIdsBitmapUnreadable},
      {"info header cut", 0, {'B'}, 30, tarnui::kIdsBitmapUnreadable},
      {"header size 20", 14, {20, 0, 0, 0}, 0, tarnui::kIdsBitmapUnreadable},
      {"header size 64", 14, {64, 0, 0, 0}, 0, tarnui::kIdsBitmapUnreadable},
      {"two planes", 14 + 12, {2, 0}, 0, tarnui::kIdsBitmapUnreadable},
      {"2 bits", 14 + 14, {2, 0}, 0, tarnui::kIdsBitmapUnreadable},
      {"0 bits", 14 + 14, {0, 0}, 0, tarnui::kIdsBitmapUnreadable},
      {"run-length compressed", 14 + 16, {1, 0, 0, 0}, 0, tarnui::kIdsBitmapUnreadable},
      {"bit fields on 8 bits", 14 + 16, {3, 0, 0, 0}, 0, tarnui::kIdsBitmapUnreadable},
      {"zero width", 14 + 4, {0, 0, 0, 0}, 0, tarnui::kIdsBitmapUnreadable},
      {"negative width", 14 + 4, {0xFF, 0xFF, 0xFF, 0xFF}, 0, tarnui::kIdsBitmapUnreadable},
      {"zero height", 14 + 8, {0, 0, 0, 0}, 0, tarnui::kIdsBitmapUnreadable},
      {"smallest height", 14 + 8, {0, 0, 0, 0x80}, 0, tarnui::kIdsBitmapUnreadable},
      {"rows overflow", 14 + 4, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}, 0, tarnui::kIdsBitmapUnreadable},
      {"rows beyond the file", 14 + 4, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0}, 0, tarnui::kIdsBitmapUnreadable},
      {"more colours than 8 bits hold", 14 + 32, {0x01, 0x01, 0, 0}, 0, tarnui::kIdsBitmapUnreadable},
      {"colours beyond the file", 14 + 32, {0xFF, 0, 0, 0}, 0, tarnui::kIdsBitmapUnreadable},
      {"image size below the rows", 14 + 20, {1, 0, 0, 0}, 0, tarnui::kIdsBitmapUnreadable},
      {"image size beyond the file", 14 + 20, {0, 0, 1, 0}, 0, tarnui::kIdsBitmapUnreadable},
      {"rows cut short", 0, {'B'}, 14 + 40 + 16 + 11, tarnui::kIdsBitmapUnreadable},
      {"rows offset past the end", 10, {0xFF, 0xFF, 0, 0}, 0, tarnui::kIdsBitmapUnreadable},
      {"rows offset inside the colours", 10, {60, 0, 0, 0}, 0, tarnui::kIdsBitmapUnreadable},
  };
  // The starting file has 86 bytes: 14 + 40 of headers, 4 colours of 4 bytes, and 2 rows of 8.
  // That puts a rows offset of 60 inside the table (54 to 69), and a cut at 81 leaves 11 of the 16
  // row bytes.
  BmpShape s;
  s.bits = 8;
  s.width = 5;
  s.height = 2;
  s.colours = uitest::Palette(4);
  const auto good = BuildBmp(s, PatternRows(s));
  int n = 0;
  for (const auto& c : cases) {
    auto file = good;
    std::copy(c.value.begin(), c.value.end(), file.begin() + static_cast<std::ptrdiff_t>(c.at));
    if (c.keep) file.resize(c.keep);
    // A number in the name gives the case its own path; with a shared one, the once-per-path rule
    // would silence the later cases.
    const auto path = Write(file, "hostile" + std::to_string(n++));
    // Filled beforehand to show that a refused load empties the vector instead of leaving old
    // bytes in it.
    std::vector<std::uint8_t> dib = {1, 2, 3};
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    EXPECT_FALSE(stp_LoadBitmapFile(path.c_str(), nullptr, false, &dib)) << c.what;
    EXPECT_TRUE(dib.empty()) << c.what;
    // Once more: the same failure is not reported again.
    EXPECT_FALSE(stp_LoadBitmapFile(path.c_str(), nullptr, false, &dib)) << c.what;
    const auto log = tarnplat::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u) << c.what;
    EXPECT_EQ(log[0].caption, u"Watermark picture");
    EXPECT_EQ(log[0].type, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_NE(log[0].text.find(path), std::u16string::npos) << c.what;
    // Caption and type are expected to be the same for both messages, so the wording is what tells
    // which one was shown.
    const bool cannotOpen = log[0].text.find(u"cannot be opened") != std::u16string::npos;
    EXPECT_EQ(cannotOpen, c.message == tarnui::kIdsBitmapCannotOpen) << c.what;
  }
  // A missing file: the open warning, once; another path warns again.
  tarnplat::ResetMessageBoxes();
  tarnplat::StartRecordingMessageBoxes();
  std::vector<std::uint8_t> dib;
  EXPECT_FALSE(stp_LoadBitmapFile(u"C:\\pictures\\missing.bmp", nullptr, false, &dib));
  EXPECT_FALSE(stp_LoadBitmapFile(u"C:\\pictures\\missing.bmp", nullptr, false, &dib));
  EXPECT_FALSE(stp_LoadBitmapFile(u"C:\\pictures\\gone.bmp", nullptr, false, &dib));
  const auto log = tarnplat::MessageBoxLog();
  // Three failed loads leave two entries: missing.bmp is reported on its first load alone,
  // gone.bmp once.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].text.find(u"missing.bmp"), std::u16string::npos);
  EXPECT_NE(log[1].text.find(u"gone.bmp"), std::u16string::npos);
  // No path at all is no file: nothing shown.
  EXPECT_FALSE(stp_LoadBitmapFile(u"", nullptr, false, &dib));
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), 2u);
  // A long path: the warning shows the whole path and, after it, the reason.
  const std::u16string deep = u"C:\\pictures\\" + std::u16string(240, u'p') + u".bmp";
  EXPECT_FALSE(stp_LoadBitmapFile(deep.c_str(), nullptr, false, &dib));
  const auto all = tarnplat::MessageBoxLog();
  // The log has not been reset since the missing files, so this warning is the third entry.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_NE(all[2].text.find(deep), std::u16string::npos);
  EXPECT_NE(all[2].text.find(u"it is not a bitmap (.bmp) file."), std::u16string::npos) << tarn_ToUtf8(all[2].text);
}

TEST_F(BitmapFile, ChunkedReadsAndHeaderHelpers) {
  // A picture larger than one read piece loads whole.
  BmpShape s;
  s.bits = 24;
  s.width = 200;
  s.height = 100;
  const auto rows = PatternRows(s);
  // Should the read piece grow to 60000 bytes (100 rows of 600) or more, this fails instead of
  // letting the test pass on a single read.
  ASSERT_GT(rows.size(), tarnui::kBitmapReadChunk);
  std::vector<std::uint8_t> dib;
  ASSERT_TRUE(stp_LoadBitmapFile(Write(BuildBmp(s, rows), "large").c_str(), nullptr, false, &dib));
  EXPECT_TRUE(std::equal(rows.begin(), rows.end(), dib.begin() + 40));

  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = 3;
  h.biHeight = -2;
  h.biBitCount = 24;
  std::vector<std::uint8_t> block(sizeof h);
  std::memcpy(block.data(), &h, sizeof h);
  BITMAPINFOHEADER out{};
  // The block is a bare header with image size 0, so the size must come from the dimensions: 3
  // pixels are 9 bytes, padded to 12, times 2 rows.
  ASSERT_TRUE(stp_GetDibHeader(block, &out));
  EXPECT_EQ(out.biSizeImage, 24u);  // top-down rows counted by their number
  // Ten bytes cannot hold a header, so the helper must refuse them.
  EXPECT_FALSE(stp_GetDibHeader(std::vector<std::uint8_t>(10), &out));
  struct Count {
    WORD bits;
    DWORD used, size;
    DWORD compression;
    std::uint32_t count;
    std::uint64_t table;
  } counts[] = {{1, 0, 40, BI_RGB, 2, 8},   {4, 0, 40, BI_RGB, 16, 64}, {8, 0, 40, BI_RGB, 256, 1024},
                {8, 7, 40, BI_RGB, 7, 28},  {24, 0, 40, BI_RGB, 0, 0},  {16, 0, 40, BI_BITFIELDS, 0, 12},
                {8, 0, 12, BI_RGB, 256, 768}};
  // With biClrUsed 0 the count is the full table up to 8 bits and 0 above. The entry size follows
  // biSize: a 12-byte header has three-byte entries, 256 * 3 = 768. Bit fields count no colours,
  // yet their masks take 12 bytes.
  for (const auto& c : counts) {
    BITMAPINFOHEADER x{};
    x.biSize = c.size;
    x.biBitCount = c.bits;
    x.biClrUsed = c.used;
    x.biCompression = c.compression;
    EXPECT_EQ(stp_GetDibColorCount(x), c.count) << c.bits;
    EXPECT_EQ(stp_GetDibColorTableSize(x), c.table) << c.bits;
  }
}

}  // namespace
