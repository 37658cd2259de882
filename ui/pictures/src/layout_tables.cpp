// The eight tables of the page layout picture. A picture is at most one
// layer from each table: the sheet, the pages on it, the cover, the side
// mark, the copies mark, the cover-and-duplex mark, the fold and the edge
// mark. The tables are built once from the few rules below rather than
// written out entry by entry; their bitmaps are in the resource file
// (pictures.rc).

#include <array>
#include <cstdint>

#include "pictures_ids.h"
#include "tarnui/pictures.h"

namespace tarnui {
namespace {

constexpr std::uint8_t kFromResources = 0;

// Sizes of the tables, in reading order.
constexpr int kTableSizes[kLayoutTableCount] = {8, 256, 8, 256, 256, 2, 12, 16};
// The key each table is read by.
constexpr int kTableKey[kLayoutTableCount] = {0, 1, 0, 1, 1, 2, 3, 4};

// Parts of the keys (see prv_LayoutKeys).
constexpr std::int32_t K0Landscape(int k0) { return k0 & 1; }
constexpr std::int32_t K0Cover(int k0) { return (k0 >> 2) & 1; }
constexpr std::int32_t K1Side(int k1) { return k1 & 3; }
constexpr std::int32_t K1Copies(int k1) { return (k1 >> 3) & 1; }
constexpr std::int32_t K1Pages(int k1) { return (k1 >> 5) & 3; }
constexpr std::int32_t K3Fold(int k3) { return k3 % 3; }
constexpr std::int32_t K4Edge(int k4) { return k4 % 4; }

LayoutEntry EntryOf(int table, int key) {
  LayoutEntry e{0, 0, 0, kFromResources};
  switch (table) {
    case 0:  // the sheet
      e.bitmapId = IDB_LAYOUT_SHEET + K0Landscape(key);
      break;
    case 1:  // the pages on the sheet
      e.bitmapId = IDB_LAYOUT_PAGES + K1Pages(key);
      e.x = 4;
      e.y = 4;
      break;
    case 2:  // the cover
      if (K0Cover(key)) e.bitmapId = IDB_LAYOUT_COVER;
      break;
    case 3:  // the side mark
      if (K1Side(key)) {
        e.bitmapId = IDB_LAYOUT_SIDE_MARK + K1Side(key) - 1;
        e.x = 24;
        e.y = 2;
      }
      break;
    case 4:  // the copies mark
      if (K1Copies(key)) {
        e.bitmapId = IDB_LAYOUT_COPIES_MARK;
        e.x = 2;
        e.y = 24;
      }
      break;
    case 5:  // cover with both sides
      if (key == 0) {
        e.bitmapId = IDB_LAYOUT_COVER_DUPLEX;
        e.x = 20;
        e.y = 20;
      }
      break;
    case 6:  // the fold
      if (K3Fold(key)) {
        e.bitmapId = IDB_LAYOUT_FOLD + K3Fold(key) - 1;
        e.y = 14;
      }
      break;
    case 7:  // the edge mark
      if (K4Edge(key)) {
        e.bitmapId = IDB_LAYOUT_EDGE_MARK + K4Edge(key) - 1;
        e.x = 28;
        e.y = 14;
      }
      break;
    default:
      break;
  }
  return e;
}

struct LayoutTables {
  std::array<LayoutEntry, 256> entries[kLayoutTableCount];
  LayoutTables() {
    for (int t = 0; t < kLayoutTableCount; ++t)
      for (int k = 0; k < kTableSizes[t]; ++k) entries[t][k] = EntryOf(t, k);
  }
};

const LayoutTables& Tables() {
  static const LayoutTables tables;
  return tables;
}

}  // namespace

int prv_CollectLayoutLayers(const std::int32_t keys[5], LayoutEntry out[kLayoutMaxLayers]) {
  int n = 0;
  for (int t = 0; t < kLayoutTableCount; ++t) {
    const std::int32_t key = keys[kTableKey[t]];
    if (key == kLayoutNone || key < 0 || key >= kTableSizes[t]) continue;
    const LayoutEntry& e = Tables().entries[t][key];
    if (e.bitmapId != 0) out[n++] = e;
  }
  return n;
}

}  // namespace tarnui
