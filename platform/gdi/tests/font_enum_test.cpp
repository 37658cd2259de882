// The screen's font enumeration over the installed-font table, and the
// engine's resource and ANSI text services for drivers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnplat/resource.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/windows.h"
#include "tarnplat/wingdi.h"

namespace {

TarnInstalledFont Installed(const char16_t* family, const char16_t* style, DWORD type) {
  TarnInstalledFont f{};
  std::u16string(family).copy(f.family, LF_FACESIZE - 1);
  std::u16string(style).copy(f.style, LF_FACESIZE - 1);
  f.fontType = type;
  return f;
}

struct Seen {
  std::u16string face;
  std::u16string full;
  LONG weight;
  BYTE italic;
  BYTE pitch;
  DWORD type;
};

int CALLBACK Collect(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM param) {
  auto* seen = reinterpret_cast<std::vector<Seen>*>(param);
  const auto* elf = reinterpret_cast<const ENUMLOGFONTW*>(lf);
  seen->push_back({lf->lfFaceName, elf->elfFullName, tm->tmWeight, tm->tmItalic, tm->tmPitchAndFamily, type});
  return seen->size() < 100 ? 1 : 0;
}

int CALLBACK StopAtOnce(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM param) {
  ++*reinterpret_cast<int*>(param);
  return 0;
}

class FontEnum : public ::testing::Test {
 protected:
  void SetUp() override {
    const TarnInstalledFont fonts[] = {
        Installed(u"DejaVu Sans", u"Book", TRUETYPE_FONTTYPE),
        Installed(u"DejaVu Sans", u"Bold", TRUETYPE_FONTTYPE),
        Installed(u"Liberation Serif", u"Italic", TRUETYPE_FONTTYPE),
        Installed(u"DejaVu Sans", u"Bold Oblique", TRUETYPE_FONTTYPE),
        Installed(u"Old Raster", u"Regular", RASTER_FONTTYPE),
    };
    ASSERT_TRUE(tarn_SetInstalledFonts(fonts, 5));
  }
  void TearDown() override { tarn_SetInstalledFonts(nullptr, 0); }
};

TEST_F(FontEnum, OneCallPerFamilyOrEveryFaceOfOneFamily) {
  std::vector<Seen> seen;
  EXPECT_EQ(1, EnumFontFamiliesW(nullptr, nullptr, Collect, reinterpret_cast<LPARAM>(&seen)));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[0].face == u"DejaVu Sans" && seen[0].full == u"DejaVu Sans Book");
  EXPECT_TRUE(seen[1].face == u"Liberation Serif");
  EXPECT_EQ(seen[1].italic, 1);
  EXPECT_TRUE(seen[2].face == u"Old Raster" && seen[2].full == u"Old Raster");
  EXPECT_EQ(seen[0].type, DWORD(TRUETYPE_FONTTYPE));
  EXPECT_NE(seen[0].pitch & TMPF_TRUETYPE, 0);
  EXPECT_EQ(seen[2].type, DWORD(RASTER_FONTTYPE));
  EXPECT_EQ(seen[2].pitch & TMPF_TRUETYPE, 0);

  seen.clear();
  EXPECT_EQ(1, EnumFontFamiliesW(nullptr, u"dejavu sans", Collect, reinterpret_cast<LPARAM>(&seen)));
  ASSERT_EQ(seen.size(), 3u);
  const LONG weights[] = {FW_NORMAL, FW_BOLD, FW_BOLD};
  const BYTE italics[] = {0, 0, 1};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].weight, weights[i]) << i;
    EXPECT_EQ(seen[i].italic, italics[i]) << i;
  }
  seen.clear();
  EXPECT_EQ(1, EnumFontFamiliesW(nullptr, u"Nothing", Collect, reinterpret_cast<LPARAM>(&seen)));
  EXPECT_TRUE(seen.empty());
}

TEST_F(FontEnum, TheCallbacksZeroEndsTheEnumeration) {
  int calls = 0;
  EXPECT_EQ(0, EnumFontFamiliesW(nullptr, nullptr, StopAtOnce, reinterpret_cast<LPARAM>(&calls)));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(0, EnumFontFamiliesW(nullptr, nullptr, nullptr, 0));
}

// A .res image of one resource (type, name) with the given bytes.
std::vector<BYTE> ResImage(WORD type, WORD name, const std::vector<BYTE>& data) {
  std::vector<BYTE> out;
  auto u32 = [&](DWORD v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
  };
  auto u16 = [&](WORD v) {
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
  };
  auto entry = [&](WORD t, WORD n, const std::vector<BYTE>& bytes) {
    u32(static_cast<DWORD>(bytes.size()));
    u32(32);
    u16(0xFFFF), u16(t), u16(0xFFFF), u16(n);
    u32(0), u16(0x30), u16(0), u32(0), u32(0);
    out.insert(out.end(), bytes.begin(), bytes.end());
    while (out.size() % 4 != 0) out.push_back(0);
  };
  entry(0, 0, {});
  entry(type, name, data);
  return out;
}

TEST(EngineResources, FindResourceByNumberWithItsSize) {
  const std::vector<BYTE> data = {1, 2, 3, 4, 5};
  const std::vector<BYTE> image = ResImage(260, 6, data);
  auto* module = reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x7E57));
  ASSERT_TRUE(tarnplat::RegisterModuleResources(module, image.data(), image.size()));
  ULONG size = 99;
  const auto* found = static_cast<const BYTE*>(EngFindResource(module, 6, 260, &size));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::vector<BYTE>(found, found + size), data);
  EXPECT_EQ(EngFindResource(module, 7, 260, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(EngFindResource(module, 6, 261, &size), nullptr);
  tarnplat::UnregisterModuleResources(module);
}

TEST(EngineText, UnicodeToAnsiKeepsWholeCharactersWithinTheRoom) {
  struct Case {
    UINT codePage;
    std::u16string text;
    ULONG room;
    std::string expected;
  } cases[] = {
      {1252, u"Caf\u00e9", 10, "Caf\xe9"},
      {1252, u"Caf\u00e9", 2, "Ca"},
      {1252, u"\u20ac", 4, "\x80"},
      {932, u"A\u65e5B", 4, "A\x93\xfa" "B"},
      {932, u"A\u65e5B", 2, "A"},  // the double-byte character does not fit whole
      {932, u"", 4, ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(tarn_SetAnsiCodePage(c.codePage));
    char out[16] = {};
    ULONG written = 99;
    std::u16string text = c.text;
    EngUnicodeToMultiByteN(out, c.room, &written, text.data(), static_cast<ULONG>(text.size() * sizeof(WCHAR)));
    EXPECT_EQ(std::string(out, written), c.expected) << c.codePage << " " << c.room;
  }
  ASSERT_TRUE(tarn_SetAnsiCodePage(1252));
}

}  // namespace
