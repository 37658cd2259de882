// The colours seen on a page, and the page colour state of the job. The
// table's count becomes a hint in the page's colour-space byte: a page with
// few colours tells the printer how many.
#include "tarndraw/xl_codes.h"
#include "tarnrender/render.h"

namespace {

bool IsGray(std::uint32_t colour) {
  const std::uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  return r == g && g == b;
}

// Slots the table may fill: its capacity, but never past its slot array (a
// table read back from a stored page may carry any capacity).
std::uint32_t UsableCapacity(const ColourTable& table) {
  return table.capacity < tarndraw::kColourTableMaxCapacity ? table.capacity : tarndraw::kColourTableMaxCapacity;
}

}  // namespace

int clr_ColourTableInit(ColourTable* table, std::uint32_t enabled, std::uint16_t capacity, std::uint32_t mode) {
  if (table == nullptr || capacity > tarndraw::kColourTableMaxCapacity) return -1;
  table->enabled = enabled;
  table->count = 0;
  table->capacity = capacity;
  table->mode = mode;
  for (std::uint32_t& slot : table->colours) slot = tarndraw::kColourWhite;
  return 0;
}

int clr_ColourTableStop(ColourTable* table) {
  if (table == nullptr) return -1;
  table->enabled = 0;
  return 0;
}

int clr_ColourTableAdd(ColourTable* table, std::uint32_t colour) {
  if (table == nullptr) return -1;
  if (table->enabled == 0) return 0;
  switch (table->mode) {
    case tarndraw::kColourCountAllButWhite:
      if (colour == tarndraw::kColourWhite) return 0;
      break;
    case tarndraw::kColourCountNoBlackOrWhite:
      if (colour == tarndraw::kColourWhite || colour == tarndraw::kColourBlack) return 0;
      break;
    case tarndraw::kColourCountGraysAsBlack:
      if (colour == tarndraw::kColourWhite) return 0;
      if (IsGray(colour)) colour = tarndraw::kColourBlack;
      break;
    default:
      return -1;
  }
  const std::uint32_t capacity = UsableCapacity(*table);
  if (table->count > capacity) return 0;
  for (std::uint32_t i = 0; i < table->count && i < tarndraw::kColourTableSlots; ++i)
    if (table->colours[i] == colour) return 0;
  ++table->count;
  if (table->count > capacity)
    table->enabled = 0;  // more colours than the hint can describe
  else
    table->colours[table->count - 1] = colour;
  return 0;
}

int clr_ColourTableMerge(ColourTable* target, const ColourTable* source) {
  if (target == nullptr || source == nullptr) return -1;
  if (source->enabled == 0) {
    // The source's slots do not hold all its colours (it overflowed, or its
    // content was of unknown colours): the merged page's count is unknown.
    target->enabled = 0;
    return 0;
  }
  const std::uint32_t recorded =
      source->count < tarndraw::kColourTableSlots ? source->count : tarndraw::kColourTableSlots;
  for (std::uint32_t i = 0; i < recorded && target->enabled != 0; ++i)
    if (clr_ColourTableAdd(target, source->colours[i]) != 0) return -1;
  return 0;
}

int clr_ColourSpaceCode(const ColourTable* table, std::uint8_t code, std::uint8_t* out) {
  if (table == nullptr || out == nullptr) return -1;
  if (code == xlenum::kRGB && table->enabled != 0 && table->count <= tarndraw::kColourTableMaxCapacity)
    *out = static_cast<std::uint8_t>(table->count * 16 + code);
  else
    *out = code;
  return 0;
}

int job_IsPageColourSettled(const DriverPdev* pdev) {
  if (pdev == nullptr) return 1;
  constexpr std::int32_t kSheetInOpenJob =
      tarndraw::kJobStarted | tarndraw::kJobHeaderPrepared | tarndraw::kJobSheetOpen;
  const bool sheetOpen = (pdev->job.jobFlags & kSheetInOpenJob) == kSheetInOpenJob;
  return sheetOpen && pdev->job.pageColourState == tarndraw::kPageColourUnset ? 0 : 1;
}

int job_MarkPageColour(DriverPdev* pdev) {
  if (job_IsPageColourSettled(pdev) != 0) return -1;
  pdev->job.pageColourState = tarndraw::kPageColourColour;
  return 0;
}
