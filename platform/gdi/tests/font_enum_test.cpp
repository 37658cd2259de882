// The screen's font enumeration over the installed-font table, and the
// engine's resource and ANSI text services for drivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tarnplat/resource.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winuser_gdi.h"

namespace {

// Fills the process's installed-font table, either with entries made by hand or from font files,
// then runs EnumFontFamiliesW with callbacks that record each face for comparison. The FontEnum
// fixture sets the table before each of its tests and empties it afterwards, because the table is
// shared state that outlives a test. Tests that load folders or set their own entries replace the
// fixture's table. Other tests look up a resource in a .res image built in memory, convert UTF-16
// to ANSI under several code pages, and check which face GetTextFaceW reports for a missing font.
TarnInstalledFont Installed(const char16_t* family, const char16_t* style, DWORD type) {
  TarnInstalledFont f{};
  // u16string::copy writes no terminator, so the zeroed struct above supplies it; the limit of
  // LF_FACESIZE - 1 keeps the last place free.
  std::u16string(family).copy(f.family, LF_FACESIZE - 1);
  std::u16string(style).copy(f.style, LF_FACESIZE - 1);
  f.fontType = type;
  return f;
}

// One callback's data, with the names held as strings of their own so that they can be compared
// after the enumeration has returned.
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
  // The LOGFONTW is the first member of an ENUMLOGFONTW, so the cast reaches the full name that
  // follows it.
  const auto* elf = reinterpret_cast<const ENUMLOGFONTW*>(lf);
  seen->push_back({lf->lfFaceName, elf->elfFullName, tm->tmWeight, tm->tmItalic, tm->tmPitchAndFamily, type});
  // Non-zero asks for the next face. The hundredth face answers 0, which bounds a runaway
  // enumeration and also makes the result 0, so the tests' expected 1 would fail.
  return seen->size() < 100 ? 1 : 0;
}

// Counts its calls through param and asks to stop on the first one.
int CALLBACK StopAtOnce(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM param) {
  ++*reinterpret_cast<int*>(param);
  return 0;
}

class FontEnum : public ::testing::Test {
 protected:
  void SetUp() override {
    // Liberation Serif stands between faces of DejaVu Sans on purpose: grouping by family must
    // also join entries that are not neighbours. Five entries make three families.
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
  // With no family named there is one callback per family; the result is the last callback's
  // answer, here 1.
  EXPECT_EQ(1, EnumFontFamiliesW(nullptr, nullptr, Collect, reinterpret_cast<LPARAM>(&seen)));
  ASSERT_EQ(seen.size(), 3u);
  // A family is represented by its first entry in the table, so Book is reported and not Bold.
  EXPECT_TRUE(seen[0].face == u"DejaVu Sans" && seen[0].full == u"DejaVu Sans Book");
  EXPECT_TRUE(seen[1].face == u"Liberation Serif");
  EXPECT_EQ(seen[1].italic, 1);
  // The style Regular adds nothing to the full name, unlike Book above.
  EXPECT_TRUE(seen[2].face == u"Old Raster" && seen[2].full == u"Old Raster");
  EXPECT_EQ(seen[0].type, DWORD(TRUETYPE_FONTTYPE));
  EXPECT_NE(seen[0].pitch & TMPF_TRUETYPE, 0);
  EXPECT_EQ(seen[2].type, DWORD(RASTER_FONTTYPE));
  EXPECT_EQ(seen[2].pitch & TMPF_TRUETYPE, 0);

  seen.clear();
  // The lower-case request must still match, and a named family gives one call per face: Book,
  // Bold, Bold Oblique, in table order.
  EXPECT_EQ(1, EnumFontFamiliesW(nullptr, u"dejavu sans", Collect, reinterpret_cast<LPARAM>(&seen)));
  ASSERT_EQ(seen.size(), 3u);
  const LONG weights[] = {FW_NORMAL, FW_BOLD, FW_BOLD};
  const BYTE italics[] = {0, 0, 1};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].weight, weights[i]) << i;
    EXPECT_EQ(seen[i].italic, italics[i]) << i;
  }
  seen.clear();
  // An unknown family makes no callback, yet the result is still 1, so the empty vector is what
  // shows that nothing matched.
  EXPECT_EQ(1, EnumFontFamiliesW(nullptr, u"Nothing", Collect, reinterpret_cast<LPARAM>(&seen)));
  EXPECT_TRUE(seen.empty());
}

