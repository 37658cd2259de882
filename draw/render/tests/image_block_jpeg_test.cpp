// Whole images as JPEG: the bytes are libjpeg-turbo's own encode of the same
// pixels and parameters, the decoded rows stay close to the source (and far
// from it with red and blue swapped), images that may not or need not go as
// JPEG write nothing, and a temporary file or writer failing at any point
// never ends the process or reports success.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "image_block_faults.h"
#include "jpeg_encode.h"
#include "tarndraw/xl_codes.h"
#include "tarnpxl/image.h"
#include "tarnrender/image.h"
#include "tarnrender/render.h"
#include "xl_test_support.h"

namespace {

using namespace tarnrender;
using xltest::Bytes;
using xltest::TestPdev;

// Photo-like pixels, blue, green, red: ramps and a wave with some grain,
// red and blue clearly unlike.
Bytes Photo(std::uint32_t width, std::uint32_t height) {
  // The fixed seed gives the same grain on every call, so one size always yields the same pixels.
  std::mt19937 random(11);
  Bytes bgr;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      // From -3 to 3, and shared by the three channels of the pixel.
      const int grain = static_cast<int>(random() % 7) - 3;
      bgr.push_back(static_cast<std::uint8_t>(std::clamp<int>(40 + x * 150 / width + grain, 0, 255)));
      // The sum is unsigned: in the top row a grain of -3 wraps round, and clamp<int> turns it
      // back into -3 before limiting it to 0.
      bgr.push_back(static_cast<std::uint8_t>(std::clamp<int>(y * 255 / height + grain, 0, 255)));
      bgr.push_back(static_cast<std::uint8_t>(
          std::clamp<int>(static_cast<int>(200 + 50 * std::sin(x / 9.0 + y / 13.0)) + grain, 0, 255)));
    }
  return bgr;
}

// libjpeg-turbo encoding the rows itself into memory with the driver's
// parameters.
Bytes ReferenceJpeg(const Bytes& pixels, std::uint32_t width, std::uint32_t height, bool rgb) {
  // JCS_EXT_BGR lets libjpeg-turbo read blue-first pixels directly. The quality has to be the
  // driver's own constant, since the tests compare the result byte for byte.
  return tarnpxl::test::EncodeJpeg(pixels.data(), width, height, rgb ? JCS_EXT_BGR : JCS_GRAYSCALE, rgb ? 3 : 1,
                                   kJpegQuality, true);
}

// rawSize is a separate argument, not worked out from the dimensions, so that a test can choose
// the size the JPEG has to beat.
JpegJob RgbJob(std::uint32_t width, std::uint32_t height, std::uint32_t rawSize) {
  JpegJob job;
  job.sourcePresent = true;
  job.bitsPerPixel = 24;
  job.width = width;
  job.rows = height;
  job.format = kImageFormatRgb;
  job.rawSize = rawSize;
  return job;
}

// Peak signal-to-noise ratio in decibels over all bytes, with the rows laid end to end: a mean
// squared error of 65.025 gives 10 * log10(1000) = 30.
double Psnr(const std::vector<Bytes>& rows, const Bytes& expected) {
  double sum = 0;
  std::size_t n = 0;
  for (const Bytes& row : rows)
    for (std::uint8_t v : row) {
      const double d = static_cast<double>(v) - expected[n++];
      sum += d * d;
    }
  // Catches a decode with too few bytes, which could still score well on the part that is there.
  EXPECT_EQ(n, expected.size());
  // Identical pixels would divide by zero; 99 lies above every threshold used here.
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

// Works on its own copy, so the caller keeps the original order for comparison.
Bytes SwapRedBlue(Bytes pixels) {
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) std::swap(pixels[i], pixels[i + 2]);
  return pixels;
}

class ImageJpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(img_CacheCreate(&t_->render.imageCache, &t_->render.imageCacheCompanion, 2, nullptr), 0);
    // Also restarts the count, so a test can read WriterCalls without setting anything first.
    imgtest::FailWriterCall(0);
  }
  // The fault switches are global to the process, and a failed ASSERT leaves the test body early.
  // Clearing them here keeps a fault from reaching the next test.
  void TearDown() override {
    imgtest::FailWriterCall(0);
    imgtest::FailTempFileWrites(false);
    img_CacheFree(&t_->render.imageCache, &t_->render.imageCacheCompanion);
  }

  // dataSize counts rows without padding: 97 by 61 in RGB is 17,751 bytes. The destination is
  // twice the source, which the first test looks for in DestinationSize.
  static ImageRecord Record(std::uint8_t format, std::uint32_t width, std::uint32_t height) {
    ImageRecord r;
    r.width = static_cast<std::uint16_t>(width);
    r.height = static_cast<std::uint16_t>(height);
    r.sourceKind = 2;
    r.format = format;
    r.bitsPerComponent = 8;
    r.dataSize = width * height * (format == kImageFormatRgb ? 3 : 1);
    r.destinationWidth = static_cast<std::int32_t>(width * 2);
    r.destinationHeight = static_cast<std::int32_t>(height * 2);
    return r;
  }
  static ImageBlockState State(std::uint8_t space, std::uint8_t mapping = xlenum::kDirectPixel) {
    ImageBlockState s;
    s.cursorX = 30;
    s.cursorY = 40;
    s.colorSpace = space;
    s.colorMapping = mapping;
    s.colorDepth = xlenum::kColorDepth8Bit;
    return s;
  }

  // GoogleTest builds a new fixture for each test, so no device state carries over from one to the
  // next.
  TestPdev t_;
};

TEST_F(ImageJpeg, RgbImageIsLibjpegTurbosOwnEncodeAndLooksLikeTheSource) {
  // Neither side is a multiple of 8, so the JPEG blocks at the right and bottom edges are only
  // partly filled.
  const std::uint32_t w = 97, h = 61;
  const Bytes bgr = Photo(w, h);
  ImageRecord record = Record(kImageFormatRgb, w, h);
  ImageBlockState state = State(xlenum::kRGB);
  // 1 means only that nothing went wrong; an image left to the other paths returns it too.
  // jpegResult tells whether the JPEG was sent.
  ASSERT_EQ(img_WriteJpegImage(t_.get(), &record, &state, bgr.data()), 1);
  EXPECT_EQ(record.jpegResult, kJpegSent);
  // The image is still open after its data, and the caller has to end it.
  ASSERT_EQ(xl_EndImage(t_.get()), 0);
  const auto ops = xltest::Decode(t_.Take());
  ASSERT_EQ(xltest::Ops(ops), (std::vector<std::uint8_t>{xlop::kSetCursor, xlop::kSetColorSpace,
                                                         xlop::kBeginImage, xlop::kReadImage, xlop::kEndImage}));
  const auto& read = ops[3];
  EXPECT_EQ(read.Find("CompressMode")->value.Int(), xlenum::kJPEGCompression);
  EXPECT_EQ(read.Find("BlockHeight")->value.Int(), h);
  // An exact match, so a change in the encoding parameters fails here even if the picture still
  // looks right.
  EXPECT_EQ(read.data, ReferenceJpeg(bgr, w, h, true));
  EXPECT_EQ(ops[2].Find("DestinationSize")->value.Int(0), 2 * w);

  const tarnpxl::ImageDecode d = tarnpxl::DecodeImages(ops);
  ASSERT_TRUE(d.Ok()) << d.problems[0].reason;
  ASSERT_EQ(d.images.size(), 1u);
  // The decoded rows are red first and the source blue first, so the source is swapped before the
  // two are compared.
  const Bytes rgb = SwapRedBlue(bgr);
  EXPECT_GT(Psnr(d.images[0].rows, rgb), 30.0);
  EXPECT_LT(Psnr(d.images[0].rows, bgr), 20.0);  // red and blue swapped would look like this
}

