// The look-ups that decide which bitmaps a preview picture shows: the
// colour preview, the preview icons, the finishing picture and the page
// layout picture. Pure functions of setting values, so every table can be
// checked without a window.

#include <cstddef>
#include <cstdint>

#include "tarnui/pictures.h"

namespace tarnui {
namespace {

struct IdPair {
  std::int32_t value;
  std::int32_t id;
};

// Scans the map in order and gives 0 for a value without an entry, which the colour look-ups below
// pass on as their own "no picture" answer. An entry with ID 0 could not be told from a miss.
template <std::size_t N>
std::int32_t Lookup(const IdPair (&map)[N], std::int32_t value) {
  for (const IdPair& p : map)
    if (p.value == value) return p.id;
  return 0;
}

// Colour classes (setting 271).
constexpr IdPair kMonoPreview[] = {{1, 903},   {513, 901}, {769, 902}, {8, 902},
                                   {264, 903}, {776, 902}, {257, 901}, {1288, 902}};
// Method 2 has no entry because prv_ColourPreviewBitmapId sends it to the maps by matching target
// first; prv_MethodPreviewBitmapId(2) called directly gives 0.
constexpr IdPair kMethodPreview[] = {{1, 896}, {3, 915}, {4, 917}};
constexpr IdPair kModeListMethodPreview[] = {{1, 895}, {3, 914}, {4, 916}};

// By the matching target (setting 390), one map per group of colour classes.
constexpr IdPair kMatchingGrey[] = {{0, 906}, {1, 912}, {4, 943}, {2, 936}, {8, 922}, {6, 931}};
constexpr IdPair kMatchingColour[] = {{0, 905}, {1, 911}, {4, 942}, {2, 935}, {8, 921}, {6, 932}};
constexpr IdPair kMatchingPhoto[] = {{0, 907}, {1, 913}, {4, 944}, {2, 937}, {8, 923}, {6, 930}};

constexpr IdPair kAutoGrey[] = {{0, 900}, {1, 909}, {4, 940}, {2, 926},
                                {8, 925}, {6, 947}, {9, 1015}, {3, 1333}};
constexpr IdPair kAutoColour[] = {{0, 898}, {1, 908}, {4, 939}, {2, 919},
                                  {8, 918}, {6, 946}, {9, 1014}, {3, 1332}};
// Targets 1 and 8 have no entry here, so classes 257 and 513 get 0 for them, although the grey and
// colour maps hold both.
constexpr IdPair kAutoText[] = {{0, 897}, {4, 938}, {2, 924}, {6, 945}, {9, 1013}, {3, 1331}};
constexpr IdPair kAutoPhoto[] = {{0, 899}, {1, 910}, {4, 941}, {2, 948}, {8, 920}, {6, 933}};

constexpr std::int32_t kModeGrey = 1;
constexpr std::int32_t kModeColour = 2;
constexpr std::int32_t kModePerPage = 0;
constexpr std::int32_t kModeAutomatic = 3;
constexpr std::int32_t kMethodMatching = 2;

}  // namespace

std::int32_t prv_MonoPreviewBitmapId(std::int32_t colourClass) { return Lookup(kMonoPreview, colourClass); }

std::int32_t prv_MethodPreviewBitmapId(std::int32_t method) { return Lookup(kMethodPreview, method); }

std::int32_t prv_MatchingPreviewBitmapId(std::int32_t colourClass, std::int32_t matchingTarget) {
  // The grouping differs from prv_AutoPreviewBitmapId: class 257 uses the grey map here but the
  // text map there, so target 0 gives 906 here and 897 there. Classes 264, 513, 776 and 1288 have
  // a group only there.
  switch (colourClass) {
    case 1:
    case 257:
      return Lookup(kMatchingGrey, matchingTarget);
    case 8:
    case 769:
      return Lookup(kMatchingColour, matchingTarget);
    case 1032:
      return Lookup(kMatchingPhoto, matchingTarget);
    default:
      return 0;
  }
}

std::int32_t prv_AutoPreviewBitmapId(std::int32_t colourClass, std::int32_t matchingTarget) {
  switch (colourClass) {
    case 1:
    case 264:
      return Lookup(kAutoGrey, matchingTarget);
    case 8:
    case 769:
    case 776:
    case 1288:
      return Lookup(kAutoColour, matchingTarget);
    case 257:
    case 513:
      return Lookup(kAutoText, matchingTarget);
    case 1032:
      return Lookup(kAutoPhoto, matchingTarget);
    default:
      return 0;
  }
}

// In mode 1 the colour class alone decides. In modes 2, 0 and 3 the method decides first, and
// class and target count only for method 2.
std::int32_t prv_ColourPreviewBitmapId(const ColourPreviewState& s) {
  switch (s.colourMode) {
    case kModeGrey:
      return prv_MonoPreviewBitmapId(s.colourClass);
    case kModeColour:
      return s.method == kMethodMatching ? prv_MatchingPreviewBitmapId(s.colourClass, s.matchingTarget)
                                         : prv_MethodPreviewBitmapId(s.method);
    case kModePerPage:
    case kModeAutomatic:
      if (s.method == kMethodMatching) return prv_AutoPreviewBitmapId(s.colourClass, s.matchingTarget);
      // Both maps hold methods 1, 3 and 4, with IDs one apart: method 3 gives 914 when the mode
      // list has colour and 915 when it has not.
      return s.modeListHasColour ? Lookup(kModeListMethodPreview, s.method) : prv_MethodPreviewBitmapId(s.method);
    default:
      return 0;
  }
}

// --- preview icons ---------------------------------------------------------------------

namespace {

struct GutterIcons {
  std::int32_t keys[2];  // the gutter edges that show these icons (0: unused slot)
  std::int32_t first1199, second1199, first1205, second1205;
};
// Edges 1 to 8 each stand in exactly one row and 0 only in the first, so the order of the rows
// does not matter. If an edge were repeated, the later row would never be reached for it.
constexpr GutterIcons kGutterIcons[] = {
    {{0, 0}, 363, 363, 363, 363},   {{1, 3}, 359, 999, 364, 369}, {{2, 7}, 360, 997, 365, 370},
    {{4, 8}, 361, 996, 366, 372}, {{5, 6}, 362, 998, 367, 371},
};

}  // namespace

std::int32_t prv_LayoutIconId(std::int32_t controlId, std::int32_t first, std::int32_t second) {
  switch (controlId) {
    case 1199:
    case 1205:
      for (const GutterIcons& g : kGutterIcons) {
        if (g.keys[0] != first && g.keys[1] != first) continue;
        // A second value of 2 switches the icon of 1199 only, 1 that of 1205 only, and 3 both.
        // With first 7 and second 2, 1199 shows 997 and 1205 shows 365.
        if (controlId == 1199) return (second == 2 || second == 3) ? g.second1199 : g.first1199;
        return (second == 1 || second == 3) ? g.second1205 : g.first1205;
      }
      return 0;
    case 1508:
    case 1531: {
      const bool a = first != 0, b = second != 0;
      const bool left = controlId == 1508;
      if (a && b) return left ? 803 : 802;
      if (a) return left ? 804 : 808;
      if (b) return left ? 805 : 801;
      return left ? 806 : 807;
    }
    default:
      return 0;
  }
}

// --- finishing picture --------------------------------------------------------------------

namespace {

constexpr std::int32_t kIdsPerRow = 4;
// One more than the highest row prv_FinishingBitmapIdBySize can give: 35 from kSizeRows plus 1 for
// the shift. A higher row added there without raising this count would show no picture.
constexpr std::int32_t kSizeRowCount = 37;
constexpr std::int32_t kFoldFirstId = 5614;
constexpr std::int32_t kFoldRowCount = 8;
struct PosterRow {
  std::int32_t tiles;
  std::int32_t plain, overlapped;
};
// Each ID starts a block of four, to which RowOffset adds 0 to 3. The last block ends at 5613,
// right before the fold rows.
constexpr PosterRow kPosterRows[] = {{514, 5590, 5594}, {771, 5598, 5602}, {1028, 5606, 5610}};

// The size rows' first entry per pages-per-sheet value and page order.
struct SizeRow {
  std::int32_t pages;
  std::int32_t firstOrder;  // the order of the first row; later orders follow
  std::int32_t rows[4];     // -1: no row
};
// The row numbers go up in twos because the number after each listed one is the shifted variant.
constexpr SizeRow kSizeRows[] = {
    {2, 1, {1, 3, -1, -1}},   {4, 3, {5, 7, 9, 11}},    {8, 3, {13, 15, 17, 19}},
    {16, 3, {21, 23, 25, 27}}, {32, 3, {29, 31, 33, 35}},
};

// The place of an ID in its row: orientation 1 or not, crossed with the side flag.
std::int32_t RowOffset(std::int32_t orientation, std::int32_t side) {
  const bool portrait = orientation == 1;
  // Side 3 sets the flag in either case, side 2 only with orientation 1, side 1 only with another.
  // Side 2 thus gives offset 1 with orientation 1 and offset 2 otherwise.
  const bool sideFlag = side == 3 || side == (portrait ? 2 : 1);
  return (portrait ? 0 : 2) + (sideFlag ? 1 : 0);
}

}  // namespace

// Gives a row number, not a bitmap ID, and -1 for no row, since 0 is a valid row. Eight pages in
// order 5 with a shift: index 2, row 17, result 18.
std::int32_t prv_FinishingBitmapIdBySize(std::int32_t pagesPerSheet, std::int32_t pageOrder, std::int32_t shift) {
  const std::int32_t add = shift ? 1 : 0;
  if (pagesPerSheet == 1) return 0 + add;
  for (const SizeRow& r : kSizeRows) {
    if (r.pages != pagesPerSheet) continue;
    const std::int32_t i = pageOrder - r.firstOrder;
    if (i < 0 || i >= 4 || r.rows[i] < 0) return -1;
    return r.rows[i] + add;
  }
  return -1;
}

std::int32_t prv_FinishingBitmapIdByFold(std::int32_t bookletSide, std::int32_t cover, std::int32_t third) {
  if (bookletSide != 0 && bookletSide != 1) return -1;
  // Packs the three choices into 0 to 7, matching kFoldRowCount. Side 1 with a cover and no third
  // gives 6, which becomes 5614 + 24 = 5638 before the offset.
  return bookletSide * 4 + (cover ? 2 : 0) + (third ? 1 : 0);
}

std::int32_t prv_FinishingBitmapId(const FinishingState& s) {
  const std::int32_t offset = RowOffset(s.orientation, s.side);
  switch (s.layout) {
    case 0: {
      const std::int32_t n = prv_FinishingBitmapIdBySize(s.pagesPerSheet, s.pageOrder, s.orderShift);
      if (n < 0 || n >= kSizeRowCount) return 0;
      return kFinishingFirstId + n * kIdsPerRow + offset;
    }
    case 1:
      for (const PosterRow& r : kPosterRows)
        if (r.tiles == s.posterTiles) return (s.posterOverlap ? r.overlapped : r.plain) + offset;
      return 0;
    case 2: {
      const std::int32_t n = prv_FinishingBitmapIdByFold(s.bookletSide, s.bookletCover, s.bookletThird);
      if (n < 0 || n >= kFoldRowCount) return 0;
      return kFoldFirstId + n * kIdsPerRow + offset;
    }
    default:
      return 0;
  }
}

// --- page layout picture ---------------------------------------------------------------------

LayoutState prv_LayoutStateFromSettings(const LayoutSettings& in) {
  LayoutState st{};
  struct SideEntry {
    std::int32_t value, s, f;
  };
  static constexpr SideEntry kSides[] = {{1, 2, 0},   {3, 2, 1},   {8, 0, 1},   {9, 0, 0},   {12, 1, 1},
                                         {13, 1, 0},  {257, 3, 1}, {282, 3, 1}, {258, 3, 0}, {283, 3, 0}};
  // A side layout missing from the table keeps these values: keys[1] becomes kLayoutNone, while f
  // = 1 still steers the branch below and enters the other keys.
  st.s = kLayoutNone;
  st.f = 1;
  for (const SideEntry& e : kSides) {
    if (e.value == in.sideLayout) {
      st.s = e.s;
      st.f = e.f;
      break;
    }
  }
  // The branches feed the fields differently: orientation 1 makes b 1 here but 0 below, and the
  // copies mode goes into w here but into d below.
  if (st.f == 1) {
    st.b = in.orientation == 1 ? 1 : 0;
    st.d = in.orientation == 1 ? 0 : 1;
    st.w = in.copiesMode != 1 ? 1 : 0;
  } else {
    st.b = st.w = in.orientation != 1 ? 1 : 0;
    st.d = in.copiesMode != 1 ? 1 : 0;
  }
  st.a = in.cover != 0 ? 1 : 0;
  st.e = (in.side >= 1 && in.side <= 3) ? in.side : 0;
  st.g = (in.fold == 1 || in.fold == 2) ? in.fold : 0;
  if (in.edgeMark == 0) {
    st.h = 0;
  } else {
    switch (in.edgeKind) {
      case 0: st.h = 1; break;
      case 2: st.h = 2; break;
      case 1: st.h = 3; break;
      default: st.h = 0; break;
    }
  }
  return st;
}

// The keys pack fields as digits, so each multiplier must exceed the largest value of the field
// added after it; otherwise two states could share a key.
void prv_LayoutKeys(const LayoutState& st, std::int32_t keys[5]) {
  keys[0] = 4 * st.a + 2 * st.f + st.b;
  // With s = 2, f = 1, e = 1 and a, w, d all 0, the steps run 2, 5, 10, 20, 81. The test comes
  // first so that kLayoutNone is never packed as a digit.
  keys[1] = st.s == kLayoutNone ? kLayoutNone : ((((4 * st.a + st.s) * 2 + st.f) * 2 + st.w) * 2 + st.d) * 4 + st.e;
  keys[2] = (st.a == 1 && st.f == 1 && st.d == 1) ? 0 : kLayoutNone;
  keys[3] = (2 * st.f + st.b) * 3 + st.g;
  // The factor is 4 because h runs from 0 to 3, where keys[3] needs 3 for g from 0 to 2. With f =
  // 1, b = 1 and h = 2 this gives 14.
  keys[4] = (2 * st.f + st.b) * 4 + st.h;
}

}  // namespace tarnui
