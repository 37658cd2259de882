// The look-ups that choose a preview picture's bitmaps from setting values.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "pictures_ids.h"
#include "tarnui/pictures.h"

namespace {

using namespace tarnui;

struct PreviewCase {
  ColourPreviewState state;
  std::int32_t expected;
};

TEST(ColourPreview, ChoosesByModeClassTargetAndMethod) {
  const PreviewCase cases[] = {
      // Grey: by the colour class alone.
      {{1, 1, 0, 1, false}, 903},
      {{1, 513, 4, 2, true}, 901},
      {{1, 769, 0, 3, false}, 902},
      {{1, 1288, 0, 1, false}, 902},
      {{1, 1032, 0, 1, false}, 0},  // no entry: no picture
      // Colour: matching by class and target, else by method.
      {{2, 257, 4, 2, false}, 943},
      {{2, 769, 6, 2, false}, 932},
      {{2, 1032, 0, 2, false}, 907},
      {{2, 264, 0, 2, false}, 0},
      {{2, 1, 0, 1, false}, 896},
      {{2, 1, 0, 3, true}, 915},
      {{2, 1, 0, 4, false}, 917},
      // Per page and automatic: matching through the automatic map ...
      {{0, 264, 3, 2, false}, 1333},
      {{3, 1288, 9, 2, false}, 1014},
      {{3, 513, 1, 2, false}, 0},  // the text classes have no entry for target 1
      {{0, 1032, 2, 2, false}, 948},
      {{3, 999, 0, 2, false}, 0},
      // ... else by method, with the colour map when the mode list offers colour.
      {{0, 1, 0, 1, true}, 895},
      {{3, 1, 0, 4, true}, 916},
      {{3, 1, 0, 4, false}, 917},
      {{0, 1, 0, 5, true}, 0},
      // Other modes show nothing.
      {{4, 1, 0, 1, true}, 0},
  };
  for (const PreviewCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.state.colourMode << " class " << c.state.colourClass
                                    << " target " << c.state.matchingTarget << " method " << c.state.method);
    EXPECT_EQ(prv_ColourPreviewBitmapId(c.state), c.expected);
  }
}

struct IconCase {
  std::int32_t control, first, second, expected;
};

TEST(PreviewIcons, GutterAndBookletIcons) {
  const IconCase cases[] = {
      {1199, 0, 0, 363}, {1199, 0, 3, 363}, {1205, 0, 1, 363},
      {1199, 1, 0, 359}, {1199, 3, 2, 999}, {1199, 1, 3, 999}, {1199, 1, 1, 359},
      {1205, 3, 1, 369}, {1205, 1, 2, 364}, {1205, 7, 3, 370}, {1205, 2, 0, 365},
      {1199, 8, 2, 996}, {1205, 4, 1, 372}, {1199, 6, 0, 362}, {1205, 5, 3, 371},
      {1199, 9, 0, 0},   {1205, -1, 1, 0},
      {1508, 1, 1, 803}, {1531, 1, 1, 802}, {1508, 1, 0, 804}, {1531, 2, 0, 808},
      {1508, 0, 1, 805}, {1531, 0, 1, 801}, {1508, 0, 0, 806}, {1531, 0, 0, 807},
      {1000, 1, 1, 0},
  };
  for (const IconCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.control << " " << c.first << " " << c.second);
    EXPECT_EQ(prv_LayoutIconId(c.control, c.first, c.second), c.expected);
  }
}

TEST(Finishing, RowsBySizeAndFold) {
  struct SizeCase {
    std::int32_t pages, order, shift, row;
  };
  const SizeCase sizes[] = {
      {1, 0, 0, 0},   {1, 5, 1, 1},   {2, 1, 0, 1},   {2, 2, 0, 3},   {2, 2, 1, 4},   {2, 3, 0, -1},
      {4, 3, 0, 5},   {4, 6, 0, 11},  {8, 3, 0, 13},  {8, 6, 1, 20},  {16, 4, 0, 23}, {32, 6, 1, 36},
      {4, 2, 0, -1},  {4, 7, 0, -1},  {6, 3, 0, -1},
  };
  for (const SizeCase& c : sizes) {
    SCOPED_TRACE(testing::Message() << c.pages << " " << c.order << " " << c.shift);
    EXPECT_EQ(prv_FinishingBitmapIdBySize(c.pages, c.order, c.shift), c.row);
  }
  EXPECT_EQ(prv_FinishingBitmapIdByFold(0, 0, 0), 0);
  EXPECT_EQ(prv_FinishingBitmapIdByFold(0, 1, 1), 3);
  EXPECT_EQ(prv_FinishingBitmapIdByFold(1, 0, 1), 5);
  EXPECT_EQ(prv_FinishingBitmapIdByFold(1, 1, 1), 7);
  EXPECT_EQ(prv_FinishingBitmapIdByFold(2, 0, 0), -1);
}

