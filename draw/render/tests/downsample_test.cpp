// The down-sampling reducer: axis spans, target sizes, whole images reduced
// row by row against the exact area average, and rows lost to memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "alloc_faults.h"
#include "tarnrender/downsample.h"

namespace {
using Bytes = std::vector<std::uint8_t>;
using tarnrender::kDsRowLost;

// Checks the reducer from its span arithmetic up to whole images, and then the plan that owns one.
// A reducer goes through img_DsCreate, img_DsInit and img_DsConfigure before it takes rows;
// img_DsFeedRow then answers 0 while an output row is unfinished, its byte length once it is
// complete, or kDsRowLost, and img_DsTakeRow copies the finished row out. ReduceImage drives that
// loop, and AreaAverage works out the expected pixels independently in floating point. The last
// tests cover failed allocations, giving up a plan, and sources that are refused.
bool operator==(const AxisSpan& a, const AxisSpan& b) {
  return a.first == b.first && a.firstWeight == b.firstWeight && a.last == b.last && a.lastWeight == b.lastWeight;
}

// A reducer in area-average mode at 600 dpi with a 300 dpi limit.
Downsampler* NewReducer() {
  // The caller owns the reducer and frees it with img_DsFree. It still needs img_DsConfigure
  // before it accepts a row. The checks here are EXPECT because the ASSERT macros can only be used
  // in functions returning void.
  Downsampler* d = img_DsCreate();
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(1, img_DsInit(d, tarnrender::kDsAreaAverage, 600, 600, 300));
  return d;
}

// Feeds all rows; the output rows in order. Every output row must come with
// the source row that completes it.
std::vector<Bytes> ReduceImage(Downsampler* d, const Bytes& pixels, std::uint32_t width, std::uint32_t height,
                               std::uint32_t bytes, std::uint32_t targetWidth) {
  std::vector<Bytes> out;
  // Rows are packed without padding, so row j starts at j * rowLength.
  const std::uint32_t rowLength = width * bytes;
  for (std::uint32_t j = 0; j < height; ++j) {
    const int n = img_DsFeedRow(d, pixels.data() + j * rowLength, rowLength, 0, bytes * 8);
    EXPECT_GE(n, 0) << "row " << j;
    // Zero means that more source rows are needed. A positive answer is the length in bytes, not
    // pixels: a 24-bit row 7 pixels wide answers 21.
    if (n > 0) {
      EXPECT_EQ(static_cast<std::uint32_t>(n), targetWidth * bytes);
      Bytes row(n);
      EXPECT_EQ(1, img_DsTakeRow(d, row.data(), static_cast<std::uint32_t>(row.size())));
      out.push_back(row);
    }
  }
  return out;
}

// Each target pixel covers 5 / 2 = 2.5 source pixels, or 640 in units of 1/256. Pixel 2 is split
// between the two spans, 128 to each; pixels strictly between first and last count in full.
TEST(DownsampleSpans, FiveToTwo) {
  AxisSpan spans[2];
  img_DsBuildSpans(spans, 5, 2);
  // The inner parentheses keep the commas in the braces from being read as separators of macro
  // arguments.
  EXPECT_TRUE((spans[0] == AxisSpan{0, 256, 2, 128}));
  EXPECT_TRUE((spans[1] == AxisSpan{2, 128, 4, 256}));
}

TEST(DownsampleSpans, WholeFactorsShareNoPixel) {
  AxisSpan spans[3];
  img_DsBuildSpans(spans, 6, 3);
  EXPECT_TRUE((spans[0] == AxisSpan{0, 256, 1, 256}));
  EXPECT_TRUE((spans[1] == AxisSpan{2, 256, 3, 256}));
  EXPECT_TRUE((spans[2] == AxisSpan{4, 256, 5, 256}));
  img_DsBuildSpans(spans, 3, 3);  // no reduction: one pixel each
  EXPECT_TRUE((spans[1] == AxisSpan{1, 256, 1, 256}));
}

// The first value is (10 * 256 + 20 * 256 + 30 * 128) / 640 = 18, the second (30 * 128 + 40 * 256
// + 50 * 256) / 640 = 42.
TEST(DownsampleReducer, FiveValuesAcrossGiveEighteenAndFortyTwo) {
  Downsampler* d = NewReducer();
  ASSERT_EQ(1, img_DsConfigure(d, 5, 1, 2, 1));
  const Bytes row = {10, 20, 30, 40, 50};
  ASSERT_EQ(2, img_DsFeedRow(d, row.data(), 5, 0, 8));
  Bytes out(2);
  ASSERT_EQ(1, img_DsTakeRow(d, out.data(), 2));
  EXPECT_EQ((Bytes{18, 42}), out);
  img_DsFree(d);
}

// The same numbers as the test across, now one pixel per row, so the split pixel becomes a split
// row whose second half has to be carried into the next output row.
TEST(DownsampleReducer, FiveValuesDownGiveEighteenAndFortyTwo) {
  Downsampler* d = NewReducer();
  ASSERT_EQ(1, img_DsConfigure(d, 1, 5, 1, 2));
  // Three rows complete the first output row; the third is shared with the second.
  std::vector<int> answers;
  Bytes outputs;
  for (std::uint8_t v : {10, 20, 30, 40, 50}) {
    answers.push_back(img_DsFeedRow(d, &v, 1, 0, 8));
    std::uint8_t o = 0;
    if (answers.back() > 0 && img_DsTakeRow(d, &o, 1) == 1) outputs.push_back(o);
  }
  // The output rows end at source positions 2.5 and 5, so the third and the fifth feed complete
  // one. The answer 1 is the length of a row of one gray pixel.
  EXPECT_EQ((std::vector<int>{0, 0, 1, 0, 1}), answers);
  EXPECT_EQ((Bytes{18, 42}), outputs);
  img_DsFree(d);
}

TEST(DownsampleTargetSize, ResolutionLimitAndLargestFactor) {
  struct Case {
    std::uint32_t source, destination, limit, resolution, target;
  };
  const Case cases[] = {
      {1200, 600, 300, 600, 300},   // 600 device pixels at 300 of 600 dpi
      {3000, 100, 300, 600, 215},   // 50 would be 60 times smaller: 3000 / 14 + 1
      {32, 64, 300, 600, 32},       // a small icon is never enlarged
      {10, 1, 300, 600, 1},         // a zero size becomes one pixel
      {100, 0xFFF0, 300, 600, 100}, // a reversed edge taken as a large size
  };
  // Both directions get the same source, destination and resolution, so width and height must come
  // out equal. For the edge of 10 drawn as 1, 1 * 300 / 600 rounds down to zero and is raised to
  // one, which is 10 times smaller and within the largest factor.
  for (const Case& c : cases) {
    Downsampler* d = img_DsCreate();
    ASSERT_EQ(1, img_DsInit(d, 1, c.resolution, c.resolution, c.limit));
    std::uint32_t w = 0, h = 0;
    ASSERT_EQ(1, img_DsTargetSize(d, c.source, c.source, c.destination, c.destination, &w, &h));
    EXPECT_EQ(c.target, w) << c.source << " -> " << c.destination;
    EXPECT_EQ(c.target, h) << c.source << " -> " << c.destination;
    img_DsFree(d);
  }
}

// The order matters: the first call needs a reducer that has not been initialised, and the refused
// img_DsInit calls must not prevent the valid one after them from succeeding on the same object.
TEST(DownsampleTargetSize, RefusesMissingOrZeroArguments) {
  Downsampler* d = img_DsCreate();
  std::uint32_t w = 0, h = 0;
  EXPECT_EQ(0, img_DsTargetSize(d, 10, 10, 5, 5, &w, &h));  // not initialised
  EXPECT_EQ(0, img_DsInit(d, 2, 600, 600, 300));
  EXPECT_EQ(0, img_DsInit(d, 1, 0, 600, 300));
  EXPECT_EQ(0, img_DsInit(d, 1, 600, 0, 300));
  EXPECT_EQ(0, img_DsInit(d, 1, 600, 600, 0));
  EXPECT_EQ(0, img_DsInit(nullptr, 1, 600, 600, 300));
  ASSERT_EQ(1, img_DsInit(d, 1, 600, 600, 300));
  EXPECT_EQ(0, img_DsTargetSize(d, 0, 10, 5, 5, &w, &h));
  EXPECT_EQ(0, img_DsTargetSize(d, 10, 10, 0, 5, &w, &h));
  EXPECT_EQ(0, img_DsTargetSize(d, 10, 10, 5, 5, nullptr, &h));
  EXPECT_EQ(0, img_DsTargetSize(nullptr, 10, 10, 5, 5, &w, &h));
  img_DsFree(d);
}

TEST(DownsampleConfigure, AcceptsOnlyReductionsUpToFourteen) {
  struct Case {
    std::uint32_t sw, sh, tw, th;
    int accepted;
  };
  // The factor is compared as a whole number: 149 / 10 gives 14 and passes, 150 / 10 gives 15 and
  // does not. 70000 to 5000 is exactly 14 times, so there it is the size that is refused, not the
  // factor. Equal sizes are accepted, enlarging in either direction is not.
  const Case cases[] = {{140, 10, 10, 10, 1}, {149, 10, 10, 10, 1}, {150, 10, 10, 10, 0}, {10, 150, 10, 10, 0},
                        {10, 10, 11, 10, 0},  {10, 10, 10, 11, 0},  {0, 10, 1, 1, 0},     {10, 10, 0, 1, 0},
                        {70000, 10, 5000, 10, 0}, {10, 10, 10, 10, 1}};
  for (const Case& c : cases) {
    Downsampler* d = NewReducer();
    EXPECT_EQ(c.accepted, img_DsConfigure(d, c.sw, c.sh, c.tw, c.th)) << c.sw << "x" << c.sh << " -> " << c.tw
                                                                      << "x" << c.th;
    img_DsFree(d);
  }
  EXPECT_EQ(0, img_DsConfigure(nullptr, 10, 10, 5, 5));
  Downsampler* uninitialised = img_DsCreate();
  EXPECT_EQ(0, img_DsConfigure(uninitialised, 10, 10, 5, 5));
  img_DsFree(uninitialised);
}

// Photo-like pixels: smooth gradients with a little texture.
Bytes Photo(std::uint32_t width, std::uint32_t height, std::uint32_t bytes) {
  // The cast comes first so that the product is formed in size_t.
  Bytes p(static_cast<std::size_t>(width) * height * bytes);
  // Each channel climbs by its own step per row (3, 6, 9), so channels mixed up by the reducer
  // would show. Sums above 255 wrap around. For width 4, pixel (1, 1) of channel 0 is 63 + 3 + 81
  // = 147.
  for (std::uint32_t j = 0; j < height; ++j)
    for (std::uint32_t i = 0; i < width; ++i)
      for (std::uint32_t c = 0; c < bytes; ++c)
        p[(j * width + i) * bytes + c] =
            static_cast<std::uint8_t>((i * 255 / width + j * 3 * (c + 1) + ((i * 7 + j * 13) % 11) * 9) & 0xFF);
  return p;
}

// The exact area average of target pixel (x, y), channel c.
double AreaAverage(const Bytes& p, std::uint32_t sw, std::uint32_t sh, std::uint32_t tw, std::uint32_t th,
                   std::uint32_t bytes, std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  // The target pixel's edges in source coordinates: for 5 to 2, pixel 0 runs from 0 to 2.5 and
  // pixel 1 from 2.5 to 5.
  const double x0 = static_cast<double>(x) * sw / tw, x1 = static_cast<double>(x + 1) * sw / tw;
  const double y0 = static_cast<double>(y) * sh / th, y1 = static_cast<double>(y + 1) * sh / th;
  double sum = 0, area = 0;
  // Starts at the source row holding the upper edge. The test against sh keeps the index inside
  // the image should y1 be rounded to slightly more than sh.
  for (auto j = static_cast<std::uint32_t>(y0); j < sh && j < y1; ++j) {
    // The part of source row j that lies inside the target pixel: 1 for a row fully covered, 0.5
    // for row 2 when y1 is 2.5.
    const double wy = std::min<double>(j + 1, y1) - std::max<double>(j, y0);
    for (auto i = static_cast<std::uint32_t>(x0); i < sw && i < x1; ++i) {
      const double wx = std::min<double>(i + 1, x1) - std::max<double>(i, x0);
      sum += wx * wy * p[(j * sw + i) * bytes + c];
      area += wx * wy;
    }
  }
  return sum / area;
}

TEST(DownsampleReducer, WholeImagesEveryFactorMatchTheAreaAverage) {
  for (std::uint32_t bytes : {3u, 1u}) {
    for (std::uint32_t factor = 1; factor <= 14; ++factor) {
      // Odd sizes: the spans share pixels at both edges.
      const std::uint32_t tw = 7, th = 5;
      // The remainders of 3 and 2 keep the whole-number factor unchanged, so factor 14 gives 101
      // to 7 and 72 to 5, both still accepted. With factor 1 the height stays 5 and only the width
      // is reduced.
      const std::uint32_t sw = tw * factor + 3, sh = th * factor + (factor > 1 ? 2 : 0);
      SCOPED_TRACE(::testing::Message() << bytes * 8 << " bits, " << sw << "x" << sh << " -> " << tw << "x" << th);
      const Bytes photo = Photo(sw, sh, bytes);
      Downsampler* d = NewReducer();
      ASSERT_EQ(1, img_DsConfigure(d, sw, sh, tw, th));
      const std::vector<Bytes> rows = ReduceImage(d, photo, sw, sh, bytes, tw);
      // Has to stop the test on a mismatch, since rows[y] is indexed up to th below.
      ASSERT_EQ(th, rows.size());
      for (std::uint32_t y = 0; y < th; ++y)
        for (std::uint32_t x = 0; x < tw; ++x)
          for (std::uint32_t c = 0; c < bytes; ++c)
            ASSERT_NEAR(AreaAverage(photo, sw, sh, tw, th, bytes, x, y, c), rows[y][x * bytes + c], 2.0)
                << "pixel " << x << "," << y << " channel " << c;
      img_DsFree(d);
    }
  }
}

TEST(DownsampleReducer, OneDirectionOnlyKeepsTheOther) {
  const Bytes photo = Photo(9, 4, 3);
  Downsampler* d = NewReducer();
  // Three source pixels make one target pixel and no pixel is split, so the tolerance is 1.0 here
  // against 2.0 above.
  ASSERT_EQ(1, img_DsConfigure(d, 9, 4, 3, 4));  // across only: every row comes out
  const std::vector<Bytes> rows = ReduceImage(d, photo, 9, 4, 3, 3);
  ASSERT_EQ(4u, rows.size());
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 3; ++x)
      EXPECT_NEAR(AreaAverage(photo, 9, 4, 3, 4, 3, x, y, 1), rows[y][x * 3 + 1], 1.0);
  img_DsFree(d);
  d = NewReducer();
  ASSERT_EQ(1, img_DsConfigure(d, 9, 4, 9, 2));  // down only
  const std::vector<Bytes> down = ReduceImage(d, photo, 9, 4, 3, 9);
  ASSERT_EQ(2u, down.size());
  EXPECT_NEAR(AreaAverage(photo, 9, 4, 9, 2, 3, 8, 1, 2), down[1][8 * 3 + 2], 1.0);
  img_DsFree(d);
}