TEST_F(ImageJpeg, GrayAndIndexedGrayImagesGoAsGrayJpeg) {
  const std::uint32_t w = 64, h = 40;
  Bytes gray;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) gray.push_back(static_cast<std::uint8_t>(x * 3 + y));
  // Level 255 - i for index i: sending the bare indices instead of the palette's levels would give
  // a visibly different JPEG.
  std::uint8_t invert[256];
  for (int i = 0; i < 256; ++i) invert[i] = static_cast<std::uint8_t>(255 - i);
  Bytes inverted;
  for (std::uint8_t v : gray) inverted.push_back(invert[v]);

  struct Case {
    const char* name;
    std::uint8_t format;
    std::uint8_t mapping;
    const Bytes* expected;
  };
  // Both cases get the inverting palette, but plain gray expects its pixels unchanged, so the
  // palette must count only for the indexed format.
  const Case cases[] = {{"Gray", kImageFormatGray, xlenum::kDirectPixel, &gray},
                        {"IndexedGray", kImageFormatIndexedGray, xlenum::kIndexedPixel, &inverted}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageRecord record = Record(c.format, w, h);
    record.palette = invert;
    record.paletteEntries = 256;
    record.paletteSize = 256;
    ImageBlockState state = State(xlenum::kGray, c.mapping);
    ASSERT_EQ(img_WriteJpegImage(t_.get(), &record, &state, gray.data()), 1);
    EXPECT_EQ(record.jpegResult, kJpegSent);
    // The JPEG holds gray levels, no longer indices, so the mapping has to become direct for the
    // indexed case as well.
    EXPECT_EQ(state.colorMapping, xlenum::kDirectPixel);
    ASSERT_EQ(xl_EndImage(t_.get()), 0);
    const auto ops = xltest::Decode(t_.Take());
    // The colour space stays gray after the first image: it is not repeated.
    ASSERT_GE(ops.size(), 4u);
    // Counted from the end, because the number of operators before the image differs between the
    // two cases.
    ASSERT_EQ(ops[ops.size() - 2].tag, xlop::kReadImage);
    EXPECT_EQ(ops[ops.size() - 2].data, ReferenceJpeg(*c.expected, w, h, false));
    const tarnpxl::ImageDecode d = tarnpxl::DecodeImages(ops);
    ASSERT_TRUE(d.Ok()) << d.problems[0].reason;
    EXPECT_GT(Psnr(d.images[0].rows, *c.expected), 35.0);
  }
}

