// Booklet imposition: how many sides a booklet takes, which logical page
// lies where on them, and how a long booklet is split into subsets that are
// folded apart.
#include <algorithm>

#include "tarndraw/page_place.h"

namespace {
constexpr int kPagesPerSheet = 4;  // two to a side, both sides
}  // namespace

int job_BookletSides(int first, int last, bool coverAlone) {
  // No pages at all (last = first - 1) take no sides.
  if (first < 0 || last < first - 1) return -1;
  if (coverAlone && first == 0) return 2 * ((last + 6) / kPagesPerSheet) - 1;
  return 2 * ((last - first + kPagesPerSheet) / kPagesPerSheet);
}

int job_BookletPageAt(int first, int last, int side, std::uint32_t direction, int position, bool outerFirst,
                      bool coverAlone) {
  const int sides = job_BookletSides(first, last, coverAlone);
  if (sides < 0 || side < 0 || side >= sides || (position != 0 && position != 1)) return -1;
  // A cover printed alone moves the sides after it by one.
  const bool coverShift = first == 0 && coverAlone && (outerFirst ? side > 0 : side == sides - 1);
  const bool oddSide = (side + (coverShift ? 1 : 0)) % 2 == 1;
  const bool q = oddSide != (direction == 1);
  int page;
  if (q != (position == 1))
    page = outerFirst ? first + 2 * sides - side - 1 : first + sides - side - 1;
  else
    page = outerFirst ? first + side : first + sides + side;
  return page > last ? tarndraw::kBookletBlankPage : page;
}

int job_BookletSubsets(int pages, bool reverse, int sheets, BookletSubset* list, int capacity) {
  if (sheets < 1 || pages < 0) return -1;
  const int totalSheets = (pages + kPagesPerSheet - 1) / kPagesPerSheet;
  if (totalSheets == 0) return 0;
  const int count = (totalSheets + sheets - 1) / sheets;
  if (list == nullptr) return count;
  if (capacity < count) return -1;
  // Sheets shared out evenly: the first ones take one more.
  const int base = totalSheets / count, extra = totalSheets % count;
  int page = 0;
  for (int i = 0; i < count; ++i) {
    const int n = base + (i < extra ? 1 : 0);
    const BookletSubset subset{page, std::min(page + kPagesPerSheet * n - 1, pages - 1)};
    list[reverse ? count - 1 - i : i] = subset;
    page += kPagesPerSheet * n;
  }
  return count;
}

bool job_BookletSubsetFull(int first, int last, int sheets, bool coverAlone) {
  if (sheets <= 0) return false;
  if (!coverAlone || first > 0) return last - first + 1 >= kPagesPerSheet * sheets;
  // The cover alone takes two pages' room of the first subset.
  return last + 1 >= kPagesPerSheet * sheets - 2;
}