TEST(DownsampleReducer, ConfiguredAgainForALargerImage) {
  Downsampler* d = NewReducer();
  const Bytes small = Photo(4, 2, 3);
  ASSERT_EQ(1, img_DsConfigure(d, 4, 2, 2, 1));
  ASSERT_EQ(1u, ReduceImage(d, small, 4, 2, 3, 2).size());
  // Rows now four times longer than the buffers the first image used.
  const Bytes large = Photo(16, 4, 3);
  // Configured on the same reducer without another img_DsInit: mode, resolutions and limit stay in
  // force from the first image.
  ASSERT_EQ(1, img_DsConfigure(d, 16, 4, 8, 2));
  const std::vector<Bytes> rows = ReduceImage(d, large, 16, 4, 3, 8);
  ASSERT_EQ(2u, rows.size());
  // The last target pixel draws on columns 14 and 15, bytes 42 to 47 of the source row, well past
  // the 12 bytes of a row in the first image.
  EXPECT_NEAR(AreaAverage(large, 16, 4, 8, 2, 3, 7, 1, 0), rows[1][7 * 3], 1.0);
  img_DsFree(d);
}

TEST(DownsampleReducer, TakeRowCopiesNoMoreThanTheRow) {
  Downsampler* d = NewReducer();
  ASSERT_EQ(1, img_DsConfigure(d, 4, 1, 2, 1));
  const Bytes row = {0, 100, 200, 250};
  // The two pairs average to (0 + 100) / 2 = 50 and (200 + 250) / 2 = 225.
  ASSERT_EQ(2, img_DsFeedRow(d, row.data(), 4, 0, 8));
  Bytes out(6, 0x77);  // room for three bytes a pixel: only the gray row's two are copied
  ASSERT_EQ(1, img_DsTakeRow(d, out.data(), 6));
  EXPECT_EQ((Bytes{50, 225, 0x77, 0x77, 0x77, 0x77}), out);
  EXPECT_EQ(0, img_DsTakeRow(d, nullptr, 2));
  EXPECT_EQ(0, img_DsTakeRow(nullptr, out.data(), 2));
  img_DsFree(d);
}