// The families come in name order (case aside) whatever order the table
// holds them in; the faces of one family keep the table's order.
TEST_F(FontEnum, FamiliesComeInNameOrder) {
  const TarnInstalledFont fonts[] = {
      Installed(u"zeta Sans", u"Regular", TRUETYPE_FONTTYPE),  Installed(u"Beta", u"Italic", TRUETYPE_FONTTYPE),
      Installed(u"alpha", u"Regular", TRUETYPE_FONTTYPE),      Installed(u"Beta", u"Regular", TRUETYPE_FONTTYPE),
      Installed(u"@alpha", u"Regular", TRUETYPE_FONTTYPE),
  };
  ASSERT_TRUE(tarn_SetInstalledFonts(fonts, 5));
  std::vector<Seen> seen;
  EXPECT_EQ(1, EnumFontFamiliesW(nullptr, nullptr, Collect, reinterpret_cast<LPARAM>(&seen)));
  std::vector<std::u16string> families;
  for (const Seen& s : seen) families.push_back(s.face);
  // The two Beta entries give one name. A plain comparison by code would put Beta before alpha, so
  // this order shows that case is ignored; the @ name sorts before the letters.
  EXPECT_EQ(families, (std::vector<std::u16string>{u"@alpha", u"alpha", u"Beta", u"zeta Sans"}));
  seen.clear();
  EXPECT_EQ(1, EnumFontFamiliesW(nullptr, u"beta", Collect, reinterpret_cast<LPARAM>(&seen)));
  ASSERT_EQ(seen.size(), 2u);
  // Italic was entered before Regular, so it comes first: faces are not sorted by style.
  EXPECT_EQ(seen[0].italic, 1);
  EXPECT_EQ(seen[1].italic, 0);
}

TEST_F(FontEnum, TheCallbacksZeroEndsTheEnumeration) {
  int calls = 0;
  EXPECT_EQ(0, EnumFontFamiliesW(nullptr, nullptr, StopAtOnce, reinterpret_cast<LPARAM>(&calls)));
  EXPECT_EQ(calls, 1);
  // A missing callback answers 0 as well.
  EXPECT_EQ(0, EnumFontFamiliesW(nullptr, nullptr, nullptr, 0));
}

// A .res image of one resource (type, name) with the given bytes.
std::vector<BYTE> ResImage(WORD type, WORD name, const std::vector<BYTE>& data) {
  std::vector<BYTE> out;
  // Both helpers write the low byte first, whatever the host's byte order.
  auto u32 = [&](DWORD v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
  };
  auto u16 = [&](WORD v) {
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
  };
  // Appends one resource: a 32-byte header, the data, then zeros up to a multiple of four. Five
  // data bytes take three of padding, so the next header would start aligned.
  auto entry = [&](WORD t, WORD n, const std::vector<BYTE>& bytes) {
    u32(static_cast<DWORD>(bytes.size()));
    u32(32);
    // 0xFFFF says that a number follows instead of a string, for the type and then for the name.
    u16(0xFFFF), u16(t), u16(0xFFFF), u16(n);
    u32(0), u16(0x30), u16(0), u32(0), u32(0);
    out.insert(out.end(), bytes.begin(), bytes.end());
    while (out.size() % 4 != 0) out.push_back(0);
  };
  // A 32-bit .res file starts with an empty entry of type 0 and name 0, ahead of the real
  // resources.
  entry(0, 0, {});
  entry(type, name, data);
  return out;
}

TEST(EngineResources, FindResourceByNumberWithItsSize) {
  const std::vector<BYTE> data = {1, 2, 3, 4, 5};
  const std::vector<BYTE> image = ResImage(260, 6, data);
  // An arbitrary number serves as the handle; no module is loaded, and the registration alone ties
  // it to the image.
  auto* module = reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x7E57));
  ASSERT_TRUE(tarnplat::RegisterModuleResources(module, image.data(), image.size()));
  // Starts at a wrong value so that the 5, and later the 0, prove that the call wrote it.
  ULONG size = 99;
  // The name comes before the type here, the reverse of ResImage's arguments.
  const auto* found = static_cast<const BYTE*>(EngFindResource(module, 6, 260, &size));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::vector<BYTE>(found, found + size), data);
  EXPECT_EQ(EngFindResource(module, 7, 260, &size), nullptr);
  EXPECT_EQ(size, 0u);
  // The name exists but under another type, so both must match.
  EXPECT_EQ(EngFindResource(module, 6, 261, &size), nullptr);
  tarnplat::UnregisterModuleResources(module);
}

