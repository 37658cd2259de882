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
#include "tarndraw/xl_stream.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_file.h"
#include "tarnplat/byte_order.h"
#include "tarnplat/tarnplat.h"
#include "tarnpxl/fonts.h"
#include "tarnrender/render.h"
#include "tarnrender/text.h"
#include "text_test_support.h"
#include "xl_test_support.h"

#include FT_OUTLINE_H

namespace {

using namespace tarnrender;
using tarnplat::AppendBe16;
using tarnplat::AppendBe32;
using tarnplat::GetBe32;
using texttest::Bytes;
using texttest::Download;
using texttest::Fixture;
using texttest::FixtureFont;
using texttest::TestFont;

// Runs font downloads against an in-memory device and checks the operators they write. A test
// passes glyph ids to Download, takes the bytes from the TestPdev and decodes them, then compares
// operator names, attributes and data with values worked out from the font file itself. The list
// of downloaded fonts lives in the device's downloadBudget, so runs within one test build on each
// other until txt_RemoveAllDownloadedFonts empties it. Download overwrites the ids it is given
// with character codes, so a vector has to be refilled before it can be used as glyph ids again.
// The failure tests shrink the room in the stream buffer to make writes fail at chosen places.
std::vector<std::string> Names(const std::vector<xltest::Operator>& ops) {
  std::vector<std::string> names;
  for (const auto& op : ops) names.push_back(op.name);
  return names;
}

// A table's checksum as the font file holds it, computed here on its own.
std::uint32_t FileChecksum(const Bytes& file, std::uint32_t offset, std::uint32_t length) {
  // The sum is over big-endian 32-bit words and wraps modulo 2^32. A last word that is cut short
  // counts its missing bytes as zero: with length 6 the second word is bytes 4 and 5 followed by
  // two zero bytes. Nothing past the table's own length is read.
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
  // Filled from the sfnt directory: the table count is at byte 4, and 16-byte records follow from
  // byte 12, each with the tag, checksum, offset and length. The stored checksum is passed over,
  // since FileChecksum works it out from the table's bytes.
  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> dir;  // offset, length
  const std::uint32_t count = tarnplat::GetBe16(file.data() + 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* record = file.data() + 12 + 16 * i;
    dir[std::string(record, record + 4)] = {GetBe32(record + 8), GetBe32(record + 12)};
  }
  // Counts every tag asked for, even one the font lacks, because the record area is sized for the
  // whole set before it is known which tables exist.
  const auto n = static_cast<std::uint32_t>(tags.size());
  Bytes gt;
  AppendBe32(gt, 0x00010000);
  AppendBe16(gt, n);
  AppendBe16(gt, searchRange);
  AppendBe16(gt, selector);
  AppendBe16(gt, shift);
  Bytes data;
  std::uint32_t records = 0;
  for (const std::string& tag : tags) {
    // This record has a tag but no checksum, offset, length or data, so it takes a place in the
    // directory without moving the tables behind it.
    if (tag == "gdir") {
      gt.insert(gt.end(), tag.begin(), tag.end());
      AppendBe32(gt, 0);
      AppendBe32(gt, 0);
      AppendBe32(gt, 0);
      ++records;
      continue;
    }
    // A table the font does not have gets no record here and no data. Its 16 bytes are made up for
    // by zero records after the loop, so the offsets already written stay right.
    if (dir.count(tag) == 0) continue;
    const auto [offset, length] = dir[tag];
    gt.insert(gt.end(), tag.begin(), tag.end());
    AppendBe32(gt, FileChecksum(file, offset, length));
    // Offsets count from the start of the GT block: 12 bytes of header, 16 for each of the n
    // records, then the data so far. With eight tags the first table starts at 12 + 128 = 140. The
    // length written next is the table's true one, while the data is padded to a multiple of four,
    // so each table starts on a four-byte boundary.
    AppendBe32(gt, 12 + 16 * n + static_cast<std::uint32_t>(data.size()));
    AppendBe32(gt, length);
    data.insert(data.end(), file.begin() + offset, file.begin() + offset + length);
    while (data.size() % 4 != 0) data.push_back(0);
    ++records;
  }
  // Brings the directory up to n records. If one of eight tags were absent, seven records would be
  // written above and 16 zero bytes would follow here, before any table data.
  for (; records < n; ++records) gt.insert(gt.end(), 16, 0);
  gt.insert(gt.end(), data.begin(), data.end());
  Bytes h = {0, 0, 0x02, 0x4E, 1, 0};
  AppendBe16(h, capacity);
  h.push_back('G');
  h.push_back('T');
  // The size covers the GT block only, that is header, records and padded tables. It can be
  // written only now that the block is complete. The closing FFFF entry has the same layout, a
  // two-byte mark and a four-byte size, with size zero.
  AppendBe32(h, static_cast<std::uint32_t>(gt.size()));
  h.insert(h.end(), gt.begin(), gt.end());
  h.insert(h.end(), {0xFF, 0xFF, 0, 0, 0, 0});
  return h;
}

// Joins the data of the ReadFontHeader operators in stream order, so the comparison does not
// depend on how many pieces the header was sent in.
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
  // The changed word exists only in the loaded copy of the model; nothing here writes the file
  // back. A constructor cannot use ASSERT macros, which return a value-less result, so a failure
  // is recorded with ADD_FAILURE and the object stays destructible.
  explicit FeatureModel(bool metricsInChars) {
    const std::u16string path = tarn_UnmapPath(TARN_MODEL_DIR "/VTQ820D.DDD");
    loaded_ = ddd_OpenModelFiles(path.c_str(), &primary_, &shared_) == kDddOk;
    EXPECT_TRUE(loaded_);
    BYTE word[4];
    if (!loaded_ || ddd_ReadSectionItem(&primary_, 26, 4, 0, word) != kDddOk) {
      ADD_FAILURE() << "no feature word";
      return;
    }
    // The read leaves the cursor just behind the four bytes it delivered, so the word itself
    // starts four bytes earlier in the model's data. Another read in between would make this
    // change a different place.
    BYTE* at = primary_.data + primary_.cursor - 4;
    if (metricsInChars) at[3] |= 0x20;
    else at[3] &= ~0x20;
  }
  // Closes the pair only if opening succeeded. A failed read of the feature word still leaves
  // loaded_ true, so the files are closed in that case too.
  ~FeatureModel() {
    if (loaded_) ddd_CloseFilePair(&primary_, &shared_);
  }
  // The pointer is to a member, so it is valid only as long as this object lives.
  DddFile* file() { return &primary_; }

