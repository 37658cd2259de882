// The image cache on a PDEV of the sample printer with a started job:
// images deferred with img_CacheAddImage and written by img_CacheFlush,
// decoded from the spooler job with tarn_pxldump: compression by the job's
// kind, clips kept from the drawing call, turned pages, the outside colour
// engine's bands written in order before the next drawing, and flushes
// whose conversion or writer calls fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine_paths.h"
#include "image_block_faults.h"
#include "engine_log.h"
#include "image_cache_support.h"
#include "job_fixture.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_stream.h"
#include "tarnplat/tarnspool.h"
#include "tarnpxl/image.h"
#include "tarnpxl/pxldump.h"
#include "tarnrender/colour_state.h"
#include "tarnrender/image_cache.h"

// Checks the printer stream that deferred images turn into. A test starts a job with Start, defers
// images with Add, and compares only the operators that one flush or drawing call appended to the
// spooled job. Tests of the colour engine call BindEngine after Start, since it replaces the job's
// colour state, and Decide before Add, since that chooses the route. Failures are switched on by a
// writer call count, a temporary file switch or an environment variable, all of which outlive a
// single call and have to be reset.
extern "C" BOOL WINAPI DrvFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);

namespace {
namespace fid = tarndraw::fid;
using Bytes = std::vector<std::uint8_t>;
using Ops = std::vector<tarnpxl::Operator>;
using tarnrender::kCacheAddClipNotCaptured;
using tarnrender::kCacheAddFailed;
using tarnrender::kCacheAdded;

// The byte the stream's ROP3 attribute carries for a plain source copy.
constexpr int kSrcCopy = 0xCC;
// A MIX holds the foreground operation in its low byte and the background operation in the next,
// so both are set to copy.
constexpr MIX kCopyPen = R2_COPYPEN | (R2_COPYPEN << 8);

using enginetest::EngineLog;
using cachetest::Inverted;
using cachetest::Pixels;
using cachetest::RgbRows;
using cachetest::Smooth;

class ImageCacheTest : public cachetest::CacheJobTest {
 protected:
  // A test that stops at a fatal assertion may leave a count armed. It is cleared before the base
  // class tears the job down, so that neither this nor the next test meets the failure.
  void TearDown() override {
    imgtest::FailWriterCall(0);
    cachetest::CacheJobTest::TearDown();
  }
  std::size_t SpooledSoFar() {
    // Bytes may still wait in the stream's buffer; without the flush they would be missing from
    // the length and be credited to the next call.
    EXPECT_EQ(0, spl_Flush(pdev_->stream));
    return tarnplat::SpoolJobBytes(job_).size();
  }
  // The operators one call writes, decoded; its answer in *result.
  Ops Call(const std::function<int()>& call, int* result = nullptr) {
    // The length before the call marks where its output begins. If the job held 500 bytes before
    // and 620 after, just the last 120 are decoded, so the page's opening operators never mix with
    // those of the call.
    const std::size_t before = SpooledSoFar();
    const int answer = call();
    if (result != nullptr) *result = answer;
    EXPECT_EQ(0, spl_Flush(pdev_->stream));
    const std::vector<BYTE> all = tarnplat::SpoolJobBytes(job_);
    const std::vector<BYTE> bytes(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    const tarnpxl::Job job = tarnpxl::DecodeTokens(bytes);
    // Bytes that do not decode fail the test at once, whatever the caller goes on to check.
    for (const tarnpxl::Problem& p : job.problems) ADD_FAILURE() << p.reason << " at offset " << p.offset;
    return job.operators;
  }
  Ops Flush(int flag = 1, int expected = 0) {
    // The start value is neither 0 nor -1, so it cannot pass for an answer of the flush.
    int rc = 99;
    Ops ops = Call([&] { return img_CacheFlush(pdev_, flag); }, &rc);
    EXPECT_EQ(expected, rc);
    return ops;
  }
  static tarnpxl::ImageDecode Images(const Ops& ops) {
    tarnpxl::ImageDecode d = tarnpxl::DecodeImages(ops);
    for (const tarnpxl::Problem& p : d.problems) ADD_FAILURE() << p.reason << " at offset " << p.offset;
    return d;
  }
  static std::vector<std::string> Names(const Ops& ops) {
    std::vector<std::string> names;
    for (const tarnpxl::Operator& op : ops) names.push_back(op.name);
    return names;
  }
  // The pointers lead into `ops`, which has to stay alive and unchanged while they are used; do
  // not pass a temporary.
  static std::vector<const tarnpxl::Operator*> All(const Ops& ops, const std::string& name) {
    std::vector<const tarnpxl::Operator*> found;
    for (const tarnpxl::Operator& op : ops)
      if (op.name == name) found.push_back(&op);
    return found;
  }
  // A missing operator or attribute gives an empty list, so a comparison fails plainly and an
  // .at(0) throws instead of reading past the end.
  static std::vector<double> Attr(const tarnpxl::Operator* op, const char* name) {
    const tarnpxl::Attribute* a = op != nullptr ? op->Find(name) : nullptr;
    return a != nullptr ? a->value.items : std::vector<double>{};
  }
};

TEST_F(ImageCacheTest, EmptyFlushWritesNothingAndSucceeds) {
  Start(1);
  EXPECT_TRUE(Flush(1).empty());
  EXPECT_TRUE(Flush(0).empty());
  EXPECT_EQ(0u, img_CacheEntryCount(List()));
}

// The job's compression setting, the kind the cache should derive from it, and the compress mode
// expected first in the written image.
struct KindCase {
  int setting;
  std::uint8_t kind;
  std::uint8_t compressMode;
};
class ImageCacheKindTest : public ImageCacheTest, public ::testing::WithParamInterface<KindCase> {};

// Setting 330: 0 no compression, 2 JPEG, any other value lossless (delta
// row for RGB, like images written directly).
INSTANTIATE_TEST_SUITE_P(Settings, ImageCacheKindTest,
                         ::testing::Values(KindCase{0, tarnrender::kImageKindNone, xlenum::kNoCompression},
                                           KindCase{1, tarnrender::kImageKindLossless, xlenum::kDeltaRowCompression},
                                           KindCase{3, tarnrender::kImageKindLossless, xlenum::kDeltaRowCompression},
                                           KindCase{2, tarnrender::kImageKindJpeg, xlenum::kJPEGCompression}));

TEST_P(ImageCacheKindTest, ImageIsWrittenInTheJobsKind) {
  const KindCase& c = GetParam();
  {
    Start(c.setting);
    EXPECT_EQ(c.kind, img_CacheKind(pdev_->render.imageCache));
    // The setting doubles as the seed, so each case writes different pixels.
    const Bytes pixels = Smooth(60, 40, c.setting);
    ASSERT_EQ(kCacheAdded, Add(pixels, 60, 40, 100, 200, nullptr));
    EXPECT_EQ(1u, img_CacheEntryCount(List()));
    const Ops ops = Flush();
    EXPECT_EQ(0u, img_CacheEntryCount(List()));
    const tarnpxl::ImageDecode d = Images(ops);
    ASSERT_EQ(1u, d.images.size());
    const tarnpxl::DecodedImage& image = d.images[0];
    EXPECT_EQ(60u, image.width);
    EXPECT_EQ(40u, image.height);
    EXPECT_EQ(xlenum::kRGB, image.colorSpace);
    ASSERT_FALSE(image.compressModes.empty());
    EXPECT_EQ(c.compressMode, image.compressModes[0]);
    // The row count must be certain before the loops below index 40 rows.
    ASSERT_EQ(40u, image.rows.size());
    // Lossless modes have to give back every byte. JPEG does not, so for it only the average
    // difference is limited.
    if (c.compressMode != xlenum::kJPEGCompression) {
      EXPECT_EQ(RgbRows(pixels, 60, 40), image.rows);
    } else {
      const std::vector<Bytes> want = RgbRows(pixels, 60, 40);
      double error = 0;
      for (std::size_t j = 0; j < 40; ++j)
        for (std::size_t i = 0; i < want[j].size(); ++i) error += std::abs(want[j][i] - image.rows[j][i]);
      // Close to the source; red and blue swapped would be some 90 off.
      EXPECT_LT(error / (40.0 * 180.0), 8.0);
    }
    // Drawn unscaled on an unturned page, the image starts at the very point it was added with.
    EXPECT_EQ((std::vector<double>{100, 200}), Attr(All(ops, "SetCursor").at(0), "Point"));
    EXPECT_EQ(kSrcCopy, static_cast<int>(Attr(All(ops, "SetROP").at(0), "ROP3").at(0)));
  }
}

TEST_F(ImageCacheTest, ClipsAreThoseOfTheDrawingCall) {
  Start(0);
  const Bytes pixels = Pixels(8, 8, 1);
  {
    // The clip objects are gone by the time of the flush.
    pathtest::Clip rect(DC_RECT, {RECTL{10, 20, 300, 400}});
    pathtest::Clip complex(DC_COMPLEX, {RECTL{0, 0, 100, 300}, RECTL{150, 0, 300, 300}});
    // The image spans x 5 to 13 while the clip begins at x 10, so it is cut by the clip and not
    // wholly inside it.
    ASSERT_EQ(kCacheAdded, Add(pixels, 8, 8, 5, 50, rect.object));  // across the clip's left edge
    ASSERT_EQ(kCacheAdded, Add(pixels, 8, 8, 60, 60, complex.object));
    ASSERT_EQ(kCacheAdded, Add(pixels, 8, 8, 70, 70, nullptr));  // no clip object: the page clip
  }
  const Ops ops = Flush();
  const std::vector<std::string> names = Names(ops);
  // Gives the index of the next operator of that name, or names.size() if there is none. A start
  // beyond the end is allowed and also gives names.size().
  auto at = [&](const std::string& name, std::size_t from = 0) {
    for (std::size_t i = from; i < names.size(); ++i)
      if (names[i] == name) return i;
    return names.size();
  };
  const std::size_t first = at("BeginImage"), second = at("BeginImage", first + 1),
                    third = at("BeginImage", second + 1);
  // Checking the third is enough: if the first or second were missing, the searches that start
  // after it would give names.size() too.
  ASSERT_LT(third, names.size());
  const std::size_t rect = at("SetClipRectangle");
  // The clip has to be set before the image it applies to, and each later clip between the image
  // before it and its own image.
  ASSERT_LT(rect, first) << ::testing::PrintToString(names);
  EXPECT_EQ((std::vector<double>{10, 20, 300, 400}), Attr(&ops[rect], "BoundingBox"));
  // The complex clip's path, captured at the drawing call, is replayed.
  const std::size_t replace = at("SetClipReplace", first);
  EXPECT_LT(replace, second);
  // One closed subpath for each of the two rectangles of the complex clip.
  EXPECT_EQ(2u, static_cast<std::size_t>(std::count(names.begin() + static_cast<std::ptrdiff_t>(first),
                                                    names.begin() + static_cast<std::ptrdiff_t>(second),
                                                    std::string("CloseSubPath"))));
  // The third image had no clip object, so the complex clip of the second must be lifted before it
  // is drawn.
  const std::size_t page = at("SetClipToPage", second);
  EXPECT_LT(page, third);
  EXPECT_EQ(3u, Images(ops).images.size());
}

TEST_F(ImageCacheTest, ImagesTheCacheCannotHoldStayWithTheCaller) {
  Start(1);
  const Bytes pixels = Pixels(8, 8, 1);
  // A complex clip whose path cannot be copied: the caller flushes and
  // writes the image directly.
  pathtest::Clip empty(DC_COMPLEX, {});
  // This answer differs from kCacheAddFailed, so a caller can tell a clip that was not captured
  // from an image that was refused.
  EXPECT_EQ(kCacheAddClipNotCaptured, Add(pixels, 8, 8, 0, 0, empty.object));
  // Rows the cache could not write as announced.
  EXPECT_EQ(kCacheAddFailed, Add(pixels, 8, 8, 0, 0, nullptr, 0, 0, tarnrender::kImageFormatIndexedRgb));
  // The record announces 196 bytes, where 8 x 8 pixels of 3 bytes make 192.
  EXPECT_EQ(kCacheAddFailed, Add(Bytes(8 * 8 * 3 + 4), 8, 8, 0, 0, nullptr));  // padded rows
  {
    // A block shorter than the rows the record announces.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8 * 8 * 3 - 1);
    auto* rows = static_cast<std::uint8_t*>(GlobalLock(block));
    ImageRecord record = cachetest::RgbRecord(8, 8);
    const RECTL r{0, 0, 8, 8};
    EXPECT_EQ(kCacheAddFailed, img_CacheAddImage(List(), nullptr, &r, &record, &rows, &block));
    EXPECT_NE(nullptr, rows);
    // After a refusal both variables are still set and the memory is the caller's, so it is freed
    // here.
    GlobalFree(block);
  }
  // 7 is none of DC_TRIVIAL, DC_RECT and DC_COMPLEX.
  pathtest::Clip odd(7, {RECTL{0, 0, 1, 1}});
  EXPECT_EQ(kCacheAddFailed, Add(pixels, 8, 8, 0, 0, odd.object));
  EXPECT_EQ(0u, img_CacheEntryCount(List()));
  RECTL r{0, 0, 8, 8};
  ImageRecord record;
  // Neither rows nor a block: refused with a list, and in the second call without one.
  std::uint8_t* rows = nullptr;
  HGLOBAL block = nullptr;
  EXPECT_EQ(kCacheAddFailed, img_CacheAddImage(List(), nullptr, &r, &record, &rows, &block));
  EXPECT_EQ(kCacheAddFailed, img_CacheAddImage(nullptr, nullptr, &r, &record, &rows, &block));
  // None of the refused images may have left an entry behind, so the flush has nothing to write.
  EXPECT_TRUE(Flush().empty());
}

// The cursor is the expected start point in the turned page's coordinates. For an image at (x, y)
// of size w x h it is (-(y + h), x) at 90 degrees, (y, -(x + w)) at 270 and (-(x + w), -(y + h))
// at 180. With (100, 200) and 200 x 160, 90 degrees gives (-360, 100).
struct TurnCase {
  int angle;
  std::uint32_t width, height;
  bool turned;
  std::vector<double> cursor;
};
class ImageCacheTurnTest : public ImageCacheTest, public ::testing::WithParamInterface<TurnCase> {};

// Drawn at (100, 200), 200 x 160 device pixels.
INSTANTIATE_TEST_SUITE_P(Angles, ImageCacheTurnTest,
                         ::testing::Values(TurnCase{90, 100, 80, true, {-(200 + 160), 100}},
                                           TurnCase{270, 100, 80, true, {200, -(100 + 200)}},
                                           TurnCase{180, 100, 80, true, {-(100 + 200), -(200 + 160)}},
                                           TurnCase{90, 64, 80, false, {100, 200}},  // 64 wide: unturned
                                           TurnCase{0, 100, 80, false, {100, 200}}));

TEST_P(ImageCacheTurnTest, TurnedPagesTurnLargeImages) {
  const TurnCase& c = GetParam();
  {
    Start(0);
    // Set after the page was started. Flush decodes only its own output, so the rotations counted
    // below were written by the flush.
    pdev_->job.pageRotationAngle = c.angle;
    const Bytes pixels = Pixels(c.width, c.height, 2);
    // The destination is 200 x 160 for every case, so the 100 x 80 images are drawn at twice their
    // size.
    ASSERT_EQ(kCacheAdded, Add(pixels, c.width, c.height, 100, 200, nullptr, 200, 160));
    const Ops ops = Flush();
    const tarnpxl::ImageDecode d = Images(ops);
    ASSERT_EQ(1u, d.images.size());
    const tarnpxl::DecodedImage& image = d.images[0];
    const auto rotations = All(ops, "SetPageRotation");
    const tarnpxl::Operator* begin = All(ops, "BeginImage").at(0);
    EXPECT_EQ(c.cursor, Attr(All(ops, "SetCursor").at(0), "Point"));
    if (!c.turned) {
      EXPECT_TRUE(rotations.empty());
      EXPECT_EQ(RgbRows(pixels, c.width, c.height), image.rows);
      return;
    }
    // One rotation before the image and one after. The two angles add up to 360, such as 90 and
    // 270, which brings the page back to where later drawing expects it.
    ASSERT_EQ(2u, rotations.size());
    EXPECT_EQ(c.angle, Attr(rotations[0], "PageAngle").at(0));
    EXPECT_EQ(360 - c.angle, Attr(rotations[1], "PageAngle").at(0));
    const bool quarter = c.angle != 180;
    // A quarter turn swaps the sides: 100 x 80 pixels are written as 80 x 100, and the destination
    // of 200 x 160 becomes 160 x 200. A half turn keeps both.
    const std::uint32_t w = quarter ? c.height : c.width, h = quarter ? c.width : c.height;
    ASSERT_EQ(w, image.width);
    ASSERT_EQ(h, image.height);
    EXPECT_EQ((std::vector<double>{quarter ? 160.0 : 200.0, quarter ? 200.0 : 160.0}),
              Attr(begin, "DestinationSize"));
    ASSERT_EQ(h, image.rows.size());
    ASSERT_EQ(w * 3, image.rows[0].size());  // 240-byte rows for the 100 x 80 image turned a quarter
    const std::vector<Bytes> source = RgbRows(pixels, c.width, c.height);
    for (std::uint32_t j = 0; j < c.height; ++j)
      for (std::uint32_t i = 0; i < c.width; ++i) {
        std::uint32_t row = 0, column = 0;
        // Where source pixel (i, j) has to land. For the 100 x 80 image the top left pixel goes to
        // row 0, column 79 at 90 degrees, to row 79, column 99 at 180, and to row 99, column 0 at
        // 270.
        if (c.angle == 90) row = i, column = c.height - 1 - j;
        if (c.angle == 180) row = c.height - 1 - j, column = c.width - 1 - i;
        if (c.angle == 270) row = c.width - 1 - i, column = j;
        // Red and blue are compared, which also catches a swap of the two. The fatal form stops at
        // the first wrong pixel instead of reporting up to 8000 of them.
        ASSERT_EQ(source[j][i * 3], image.rows[row][column * 3]) << i << "," << j;
        ASSERT_EQ(source[j][i * 3 + 2], image.rows[row][column * 3 + 2]) << i << "," << j;
      }
  }
}

// Three bands of one picture drawn one below the other while the outside
// colour engine collects: all wait, and the next drawing call writes them,
// converted by the engine as one set, in their order before its own output.
TEST_F(ImageCacheTest, EngineBandsWaitAndAreWrittenInOrderBeforeTheNextDrawing) {
  Start(0);
  BindEngine();
  const std::uint32_t width = 30, height = 10;
  std::vector<Bytes> bands;
  // Taken once before the loop, so that output written by any of the three decisions or additions
  // would show in the comparison after it.
  std::size_t before = SpooledSoFar();
  for (int band = 0; band < 3; ++band) {
    // The decision comes before each addition, as for a real drawing call. The bands agree in size
    // and depth, so none of them ends the sequence and flushes the earlier ones.
    ASSERT_EQ(0, Decide(width, height));
    ASSERT_EQ(tarnrender::kRouteCollect, clr_ImageRoute(pdev_->render.colourState));
    bands.push_back(Pixels(width, height, band));
    // The bands start at y 100, 110 and 120, each right below the one before.
    ASSERT_EQ(kCacheAdded, Add(bands.back(), width, height, 40, 100 + band * static_cast<LONG>(height), nullptr));
  }
  EXPECT_EQ(3u, img_CacheEntryCount(List()));
  EXPECT_EQ(before, SpooledSoFar());  // nothing written yet
  pathtest::Brush black(0);
  pathtest::Path box({pathtest::Box(10, 10, 20, 20)});
  // No flush is asked for here; the drawing call itself has to empty the cache before it writes
  // its box.
  const Ops ops = Call([&] {
    return static_cast<int>(DrvFillPath(&surface_, box.object, nullptr, black.object, nullptr, kCopyPen, 1));
  });
  EXPECT_EQ(0u, img_CacheEntryCount(List()));
  const tarnpxl::ImageDecode d = Images(ops);
  ASSERT_EQ(3u, d.images.size());
  const auto cursors = All(ops, "SetCursor");
  for (int band = 0; band < 3; ++band) {
    SCOPED_TRACE(band);
    EXPECT_EQ(RgbRows(Inverted(bands[band]), width, height), d.images[band].rows);  // the stand-in inverts
    EXPECT_EQ((std::vector<double>{40, 100.0 + band * height}), Attr(cursors.at(band), "Point"));
  }
  // The rectangle comes after the images.
  const std::vector<std::string> names = Names(ops);
  const auto lastEnd = std::find(names.rbegin(), names.rend(), "EndImage");
  const auto paint = std::find(names.begin(), names.end(), "Rectangle");
  ASSERT_NE(paint, names.end()) << ::testing::PrintToString(names);
  // The last EndImage was found from the back, so its distance to rend() less one is its index
  // from the front. With 10 names and the last EndImage at index 7 that distance is 8, giving 7.
  EXPECT_GT(paint - names.begin(), names.rend() - lastEnd - 1);
  // All three images go into one parameter set before the first conversion, and the set is deleted
  // after the last. A set for each band would show three Begin lines, and the bands might then be
  // converted differently.
  EXPECT_EQ(EngineLog(), (std::vector<std::string>{"QRE_CreateParam_Begin32 5", "QRE_CreateParam32 30x10",
                                                   "QRE_CreateParam32 30x10", "QRE_CreateParam32 30x10",
                                                   "QRE_CreateParam_End32", "QRE_ColorConvert32 30x10",
                                                   "QRE_ColorConvert32 30x10", "QRE_ColorConvert32 30x10",
                                                   "QRE_DeleteParam32"}));
}

// Two 24-bit images of one width are collected; an 8-bit image flushes
// both (written then) and is itself written directly.
TEST_F(ImageCacheTest, AnImageOutsideTheSequenceFlushesTheCollectedOnes) {
  Start(0);
  BindEngine();
  ASSERT_EQ(0, Decide(20, 10));
  ASSERT_EQ(kCacheAdded, Add(Pixels(20, 10, 1), 20, 10, 0, 0, nullptr));
  // The height may differ within a sequence: 12 rows follow 10 and the first image keeps waiting.
  ASSERT_EQ(0, Decide(20, 12));
  ASSERT_EQ(kCacheAdded, Add(Pixels(20, 12, 2), 20, 12, 0, 10, nullptr));
  int rc = -1;
  // Deciding on the 8-bit image flushes through the FlushCache callback, so the two waiting images
  // are written inside this call, before the new image's route is read.
  const Ops ops = Call([&] { return Decide(20, 12, 8); }, &rc);
  EXPECT_EQ(0, rc);
  EXPECT_EQ(2u, Images(ops).images.size());
  EXPECT_EQ(tarnrender::kRouteDirect, clr_ImageRoute(pdev_->render.colourState));
  EXPECT_EQ(0u, img_CacheEntryCount(List()));
}

TEST_F(ImageCacheTest, LowMemoryFlushLeavesTheEngineOut) {
  Start(0);
  BindEngine();
  ASSERT_EQ(0, Decide(20, 10));
  const Bytes pixels = Pixels(20, 10, 3);
  ASSERT_EQ(kCacheAdded, Add(pixels, 20, 10, 0, 0, nullptr));
  // Flag 0 writes the rows as they were added, although the image was collected for the engine.
  const Ops ops = Flush(0);
  const tarnpxl::ImageDecode d = Images(ops);
  ASSERT_EQ(1u, d.images.size());
  EXPECT_EQ(RgbRows(pixels, 20, 10), d.images[0].rows);
  // BindEngine removed the old log, so an empty one means that no engine call was logged since.
  EXPECT_TRUE(EngineLog().empty());
}

TEST_F(ImageCacheTest, RefusedConversionDiscardsTheImagesAndFailsTheFlush) {
  Start(0);
  BindEngine();
  ASSERT_EQ(0, Decide(20, 10));
  ASSERT_EQ(kCacheAdded, Add(Pixels(20, 10, 1), 20, 10, 0, 0, nullptr));
  ASSERT_EQ(kCacheAdded, Add(Pixels(20, 10, 2), 20, 10, 0, 10, nullptr));
  setenv("TARN_QRE_FAIL", "QRE_CreateParam32", 1);
  // The refusal comes before anything is written: no operators appear, and both images are dropped
  // rather than kept for another try.
  EXPECT_TRUE(Flush(1, -1).empty());
  EXPECT_EQ(0u, img_CacheEntryCount(List()));
  // The engine would still refuse, but with no entries the flush succeeds.
  EXPECT_TRUE(Flush(1, 0).empty());  // nothing left to write
}

// A flush whose writer fails at any call fails as a whole: the drawing call
// that asked for it must not report success over missing images.
// A JPEG the compressor cannot write to its temporary file leaves the image
// to the uncompressed path; the flush still writes it whole.
TEST_F(ImageCacheTest, JpegWithoutItsTemporaryFileGoesUncompressed) {
  Start(2);
  const Bytes pixels = Smooth(60, 40, 1);
  ASSERT_EQ(kCacheAdded, Add(pixels, 60, 40, 0, 0, nullptr));
  // Switched on for the flush alone. The image was accepted before, so the failure arises while it
  // is being written.
  imgtest::FailTempFileWrites(true);
  const Ops ops = Flush();
  imgtest::FailTempFileWrites(false);
  const tarnpxl::ImageDecode d = Images(ops);
  ASSERT_EQ(1u, d.images.size());
  // Exactly one mode is listed, so no JPEG data was begun before the change to uncompressed rows.
  EXPECT_EQ((std::vector<std::uint8_t>{xlenum::kNoCompression}), d.images[0].compressModes);
  EXPECT_EQ(RgbRows(pixels, 60, 40), d.images[0].rows);
}

// The parameter is the compression setting given to Start, so the writer failures are tried for
// uncompressed, lossless and JPEG images.
class ImageCacheWriterTest : public ImageCacheTest, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Kinds, ImageCacheWriterTest, ::testing::Values(0, 1, 2));

TEST_P(ImageCacheWriterTest, WriterFailingAtEachCallFailsTheFlush) {
  {
    Start(GetParam());
    // With a turned page, the 70 x 70 image is large enough to be turned and the 20 x 10 one is
    // not, so the failing calls include those that rotate the page and set the rectangular clip.
    pdev_->job.pageRotationAngle = 90;
    pathtest::Clip rect(DC_RECT, {RECTL{0, 0, 500, 500}});
    // Each round fails one writer call later than the round before. If a whole flush makes 20
    // calls, rounds 1 to 20 fail and round 21 counts 20 calls, succeeds and ends the loop.
    for (int failAt = 1;; ++failAt) {
      SCOPED_TRACE(failAt);
      // Both images are added anew in every round, because a failed flush discards what it held.
      ASSERT_EQ(kCacheAdded, Add(Pixels(70, 70, 1), 70, 70, 0, 0, rect.object));
      ASSERT_EQ(kCacheAdded, Add(Pixels(20, 10, 2), 20, 10, 0, 70, nullptr));
      pdev_->clip.state = tarndraw::kClipUnknown;  // each round writes its clips again
      imgtest::FailWriterCall(failAt);
      const int rc = img_CacheFlush(pdev_, 1);
      const int calls = imgtest::WriterCalls();
      imgtest::FailWriterCall(0);
      // Checked before the outcome is looked at: the list is empty after a failed flush as well as
      // after a good one.
      EXPECT_EQ(0u, img_CacheEntryCount(List()));
      if (calls < failAt) {
        EXPECT_EQ(0, rc);  // every call made worked
        // Guards against wrappers that are not in effect: no calls would be counted, and the loop
        // would end in its first round without having tested a failure.
        EXPECT_GT(failAt, 8);
        break;
      }
      EXPECT_EQ(-1, rc);
    }
  }
}

}  // namespace
