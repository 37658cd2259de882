// Pages per sheet as a reader meets them: documents printed through the GDI
// front into libtarndraw.so, read back from the spooler and decoded. Each
// logical page is drawn under a page transformation of its own; from it the
// test works out where the page's centre lands and which way the page's
// text runs, and reads the sheet in the page's own direction: the pages
// must follow one another as the order's name says, in every orientation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "host_fixture.h"
#include "tarncore/setting_ids.h"
#include "tarnplat/wingdi.h"
#include "tarnpxl/pxldump.h"

namespace {

using dditest::DcOverride;
using dditest::DriverHost;
using dditest::Set;
namespace fid = tarncore::fid;

constexpr std::int64_t kPortrait = 1, kLandscape = 2;

// One logical page on a sheet: its number (from the marks drawn on it) and
// its centre in the page's own reading directions (right and down).
struct Placed {
  int page = 0;
  double right = 0, down = 0;
};

// A page transformation as the driver writes it: after SetPageDefaultCTM
// the origin (in one or more steps), the scale, the turn.
struct PageCtm {
  double x = 0, y = 0;
  double sx = 1, sy = 1;
  int angle = 0;
  int phase = 0;  // 0 moving the origin, 1 scaled, 2 turned (later steps are the drawing's own)
  bool operator<(const PageCtm& o) const {
    return std::tie(x, y, sx, sy, angle) < std::tie(o.x, o.y, o.sx, o.sy, o.angle);
  }
};

// The 2x2 part of the transformation, as the driver composes the matrix it
// writes (a, b, c, d: the page's x runs along (a, b), its y along (c, d)).
void Linear(const PageCtm& m, double* a, double* b, double* c, double* d) {
  switch (m.angle) {
    case 90: *a = 0, *b = -m.sx, *c = m.sy, *d = 0; break;
    case 270: *a = 0, *b = m.sx, *c = -m.sy, *d = 0; break;
    case 180: *a = -m.sx, *b = 0, *c = 0, *d = -m.sy; break;
    default: *a = m.sx, *b = 0, *c = 0, *d = m.sy; break;
  }
}

// The sheets of a decoded job, each a list of its logical pages. Page k of
// the document draws k small squares.
std::vector<std::vector<Placed>> Sheets(const tarnpxl::Job& job, double centreX, double centreY) {
  std::vector<std::vector<Placed>> sheets;
  std::map<PageCtm, int> marks;
  std::vector<PageCtm> order;
  PageCtm current;
  bool inSheet = false;
  for (const tarnpxl::Operator& o : job.operators) {
    const tarnpxl::Attribute* a = nullptr;
    if (o.name == "BeginPage") {
      inSheet = true;
      marks.clear();
      order.clear();
      current = {};
    } else if (o.name == "SetPageDefaultCTM") {
      current = {};
    } else if (o.name == "SetPageOrigin" && current.phase == 0 && (a = o.Find("PageOrigin")) != nullptr) {
      current.x += a->value.items.at(0);
      current.y += a->value.items.at(1);
    } else if (o.name == "SetPageScale" && current.phase == 0 && (a = o.Find("PageScale")) != nullptr) {
      current.sx = a->value.items.at(0);
      current.sy = a->value.items.at(1);
      current.phase = 1;
    } else if (o.name == "SetPageRotation" && current.phase == 1 && (a = o.Find("PageAngle")) != nullptr) {
      current.angle = static_cast<int>(((a->value.Int() % 360) + 360) % 360);
      current.phase = 2;
    } else if (o.name == "Rectangle" && inSheet) {
      if (marks[current]++ == 0) order.push_back(current);
    } else if (o.name == "EndPage") {
      std::vector<Placed> placed;
      for (const PageCtm& m : order) {
        double a = 0, b = 0, c = 0, d = 0;
        Linear(m, &a, &b, &c, &d);
        const double px = m.x + a * centreX + c * centreY, py = m.y + b * centreX + d * centreY;
        const double rightLength = std::hypot(a, b), downLength = std::hypot(c, d);
        placed.push_back({marks[m], (px * a + py * b) / rightLength, (px * c + py * d) / downLength});
      }
      sheets.push_back(placed);
      inSheet = false;
    }
  }
  return sheets;
}

// Rows (or columns) of cells: positions within a third of the smallest
// distance between two cells count as one.
std::vector<int> Ranks(const std::vector<double>& values) {
  std::vector<double> sorted(values);
  std::sort(sorted.begin(), sorted.end());
  double step = 0;
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i] - sorted[i - 1] > 1.0 && (step == 0 || sorted[i] - sorted[i - 1] < step))
      step = sorted[i] - sorted[i - 1];
  std::vector<int> ranks;
  for (double v : values) {
    int rank = 0;
    double last = sorted.front();
    for (double s : sorted) {
      if (s - last > step / 3) ++rank, last = s;
      if (std::fabs(s - v) <= step / 3) break;
    }
    ranks.push_back(rank);
  }
  return ranks;
}

enum class Reading { kRightThenDown, kDownThenRight, kLeftThenDown, kDownThenLeft };

struct Order {
  std::int64_t value;
  Reading reading;
  const char* name;
};

