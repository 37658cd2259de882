// The down-sampling plan over the settings of a PDEV of the sample printer:
// whether an image is reduced, and to what size.
#include <gtest/gtest.h>

#include "job_fixture.h"
#include "tarndraw/setting_ids.h"
#include "tarnrender/downsample.h"

namespace {
namespace fid = tarndraw::fid;

// Runs img_PlanDownsample on the settings of the fixture's PDEV and checks its answer, the active
// flag and the target size. Settings writes the switch, the limit and both resolutions, and Plan
// reads them back through pdev_->devmode, so Settings has to come first. An image that is refused
// must still get a plan whose target is the source size. The table test frees the reducer left in
// each plan.
class DownsamplePlanTest : public ddtest::JobTest {
 protected:
  void Settings(std::int64_t on, std::int64_t limit, std::int64_t dpi) {
    ddtest::SetSetting(pdev_, fid::kDownsampling, on);
    ddtest::SetSetting(pdev_, fid::kDownsampleLimit, limit);
    ddtest::SetSetting(pdev_, fid::kResolution, dpi);
    ddtest::SetSetting(pdev_, fid::kResolutionY, dpi);
  }
  // Plans a plain copy of a source of `format` and `extent` into `destination`.
  int Plan(DownsamplePlan* plan, ULONG format, SIZEL extent, RECTL destination, int rop = 0xCC) {
    SURFOBJ source{};
    source.iBitmapFormat = format;
    return img_PlanDownsample(pdev_->devmode, plan, &source, &extent, &destination, tarnrender::kDsRopModeRop3, rop);
  }
};

TEST_F(DownsamplePlanTest, TargetSizesFromTheSettings) {
  struct Case {
    const char* what;
    std::int64_t on, limit, dpi;
    ULONG format;
    SIZEL extent;
    RECTL destination;
    int answer;
    std::uint32_t width, height;
  };
  // A target edge is the drawn size times limit over resolution: 600 * 300 / 600 = 300. The icon
  // gives 64 * 300 / 600 = 32, its own size, so nothing is left to reduce.
  const Case cases[] = {
      {"1200 px drawn 600 wide at 300 of 600 dpi", 1, 300, 600, BMF_24BPP, {1200, 800}, {0, 0, 600, 400}, 1, 300, 200},
      {"3000 px drawn 100 wide: at most 14 times smaller", 1, 300, 600, BMF_24BPP, {3000, 3000}, {10, 10, 110, 110},
       1, 215, 215},
      {"16 bits", 1, 300, 600, BMF_16BPP, {1200, 800}, {0, 0, 600, 400}, 1, 300, 200},
      {"32 bits", 1, 300, 600, BMF_32BPP, {1200, 800}, {0, 0, 600, 400}, 1, 300, 200},
      {"a reversed rectangle is not reduced that way", 1, 300, 600, BMF_24BPP, {1200, 800}, {600, 0, 0, 400}, 1,
       1200, 200},
      {"a small icon", 1, 300, 600, BMF_24BPP, {32, 32}, {0, 0, 64, 64}, 0, 32, 32},
      {"switched off", 0, 300, 600, BMF_24BPP, {1200, 800}, {0, 0, 600, 400}, 0, 1200, 800},
      {"no limit", 1, 0, 600, BMF_24BPP, {1200, 800}, {0, 0, 600, 400}, 0, 1200, 800},
      {"8-bit indexed", 1, 300, 600, BMF_8BPP, {1200, 800}, {0, 0, 600, 400}, 0, 1200, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings(c.on, c.limit, c.dpi);
    DownsamplePlan plan;
    EXPECT_EQ(c.answer, Plan(&plan, c.format, c.extent, c.destination));
    EXPECT_EQ(static_cast<std::uint32_t>(c.answer), plan.active);
    EXPECT_EQ(c.width, plan.targetWidth);
    EXPECT_EQ(c.height, plan.targetHeight);
    if (c.answer == 1) {
      // The planned size has to be one the reducer itself accepts: 3000 to 215 stays within 14
      // times.
      EXPECT_EQ(1, img_DsConfigure(plan.reducer, c.extent.cx, c.extent.cy, c.width, c.height));
    }
    img_DsFree(plan.reducer);
  }
}

TEST_F(DownsamplePlanTest, RopOtherThanSourceCopyIsNeverReduced) {
  Settings(1, 300, 600);
  // Format, sizes and settings are those of the first case above, which is reduced to 300x200, so
  // the rop alone causes the refusal.
  for (int rop : {0x66, 0x88, 0xEE, 0x33}) {
    DownsamplePlan plan;
    EXPECT_EQ(0, Plan(&plan, BMF_24BPP, {1200, 800}, {0, 0, 600, 400}, rop)) << rop;
    EXPECT_EQ(nullptr, plan.reducer);
    EXPECT_EQ(1200u, plan.targetWidth);
  }
}

}  // namespace
