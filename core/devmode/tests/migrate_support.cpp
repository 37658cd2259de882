/*
 * Builds older DEVMODE records as byte vectors, and variants of the sample model's source text.
 * For old layouts the layout tables drive everything: the rows that apply to a version give the
 * record's size, and the same rows then say where each current value is copied. Header fields are
 * written last, over whatever the copying left there. Records in the current field order need no
 * table and are a cut or padded copy.
 */
#include "migrate_support.h"

#include <algorithm>

#include "tarncore/fid.h"
#include "tarndevmode/migrate.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/testing/sample_driver.h"

namespace dmtest {
namespace {

constexpr std::size_t kPrivateVersionOffset = 220;
constexpr std::size_t kRevisionOffset = 222;
constexpr std::size_t kDriverExtraOffset = 70;
// The old-record rules read up to these bytes.
constexpr std::size_t kOldRuleEnd = 1354;      // u16 at 1352
constexpr std::size_t kOldRuleEnd3000 = 1366;  // u16 at 1364 for 0x3000-0x3002
constexpr std::size_t kOldResolutionOffset = 344;

// Sizing and filling a record both use this width, so a copied value cannot run past the end
// computed for it.
std::size_t RowWidth(const tarndm::FidItemRow& row) {
  switch (row.type) {
    case 6:
    case 9:
      return row.size;
    case 2:
    case 3:
      return 2;
    case 8:
      return 1;
    default:
      return 4;
  }
}

template <typename Fn>
void ForEachRow(WORD version, Fn fn) {
  // A version without a layout yields no rows. The walk stops at the first step newer than the
  // version, so it relies on steps in rising order.
  const tarndevmode::OldDevmodeLayout* layout = dm_FindOldDevmodeLayout(version);
  if (!layout) return;
  for (const tarndevmode::OldLayoutStep* step = layout->steps; step->rows && version >= step->version; ++step)
    for (const tarndm::FidItemRow* row = step->rows; row->id != 0; ++row) fn(*row);
}

}  // namespace

void PokeText(Bytes& b, std::size_t offset, const std::u16string& text) {
  // A failed ASSERT leaves this helper, not the calling test.
  ASSERT_LE(offset + (text.size() + 1) * 2, b.size());
  std::memcpy(b.data() + offset, text.c_str(), (text.size() + 1) * 2);
}

Bytes CurrentLayoutRecord(const Bytes& defaults, WORD version, WORD revision, WORD extra) {
  Bytes r(tarndm::kPublicDevmodeSize + extra, 0);
  std::memcpy(r.data(), defaults.data(), std::min<std::size_t>(r.size(), tarndm::kDocumentPartSize));
  Poke<WORD>(r, kDriverExtraOffset, extra);
  Poke<WORD>(r, kPrivateVersionOffset, version);
  Poke<WORD>(r, kRevisionOffset, revision);
  return r;
}

std::size_t OldRecordSize(WORD version) {
  std::size_t end = 0;
  ForEachRow(version, [&](const tarndm::FidItemRow& row) {
    end = std::max(end, static_cast<std::size_t>(row.offset) + RowWidth(row));
  });
  // The rules may read beyond the last row, so version 0x3001, for example, gets at least 1366
  // bytes.
  if (version <= tarndevmode::kDevmodeVersionLastOld)
    end = std::max(end, version >= 0x3000 && version <= 0x3002 ? kOldRuleEnd3000 : kOldRuleEnd);
  return end;
}

std::size_t OldRowCount(WORD version) {
  std::size_t n = 0;
  ForEachRow(version, [&](const tarndm::FidItemRow&) { ++n; });
  return n;
}

Bytes OldRecord(const Bytes& from, WORD version, WORD revision) {
  Bytes r(OldRecordSize(version), 0);
  void* dm = const_cast<std::uint8_t*>(from.data());
  ForEachRow(version, [&](const tarndm::FidItemRow& row) {
    tarncore::FidValueHolder h;
    WORD type = 0;
    std::int32_t size = 0;
    ASSERT_EQ(fid_GetValue(static_cast<WORD>(row.id), dm, nullptr, &type, &size, &h), 0) << std::hex << row.id;
    if (row.type == 6 || row.type == 9) {
      const auto* p = static_cast<const std::uint8_t*>(h.Pointer());
      // Type 9 copies the row's full size; type 6 stops at the value's own size and leaves the
      // rest zero.
      const std::size_t n = row.type == 9 ? row.size : std::min<std::size_t>(row.size, size);
      std::memcpy(r.data() + row.offset, p, n);
    } else {
      std::memcpy(r.data() + row.offset, h.bytes, RowWidth(row));
    }
  });
  Poke<WORD>(r, kDriverExtraOffset, static_cast<WORD>(r.size() - tarndm::kPublicDevmodeSize));
  Poke<WORD>(r, kPrivateVersionOffset, version);
  Poke<WORD>(r, kRevisionOffset, revision);
  if (version <= 0x3002) Poke<WORD>(r, kOldResolutionOffset, 1);
  return r;
}

std::string SampleModelWith(const std::vector<std::pair<std::string, std::string>>& replacements) {
  // Without the sheets' paper source and print quality, which the migration
  // tests give defaults of their own.
  std::string s = tarn::testing::SampleModelSourceWithout({265, 271});
  for (const auto& [from, to] : replacements) {
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Replaces the first occurrence only, and later pairs search the text already changed.
    if (at != std::string::npos) s.replace(at, from.size(), to);
  }
  return s;
}

std::string SampleWithModelCode(WORD code) {
  char text[32];
  std::snprintf(text, sizeof text, "value u16 0x%04X", code);
  return SampleModelWith({{"value u16 0x0032", text}});
}

}  // namespace dmtest
