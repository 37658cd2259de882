// The group tables: which settings have an attribute entry, in which order
// their defaults are built, and which attribute record each one carries.

#include <array>
#include <vector>

#include "defaults_internal.h"
#include "tarndefaults/fid_defaults.h"

namespace tarndefaults {
namespace {

// Expands compact id runs into one flat entry list per group and answers two lookups from it: a
// whole group by number, or one entry by id. Data flows from GroupLayouts through Rows, which asks
// RecordFor for the record of each id; both fid_ functions read the finished rows. The pointers
// they hand out lead into function-local statics that stay unchanged once built, so callers must
// not free them.
struct IdRun {
  // Both ends are inclusive, so a single id is written twice, as in {0x0137, 0x0137}.
  std::uint16_t first, last;
};

struct GroupLayout {
  std::uint32_t group;
  // Must enclose all the runs: an id outside it would be listed by fid_GetGroup yet missed by
  // fid_FindAttribute. It may be wider than the runs.
  std::uint16_t firstId, lastId;  // range searched by fid_FindAttribute
  std::uint16_t area;
  // Runs need not ascend. Group 3 starts at 0x2009 and then drops to 0x1801, so sorting them would
  // change the build order.
  std::vector<IdRun> runs;        // the entries, in build order
};

// In the order of the range table.
const std::vector<GroupLayout>& GroupLayouts() {
  static const std::vector<GroupLayout> layouts = {
      {5, 0x0101, 0x012F, 0, {{0x0101, 0x0120}, {0x0123, 0x012F}}},
      {6, 0x0130, 0x015F, 0,
       {{0x0131, 0x0134}, {0x0137, 0x0137}, {0x0140, 0x0148}, {0x014A, 0x0150}, {0x0152, 0x015A},
        {0x015C, 0x015F}}},
      {7, 0x0160, 0x018F, 0, {{0x0160, 0x0169}, {0x0175, 0x0179}, {0x017B, 0x018F}}},
      {8, 0x0190, 0x01BF, 0, {{0x0190, 0x019E}, {0x01B3, 0x01B9}, {0x01BB, 0x01BF}}},
      {9, 0x01C0, 0x01E3, 0, {{0x01C0, 0x01E3}}},
      {10, 0x0501, 0x0560, 0, {{0x0501, 0x050E}, {0x0510, 0x0560}}},
      {11, 0x0701, 0x075F, 1, {{0x0701, 0x0756}, {0x0758, 0x075F}}},
      {0, 0x1001, 0x1113, 2, {{0x1001, 0x1040}, {0x1101, 0x1113}}},
      {1, 0x1201, 0x1220, 2, {{0x1201, 0x1220}}},
      {2, 0x1401, 0x1459, 2,
       {{0x1401, 0x1401}, {0x1403, 0x1403}, {0x1406, 0x1407}, {0x1409, 0x140C}, {0x140E, 0x1412},
        {0x1415, 0x141E}, {0x1420, 0x1421}, {0x1423, 0x1425}, {0x1427, 0x1459}}},
      {3, 0x1601, 0x2017, 2,
       {{0x2009, 0x200F}, {0x1801, 0x180F}, {0x184C, 0x185A}, {0x1810, 0x181E}, {0x185B, 0x1869},
        {0x181F, 0x182D}, {0x186A, 0x1878}, {0x1897, 0x18B4}, {0x1901, 0x1914}, {0x1701, 0x173C},
        {0x2010, 0x2017}}},
      {4, 0x0001, 0x0019, 0, {{0x0001, 0x0013}, {0x0016, 0x0019}}},
  };
  return layouts;
}

// --- attribute records ---------------------------------------------------------------
constexpr FidFixedDefault kFixedMark{1, 3, -1, 21048, nullptr};
constexpr FidFixedDefault kFixedBlockSize{1, 3, -1, 6148, nullptr};
constexpr FidFixedDefault kFixedZeroByte{1, 8, -1, 0, nullptr};

// A record sets either a fixed default or the handler and leaves the other pointer null.
constexpr FidAttributeRecord kRecMark{&kFixedMark, nullptr, kMaskAll};
constexpr FidAttributeRecord kRecBlockSize{&kFixedBlockSize, nullptr, kMaskAll};
constexpr FidAttributeRecord kRecZeroByte{&kFixedZeroByte, nullptr, 0};
constexpr FidAttributeRecord kRecHandlerAll{nullptr, &fid_ValueHandler, kMaskAll};
constexpr FidAttributeRecord kRecHandlerChecks{nullptr, &fid_ValueHandler, kOpCheck | kOpStrictCheck};
// dmTTOption: its default follows the TrueType setting's, as the sheets keep it.
constexpr FidAttributeRecord kRecHandlerDefaultChecks{nullptr, &fid_ValueHandler,
                                                      kOpDefault | kOpCheck | kOpStrictCheck};
constexpr FidAttributeRecord kRecHandlerStrict{nullptr, &fid_ValueHandler, kOpStrictCheck};
constexpr FidAttributeRecord kRecHandlerOptions{nullptr, &fid_ValueHandler, kOpOptionKind | kOpOptionItem};
constexpr FidAttributeRecord kRecHandlerNone{nullptr, &fid_ValueHandler, 0};

// Null is a normal answer: the id, 0x0104 for instance, still gets its entry, just without a
// record.
const FidAttributeRecord* RecordFor(std::uint16_t id) {
  switch (id) {
    case 0x0003:
    case 0x0101:
    case 0x0701:
    case 0x200C:
      return &kRecMark;
    case 0x200A:
      return &kRecBlockSize;
    case 0x01B7:
    case 0x01CF:
      return &kRecZeroByte;
    case 0x0001:
    case 0x0002:
    case 0x0102:
    case 0x200B:
    case 0x0004:
    case 0x0005:
    case 0x0006:
    case 0x0009:
    case 0x000A:
    case 0x0013:
    case 0x0103:
    case 0x000C:
    case 0x0016:
    case 0x000F:
    case 0x012A:
    case 0x0131:
    case 0x0166:
    case 0x0165:
      return &kRecHandlerAll;
    case 0x0007:
    case 0x000B:
    case 0x000D:
    case 0x0012:
    case 0x0017:
      return &kRecHandlerChecks;
    case 0x0011:
      return &kRecHandlerDefaultChecks;
    case 0x0010:
      return &kRecHandlerStrict;
    case 0x0018:
    case 0x0019:
      return &kRecHandlerNone;
    case 0x0008:
      return &kRecHandlerOptions;
    default:
      break;
  }
  // 60 ids, three per slot: widths from 0x1701, lengths from 0x1715, names from 0x1729.
  if (id >= 0x1701 && id <= 0x173C) return &kRecHandlerAll;  // the 20 custom paper slots
  return nullptr;
}

struct GroupRow {
  std::uint32_t group;
  std::vector<FidAttribute> entries;
  std::uint16_t area;
  std::uint16_t firstId, lastId;
};

// The static initializer runs once, on the first call, even when several threads arrive together.
const std::vector<GroupRow>& Rows() {
  static const std::vector<GroupRow> rows = [] {
    std::vector<GroupRow> out;
    for (const GroupLayout& layout : GroupLayouts()) {
      GroupRow row{layout.group, {}, layout.area, layout.firstId, layout.lastId};
      // The counter is wider than 16 bits, so a run ending at 0xFFFF would still terminate. Group
      // 4 gets 19 entries from its first run and 4 from its second, 23 in all.
      for (const IdRun& run : layout.runs)
        for (unsigned id = run.first; id <= run.last; ++id)
          row.entries.push_back({static_cast<std::uint16_t>(id), RecordFor(static_cast<std::uint16_t>(id))});
      out.push_back(std::move(row));
    }
    return out;
  }();
  return rows;
}

}  // namespace
}  // namespace tarndefaults

using namespace tarndefaults;

// Each out pointer may be null. On an unknown group the non-null ones are still overwritten.
bool fid_GetGroup(std::uint32_t group, const FidAttribute** entries, std::uint16_t* count, std::uint16_t* area) {
  for (const GroupRow& row : Rows()) {
    if (row.group != group) continue;
    if (entries) *entries = row.entries.data();
    if (count) *count = static_cast<std::uint16_t>(row.entries.size());
    if (area) *area = row.area;
    return true;
  }
  // The end row of the table: no list, area 0.
  if (entries) *entries = nullptr;
  if (count) *count = 0;
  if (area) *area = 0;
  return false;
}

// The ranges do not overlap, so at most one row is searched. For 0x200C ten rows are skipped, then
// the fourth entry of group 3 matches.
const FidAttribute* fid_FindAttribute(std::uint16_t id) {
  for (const GroupRow& row : Rows()) {
    if (id < row.firstId || id > row.lastId) continue;
    // A linear scan, because entries follow build order and are not sorted by id in every group.
    for (const FidAttribute& e : row.entries)
      if (e.id == id) return &e;
  }
  // Also reached for a gap inside a range, such as 0x0121 in group 5.
  return nullptr;
}
