/*
 * Test scaffolding that turns a font file into a font object the driver code can use without a
 * display engine. The constructor opens the bytes as a FreeType face, builds the metrics block
 * around it, and registers a static callback with itself as context. Glyph requests then come back
 * through that callback, which renders with the face and answers from buffers the object owns. The
 * free helpers load fixtures and run a download, header first and then glyphs.
 */
#include "text_test_support.h"

#include <gtest/gtest.h>

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tarnplat/byte_order.h"

namespace texttest {

std::string Fixture(const std::string& name) { return std::string(TARN_SOURCE_DIR) + "/testdata/fonts/" + name; }

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator stop the line from being parsed as a function
  // declaration.
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(bytes.empty()) << path;
  return bytes;
}

FT_Library FreeType() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    EXPECT_EQ(0, FT_Init_FreeType(&l));
    return l;
  }();
  return library;
}

std::u16string FullName(FT_Face face) {
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
    if (name.platform_id != TT_PLATFORM_MICROSOFT || name.name_id != TT_NAME_ID_FULL_NAME) continue;
    std::u16string text;
    // The name is big-endian UTF-16 with a length in bytes, so 10 bytes give 5 units. An odd last
    // byte is dropped.
    for (FT_UInt k = 0; k + 1 < name.string_len; k += 2)
      text.push_back(static_cast<char16_t>(tarnplat::GetBe16(name.string + k)));
    return text;
  }
  return u"";
}

TestFont::TestFont(const Bytes& file, const Options& options) : file_(file), pixelSize_(options.pixelSize) {
  if (!options.renderWith.empty()) renderFile_ = ReadFile(options.renderWith);
  const Bytes& rendered = renderFile_.empty() ? file_ : renderFile_;
  // FreeType does not copy a memory font, so the bytes must be a member that outlives the face. A
  // failed open leaves the face null, and the steps below allow for that.
  EXPECT_EQ(0, FT_New_Memory_Face(FreeType(), rendered.data(), static_cast<FT_Long>(rendered.size()),
                                  static_cast<FT_Long>(options.collectionIndex), &face_));
  if (face_ != nullptr) FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelSize_));
  faceName_ = options.face.empty() && face_ != nullptr ? FullName(face_) : options.face;
  // Counts the terminator: a 3-character name takes 8 bytes, so the family name starts 8 bytes
  // after the face name.
  const std::size_t nameBytes = (faceName_.size() + 1) * sizeof(char16_t);
  metrics_.assign(sizeof(IFIMETRICS) + 2 * nameBytes, 0);
  auto* ifi = reinterpret_cast<IFIMETRICS*>(metrics_.data());
  ifi->cjThis = static_cast<ULONG>(metrics_.size());
  ifi->dpwszFaceName = sizeof(IFIMETRICS);
  ifi->dpwszFamilyName = static_cast<PTRDIFF>(sizeof(IFIMETRICS) + nameBytes);
  std::memcpy(metrics_.data() + ifi->dpwszFaceName, faceName_.c_str(), nameBytes);
  std::memcpy(metrics_.data() + ifi->dpwszFamilyName, faceName_.c_str(), nameBytes);
  ifi->fwdUnitsPerEm = face_ != nullptr ? static_cast<FWORD>(face_->units_per_EM) : 2048;
  ifi->fsSelection = options.selection;
  ifi->flInfo = FM_INFO_TECH_TRUETYPE;
  source_.metrics = ifi;
  source_.transform = options.transform;
  // An all-zero matrix means none was given. The scale is then pixels per em: 50 pixels over 2048
  // units gives about 0.0244.
  if (options.transform.eM11 == 0 && options.transform.eM12 == 0 && options.transform.eM21 == 0 &&
      options.transform.eM22 == 0) {
    const float s = static_cast<float>(pixelSize_) / static_cast<float>(ifi->fwdUnitsPerEm);
    source_.transform = XFORML{s, 0, 0, s, 0, 0};
  }
  if (!options.noFile) {
    // This is the original file even when another font is rendered, so table readers and FreeType
    // can see different fonts.
    source_.fontFile = file_.data();
    source_.fontFileSize = static_cast<ULONG>(file_.size());
  }
  // The callback casts this back to the object, so its address must not change; copying is deleted
  // for the class.
  source_.context = this;
  source_.glyphs = &TestFont::Glyphs;
  FONTOBJ fields{};
  fields.iFace = 1;
  fields.flFontType = options.fontType;
  font_ = tarn_CreateFontObject(&fields, &source_);
  EXPECT_NE(nullptr, font_);
}