TEST(Finishing, IdsCrossOrientationWithTheSideFlag) {
  FinishingState s{};
  s.pagesPerSheet = 1;
  // Row 0: orientation 1 without and with the side flag (437 = 2 or 3),
  // then another orientation without and with it (437 = 1 or 3).
  s.orientation = 1;
  s.side = 0;
  EXPECT_EQ(prv_FinishingBitmapId(s), 5410);
  s.side = 2;
  EXPECT_EQ(prv_FinishingBitmapId(s), 5411);
  s.side = 1;
  EXPECT_EQ(prv_FinishingBitmapId(s), 5410);
  s.orientation = 2;
  EXPECT_EQ(prv_FinishingBitmapId(s), 5413);
  s.side = 3;
  EXPECT_EQ(prv_FinishingBitmapId(s), 5413);
  s.side = 2;
  EXPECT_EQ(prv_FinishingBitmapId(s), 5412);
  // The last size row ends where the poster rows start.
  s = FinishingState{};
  s.pagesPerSheet = 32;
  s.pageOrder = 6;
  s.orderShift = 1;
  s.orientation = 2;
  s.side = 1;
  EXPECT_EQ(prv_FinishingBitmapId(s), 5410 + 36 * 4 + 3);
  // Poster: by tiles and overlap.
  s = FinishingState{};
  s.layout = 1;
  s.orientation = 1;
  s.posterTiles = 514;
  EXPECT_EQ(prv_FinishingBitmapId(s), 5590);
  s.posterOverlap = 1;
  EXPECT_EQ(prv_FinishingBitmapId(s), 5594);
  s.posterTiles = 1028;
  EXPECT_EQ(prv_FinishingBitmapId(s), 5610);
  s.posterTiles = 999;
  EXPECT_EQ(prv_FinishingBitmapId(s), 0);
  // Booklet: the fold rows end the table.
  s = FinishingState{};
  s.layout = 2;
  s.bookletSide = 1;
  s.bookletCover = 1;
  s.bookletThird = 1;
  s.orientation = 2;
  s.side = 3;
  EXPECT_EQ(prv_FinishingBitmapId(s), kFinishingLastId);
  s.layout = 3;
  EXPECT_EQ(prv_FinishingBitmapId(s), 0);
}

TEST(Finishing, EveryIdLiesInTheTable) {
  std::set<std::int32_t> seen;
  for (std::int32_t layout = 0; layout <= 2; ++layout)
    for (std::int32_t pages : {1, 2, 4, 8, 16, 32})
      for (std::int32_t order = 0; order <= 7; ++order)
        for (std::int32_t tiles : {514, 771, 1028})
          for (std::int32_t flag = 0; flag <= 1; ++flag)
            for (std::int32_t orientation = 1; orientation <= 2; ++orientation)
              for (std::int32_t side = 0; side <= 3; ++side) {
                FinishingState s{layout, pages, order, flag, tiles, flag, flag, flag, 1 - flag, orientation, side};
                const std::int32_t id = prv_FinishingBitmapId(s);
                if (id == 0) continue;
                EXPECT_GE(id, kFinishingFirstId);
                EXPECT_LE(id, kFinishingLastId);
                seen.insert(id);
              }
  EXPECT_GT(seen.size(), 100u);
}

struct LayoutCase {
  LayoutSettings in;
  std::int32_t keys[5];
};

