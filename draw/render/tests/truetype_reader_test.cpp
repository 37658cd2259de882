// The TrueType reader over real fonts (DejaVu Sans, a collection) and over
// the committed hostile fixtures: every range is checked against the file,
// composites are walked with a depth bound and cycle check, and CFF fonts
// are never read as TrueType.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "tarnplat/byte_order.h"
#include "tarnrender/truetype.h"
#include "text_test_support.h"

#include FT_TRUETYPE_TABLES_H

namespace {

using namespace tarnrender;
using tarnplat::GetBe16;
using tarnplat::GetBe32;
using texttest::Bytes;
using texttest::Fixture;
using texttest::ReadFile;

int Read(const Bytes& file, const char16_t* face, TrueTypeFontTables* out) {
  return tt_ReadFontTables(file.data(), static_cast<std::uint32_t>(file.size()), face, out);
}

TEST(TrueTypeReader, DejaVuSansTablesMatchTheFile) {
  const Bytes file = ReadFile(texttest::kDejaVuSans);
  TrueTypeFontTables t{};
  ASSERT_EQ(0, Read(file, nullptr, &t));
  EXPECT_EQ(kSfntVersionTrueType, t.sfntVersion);
  FT_Face face = nullptr;
  ASSERT_EQ(0, FT_New_Memory_Face(texttest::FreeType(), file.data(), static_cast<FT_Long>(file.size()), 0, &face));
  EXPECT_EQ(face->num_glyphs, t.glyphCount);
  const auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  const auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  EXPECT_EQ(hhea->number_Of_HMetrics, t.hMetricCount);
  EXPECT_EQ(head->Index_To_Loc_Format, t.locaFormat);
  // The kept tables in their fixed order, each where the directory says.
  int index = -1;
  for (const TrueTypeTable* e = t.tables; e->tag != kTagListEnd; ++e) {
    const auto* at = std::find(std::begin(kKeptTableTags), std::end(kKeptTableTags), e->tag);
    ASSERT_NE(std::end(kKeptTableTags), at);
    EXPECT_GT(at - std::begin(kKeptTableTags), index);
    index = static_cast<int>(at - std::begin(kKeptTableTags));
  }
  // Checksums as the file lies equal the directory's, except head's (stored
  // with its adjustment field taken as 0).
  const std::uint32_t count = GetBe16(file.data() + 4);
  int compared = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t r = 12 + 16 * i;
    const TrueTypeTable* e = tt_FindTable(t, GetBe32(file.data() + r));
    if (e == nullptr || e->tag == kTagHead) continue;
    EXPECT_EQ(GetBe32(file.data() + r + 4), tt_TableChecksum(t, *e));
    ++compared;
  }
  EXPECT_GE(compared, 10);
  // Every glyph's range and components read; FreeType's direct components of
  // a composite come first in the walk's list.
  int composites = 0;
  for (FT_Long g = 0; g < face->num_glyphs; ++g) {
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    ASSERT_EQ(0, tt_GlyphData(t, static_cast<std::uint32_t>(g), &data, &length));
    std::vector<std::uint16_t> components;
    ASSERT_EQ(0, tt_GlyphComponents(t, static_cast<std::uint32_t>(g), &components)) << g;
    ASSERT_EQ(0, FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE));
    if (face->glyph->format != FT_GLYPH_FORMAT_COMPOSITE) {
      EXPECT_TRUE(components.empty()) << g;
      continue;
    }
    ++composites;
    std::set<std::uint16_t> listed(components.begin(), components.end());
    EXPECT_EQ(listed.size(), components.size());
    for (FT_UInt s = 0; s < face->glyph->num_subglyphs; ++s) {
      FT_Int index = 0;
      FT_UInt flags = 0;
      FT_Int a1 = 0, a2 = 0;
      FT_Matrix m;
      ASSERT_EQ(0, FT_Get_SubGlyph_Info(face->glyph, s, &index, &flags, &a1, &a2, &m));
      EXPECT_EQ(1u, listed.count(static_cast<std::uint16_t>(index))) << g;
      if (s == 0) {
        EXPECT_EQ(index, components[0]);
      }
    }
    std::int16_t lsb = 0;
    std::uint16_t advance = 0;
    ASSERT_EQ(0, tt_HorizontalMetrics(t, static_cast<std::uint32_t>(g), &lsb, &advance));
    EXPECT_EQ(face->glyph->metrics.horiAdvance, advance);
  }
  EXPECT_GT(composites, 100);
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  EXPECT_EQ(-1, tt_GlyphData(t, t.glyphCount, &data, &length));
  std::vector<std::uint16_t> components;
  EXPECT_EQ(-1, tt_GlyphComponents(t, t.glyphCount, &components));
  FT_Done_Face(face);
}

TEST(TrueTypeReader, CollectionMemberChosenByFullNameKeepsItsOwnVersion) {
  const Bytes file = ReadFile(Fixture("two_member.ttc"));
  ASSERT_EQ(kTagCollection, GetBe32(file.data()));
  TrueTypeFontTables one{}, two{};
  ASSERT_EQ(0, Read(file, u"Tarn One Regular", &one));
  ASSERT_EQ(0, Read(file, u"Tarn Two Regular", &two));
  EXPECT_EQ(kSfntVersionTrueType, one.sfntVersion);
  EXPECT_EQ(kSfntVersionTrueType, two.sfntVersion);
  // Glyph A differs between the members.
  const std::uint8_t *a1 = nullptr, *a2 = nullptr;
  std::uint32_t l1 = 0, l2 = 0;
  ASSERT_EQ(0, tt_GlyphData(one, 1, &a1, &l1));
  ASSERT_EQ(0, tt_GlyphData(two, 1, &a2, &l2));
  EXPECT_FALSE(l1 == l2 && std::equal(a1, a1 + l1, a2));
  TrueTypeFontTables none{};
  EXPECT_EQ(-1, Read(file, u"Tarn Three Regular", &none));
  EXPECT_EQ(-1, Read(file, u"Tarn One", &none));
  EXPECT_EQ(-1, Read(file, nullptr, &none));
}

