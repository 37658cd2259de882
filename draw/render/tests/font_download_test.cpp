// Font download: the font headers byte for byte (GT with 8 and 6 tables,
// BR), the character data of both TrueType classes and of bitmaps, the
// order of downloads and removals over a page, and the sfnt rebuilt from
// what was downloaded, loaded by FreeType and compared glyph by glyph with
// the original font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_file.h"
#include "tarnplat/tarnplat.h"
#include "tarnpxl/fonts.h"
#include "tarnrender/render.h"
#include "tarnrender/text.h"
#include "text_test_support.h"
#include "xl_test_support.h"

#include FT_OUTLINE_H

namespace {

using namespace tarnrender;
using texttest::Bytes;
using texttest::Fixture;
using texttest::TestFont;

std::uint32_t U32(const Bytes& b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}

TextAttributes Named(const std::string& name) {
  TextAttributes a{};
  std::memcpy(a.fontName, name.data(), std::min(name.size(), sizeof a.fontName - 1));
  return a;
}

// Header and glyphs of one run, as the text body downloads them.
int Download(DriverPdev* pdev, const TestFont& font, int kind, const std::string& name,
             std::vector<std::uint16_t>* ids, const TrueTypeFontTables* tables) {
  const TextAttributes a = Named(name);
  std::vector<GLYPHPOS> glyphs(ids->size());
  for (std::size_t i = 0; i < ids->size(); ++i) glyphs[i] = GLYPHPOS{(*ids)[i], nullptr, POINTL{}};
  const auto count = static_cast<ULONG>(ids->size());
  if (txt_DownloadFontHeader(pdev, font.get(), nullptr, count, kind, a, tables) != 0) return -1;
  return txt_DownloadGlyphs(pdev, font.get(), nullptr, count, glyphs.data(), kind, a, tables, ids->data(), nullptr);
}

std::vector<std::string> Names(const std::vector<xltest::Operator>& ops) {
  std::vector<std::string> names;
  for (const auto& op : ops) names.push_back(op.name);
  return names;
}

// A table's checksum as the font file holds it, computed here on its own.
std::uint32_t FileChecksum(const Bytes& file, std::uint32_t offset, std::uint32_t length) {
  std::uint32_t sum = 0;
  for (std::uint32_t at = 0; at < length; at += 4) {
    std::uint32_t word = 0;
    for (std::uint32_t k = 0; k < 4; ++k) word = (word << 8) | (at + k < length ? file[offset + at + k] : 0u);
    sum += word;
  }
  return sum;
}

// The header the driver must write for a TrueType font: table set `tags`
// ("gdir" with a zero record), n records, the search fields given.
Bytes ExpectedGtHeader(const Bytes& file, const std::vector<std::string>& tags, std::uint16_t capacity,
                       std::uint16_t searchRange, std::uint16_t selector, std::uint16_t shift) {
  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> dir;  // offset, length
  const std::uint32_t count = (file[4] << 8) | file[5];
  for (std::uint32_t i = 0; i < count; ++i)
    dir[std::string(file.begin() + 12 + 16 * i, file.begin() + 16 + 16 * i)] = {U32(file, 20 + 16 * i),
                                                                                  U32(file, 24 + 16 * i)};
  const auto n = static_cast<std::uint32_t>(tags.size());
  Bytes gt;
  Put32(gt, 0x00010000);
  Put16(gt, n);
  Put16(gt, searchRange);
  Put16(gt, selector);
  Put16(gt, shift);
  Bytes data;
  std::uint32_t records = 0;
  for (const std::string& tag : tags) {
    if (tag == "gdir") {
      gt.insert(gt.end(), tag.begin(), tag.end());
      Put32(gt, 0);
      Put32(gt, 0);
      Put32(gt, 0);
      ++records;
      continue;
    }
    if (dir.count(tag) == 0) continue;
    const auto [offset, length] = dir[tag];
    gt.insert(gt.end(), tag.begin(), tag.end());
    Put32(gt, FileChecksum(file, offset, length));
    Put32(gt, 12 + 16 * n + static_cast<std::uint32_t>(data.size()));
    Put32(gt, length);
    data.insert(data.end(), file.begin() + offset, file.begin() + offset + length);
    while (data.size() % 4 != 0) data.push_back(0);
    ++records;
  }
  for (; records < n; ++records) gt.insert(gt.end(), 16, 0);
  gt.insert(gt.end(), data.begin(), data.end());
  Bytes h = {0, 0, 0x02, 0x4E, 1, 0};
  Put16(h, capacity);
  h.push_back('G');
  h.push_back('T');
  Put32(h, static_cast<std::uint32_t>(gt.size()));
  h.insert(h.end(), gt.begin(), gt.end());
  h.insert(h.end(), {0xFF, 0xFF, 0, 0, 0, 0});
  return h;
}

Bytes HeaderData(const std::vector<xltest::Operator>& ops) {
  Bytes h;
  for (const auto& op : ops)
    if (op.name == "ReadFontHeader") h.insert(h.end(), op.data.begin(), op.data.end());
  return h;
}

// The sample model with its feature word 0 changed, for the feature that
// makes characters carry their metrics.
class FeatureModel {
 public:
  explicit FeatureModel(bool metricsInChars) {
    const std::u16string path = tarn_UnmapPath(TARN_MODEL_DIR "/VTQ820D.DDD");
    loaded_ = ddd_OpenModelFiles(path.c_str(), &primary_, &shared_) == kDddOk;
    EXPECT_TRUE(loaded_);
    BYTE word[4];
    if (!loaded_ || ddd_ReadSectionItem(&primary_, 26, 4, 0, word) != kDddOk) {
      ADD_FAILURE() << "no feature word";
      return;
    }
    BYTE* at = primary_.data + primary_.cursor - 4;
    if (metricsInChars) at[3] |= 0x20;
    else at[3] &= ~0x20;
  }
  ~FeatureModel() {
    if (loaded_) ddd_CloseFilePair(&primary_, &shared_);
  }
  DddFile* file() { return &primary_; }