TEST(DownsampleReducer, RefusesRowsItCannotTake) {
  const Bytes row(30, 9);
  Downsampler* unconfigured = NewReducer();
  EXPECT_EQ(kDsRowLost, img_DsFeedRow(unconfigured, row.data(), 30, 0, 24));
  img_DsFree(unconfigured);
  EXPECT_EQ(kDsRowLost, img_DsFeedRow(nullptr, row.data(), 30, 0, 24));
  struct Case {
    const char* what;
    const std::uint8_t* row;
    std::uint32_t length, bits;
  };
  // Ten pixels of 24 bits need 30 bytes, so 29 is one too few. At 16 bits 20 bytes would do, so
  // that case is refused for its depth and not for its length.
  const Case cases[] = {{"no row", nullptr, 30, 24}, {"short row", row.data(), 29, 24},
                        {"16 bits", row.data(), 30, 16}, {"32 bits", row.data(), 30, 32}};
  for (const Case& c : cases) {
    // A new reducer for each case, because one that has lost a row keeps answering kDsRowLost.
    Downsampler* d = NewReducer();
    ASSERT_EQ(1, img_DsConfigure(d, 10, 2, 5, 1));
    EXPECT_EQ(kDsRowLost, img_DsFeedRow(d, c.row, c.length, 0, c.bits)) << c.what;
    img_DsFree(d);
  }
  // Rows past the source height, and a change of depth.
  Downsampler* d = NewReducer();
  ASSERT_EQ(1, img_DsConfigure(d, 10, 2, 5, 1));
  EXPECT_EQ(0, img_DsFeedRow(d, row.data(), 30, 0, 24));
  // Thirty bytes are more than ten 8-bit pixels need, so only the change from 24 bits can be the
  // cause.
  EXPECT_EQ(kDsRowLost, img_DsFeedRow(d, row.data(), 30, 0, 8));
  img_DsFree(d);
  d = NewReducer();
  ASSERT_EQ(1, img_DsConfigure(d, 10, 2, 5, 1));
  EXPECT_EQ(0, img_DsFeedRow(d, row.data(), 30, 0, 24));
  // The second of two source rows completes the only output row: 5 pixels of 3 bytes are 15. The
  // image is then finished, and a third row has no place in it.
  EXPECT_EQ(15, img_DsFeedRow(d, row.data(), 30, 0, 24));
  EXPECT_EQ(kDsRowLost, img_DsFeedRow(d, row.data(), 30, 0, 24));
  img_DsFree(d);
}