 private:
  DddFile primary_{}, shared_{};
  bool loaded_ = false;
};

// With the metrics bit off, the metrics travel in the font header: hhea and hmtx are among its
// eight tables, and the characters are class 0 without metrics of their own.
TEST(FontHeader, TrueTypeWithEightTables) {
  const FixtureFont f("composite.ttf");
  const Bytes& file = f.file;
  const TrueTypeFontTables& t = f.tables;
  const TestFont& font = f.font;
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
  // The search fields follow from the table count in the usual sfnt way. For eight tables the
  // range is 16 x 8 = 128, the selector is log2 of 8 = 3, and the shift is 8 x 16 - 128 = 0.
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
  // The size counts itself and the glyph id, two bytes each, and then the glyph program, hence 4 +
  // length.
  AppendBe16(c, 4 + length);
  AppendBe16(c, 1);
  c.insert(c.end(), g, g + length);
  EXPECT_EQ(xltest::ToHex(c), xltest::ToHex(ops[4].data));
  EXPECT_EQ(0, ops[4].Find("CharCode")->value.Int());
  EXPECT_EQ(0, txt_RemoveAllDownloadedFonts(pdev.get()));
  // The model was declared after the device and is destroyed before it, so the device must not
  // keep the pointer to it.
  pdev->modelFile = nullptr;
}