// The sample's four orders, and the three values that name no order of
// their own and read as the default does.
constexpr Order kOrders[] = {
    {0, Reading::kRightThenDown, "Right, then down"}, {1, Reading::kRightThenDown, "1 (as the default)"},
    {2, Reading::kRightThenDown, "2 (as the default)"}, {3, Reading::kRightThenDown, "3 (right, then down)"},
    {4, Reading::kDownThenRight, "Down, then right"}, {5, Reading::kLeftThenDown, "Left, then down"},
    {6, Reading::kDownThenLeft, "Down, then left"},
};

// The sheet's pages in the order a reader following `reading` meets them.
std::vector<int> AsRead(const std::vector<Placed>& sheet, Reading reading) {
  std::vector<double> rights, downs;
  for (const Placed& p : sheet) rights.push_back(p.right), downs.push_back(p.down);
  const std::vector<int> column = Ranks(rights), row = Ranks(downs);
  std::vector<std::tuple<int, int, int>> keyed;
  for (std::size_t i = 0; i < sheet.size(); ++i) {
    switch (reading) {
      case Reading::kRightThenDown: keyed.emplace_back(row[i], column[i], sheet[i].page); break;
      case Reading::kDownThenRight: keyed.emplace_back(column[i], row[i], sheet[i].page); break;
      case Reading::kLeftThenDown: keyed.emplace_back(row[i], -column[i], sheet[i].page); break;
      case Reading::kDownThenLeft: keyed.emplace_back(-column[i], row[i], sheet[i].page); break;
    }
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<int> pages;
  for (const auto& k : keyed) pages.push_back(std::get<2>(k));
  return pages;
}

class PagesPerSheet : public DriverHost {
 protected:
  // Prints `pages` pages (page k draws k small squares near its centre) and
  // decodes the sheets.
  std::vector<std::vector<Placed>> Print(const std::vector<DcOverride>& settings, int pages) {
    HDC dc = CreateDc(Devmode(settings));
    EXPECT_NE(dc, nullptr);
    if (dc == nullptr) return {};
    const int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    DOCINFOW doc{sizeof(DOCINFOW), u"Pages per sheet", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &doc);
    EXPECT_GT(job, 0);
    for (int page = 1; page <= pages; ++page) {
      EXPECT_GT(StartPage(dc), 0);
      for (int k = 0; k < page; ++k) {
        const int x = width / 2 + 40 * (k % 8) - 160, y = height / 2 + 40 * (k / 8) - 80;
        EXPECT_TRUE(Rectangle(dc, x, y, x + 20, y + 20));
      }
      EXPECT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(EndDoc(dc), 0);
    return Sheets(DecodeSpoolJob(job), width / 2.0, height / 2.0);
  }
};

// Every count of pages per sheet the model offers, both orientations and
// every order value: the sheet's pages read 1, 2, 3, ... in the order's
// direction, so page 1 is where the order's name puts it.
TEST_F(PagesPerSheet, PagesFollowTheOrderItsNameSays) {
  for (const std::int64_t count : {2, 4, 8, 16, 32}) {
    for (const std::int64_t orientation : {kPortrait, kLandscape}) {
      for (const Order& order : kOrders) {
        SCOPED_TRACE(std::to_string(count) + " pages per sheet, " +
                     (orientation == kPortrait ? "portrait" : "landscape") + ", order " + order.name);
        const auto sheets = Print({Set(fid::kPagesPerSheet, count), Set(fid::kOrientation, orientation),
                                   Set(fid::kNupOrder, order.value)},
                                  static_cast<int>(count) + 1);
        // One full sheet and the next one with the last page alone.
        ASSERT_EQ(sheets.size(), 2u);
        ASSERT_EQ(sheets[0].size(), static_cast<std::size_t>(count));
        std::vector<int> expected;
        for (int page = 1; page <= count; ++page) expected.push_back(page);
        EXPECT_EQ(AsRead(sheets[0], order.reading), expected);
        ASSERT_EQ(sheets[1].size(), 1u);
        EXPECT_EQ(sheets[1][0].page, count + 1);
      }
    }
  }
}

// Two pages a sheet, spelled out: in portrait page 1 is on the left under
// "Right, then down" and on the right under "Left, then down"; in landscape
// page 1 is above page 2 under both.
TEST_F(PagesPerSheet, TwoUpPutsPageOneFirst) {
  const struct {
    std::int64_t orientation, order;
    bool firstLeft, firstAbove;  // of page 1 against page 2, in its reading directions
  } cases[] = {
      {kPortrait, 0, true, false},  {kPortrait, 5, false, false},
      {kLandscape, 0, false, true}, {kLandscape, 5, false, true},
      {kLandscape, 6, false, true}, {kLandscape, 4, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation) + ", order " + std::to_string(c.order));
    const auto sheets = Print(
        {Set(fid::kPagesPerSheet, 2), Set(fid::kOrientation, c.orientation), Set(fid::kNupOrder, c.order)}, 2);
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_EQ(sheets[0].size(), 2u);
    const Placed& one = sheets[0][0].page == 1 ? sheets[0][0] : sheets[0][1];
    const Placed& two = sheets[0][0].page == 1 ? sheets[0][1] : sheets[0][0];
    ASSERT_EQ(one.page, 1);
    ASSERT_EQ(two.page, 2);
    if (c.firstLeft) {
      EXPECT_LT(one.right, two.right - 100);
    }
    if (c.firstAbove) {
      EXPECT_LT(one.down, two.down - 100);
    }
    if (!c.firstLeft && !c.firstAbove) {
      EXPECT_GT(one.right, two.right + 100);
    }
  }
}

}  // namespace