TEST(PageLayout, KeysFromSettings) {
  const LayoutCase cases[] = {
      // Setting 8 = 1: s 2, f 0; orientation 1 -> b = w = 0; 328 = 1 -> d 0.
      {{1, 1, 1, 0, 0, 0, 0, 0}, {0, ((((0 + 2) * 2 + 0) * 2 + 0) * 2 + 0) * 4 + 0, -1, 0, 0}},
      // Setting 8 = 3: s 2, f 1; orientation 2 -> b 0, d 1; 328 = 2 -> w 1;
      // cover -> a 1; 437 = 3 -> e 3; fold 2; edge mark with 445 = 1 -> h 3.
      {{2, 2, 3, 2, 1, 3, 1, 1},
       {4 + 2 + 0, ((((4 + 2) * 2 + 1) * 2 + 1) * 2 + 1) * 4 + 3, 0, (2 + 0) * 3 + 2, (2 + 0) * 4 + 3}},
      // Setting 8 = 12: s 1, f 1; orientation 1 -> b 1, d 0: key 2 none.
      {{1, 1, 12, 1, 1, 2, 1, 0}, {4 + 2 + 1, ((((4 + 1) * 2 + 1) * 2 + 0) * 2 + 0) * 4 + 2, -1, 3 * 3 + 1, 3 * 4 + 1}},
      // Setting 8 = 258: s 3, f 0; orientation 2 -> b = w = 1; 328 = 1 -> d 0;
      // 437 = 4 -> e 0; fold 3 -> g 0; 445 = 2 -> h 2.
      {{2, 1, 258, 3, 1, 4, 0, 2}, {0 + 0 + 1, ((((0 + 3) * 2 + 0) * 2 + 1) * 2 + 0) * 4 + 0, -1, 1 * 3 + 0, 1 * 4 + 2}},
      // An unknown setting 8: s none (key 1 none), f 1; edge mark off -> h 0.
      {{2, 2, 5, 0, 0, 0, 0, 1}, {2 + 0, -1, -1, 2 * 3, 2 * 4}},
      // 445 = 0 with the mark on -> h 1; an unknown 445 -> h 0.
      {{1, 1, 9, 0, 1, 0, 0, 0}, {0, ((((0 + 0) * 2 + 0) * 2 + 0) * 2 + 0) * 4, -1, 0, 1}},
      {{1, 1, 9, 0, 1, 0, 0, 7}, {0, 0, -1, 0, 0}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "setting 8 = " << c.in.sideLayout);
    std::int32_t keys[5];
    prv_LayoutKeys(prv_LayoutStateFromSettings(c.in), keys);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(keys[k], c.keys[k]) << "key " << k;
  }
}

TEST(PageLayout, OneLayerPerTableAtMost) {
  // A cover with both sides, a side mark, the copies mark, a fold and an
  // edge mark: every table gives its layer.
  const LayoutSettings full{2, 2, 3, 1, 1, 1, 1, 2};
  std::int32_t keys[5];
  prv_LayoutKeys(prv_LayoutStateFromSettings(full), keys);
  LayoutEntry layers[kLayoutMaxLayers];
  ASSERT_EQ(prv_CollectLayoutLayers(keys, layers), 8);
  EXPECT_EQ(layers[0].bitmapId, IDB_LAYOUT_SHEET);  // orientation 2 with f = 1 gives b = 0
  EXPECT_EQ(layers[1].bitmapId, IDB_LAYOUT_PAGES + 2);
  EXPECT_EQ(layers[2].bitmapId, IDB_LAYOUT_COVER);
  EXPECT_EQ(layers[3].bitmapId, IDB_LAYOUT_SIDE_MARK);
  EXPECT_EQ(layers[4].bitmapId, IDB_LAYOUT_COPIES_MARK);
  EXPECT_EQ(layers[5].bitmapId, IDB_LAYOUT_COVER_DUPLEX);
  EXPECT_EQ(layers[6].bitmapId, IDB_LAYOUT_FOLD);
  EXPECT_EQ(layers[7].bitmapId, IDB_LAYOUT_EDGE_MARK + 1);
  EXPECT_EQ(layers[3].x, 24);
  EXPECT_EQ(layers[3].y, 2);
  // Without a known setting 8 the tables read by key 1 add nothing, nor
  // does a plain sheet's cover, fold and edge.
  const LayoutSettings plain{1, 1, 5, 0, 0, 0, 0, 0};
  prv_LayoutKeys(prv_LayoutStateFromSettings(plain), keys);
  ASSERT_EQ(prv_CollectLayoutLayers(keys, layers), 1);
  EXPECT_EQ(layers[0].bitmapId, IDB_LAYOUT_SHEET + 1);
  EXPECT_EQ(layers[0].x, 0);
}

}  // namespace