// With the metrics bit on, hhea and hmtx drop out of the header, leaving six tables, and each
// character carries its own side bearing and advance as class 1.
TEST(FontHeader, TrueTypeWithSixTablesAndClassOneCharacters) {
  const FixtureFont f("composite.ttf");
  const Bytes& file = f.file;
  const TrueTypeFontTables& t = f.tables;
  const TestFont& font = f.font;
  xltest::TestPdev pdev;
  FeatureModel model(true);
  pdev->modelFile = model.file();
  std::vector<std::uint16_t> ids = {2};
  ASSERT_EQ(0, Download(pdev.get(), font, kFontKindTrueType, "F:OL", &ids, &t));
  const auto ops = xltest::Decode(pdev.Take());
  // Six is not a power of two, so the search fields use the next lower one, four: range 16 x 4 =
  // 64, selector 2, and shift 6 x 16 - 64 = 32.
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
  // Eight bytes come before the program in this count: the size itself, the side bearing, the
  // advance and the glyph id.
  AppendBe16(c, 8 + length);
  // The cast keeps the two's complement bits, so a negative side bearing would be written as the
  // signed 16-bit value it is.
  AppendBe16(c, static_cast<std::uint16_t>(lsb));
  AppendBe16(c, advance);
  AppendBe16(c, 2);
  c.insert(c.end(), g, g + length);
  ASSERT_EQ(6u, ops.size());
  EXPECT_EQ(xltest::ToHex(c), xltest::ToHex(ops[4].data));
  // The expected bytes above come from tt_HorizontalMetrics, so these fixed values make sure that
  // the metrics themselves were read correctly.
  EXPECT_EQ(100, lsb);
  EXPECT_EQ(600, advance);
  EXPECT_EQ(0, txt_RemoveAllDownloadedFonts(pdev.get()));
  pdev->modelFile = nullptr;
}

// What a page's downloads write, as operator names with their font and
// character codes: "BeginFontHeader A", "ReadChar 0", "RemoveFont B", ...
std::vector<std::string> Sequence(const std::vector<xltest::Operator>& ops) {
  std::vector<std::string> out;
  for (const auto& op : ops) {
    std::string line = op.name;
    if (const auto* name = op.Find("FontName")) line += " " + name->value.Text();
    if (const auto* code = op.Find("CharCode")) line += " " + std::to_string(code->value.Int());
    // These operators carry no decision about what is sent or in which order, so leaving them out
    // keeps the expected lists short.
    if (op.name == "ReadFontHeader" || op.name == "EndFontHeader" || op.name == "EndChar") continue;
    out.push_back(line);
  }
  return out;
}

// One font and one device serve all runs of a test, so each Run meets the font list and character
// codes left by the runs before it.
class DownloadOrder : public ::testing::Test {
 protected:
  // The ids are taken by value because Download replaces them with the codes. A caller that wants
  // the codes gets them through the last parameter.
  int Run(const std::string& name, std::vector<std::uint16_t> ids, std::vector<std::uint16_t>* codes = nullptr) {
    const int rc = Download(pdev_.get(), composite_.font, kFontKindTrueType, name, &ids, &composite_.tables);
    if (codes != nullptr) *codes = ids;
    return rc;
  }
  FixtureFont composite_{"composite.ttf"};
  xltest::TestPdev pdev_;
};