// A row lost to memory would leave the image one row short and shift the
// rest up: the reducer answers kDsRowLost for it and for every row after it,
// so the blit sends the image unreduced.
TEST(DownsampleReducer, RowLostToMemoryStopsAllOutput) {
  const std::uint32_t sw = 12, sh = 9, tw = 4, th = 3;
  const Bytes photo = Photo(sw, sh, 3);
  // Makes the first allocation fail, then the second and so on, until a run gets through without
  // losing a row. That run ends the loop, which has no other bound.
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE(::testing::Message() << "allocation " << failAt << " fails");
    Downsampler* d = NewReducer();
    ASSERT_EQ(1, img_DsConfigure(d, sw, sh, tw, th));
    // Armed after img_DsConfigure, so the failures fall on allocations made while rows are fed.
    imgtest::FailAllocation(failAt);
    int produced = 0;
    bool lost = false;
    for (std::uint32_t j = 0; j < sh; ++j) {
      const int n = img_DsFeedRow(d, photo.data() + j * sw * 3, sw * 3, 0, 24);
      if (n == kDsRowLost) lost = true;
      // Once lost, the reducer must stay lost: later feeds are held to the same answer even though
      // only one allocation was made to fail, and img_DsTakeRow must hand out nothing.
      if (lost) {
        EXPECT_EQ(kDsRowLost, n) << "row " << j;
        std::uint8_t out[12];
        EXPECT_EQ(0, img_DsTakeRow(d, out, sizeof out));
      } else if (n > 0) {
        ++produced;
      }
    }
    const int allocations = imgtest::Allocations();
    imgtest::FailAllocation(0);
    img_DsFree(d);
    if (!lost) {
      // Past the last allocation: every row came out.
      EXPECT_EQ(static_cast<int>(th), produced);
      // Fewer allocations than failAt means the failure was never reached. A failed allocation
      // that went unreported would be caught here.
      EXPECT_LT(allocations, failAt);
      break;
    }
  }
}