TEST(TrueTypeReader, FontsThatCannotGoAsTrueTypeAreRefused) {
  struct Case {
    const char* file;
    const char16_t* face;
    int answer;
  };
  const Case cases[] = {
      {"composite.ttf", nullptr, 0},
      {"cff.otf", nullptr, -1},
      {"cff_table_in_ttf.ttf", nullptr, -1},
      {"no_hhea.ttf", nullptr, -1},
      {"hostile_table_outside.ttf", nullptr, -1},
      {"hostile_length_outside.ttf", nullptr, -1},
      {"hostile_loca_outside.ttf", nullptr, -1},
      {"hostile_glyph_count.ttf", nullptr, -1},
      {"hostile_directory_count.ttf", nullptr, -1},
      {"hostile_ttc_member_outside.ttc", u"Tarn Two Regular", -1},
      {"hostile_ttc_member_outside.ttc", u"Tarn One Regular", 0},
      {"hostile_ttc_count.ttc", u"Tarn One Regular", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes file = ReadFile(Fixture(c.file));
    TrueTypeFontTables t{};
    EXPECT_EQ(c.answer, Read(file, c.face, &t));
  }
}

TEST(TrueTypeReader, CompositesWalkedWithinBounds) {
  struct Case {
    const char* file;
    std::uint32_t glyph;
    int answer;
    std::vector<std::uint16_t> components;
  };
  const Case cases[] = {
      {"composite.ttf", 1, 0, {}},
      {"composite.ttf", 3, 0, {1, 2}},
      {"composite.ttf", 4, 0, {3, 1, 2}},  // a composite of a composite; A once
      {"composite.ttf", 5, 0, {1}},        // scaled
      {"composite.ttf", 6, 0, {2}},        // 2x2 matrix
      {"hostile_composite_self.ttf", 3, -1, {}},
      {"hostile_composite_self.ttf", 1, 0, {}},
      {"hostile_composite_cycle.ttf", 3, -1, {}},
      {"hostile_composite_cycle.ttf", 4, -1, {}},
      {"hostile_component_range.ttf", 3, -1, {}},
      {"hostile_composite_truncated.ttf", 5, -1, {}},
      {"hostile_deep_composite.ttf", 3 + 14, 0, {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 1}},
      {"hostile_deep_composite.ttf", 3 + 19, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " glyph " << c.glyph);
    const Bytes file = ReadFile(Fixture(c.file));
    TrueTypeFontTables t{};
    ASSERT_EQ(0, Read(file, nullptr, &t));
    std::vector<std::uint16_t> components{99};
    EXPECT_EQ(c.answer, tt_GlyphComponents(t, c.glyph, &components));
    EXPECT_EQ(c.components, components);
  }
}

// What the reader answers for a font: per glyph its components and
// metrics, per kept table its checksum.
struct Readings {
  std::vector<int> componentAnswers;
  std::vector<std::vector<std::uint16_t>> components;
  std::vector<int> metricAnswers;
  std::vector<std::pair<std::int16_t, std::uint16_t>> metrics;
  std::vector<std::uint32_t> checksums;
  bool operator==(const Readings&) const = default;
};

Readings ReadAll(const TrueTypeFontTables& t) {
  Readings r;
  for (std::uint32_t g = 0; g < t.glyphCount; ++g) {
    std::vector<std::uint16_t> components;
    r.componentAnswers.push_back(tt_GlyphComponents(t, g, &components));
    r.components.push_back(components);
    std::int16_t lsb = 0;
    std::uint16_t advance = 0;
    r.metricAnswers.push_back(tt_HorizontalMetrics(t, g, &lsb, &advance));
    r.metrics.emplace_back(lsb, advance);
  }
  for (const TrueTypeTable* e = t.tables; e->tag != kTagListEnd; ++e) r.checksums.push_back(tt_TableChecksum(t, *e));
  return r;
}

// Every cut of a font (a copy of exactly that many bytes, so the sanitizer
// sees any read past it) is either refused or read with every kept table
// inside the cut, and then answers exactly what the whole font answers.
TEST(TrueTypeReader, EveryCutOfAFontIsReadSafely) {
  for (const char* name : {"composite.ttf", "two_member.ttc"}) {
    SCOPED_TRACE(name);
    const Bytes whole = ReadFile(Fixture(name));
    const char16_t* face = name[0] == 't' ? u"Tarn Two Regular" : nullptr;
    TrueTypeFontTables full{};
    ASSERT_EQ(0, tt_ReadFontTables(whole.data(), static_cast<std::uint32_t>(whole.size()), face, &full));
    const Readings expected = ReadAll(full);
    ASSERT_GT(expected.metrics.size(), 0u);
    std::size_t accepted = 0;
    for (std::size_t size = 0; size < whole.size(); ++size) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      TrueTypeFontTables t{};
      if (tt_ReadFontTables(cut.data(), static_cast<std::uint32_t>(cut.size()), face, &t) != 0) continue;
      ++accepted;
      for (const TrueTypeTable* e = t.tables; e->tag != kTagListEnd; ++e)
        EXPECT_LE(std::uint64_t{e->offset} + e->length, size) << "a kept table outside a cut of " << size;
      EXPECT_TRUE(ReadAll(t) == expected) << "a cut of " << size << " answers otherwise than the whole font";
    }
    // The font's last bytes (a table the reader keeps) cannot be cut off.
    EXPECT_LT(accepted, whole.size());
  }
}

}  // namespace