TEST_F(ImageJpeg, ImagesThatMayNotGoAsJpegWriteNothing) {
  const Bytes pixels = Photo(40, 40);
  struct Case {
    const char* name;
    std::uint8_t format;
    std::uint32_t width, height;
    std::uint8_t sourceKind;
  };
  // The first two cases are too small, at 500 and 1,023 bytes. The others hold 1,600 and 4,800, so
  // there it is the format or the source kind that rules JPEG out.
  const Case cases[] = {
      {"FiveHundredBytes", kImageFormatGray, 25, 20, 2},
      {"JustBelowTheMinimum", kImageFormatRgb, 11, 31, 2},  // 1,023 bytes
      {"IndexedColour", kImageFormatIndexedRgb, 40, 40, 2},
      {"NoSource", kImageFormatRgb, 40, 40, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageRecord record = Record(c.format, c.width, c.height);
    record.sourceKind = c.sourceKind;
    ImageBlockState state = State(xlenum::kRGB);
    EXPECT_EQ(img_WriteJpegImage(t_.get(), &record, &state, pixels.data()), 1);
    EXPECT_EQ(record.jpegResult, kJpegNotUsed);
    EXPECT_EQ(record.format, c.format);
    EXPECT_TRUE(t_.Take().empty());
  }
}

TEST_F(ImageJpeg, AJpegNoSmallerThanTheRowsIsNotUsed) {
  const std::uint32_t w = 50, h = 30;
  const Bytes bgr = Photo(w, h);
  TempFile* file = img_CacheTempFile(t_->render.imageCache);
  // Each run gets a fresh copy of the pixels and a new job, since the compressor takes a writable
  // buffer and changes the job's format and rawSize.
  auto run = [&](std::uint32_t rawSize, JpegJob* job) {
    Bytes buffer = bgr;
    *job = RgbJob(w, h, rawSize);
    return img_JpegCompress(file, job, buffer.data());
  };
  JpegJob job;
  ASSERT_EQ(run(w * h * 3, &job), kJpegDone);
  // After a success rawSize holds the length of the JPEG, which is the exact limit tried next.
  const std::uint32_t size = job.rawSize;
  EXPECT_EQ(job.format, kImageFormatJpeg);
  EXPECT_EQ(job.resultKind, kJpegSent);
  EXPECT_EQ(size, ReferenceJpeg(bgr, w, h, true).size());
  // The JPEG must be strictly smaller: a limit equal to its size refuses it and leaves the format
  // RGB, while one byte more accepts it.
  EXPECT_EQ(run(size, &job), kJpegNotSmaller);
  EXPECT_EQ(job.format, kImageFormatRgb);
  EXPECT_EQ(run(size + 1, &job), kJpegDone);
  EXPECT_EQ(img_JpegCompress(nullptr, &job, nullptr), kJpegBadArguments);
}

// libjpeg's own handling of a failed write ends the process; here the image
// goes without JPEG, and the next one can use it again.
TEST_F(ImageJpeg, ATempFileWriteFailingLeavesTheImageToTheOtherPaths) {
  const std::uint32_t w = 320, h = 240;  // more than one 4,096-byte buffer of JPEG
  const Bytes bgr = Photo(w, h);
  // Makes sure the JPEG cannot wait whole in the buffer, so a write already fails while encoding
  // is under way.
  ASSERT_GT(ReferenceJpeg(bgr, w, h, true).size(), kJpegBufferBytes);
  imgtest::FailTempFileWrites(true);
  ImageRecord record = Record(kImageFormatRgb, w, h);
  ImageBlockState state = State(xlenum::kRGB);
  EXPECT_EQ(img_WriteJpegImage(t_.get(), &record, &state, bgr.data()), 1);
  EXPECT_EQ(record.jpegResult, kJpegNotUsed);
  EXPECT_EQ(record.format, kImageFormatRgb);
  EXPECT_TRUE(t_.Take().empty());

  // Calls the compressor directly to see the error code that img_WriteJpegImage has just turned
  // into a plain "not used".
  JpegJob job = RgbJob(w, h, w * h * 3);
  Bytes buffer = bgr;
  EXPECT_EQ(img_JpegCompress(img_CacheTempFile(t_->render.imageCache), &job, buffer.data()), kJpegLibraryFailed);
  EXPECT_EQ(job.resultKind, 0);

  // An indexed gray image left to the other paths keeps its indexed mapping.
  Bytes indices(static_cast<std::size_t>(w) * h, 7);
  std::uint8_t palette[8] = {0, 10, 20, 30, 40, 50, 60, 70};
  ImageRecord indexed = Record(kImageFormatIndexedGray, w, h);
  indexed.palette = palette;
  indexed.paletteEntries = 8;
  ImageBlockState indexedState = State(xlenum::kGray, xlenum::kIndexedPixel);
  Bytes noise = Photo(w, h);  // gray levels that do not shrink to nothing
  // Masking with 7 keeps each index inside the eight-entry palette.
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = noise[i * 3] & 7;
  EXPECT_EQ(img_WriteJpegImage(t_.get(), &indexed, &indexedState, indices.data()), 1);
  EXPECT_EQ(indexed.jpegResult, kJpegNotUsed);
  // The change to direct mapping may happen only once the JPEG is certain; otherwise another path
  // would write indices as if they were levels.
  EXPECT_EQ(indexedState.colorMapping, xlenum::kIndexedPixel);
  EXPECT_TRUE(t_.Take().empty());

  // Uses the record and state of the failed attempt again, so this also shows that the failure
  // left both fit for use.
  imgtest::FailTempFileWrites(false);
  EXPECT_EQ(img_WriteJpegImage(t_.get(), &record, &state, bgr.data()), 1);
  EXPECT_EQ(record.jpegResult, kJpegSent);
  ASSERT_EQ(xl_EndImage(t_.get()), 0);
  // All five operators appear, colour space included, because the failed attempts wrote none of
  // them.
  EXPECT_EQ(xltest::Decode(t_.Take()).size(), 5u);
}

TEST_F(ImageJpeg, AWriterFailingAtAnyCallIsNeverSuccess) {
  const std::uint32_t w = 40, h = 30;
  const Bytes bgr = Photo(w, h);
  ImageRecord record = Record(kImageFormatRgb, w, h);
  ImageBlockState state = State(xlenum::kRGB);
  ASSERT_EQ(img_WriteJpegImage(t_.get(), &record, &state, bgr.data()), 1);
  // The undisturbed run gives the number of calls, so the loop below can fail each of them in
  // turn.
  const int calls = imgtest::WriterCalls();
  ASSERT_EQ(calls, 5);  // SetCursor, SetColorSpace, BeginImage, ReadImage, data
  t_.Take();
  t_.WritesFragments();
  for (int n = 1; n <= calls; ++n) {
    SCOPED_TRACE("call " + std::to_string(n));
    // Without this the colour space, already set by the first run, would not be sent again; there
    // would be fewer calls and the last n would hit nothing.
    xl_InvalidateStateCache(t_.get());
    ImageRecord again = Record(kImageFormatRgb, w, h);
    imgtest::FailWriterCall(n);
    EXPECT_EQ(img_WriteJpegImage(t_.get(), &again, &state, bgr.data()), 0);
    // Exactly n calls means that the writer stops at the failure and attempts nothing after it.
    EXPECT_EQ(imgtest::WriterCalls(), n);
    t_.Take();
  }
}

}  // namespace
