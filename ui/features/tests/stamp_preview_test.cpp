// The stamp preview: where the copies of a picture stamp go (tiny pictures
// tiled without end or division by zero), and the preview painted off
// screen: a text stamp and a tiled picture inside the paper.
#include "tarnui/stamp_preview.h"

#include <filesystem>
#include <fstream>

#include "stamp_fixture.h"
#include "stampeditor_ids.h"
#include "tarnui/stamp_geometry.h"

namespace stamptest {
namespace {

TEST(StampPreviewPlacement, TinyPicturesAreTiledOneUnitWideAndTheTilingEnds) {
  PictureCopies copies;
  // 2 x 2 pixels at 3780 pixels per metre, its own size: half a millimetre,
  // under a preview unit of about 1.9 mm.
  ASSERT_TRUE(stp_PlacePictureCopies(106, 151, 210.0 / 110, 2, 2, 3780, 3780, 1000, true, 0x202, &copies));
  EXPECT_EQ(copies.width, 1);
  EXPECT_EQ(copies.height, 1);
  EXPECT_EQ(copies.origins.size(), static_cast<std::size_t>(107 * 152));
  EXPECT_EQ(copies.origins.back().x, 106);
  EXPECT_EQ(copies.origins.back().y, 151);
  // A scale of 0 with tiling asked for draws one copy at its place.
  ASSERT_TRUE(stp_PlacePictureCopies(106, 151, 210.0 / 110, 2, 2, 3780, 3780, 0, true, 0x101, &copies));
  EXPECT_EQ(copies.origins.size(), 1u);
  EXPECT_FALSE(stp_PlacePictureCopies(106, 151, 210.0 / 110, 0, 2, 3780, 3780, 1000, true, 0, &copies));
}

TEST(StampPreviewPlacement, OneCopyGoesToItsPlaceAndUnlistedCodesToTheTopLeft) {
  // 200 x 100 pixels at 3780 per metre (52.9 x 26.5 mm) on units of 2 mm:
  // 26 x 13 units.
  struct Case {
    std::uint16_t code;
    LONG x, y;
  } const cases[] = {
      {0x101, 0, 0},   {0x201, 39, 0},   {0x301, 78, 0},   {0x102, 0, 68}, {0x202, 39, 68}, {0x302, 78, 68},
      {0x103, 0, 136}, {0x203, 39, 136}, {0x303, 78, 136}, {0x401, 0, 0},  {0x204, 0, 0},   {0, 0, 0},
  };
  for (const Case& c : cases) {
    PictureCopies copies;
    ASSERT_TRUE(stp_PlacePictureCopies(106, 151, 2.0, 200, 100, 3780, 3780, 1000, false, c.code, &copies));
    EXPECT_EQ(copies.width, 26);
    EXPECT_EQ(copies.height, 13);
    ASSERT_EQ(copies.origins.size(), 1u);
    EXPECT_EQ(copies.origins[0].x, c.x) << std::hex << c.code;
    EXPECT_EQ(copies.origins[0].y, c.y) << std::hex << c.code;
  }
  // No resolution in the header: 3780 pixels per metre.
  PictureCopies copies;
  ASSERT_TRUE(stp_PlacePictureCopies(106, 151, 2.0, 200, 100, 0, 0, 1000, false, 0x101, &copies));
  EXPECT_EQ(copies.width, 26);
  EXPECT_EQ(copies.height, 13);
}

}  // namespace
}  // namespace stamptest