// Codes are dealt in order of first use and kept for later runs. In the first run glyphs 1 and 2
// take 0 and 1, and the repeated 1 gets 0 again. In the second, only glyph 5 is new and takes 2.
// The third run finds everything in place and writes nothing.
TEST_F(DownloadOrder, OneHeaderEachGlyphOnceRemovedAtPageEnd) {
  std::vector<std::uint16_t> codes;
  ASSERT_EQ(0, Run("A", {1, 2, 1}, &codes));
  EXPECT_EQ((std::vector<std::uint16_t>{0, 1, 0}), codes);
  ASSERT_EQ(0, Run("A", {2, 5, 1}, &codes));
  EXPECT_EQ((std::vector<std::uint16_t>{1, 2, 0}), codes);
  ASSERT_EQ(0, Run("A", {5}, &codes));
  ASSERT_EQ(0, txt_RemoveAllDownloadedFonts(pdev_.get()));
  EXPECT_EQ((std::vector<std::string>{"BeginFontHeader A", "BeginChar A", "ReadChar 0", "ReadChar 1", "BeginChar A",
                                      "ReadChar 2", "ReadChar 65535", "RemoveFont A"}),
            Sequence(xltest::Decode(pdev_.Take())));
  EXPECT_EQ(nullptr, pdev_->downloadBudget.fonts);
  EXPECT_EQ(0u, pdev_->downloadBudget.fontCount);
  // The next page starts with an empty list: the face goes again.
  ASSERT_EQ(0, txt_ResetPageDownloadBudget(pdev_.get()));
  ASSERT_EQ(0, Run("A", {1}));
  EXPECT_EQ((std::vector<std::string>{"BeginFontHeader A", "BeginChar A", "ReadChar 0"}),
            Sequence(xltest::Decode(pdev_.Take())));
  ASSERT_EQ(0, txt_RemoveAllDownloadedFonts(pdev_.get()));
}

TEST_F(DownloadOrder, CompositeFollowedByItsComponents) {
  ASSERT_EQ(0, Run("A", {4}));  // D: C (itself A and B) and A
  ASSERT_EQ(0, Run("A", {3}));  // C comes as a character of its own: its components again
  const auto ops = xltest::Decode(pdev_.Take());
  EXPECT_EQ((std::vector<std::string>{"BeginFontHeader A", "BeginChar A", "ReadChar 0", "ReadChar 65535",
                                      "ReadChar 65535", "ReadChar 65535", "BeginChar A", "ReadChar 1",
                                      "ReadChar 65535", "ReadChar 65535"}),
            Sequence(ops));
  std::vector<std::uint16_t> ids;
  for (const auto& op : ops)
    if (op.name == "ReadChar") ids.push_back(tarnpxl::DecodeCharData(op.data).glyphId);
  // Glyph 4 brings 3, 1 and 2, and glyph 1 goes only once although both 4 and 3 use it. Glyph 3
  // had gone only as a component under 65535, so it still needs a code of its own, here 1.
  EXPECT_EQ((std::vector<std::uint16_t>{4, 3, 1, 2, 3, 1, 2}), ids);
  ASSERT_EQ(0, txt_RemoveAllDownloadedFonts(pdev_.get()));
}

TEST_F(DownloadOrder, LeastRecentlyUsedFontRemovedFirst) {
  ASSERT_EQ(0, Run("A", {1}));
  ASSERT_EQ(0, Run("B", {1}));
  // This run sends nothing, since glyph 1 of A is known, but it makes A the more recently used
  // font. B is therefore removed first, although A was downloaded first.
  ASSERT_EQ(0, Run("A", {1}));
  EXPECT_EQ(2u, pdev_->downloadBudget.fontCount);
  ASSERT_EQ(0, txt_RemoveAllDownloadedFonts(pdev_.get()));
  EXPECT_EQ((std::vector<std::string>{"BeginFontHeader A", "BeginChar A", "ReadChar 0", "BeginFontHeader B",
                                      "BeginChar B", "ReadChar 0", "RemoveFont B", "RemoveFont A"}),
            Sequence(xltest::Decode(pdev_.Take())));
}