TestFont::~TestFont() {
  if (font_ != nullptr) tarn_DeleteFontObject(font_);
  if (face_ != nullptr) FT_Done_Face(face_);
}

TestFont::Bitmap TestFont::Render(FT_UInt glyph) const {
  Bitmap b;
  if (face_ == nullptr || FT_Load_Glyph(face_, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
    return b;
  const FT_Bitmap& bm = face_->glyph->bitmap;
  b.left = face_->glyph->bitmap_left;
  b.top = face_->glyph->bitmap_top;
  b.width = static_cast<LONG>(bm.width);
  b.height = static_cast<LONG>(bm.rows);
  // One bit per pixel, rounded up: a width of 9 takes 2 bytes. The pitch may be larger, so rows
  // are copied one by one without padding.
  const std::size_t rowBytes = (bm.width + 7) / 8;
  for (unsigned r = 0; r < bm.rows; ++r) {
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
    b.rows.insert(b.rows.end(), row, row + rowBytes);
  }
  return b;
}

ULONG TestFont::Glyphs(void* context, ULONG mode, HGLYPH glyph, GLYPHDATA* data) {
  auto* self = static_cast<TestFont*>(context);
  // Counted before the mode check, so refused requests count too.
  ++self->glyphCalls_;
  if (mode != FO_GLYPHBITS || data == nullptr) return 0;
  const Bitmap b = self->Render(static_cast<FT_UInt>(glyph));
  // With a face present, a blank glyph or a failed load still answers 1, with a 0 by 0 bitmap.
  if (b.width == 0 && b.height == 0 && self->face_ == nullptr) return 0;
  self->glyphBits_.assign(offsetof(GLYPHBITS, aj) + std::max<std::size_t>(b.rows.size(), 1), 0);
  auto* bits = reinterpret_cast<GLYPHBITS*>(self->glyphBits_.data());
  // FreeType measures top upwards from the baseline while y grows downwards here, so a top of 36
  // becomes -36.
  bits->ptlOrigin = POINTL{b.left, -b.top};
  bits->sizlBitmap = SIZEL{b.width, b.height};
  std::memcpy(bits->aj, b.rows.data(), b.rows.size());
  self->glyphData_ = GLYPHDATA{};
  // Points into a buffer that the next glyph call overwrites.
  self->glyphData_.gdf.pgb = bits;
  self->glyphData_.hg = glyph;
  *data = self->glyphData_;
  return 1;
}


tarnrender::TextAttributes Named(const std::string& name) {
  tarnrender::TextAttributes a{};
  // Longer names are cut to leave the last byte zero as terminator.
  std::memcpy(a.fontName, name.data(), std::min(name.size(), sizeof a.fontName - 1));
  return a;
}

int Download(DriverPdev* pdev, const TestFont& font, int kind, const std::string& name,
             std::vector<std::uint16_t>* ids, const tarnrender::TrueTypeFontTables* tables) {
  const tarnrender::TextAttributes a = Named(name);
  std::vector<GLYPHPOS> glyphs(ids->size());
  for (std::size_t i = 0; i < ids->size(); ++i) glyphs[i] = GLYPHPOS{(*ids)[i], nullptr, POINTL{}};
  const auto count = static_cast<ULONG>(ids->size());
  if (txt_DownloadFontHeader(pdev, font.get(), nullptr, count, kind, a, tables) != 0) return -1;
  return txt_DownloadGlyphs(pdev, font.get(), nullptr, count, glyphs.data(), kind, a, tables, ids->data(), nullptr);
}

FixtureFont::FixtureFont(const std::string& name) : file(ReadFile(Fixture(name))), font(file, {}) {
  // Reads the struct's own copy of the bytes, with no face name to pick a collection member.
  EXPECT_EQ(0, tarnrender::tt_ReadFontTables(file.data(), static_cast<std::uint32_t>(file.size()), nullptr, &tables));
}

}  // namespace texttest
