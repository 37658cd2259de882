// The header values known only once the pages are rendered: the booklet side
// count, the start of the second manual-duplex pass and the total page
// count, and how they go over the placeholders of a stored header.
#include <algorithm>

#include "tarndraw/job_info.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnpjl/pjl.h"

namespace fid = tarndraw::fid;

namespace {

// Settings the page count reads: the cover switch and the cover kind.
// Cover kinds: a front cover printed on both sides, one printed on its front only.
constexpr std::int32_t kCoverBothSides = 2;
constexpr std::int32_t kCoverFrontOnly = 3;
constexpr std::int32_t kCoverKindLast = 3;


// Zero stands for a null model or a failed lookup, so the callers below see each feature bit as
// off instead of getting an error.
std::uint32_t FeatureWord0(DddFile* model) {
  ModelFeatureBits bits;
  if (model == nullptr || utl_GetModelFeatureBits(model, &bits) != 1) return 0;
  return bits.words[0];
}

}  // namespace

int job_PatchBookletSides(DddFile* model, std::uint16_t value, std::uint32_t offset, char* header,
                          std::uint32_t length) {
  const bool jobattr = (FeatureWord0(model) & kPjlFeatureJobAttr) != 0;
  return pjl_PatchPlaceholder(PjlPlaceholder::kBookletSides, jobattr, value, header, length, offset);
}

int job_PatchDuplexStart(std::uint16_t value, std::uint32_t offset, char* header, std::uint32_t length) {
  return pjl_PatchPlaceholder(PjlPlaceholder::kSide2Start, false, value, header, length, offset);
}

int job_PatchTotalPages(DddFile* model, std::uint16_t value, std::uint32_t offset, char* header,
                        std::uint32_t length) {
  const std::uint32_t w0 = FeatureWord0(model);
  // A model without this bit leaves the header untouched and still returns 0, which the
  // stored-header writer takes as success, since it stops only on a negative result.
  if ((w0 & kPjlFeatureHcpn) == 0) return 0;
  return pjl_PatchPlaceholder(PjlPlaceholder::kTotalPages, (w0 & kPjlFeatureJobAttr) != 0, value, header, length,
                              offset);
}

// Zero sides and a null pdev both give 1, the lowest start value as long as the result fits 16
// bits.
std::uint16_t job_ManualDuplexStart(const DriverPdev* pdev, std::uint32_t countedSides) {
  if (pdev == nullptr) return 1;
  const std::uint32_t k = pdev->jobSettings.collateByDriver == 1 ? pdev->jobSettings.copies : 1u;
  // The halving is integer division, so an odd last side is dropped: 7 sides and 3 driver-collated
  // copies give 3 * 3 + 1 = 10, and without driver collation 1 * 3 + 1 = 4.
  return static_cast<std::uint16_t>(k * (countedSides / 2) + 1);
}

// Works from sidesWritten, so the sides must already be counted when this runs. A negative result
// means the count could not be made, and the header writers then give up on the header.
int job_TotalPhysicalPages(DriverPdev* pdev, const PhysicalPageQueries& queries) {
  if (pdev == nullptr) return -1;
  const JobSettings& js = pdev->jobSettings;
  const std::int32_t sides = pdev->job.sidesWritten;
  const std::int32_t cover = gd_GetSettingShort(pdev, fid::kCoverSheets);
  const std::int32_t coverKind = gd_GetSettingShort(pdev, fid::kCoverChoice);
  // Asked only where the count depends on it; -1 when it cannot be asked.
  auto coverBackPending = [&]() -> int {
    if (queries.backSidePending == nullptr) return -1;
    return queries.backSidePending(pdev, tarndraw::kPendingCoverBack) != 0 ? 1 : 0;
  };

  // Each path in this block returns, so the poster, back cover and insert counts further down
  // never apply to a booklet.
  if (js.booklet) {
    if (queries.bookletSides == nullptr) return -1;
    const std::int32_t kind = cover == 1 ? coverKind : 0;
    if (kind < kCoverBothSides) return queries.bookletSides(0, sides - 1, false);
    if (kind == kCoverBothSides) {
      const int pending = coverBackPending();
      if (pending < 0) return -1;
      return queries.bookletSides(0, sides - 1, false) + (pending ? 2 : 1);
    }
    if (kind == kCoverFrontOnly) {
      const int b = queries.bookletSides(0, sides - 1, true);
      // The front-only cover's back is asked about only when the cover shares the current tray;
      // otherwise the booklet count stands as it is.
      if (js.coverTray != pdev->job.currentTray) return b;
      const int pending = coverBackPending();
      if (pending < 0) return -1;
      return b + pending;
    }
    return -1;
  }

  std::int32_t total = sides;
  // A poster multiplies each side by its tiles, so 3 sides at 2 by 2 give 12, and returns before
  // covers or inserts are added.
  if (js.poster) return total * js.posterTilesY * js.posterTilesX;
  const bool duplex = js.sidesPerSheet == 2;
  if (cover == 1) {
    if (coverKind < 0 || coverKind > kCoverKindLast) return -1;
    if (coverKind == kCoverBothSides) {
      int pending = 0;
      // The query runs only for duplex, so a simplex job gets past this point even without a
      // callback. With duplex and a pending back, 4 sides become 6.
      if (duplex && (pending = coverBackPending()) < 0) return -1;
      total += duplex && pending ? 2 : 1;
    }
  }
  if (js.backCover) {
    total += 1;
    const bool sameTray = js.backCoverTray == pdev->job.currentTray ||
                          (js.collateByDriver == 1 && cover == 1 && js.backCoverTray == js.coverTray);
    if (sameTray) {
      const int pending = coverBackPending();
      if (pending < 0) return -1;
      total += pending;
    }
  }
  if (js.insertSheets) {
    // The lower bound of 1 keeps a zero sidesPerSheet from dividing by zero. With 8 sides at 2 per
    // sheet there are 4 sheets, so insertBefore entries 0, 2 and 5 count one insert: 0 is an empty
    // slot and 5 lies past the end.
    const std::int32_t sheets = sides / std::max<std::int32_t>(js.sidesPerSheet, 1);
    std::int32_t inserted = 0;
    for (std::uint16_t before : js.insertBefore)
      if (before != 0 && before <= sheets) ++inserted;
    if (inserted != 0) {
      if (duplex) {
        const int pending = coverBackPending();
        if (pending < 0) return -1;
        if (pending) inserted *= 2;
      }
      total += inserted;
    }
  }
  return total;
}