TEST_F(DownloadOrder, FullInlineTableRemovedAndDownloadedAgain) {
  // A bitmap font numbers whatever glyphs it is given: 1000 distinct ones,
  // then a run of 30 overflows the inline table of 1024 (1023 usable).
  TestFont bitmapFont(std::string(texttest::kDejaVuSans), {});
  auto run = [&](std::uint16_t first, std::uint16_t count) {
    std::vector<std::uint16_t> ids;
    for (std::uint16_t i = 0; i < count; ++i) ids.push_back(static_cast<std::uint16_t>(first + i));
    return Download(pdev_.get(), bitmapFont, kFontKindBitmap, "BM", &ids, nullptr);
  };
  ASSERT_EQ(0, run(1, 1000));
  pdev_.Take();
  ASSERT_EQ(0, run(1001, 30));
  const auto seq = Sequence(xltest::Decode(pdev_.Take()));
  // 33 lines are the removal, the header, one BeginChar and 30 characters. The codes start again
  // at 0, so the 30 glyphs end at code 29.
  ASSERT_EQ(33u, seq.size());
  EXPECT_EQ("RemoveFont BM", seq[0]);
  EXPECT_EQ("BeginFontHeader BM", seq[1]);
  EXPECT_EQ("BeginChar BM", seq[2]);
  EXPECT_EQ("ReadChar 0", seq[3]);
  EXPECT_EQ("ReadChar 29", seq[32]);
  ASSERT_EQ(0, txt_RemoveAllDownloadedFonts(pdev_.get()));
  pdev_.Take();
}

TEST_F(DownloadOrder, RunOf1024BitmapGlyphsGetsATableOfItsOwn) {
  TestFont bitmapFont(std::string(texttest::kDejaVuSans), {});
  std::vector<std::uint16_t> ids;
  for (std::uint16_t i = 0; i < 1024; ++i) ids.push_back(static_cast<std::uint16_t>(i + 3));
  // Now 1025 ids hold 1024 distinct glyphs. The header announces 1025 characters, while the font's
  // count of used slots stays at 1024, and the last id comes back as code 0.
  ids.push_back(3);  // repeated: no slot of its own
  ASSERT_EQ(0, Download(pdev_.get(), bitmapFont, kFontKindBitmap, "BM", &ids, nullptr));
  for (std::uint16_t i = 0; i < 1024; ++i) ASSERT_EQ(i, ids[i]);
  EXPECT_EQ(0, ids[1024]);
  const auto ops = xltest::Decode(pdev_.Take());
  const tarnpxl::FontHeader h = tarnpxl::DecodeFontHeader(HeaderData(ops));
  EXPECT_EQ(1025, h.characters);  // the run's glyph count
  const DownloadedFont* font = txt_FindDownloadedFont(pdev_.get(), "BM");
  ASSERT_NE(nullptr, font);
  EXPECT_TRUE(font->separate);
  EXPECT_EQ(1024, font->count);
  // A later run that does not fit the table any more: removed, downloaded again.
  std::vector<std::uint16_t> more = {2000, 2001};
  // Two new glyphs on top of 1024 would make 1026, more than the 1025 characters the header
  // announced.
  ASSERT_EQ(0, Download(pdev_.get(), bitmapFont, kFontKindBitmap, "BM", &more, nullptr));
  EXPECT_EQ((std::vector<std::uint16_t>{0, 1}), more);
  EXPECT_EQ((std::vector<std::string>{"RemoveFont BM", "BeginFontHeader BM", "BeginChar BM", "ReadChar 0",
                                      "ReadChar 1"}),
            Sequence(xltest::Decode(pdev_.Take())));
  ASSERT_EQ(0, txt_RemoveAllDownloadedFonts(pdev_.get()));
}