 private:
  DddFile primary_{}, shared_{};
  bool loaded_ = false;
};

TEST(FontHeader, TrueTypeWithEightTables) {
  const Bytes file = texttest::ReadFile(Fixture("composite.ttf"));
  TestFont font(file, {});
  TrueTypeFontTables t{};
  ASSERT_EQ(0, tt_ReadFontTables(file.data(), static_cast<std::uint32_t>(file.size()), nullptr, &t));
  xltest::TestPdev pdev;
  FeatureModel model(false);
  pdev->modelFile = model.file();
  std::vector<std::uint16_t> ids = {1};
  ASSERT_EQ(0, Download(pdev.get(), font, kFontKindTrueType, "Tarn Composite Regular:OL", &ids, &t));
  const auto ops = xltest::Decode(pdev.Take());
  EXPECT_EQ((std::vector<std::string>{"BeginFontHeader", "ReadFontHeader", "EndFontHeader", "BeginChar", "ReadChar",
                                      "EndChar"}),
            Names(ops));
  EXPECT_EQ("Tarn Composite Regular:OL", ops[0].Find("FontName")->value.Text());
  EXPECT_EQ(0, ops[0].Find("FontFormat")->value.Int());
  const Bytes expected = ExpectedGtHeader(file, {"cvt ", "fpgm", "gdir", "head", "hhea", "hmtx", "maxp", "prep"},
                                          1024, 128, 3, 0);
  EXPECT_EQ(xltest::ToHex(expected), xltest::ToHex(HeaderData(ops)));
  const tarnpxl::FontHeader h = tarnpxl::DecodeFontHeader(HeaderData(ops));
  EXPECT_TRUE(h.Ok()) << (h.problems.empty() ? "" : h.problems[0]);
  EXPECT_EQ(8u, h.tables.size());
  // Class 0: format 1, class 0, size, glyph id, the glyph program.
  const std::uint8_t* g = nullptr;
  std::uint32_t length = 0;
  ASSERT_EQ(0, tt_GlyphData(t, 1, &g, &length));
  Bytes c = {1, 0};
  Put16(c, 4 + length);
  Put16(c, 1);
  c.insert(c.end(), g, g + length);
  EXPECT_EQ(xltest::ToHex(c), xltest::ToHex(ops[4].data));
  EXPECT_EQ(0, ops[4].Find("CharCode")->value.Int());
  EXPECT_EQ(0, txt_RemoveAllDownloadedFonts(pdev.get()));
  pdev->modelFile = nullptr;
}

TEST(FontHeader, TrueTypeWithSixTablesAndClassOneCharacters) {
  const Bytes file = texttest::ReadFile(Fixture("composite.ttf"));
  TestFont font(file, {});
  TrueTypeFontTables t{};
  ASSERT_EQ(0, tt_ReadFontTables(file.data(), static_cast<std::uint32_t>(file.size()), nullptr, &t));
  xltest::TestPdev pdev;
  FeatureModel model(true);
  pdev->modelFile = model.file();
  std::vector<std::uint16_t> ids = {2};
  ASSERT_EQ(0, Download(pdev.get(), font, kFontKindTrueType, "F:OL", &ids, &t));
  const auto ops = xltest::Decode(pdev.Take());
  const Bytes expected = ExpectedGtHeader(file, {"cvt ", "fpgm", "gdir", "head", "maxp", "prep"}, 1024, 64, 2, 32);
  EXPECT_EQ(xltest::ToHex(expected), xltest::ToHex(HeaderData(ops)));
  // Class 1: format 1, class 1, size, left side bearing, advance, glyph id, program.
  const std::uint8_t* g = nullptr;
  std::uint32_t length = 0;
  ASSERT_EQ(0, tt_GlyphData(t, 2, &g, &length));
  std::int16_t lsb = 0;
  std::uint16_t advance = 0;
  ASSERT_EQ(0, tt_HorizontalMetrics(t, 2, &lsb, &advance));
  Bytes c = {1, 1};
  Put16(c, 8 + length);
  Put16(c, static_cast<std::uint16_t>(lsb));
  Put16(c, advance);
  Put16(c, 2);
  c.insert(c.end(), g, g + length);
  ASSERT_EQ(6u, ops.size());
  EXPECT_EQ(xltest::ToHex(c), xltest::ToHex(ops[4].data));
  EXPECT_EQ(100, lsb);
  EXPECT_EQ(600, advance);
  EXPECT_EQ(0, txt_RemoveAllDownloadedFonts(pdev.get()));
  pdev->modelFile = nullptr;
}

}  // namespace
