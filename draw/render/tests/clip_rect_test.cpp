// The clip made the printer's for the next object: the page clip or a clip
// rectangle, written only when the clip in force differs, read back with the
// decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tarnrender/render.h"
#include "xl_test_support.h"

namespace {

using tarndraw::kClipPage;
using tarndraw::kClipPath;
using tarndraw::kClipRectangle;
using tarndraw::kClipUnknown;

// Runs path_ApplyClip through a table of starting clips and requests, and checks the answer, the
// operators written and the clip state afterwards. Each row gets a new PDEV whose state and
// rectangle are set by hand, so the rows do not depend on their order. The expected output is the
// shortest way from the clip in force: nothing when it already matches, the rectangle alone from
// the page clip or from a larger rectangle, and the page clip first from an unknown clip, a path
// or a rectangle that does not contain the new one.
struct Case {
  const char* what;
  std::int32_t stateBefore;
  RECTL rectBefore;
  BYTE complexity;  // 0xFF: no clip object
  RECTL clip;
  bool withBounds;
  RECTL bounds;
  int answer;
  std::vector<std::string> written;
  std::int32_t stateAfter;
  // Compared only in rows that end with a clip rectangle; elsewhere its value is not looked at.
  RECTL rectAfter;
};

TEST(ApplyClip, RectangleOrPageClipWrittenOnlyWhenItChanges) {
  const RECTL r{10, 20, 300, 400};
  // Object bounds equal to r count as inside, so the page clip is enough, while a left edge of 0
  // against 10 crosses r. Corners given as (300, 400) and (10, 20) are put in order and stored as
  // r.
  const Case cases[] = {
      {"page start, no clip", kClipUnknown, {}, 0xFF, {}, false, {}, 1, {"SetClipToPage"}, kClipPage, {}},
      {"page start, a rectangle", kClipUnknown, {}, DC_RECT, r, false, {}, 1,
       {"SetClipToPage", "SetClipRectangle"}, kClipRectangle, r},
      {"page clip kept", kClipPage, {}, DC_TRIVIAL, {}, false, {}, 1, {}, kClipPage, {}},
      {"the same rectangle", kClipRectangle, r, DC_RECT, r, false, {}, 1, {}, kClipRectangle, r},
      {"a rectangle inside", kClipRectangle, r, DC_RECT, {20, 30, 200, 300}, false, {}, 1, {"SetClipRectangle"},
       kClipRectangle, {20, 30, 200, 300}},
      {"a rectangle beyond", kClipRectangle, r, DC_RECT, {0, 0, 500, 500}, false, {}, 1,
       {"SetClipToPage", "SetClipRectangle"}, kClipRectangle, {0, 0, 500, 500}},
      {"edges given the wrong way round", kClipPage, {}, DC_RECT, {300, 400, 10, 20}, false, {}, 1,
       {"SetClipRectangle"}, kClipRectangle, r},
      {"an object inside the rectangle", kClipRectangle, r, DC_RECT, r, true, {10, 20, 300, 400}, 1,
       {"SetClipToPage"}, kClipPage, r},
      {"an object crossing the rectangle", kClipPage, {}, DC_RECT, r, true, {0, 20, 300, 400}, 1,
       {"SetClipRectangle"}, kClipRectangle, r},
      {"from a clip path", kClipPath, {}, DC_RECT, r, false, {}, 1, {"SetClipToPage", "SetClipRectangle"},
       kClipRectangle, r},
      {"another complexity", kClipPage, {}, 2, r, false, {}, 0, {}, kClipPage, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xltest::TestPdev pdev;
    pdev->clip.state = c.stateBefore;
    const std::int32_t before[4] = {c.rectBefore.left, c.rectBefore.top, c.rectBefore.right, c.rectBefore.bottom};
    std::copy(before, before + 4, pdev->clip.rectangle);
    CLIPOBJ clip{};
    clip.iDComplexity = c.complexity;
    clip.rclBounds = c.clip;
    // Without bounds nothing shows that the object stays inside the clip, so a clip rectangle is
    // then set whenever it is not already in force.
    EXPECT_EQ(c.answer, path_ApplyClip(pdev.get(), c.complexity == 0xFF ? nullptr : &clip,
                                       c.withBounds ? &c.bounds : nullptr));
    std::vector<std::string> names;
    const auto ops = xltest::Decode(pdev.Take());
    for (const auto& op : ops) names.push_back(op.name);
    EXPECT_EQ(c.written, names);
    EXPECT_EQ(c.stateAfter, pdev->clip.state);
    const std::int32_t after[4] = {c.rectAfter.left, c.rectAfter.top, c.rectAfter.right, c.rectAfter.bottom};
    if (c.stateAfter == kClipRectangle) {
      EXPECT_TRUE(std::equal(after, after + 4, pdev->clip.rectangle));
    }
    // The box sent to the printer has to agree with the stored one, in the order left, top, right,
    // bottom; otherwise later requests would be compared with a clip that is not in force.
    if (!names.empty() && names.back() == "SetClipRectangle") {
      const tarnpxl::Attribute* box = ops.back().Find("BoundingBox");
      ASSERT_NE(nullptr, box);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], box->value.Int(static_cast<std::size_t>(i)));
    }
  }
  EXPECT_EQ(0, path_ApplyClip(nullptr, nullptr, nullptr));
}

TEST(ApplyClip, AFailedWriteAnswersZeroAndKeepsTheState) {
  xltest::TestPdev pdev;
  // From the page clip a rectangle takes a single operator. If its failed write changed the state,
  // the next request for the same rectangle would be skipped.
  pdev->clip.state = kClipPage;
  pdev.FailWrites();
  CLIPOBJ clip{};
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = RECTL{1, 2, 3, 4};
  EXPECT_EQ(0, path_ApplyClip(pdev.get(), &clip, nullptr));
  EXPECT_EQ(kClipPage, pdev->clip.state);
  pdev.ResumeWrites();
}

}  // namespace