// A name cut off before the difference would make the second size look like the first. Its header
// would then be left out and its text would use the wrong glyphs.
TEST_F(DownloadOrder, WholeNamesKeepLongFacesApart) {
  // Two sizes of a 94-byte face: the names differ only past byte 97.
  const std::string face(94, 'F');
  const std::string small = face + ":42480000:0000:3F800000:BM";
  const std::string large = face + ":42C80000:0000:3F800000:BM";
  static_assert(kFontNameBytes >= 94 + 26);
  TestFont bitmapFont(std::string(texttest::kDejaVuSans), {});
  std::vector<std::uint16_t> ids = {3};
  ASSERT_EQ(0, Download(pdev_.get(), bitmapFont, kFontKindBitmap, small, &ids, nullptr));
  // The first download turned the glyph id into a code, so the vector is set again.
  ids = {3};
  ASSERT_EQ(0, Download(pdev_.get(), bitmapFont, kFontKindBitmap, large, &ids, nullptr));
  EXPECT_EQ(2u, pdev_->downloadBudget.fontCount);
  const auto ops = xltest::Decode(pdev_.Take());
  std::vector<std::string> headers;
  for (const auto& op : ops)
    if (op.name == "BeginFontHeader") headers.push_back(op.Find("FontName")->value.Text());
  EXPECT_EQ((std::vector<std::string>{small, large}), headers);
  ASSERT_EQ(0, txt_RemoveAllDownloadedFonts(pdev_.get()));
}