TEST(DownsamplePlan, AbandonGoesBackToTheSourceSize) {
  DownsamplePlan plan;
  plan.active = 1;
  plan.reducer = NewReducer();
  plan.sourceWidth = 300;
  plan.sourceHeight = 200;
  plan.targetWidth = 100;
  plan.targetHeight = 50;
  // The plan gives up its reducer here, so the test has nothing left to free. The abandoned mark
  // sets this plan apart from one that was never active.
  img_PlanAbandon(&plan);
  EXPECT_EQ(0u, plan.active);
  EXPECT_EQ(nullptr, plan.reducer);
  EXPECT_EQ(300u, plan.targetWidth);
  EXPECT_EQ(200u, plan.targetHeight);
  EXPECT_EQ(1u, plan.abandoned);
}

TEST(DownsamplePlan, OnlyPlainCopiesOfDirectColourSources) {
  // These refusals come before any setting is read.
  std::uint8_t settings[16] = {};
  const SIZEL extent{1200, 1200};
  const RECTL destination{0, 0, 600, 600};
  struct Case {
    ULONG format;
    int mode, rop;
  };
  // The 24 and 32-bit cases have a format that can be reduced, so there the mode or the rop alone
  // causes the refusal.
  const Case cases[] = {{BMF_8BPP, 2, 0xCC}, {BMF_4BPP, 2, 0xCC}, {BMF_1BPP, 2, 0xCC},
                        {BMF_24BPP, 2, 0x66}, {BMF_24BPP, 3, 0xCC}, {BMF_32BPP, 2, 0x33}};
  for (const Case& c : cases) {
    SURFOBJ source{};
    source.iBitmapFormat = c.format;
    DownsamplePlan plan;
    EXPECT_EQ(0, img_PlanDownsample(settings, &plan, &source, &extent, &destination, c.mode, c.rop))
        << c.format << " " << c.mode << " " << c.rop;
    EXPECT_EQ(0u, plan.active);
    EXPECT_EQ(nullptr, plan.reducer);
    // A refused plan is still filled in with the source size, so its target can be read whatever
    // the answer.
    EXPECT_EQ(1200u, plan.targetWidth);
    EXPECT_EQ(1200u, plan.targetHeight);
  }
}

}  // namespace