TEST(EngineText, UnicodeToAnsiKeepsWholeCharactersWithinTheRoom) {
  // `room` counts output bytes, not characters. In code page 932 the middle character of the
  // three-character text takes two bytes: room 4 holds all 1 + 2 + 1, while room 2 has one byte
  // left after the A and stops there.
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
    // The source length is in bytes, hence the factor of sizeof(WCHAR).
    EngUnicodeToMultiByteN(out, c.room, &written, text.data(), static_cast<ULONG>(text.size() * sizeof(WCHAR)));
    // Built from the written count, so the check needs no terminator in the output.
    EXPECT_EQ(std::string(out, written), c.expected) << c.codePage << " " << c.room;
  }
  // The code page is process-wide, so the loop's last choice must not reach later tests.
  ASSERT_TRUE(tarn_SetAnsiCodePage(1252));
}

}  // namespace

namespace {

// A file that cannot be opened gives an empty vector, which the caller has to check.
std::vector<char> FontFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// fonts are loaded. The folder must already exist.
void PutFontFile(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads a big-endian number, as font files store them. The cast to unsigned char stops bytes from
// 0x80 up from being sign-extended into the higher bits. The caller keeps at + 3 inside the
// buffer.
std::uint32_t FontBe32(const std::vector<char>& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// The font with its OS/2 code pages naming Japanese: a face made for an
// East Asian script.
std::vector<char> WithJapaneseCodePage(std::vector<char> font) {
  const std::uint32_t tables = (static_cast<unsigned char>(font[4]) << 8) | static_cast<unsigned char>(font[5]);
  for (std::uint32_t i = 0; i < tables; ++i) {
    // Table records of 16 bytes follow a 12-byte header, so record 2 starts at 44. Each begins
    // with its four-letter tag and holds the table's file offset 8 bytes in.
    const std::size_t entry = 12 + 16 * i;
    if (std::string(&font[entry], 4) != "OS/2") continue;
    // The first code page field lies 78 bytes into the OS/2 table.
    const std::size_t codePages = FontBe32(font, entry + 8) + 78;
    // The field is big-endian: its first byte holds bits 31 to 24 and its second bits 23 to 16, so
    // bit 17 is 0x02 in the second.
    font[codePages + 1] = static_cast<char>(static_cast<unsigned char>(font[codePages + 1]) | 0x02);  // bit 17
    return font;
  }
  // Marks the test as failed without ending it, since this function must still return a font.
  ADD_FAILURE() << "no OS/2 table";
  return font;
}

std::vector<Seen> EnumFaces(const char16_t* family) {
  std::vector<Seen> seen;
  EnumFontFamiliesW(nullptr, family, Collect, reinterpret_cast<LPARAM>(&seen));
  return seen;
}

}  // namespace

TEST_F(FontEnum, FontFilesFillTheTableWithEveryFaceAndVerticalTwins) {
  tarn::testing::TempRoot root;
  const std::string dir = root.path() + "/fonts";
  std::filesystem::create_directories(dir + "/a");
  std::filesystem::create_directories(dir + "/b");
  const std::vector<char> book = FontFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  const std::vector<char> bold = FontFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  ASSERT_FALSE(book.empty());
  ASSERT_FALSE(bold.empty());
  PutFontFile(dir + "/a/DejaVuSans.ttf", book);
  PutFontFile(dir + "/b/DejaVuSans.ttf", book);  // the same face in a second file
  PutFontFile(dir + "/b/Vertical.TTF", WithJapaneseCodePage(bold));
  PutFontFile(dir + "/b/broken.ttf", std::vector<char>(64, 'x'));
  PutFontFile(dir + "/notes.txt", book);  // not a font file by its name

  // Two book faces, the bold face and its vertical twin make four. The duplicate is kept, the
  // upper-case extension is accepted, and the broken file is skipped without failing the load.
  EXPECT_EQ(tarn_LoadInstalledFonts(dir.c_str()), 4u);
  std::vector<TarnInstalledFont> table(4);
  ASSERT_EQ(tarn_GetInstalledFonts(table.data(), 4), 4u);
  EXPECT_EQ(std::string(table[0].path), dir + "/a/DejaVuSans.ttf");
  EXPECT_EQ(table[0].fontType, DWORD(TRUETYPE_FONTTYPE));

  // One call per family, by name; the vertical twin is a family of its own.
  std::vector<Seen> families = EnumFaces(nullptr);
  ASSERT_EQ(families.size(), 2u);
  EXPECT_EQ(families[0].face, u"@DejaVu Sans");
  EXPECT_EQ(families[0].full, u"@DejaVu Sans Bold");
  EXPECT_EQ(families[0].type, DWORD(TRUETYPE_FONTTYPE));
  EXPECT_EQ(families[1].face, u"DejaVu Sans");

  // Both files' book faces, under one full name, and the bold one.
  std::vector<Seen> faces = EnumFaces(u"DejaVu Sans");
  ASSERT_EQ(faces.size(), 3u);
  EXPECT_EQ(faces[0].full, u"DejaVu Sans Book");
  EXPECT_EQ(faces[1].full, u"DejaVu Sans Book");
  EXPECT_EQ(faces[2].full, u"DejaVu Sans Bold");
  EXPECT_EQ(faces[2].weight, FW_BOLD);

  // A folder without fonts empties the table.
  EXPECT_EQ(tarn_LoadInstalledFonts((dir + "/none").c_str()), 0u);
  // No buffer and no capacity asks just for the count.
  EXPECT_EQ(tarn_GetInstalledFonts(nullptr, 0), 0u);
}

TEST_F(FontEnum, TheSystemFoldersHoldDejaVu) {
  // A null folder loads the system's own font folders.
  ASSERT_GT(tarn_LoadInstalledFonts(nullptr), 0u);
  const std::vector<Seen> faces = EnumFaces(u"DejaVu Sans");
  ASSERT_FALSE(faces.empty());
  EXPECT_TRUE(std::any_of(faces.begin(), faces.end(), [](const Seen& s) { return s.full == u"DejaVu Sans Bold"; }));
}

// A face the machine lacks is realised with the face the system's font
// configuration puts in its place, among the machine's fonts: metric twins
// for the common Windows faces, the generic family of the request's kind,
// a sans-serif face for a family nobody knows; never just the first
// family installed (a mathematics face here).
TEST_F(FontEnum, AMissingFaceTakesTheSystemsSubstitute) {
  ASSERT_GT(tarn_LoadInstalledFonts(nullptr), 0u);
  // The same unknown name appears with different pitch and family bits, so those rows show that
  // the bits alone move the substitute from sans-serif to serif or fixed-pitch.
  struct Case {
    const char16_t* face;
    BYTE pitchAndFamily;
    const char16_t* realised;
  } cases[] = {
      {u"Arial", 0, u"Liberation Sans"},
      {u"Times New Roman", 0, u"Liberation Serif"},
      {u"Courier New", 0, u"Liberation Mono"},
      {u"DejaVu Serif", 0, u"DejaVu Serif"},  // installed: itself
      {u"No Such Face", 0, u"DejaVu Sans"},
      {u"No Such Face", VARIABLE_PITCH | FF_ROMAN, u"DejaVu Serif"},
      {u"No Such Face", FIXED_PITCH | FF_MODERN, u"DejaVu Sans Mono"},
      {u"", VARIABLE_PITCH | FF_SWISS, u"DejaVu Sans"},
      {u"", 0, u"DejaVu Sans"},
  };
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(tarn_ToUtf8(c.face) + " " + std::to_string(c.pitchAndFamily));
    LOGFONTW lf{};
    lf.lfHeight = -20;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = c.pitchAndFamily;
    std::u16string(c.face).copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    WCHAR face[LF_FACESIZE] = {};
    const int n = GetTextFaceW(screen, LF_FACESIZE, face);
    EXPECT_EQ(std::u16string(c.realised), std::u16string(face));
    // The count includes the terminator: Liberation Sans has 15 characters and answers 16.
    EXPECT_EQ(static_cast<int>(std::u16string(c.realised).size() + 1), n);
    EXPECT_EQ(GetTextFaceW(screen, 0, nullptr), n);  // the room it needs
    // The font must leave the device context before it is deleted, so the earlier one is selected
    // back first.
    SelectObject(screen, old);
    DeleteObject(font);
  }
  ReleaseDC(nullptr, screen);
}