// Every glyph of DejaVu Sans downloaded in one run; the sfnt rebuilt from
// the stream holds each glyph's outline exactly as the original font.
TEST(FontRoundTrip, EveryDejaVuGlyphKeepsItsOutline) {
  const Bytes file = texttest::ReadFile(texttest::kDejaVuSans);
  TestFont font(file, {});
  TrueTypeFontTables t{};
  ASSERT_EQ(0, tt_ReadFontTables(file.data(), static_cast<std::uint32_t>(file.size()), nullptr, &t));
  xltest::TestPdev pdev;
  std::vector<std::uint16_t> ids;
  for (std::uint32_t g = 0; g < t.glyphCount; ++g) ids.push_back(static_cast<std::uint16_t>(g));
  ASSERT_EQ(0, Download(pdev.get(), font, kFontKindTrueType, "DejaVu Sans:OL", &ids, &t));
  std::vector<std::string> problems;
  const auto fonts = tarnpxl::CollectFonts(xltest::Decode(pdev.Take()), &problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(1u, fonts.size());
  std::string problem;
  const Bytes sfnt = tarnpxl::RebuildSfnt(fonts[0], &problem);
  ASSERT_FALSE(sfnt.empty()) << problem;
  FT_Face rebuilt = nullptr;
  // FreeType reads from this memory and makes no copy, so sfnt has to stay alive until
  // FT_Done_Face.
  ASSERT_EQ(0, FT_New_Memory_Face(texttest::FreeType(), sfnt.data(), static_cast<FT_Long>(sfnt.size()), 0, &rebuilt));
  EXPECT_EQ(font.face()->num_glyphs, rebuilt->num_glyphs);
  int composites = 0;
  for (std::uint32_t g = 0; g < t.glyphCount; ++g) {
    SCOPED_TRACE(g);
    // Unscaled and unhinted outlines are in font units, so the points can be compared exactly,
    // with no tolerance.
    ASSERT_EQ(0, FT_Load_Glyph(font.face(), g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING));
    ASSERT_EQ(0, FT_Load_Glyph(rebuilt, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING));
    const FT_Outline& a = font.face()->glyph->outline;
    const FT_Outline& b = rebuilt->glyph->outline;
    ASSERT_EQ(a.n_points, b.n_points);
    ASSERT_EQ(a.n_contours, b.n_contours);
    for (int i = 0; i < a.n_points; ++i) {
      ASSERT_EQ(a.points[i].x, b.points[i].x);
      ASSERT_EQ(a.points[i].y, b.points[i].y);
      // The two low bits tell whether a point is on the curve and which kind of control point it
      // is. The higher bits do not describe the shape.
      ASSERT_EQ(a.tags[i] & 3, b.tags[i] & 3);
    }
    for (int i = 0; i < a.n_contours; ++i) ASSERT_EQ(a.contours[i], b.contours[i]);
    EXPECT_EQ(font.face()->glyph->metrics.horiAdvance, rebuilt->glyph->metrics.horiAdvance);
    // Without recursion a composite stays a composite and can be counted. This load overwrites the
    // glyph slot that `a` refers to, so it must come after all comparisons.
    ASSERT_EQ(0, FT_Load_Glyph(font.face(), g, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE));
    if (font.face()->glyph->format == FT_GLYPH_FORMAT_COMPOSITE) ++composites;
  }
  // Makes sure that the loop really covered composites, whose components the stream has to carry
  // as well.
  EXPECT_GT(composites, 100);
  FT_Done_Face(rebuilt);
  ASSERT_EQ(0, txt_RemoveAllDownloadedFonts(pdev.get()));
}

// The stream takes `budget` more bytes; the write that goes past them
// fails. Later writes land in the emptied buffer again, so a caller that
// went on after a failure would be seen succeeding.
void FailAfter(xltest::TestPdev& pdev, std::uint32_t budget) {
  ASSERT_LT(budget, tarndraw::kStreamBufferSize);
  // The flush must succeed and so comes before the store is made unusable. It also empties the
  // buffer, so no real bytes are lost when fill is overwritten. With a budget of 3, fill ends
  // three bytes short of the buffer's size.
  ASSERT_EQ(0, spl_Flush(pdev.stream()));
  pdev.stream()->fill = tarndraw::kStreamBufferSize - budget;
  pdev.stream()->storeFile.usable = 0;
}
// Setting fill to zero throws away the made-up bytes below it along with whatever the failed run
// added, so they never reach the store once it is usable again.
void Recover(xltest::TestPdev& pdev) {
  pdev.stream()->storeFile.usable = 1;
  pdev.stream()->fill = 0;
  pdev.WritesFragments();
}

TEST(DownloadFailures, NoWriteFailureIsReportedAsSuccess) {
  const FixtureFont f("composite.ttf");
  const TestFont& font = f.font;
  const TestFont bitmapFont(f.file, {});
  const TrueTypeFontTables& t = f.tables;
  // Two runs of a TrueType font (a composite among them), a bitmap run, and
  // the page end.
  auto scenario = [&](DriverPdev* pdev) {
    std::vector<std::uint16_t> a = {4, 1};
    std::vector<std::uint16_t> b = {2, 5, 4};
    std::vector<std::uint16_t> c = {1, 2};
    // The first failing run stops the ones after it, but the page end below is a statement of its
    // own and runs in any case, as it must to empty the font list.
    const bool ok = Download(pdev, font, kFontKindTrueType, "TT", &a, &t) == 0 &&
                    Download(pdev, font, kFontKindTrueType, "TT", &b, &t) == 0 &&
                    Download(pdev, bitmapFont, kFontKindBitmap, "BM", &c, nullptr) == 0;
    const bool removed = txt_RemoveAllDownloadedFonts(pdev) == 0;
    return ok && removed;
  };
  std::vector<std::size_t> starts;
  std::size_t total = 0;
  {
    // A run without failures records where each operator starts. Used as a budget, such an offset
    // lets everything before the operator through and makes the write at the operator itself fail.
    xltest::TestPdev pdev;
    ASSERT_TRUE(scenario(pdev.get()));
    const Bytes bytes = pdev.Take();
    total = bytes.size();
    for (const auto& op : xltest::Decode(bytes)) starts.push_back(op.offset);
  }
  ASSERT_GT(starts.size(), 15u);
  // FailAfter can only place a failure within one buffer, so the whole scenario has to fit into
  // it.
  ASSERT_LT(total, tarndraw::kStreamBufferSize);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "failing at operator " << i);
    xltest::TestPdev pdev;
    FailAfter(pdev, static_cast<std::uint32_t>(starts[i]));
    EXPECT_FALSE(scenario(pdev.get()));
    // Nothing of the page outlives it, whatever failed.
    EXPECT_EQ(nullptr, pdev->downloadBudget.fonts);
    EXPECT_EQ(0u, pdev->downloadBudget.fontCount);
    Recover(pdev);
  }
}

TEST(DownloadFailures, AFailedRunForgetsTheGlyphsItDidNotSend) {
  const FixtureFont f("composite.ttf");
  const TestFont& font = f.font;
  const TrueTypeFontTables& t = f.tables;
  xltest::TestPdev pdev;
  std::vector<std::uint16_t> first = {1};
  ASSERT_EQ(0, Download(pdev.get(), font, kFontKindTrueType, "TT", &first, &t));
  pdev.Take();
  // The next run fails while its characters go out.
  FailAfter(pdev, 3);
  std::vector<std::uint16_t> second = {2, 1};
  EXPECT_EQ(-1, Download(pdev.get(), font, kFontKindTrueType, "TT", &second, &t));
  Recover(pdev);
  pdev.Take();
  const DownloadedFont* downloaded = txt_FindDownloadedFont(pdev.get(), "TT");
  ASSERT_NE(nullptr, downloaded);
  // Only glyph 1 is left: the slot taken for glyph 2 in the failed run was given back, so its code
  // 1 is free for the next run.
  EXPECT_EQ(1, downloaded->count);
  // Glyph 2 goes again, under the code it takes now; glyph 1 is known.
  std::vector<std::uint16_t> again = {2, 1};
  ASSERT_EQ(0, Download(pdev.get(), font, kFontKindTrueType, "TT", &again, &t));
  EXPECT_EQ((std::vector<std::uint16_t>{1, 0}), again);
  EXPECT_EQ((std::vector<std::string>{"BeginChar TT", "ReadChar 1"}), Sequence(xltest::Decode(pdev.Take())));
  ASSERT_EQ(0, txt_RemoveAllDownloadedFonts(pdev.get()));
}

TEST(DownloadFailures, HostileFontsFailTheRunCleanly) {
  // Fonts that read as TrueType but whose glyphs cannot all go: the run
  // fails, nothing of the bad glyph is sent, and the font's slots are as before.
  struct Case {
    const char* file;
    std::uint16_t glyph;
  };
  const Case cases[] = {{"hostile_composite_self.ttf", 3},      {"hostile_composite_cycle.ttf", 4},
                        {"hostile_component_range.ttf", 3},     {"hostile_composite_truncated.ttf", 5},
                        {"hostile_deep_composite.ttf", 3 + 19}, {"composite.ttf", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const FixtureFont f(c.file);
    const TestFont& font = f.font;
    const TrueTypeFontTables& t = f.tables;
    xltest::TestPdev pdev;
    pdev.WritesFragments();
    // A good glyph comes before the bad one, which shows how far a run gets. Glyph 1 is written as
    // character 0, and the run then fails before the first byte of the bad glyph or of its
    // components.
    std::vector<std::uint16_t> ids = {1, c.glyph};
    EXPECT_EQ(-1, Download(pdev.get(), font, kFontKindTrueType, "TT", &ids, &t));
    const DownloadedFont* downloaded = txt_FindDownloadedFont(pdev.get(), "TT");
    ASSERT_NE(nullptr, downloaded);
    // The slot of glyph 1 is given back too, although its character was written, because the run
    // as a whole failed.
    EXPECT_EQ(0, downloaded->count);
    const auto seq = Sequence(xltest::Decode(pdev.Take()));
    EXPECT_EQ((std::vector<std::string>{"BeginFontHeader TT", "BeginChar TT", "ReadChar 0"}), seq);
    ASSERT_EQ(0, txt_RemoveAllDownloadedFonts(pdev.get()));
  }
}

}  // namespace
