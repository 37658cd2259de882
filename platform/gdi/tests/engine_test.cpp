// Engine objects: device surfaces with their erases, engine devices,
// palettes, glyph sets, refused handles and the process-wide object count.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine_internal.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/winddi.h"
#include "tarnplat/windows.h"

namespace {

// Compares the process-wide object count before and after each test, so a test has to free
// everything it creates, including what it makes only to be refused.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { before_ = tarn_CountEngineObjects(); }
  void TearDown() override {
    EXPECT_EQ(tarn_CountEngineObjects(), before_) << "engine objects left behind";
    // The code page setting is shared by the process. Without this, the 1251 chosen in the glyph
    // set test would carry over into later tests.
    tarn_SetAnsiCodePage(0);
  }
  // A baseline rather than an assumed zero, so objects already alive in the process do not disturb
  // the check.
  ULONG before_ = 0;
};

TEST_F(EngineTest, SurfaceLifecycle) {
  // Only its address matters: the engine hands the driver's surface handle back unchanged.
  int driverSurface = 0;
  HSURF s = EngCreateDeviceSurface(&driverSurface, SIZEL{4800, 6600}, BMF_24BPP);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(tarn_CountEngineObjects(), before_ + 1);

  TarnSurfaceInfo info{};
  ASSERT_TRUE(tarn_GetSurfaceInfo(s, &info));
  EXPECT_EQ(info.dhsurf, &driverSurface);
  EXPECT_EQ(info.size.cx, 4800);
  EXPECT_EQ(info.size.cy, 6600);
  EXPECT_EQ(info.format, static_cast<ULONG>(BMF_24BPP));
  // A new surface belongs to no device, hooks no drawing calls and has no erases;
  // EngAssociateSurface below fills in the first two.
  EXPECT_EQ(info.hdev, nullptr);
  EXPECT_EQ(info.hooks, 0u);
  EXPECT_EQ(info.eraseCount, 0u);

  HDEV dev = tarn::gdi::CreateEngineDevice();
  ASSERT_NE(dev, nullptr);
  EXPECT_TRUE(EngAssociateSurface(s, dev, HOOK_BITBLT | HOOK_TEXTOUT));
  ASSERT_TRUE(tarn_GetSurfaceInfo(s, &info));
  EXPECT_EQ(info.hdev, dev);
  EXPECT_EQ(info.hooks, static_cast<FLONG>(HOOK_BITBLT | HOOK_TEXTOUT));

  // The surface goes first, while the device it is associated with still exists.
  EXPECT_TRUE(EngDeleteSurface(s));
  EXPECT_TRUE(tarn::gdi::DeleteEngineDevice(dev));
  EXPECT_EQ(tarn_CountEngineObjects(), before_);
}

TEST_F(EngineTest, ErasesAreRecordedInOrder) {
  HSURF s = EngCreateDeviceSurface(nullptr, SIZEL{100, 100}, BMF_24BPP);
  ASSERT_NE(s, nullptr);
  // The erase finds its surface through hsurf; the other fields can stay zero.
  SURFOBJ so{};
  so.hsurf = s;
  // More than the first allocation holds, so the record grows.
  std::vector<RECTL> rects;
  for (LONG i = 0; i < 20; ++i) rects.push_back(RECTL{i, 2 * i, 10 + i, 20 + i});
  // Each erase gets its own rectangle and colour (0xFFFFFF00 up to 0xFFFFFF13), so a swap or a
  // loss while the record grows would be noticed.
  for (LONG i = 0; i < 20; ++i) ASSERT_TRUE(EngEraseSurface(&so, &rects[i], 0xFFFFFF00u + i));

  // Five more slots than erases: the result has to be the number recorded, not the capacity.
  std::vector<RECTL> got(25);
  std::vector<ULONG> colours(25);
  EXPECT_EQ(tarn_GetSurfaceErases(s, got.data(), colours.data(), 25), 20u);
  for (LONG i = 0; i < 20; ++i) {
    EXPECT_EQ(std::memcmp(&got[i], &rects[i], sizeof(RECTL)), 0) << i;
    EXPECT_EQ(colours[i], 0xFFFFFF00u + i);
  }
  // A short buffer gets the oldest ones and still learns the count.
  RECTL first[2]{};
  // The colours may be left out. The result stays 20 although only two rectangles are written, so
  // a caller can tell that its buffer was short.
  EXPECT_EQ(tarn_GetSurfaceErases(s, first, nullptr, 2), 20u);
  EXPECT_EQ(first[1].top, 2);
  TarnSurfaceInfo info{};
  ASSERT_TRUE(tarn_GetSurfaceInfo(s, &info));
  EXPECT_EQ(info.eraseCount, 20u);

  // Neither refused erase may add a record; the count asked for below, with no buffers at all, is
  // still 20.
  EXPECT_FALSE(EngEraseSurface(nullptr, &rects[0], 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(EngEraseSurface(&so, nullptr, 0));
  EXPECT_EQ(tarn_GetSurfaceErases(s, nullptr, nullptr, 0), 20u);
  EXPECT_TRUE(EngDeleteSurface(s));
}

// Handles that are not live objects of the kind asked for are refused and
// leave everything as it was.
TEST_F(EngineTest, BadHandlesAreRefused) {
  HSURF surface = EngCreateDeviceSurface(nullptr, SIZEL{10, 10}, BMF_24BPP);
  HPALETTE palette = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  HDEV device = tarn::gdi::CreateEngineDevice();
  ASSERT_NE(surface, nullptr);
  ASSERT_NE(palette, nullptr);
  ASSERT_NE(device, nullptr);
  // Created only to be deleted, which leaves handles that were valid once. Nothing may be created
  // between the deletes and the checks, or a freed address could be handed out again and become a
  // live object.
  HSURF freedSurface = EngCreateDeviceSurface(nullptr, SIZEL{10, 10}, BMF_24BPP);
  HPALETTE freedPalette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  ASSERT_TRUE(EngDeleteSurface(freedSurface));
  ASSERT_TRUE(EngDeletePalette(freedPalette));
  // Taken after the deletes, so that any object created or freed by a refused call shows up in the
  // comparison at the end.
  const ULONG live = tarn_CountEngineObjects();

  // Zeroed memory, aligned as an object might be, that was never created by the engine.
  alignas(16) unsigned char notAnObject[64] = {};
  struct Case {
    const char* what;
    void* handle;
  };
  const Case notSurfaces[] = {{"null", nullptr},
                              {"plain memory", notAnObject},
                              {"a palette", palette},
                              {"a device", device},
                              {"a deleted surface", freedSurface}};
  for (const Case& c : notSurfaces) {
    SCOPED_TRACE(c.what);
    TarnSurfaceInfo info{};
    // Cleared in every round, so the error read below comes from this handle and not from the one
    // before.
    SetLastError(0);
    EXPECT_FALSE(tarn_GetSurfaceInfo(c.handle, &info));
    EXPECT_FALSE(EngAssociateSurface(c.handle, device, HOOK_BITBLT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SURFOBJ so{};
    so.hsurf = c.handle;
    RECTL r{0, 0, 1, 1};
    EXPECT_FALSE(EngEraseSurface(&so, &r, 0));
    // Zero erases is also the answer for a surface that was never erased, so this result alone
    // does not tell a bad handle from a fresh surface.
    EXPECT_EQ(tarn_GetSurfaceErases(c.handle, nullptr, nullptr, 0), 0u);
    EXPECT_FALSE(EngDeleteSurface(c.handle));
  }
  const Case notPalettes[] = {{"null", nullptr},
                              {"plain memory", notAnObject},
                              {"a surface", surface},
                              {"a deleted palette", freedPalette}};
  for (const Case& c : notPalettes) {
    SCOPED_TRACE(c.what);
    // Mode 0 can mean refusal because no palette has it: EngCreatePalette rejects 0, as
    // PaletteKinds checks.
    EXPECT_EQ(tarn_GetPaletteMode(c.handle), 0u);
    EXPECT_FALSE(EngDeletePalette(c.handle));
  }
  // A surface is associated with engine devices only.
  EXPECT_FALSE(EngAssociateSurface(surface, palette, HOOK_BITBLT));
  EXPECT_FALSE(EngAssociateSurface(surface, notAnObject, HOOK_BITBLT));
  EXPECT_FALSE(tarn::gdi::DeleteEngineDevice(surface));
  // Freeing a glyph set that is not one does nothing.
  EngFreeGlyphSet(nullptr);
  // Pointing 16 bytes into the array leaves readable memory on both sides of the pointer, wherever
  // the call looks to recognise a glyph set.
  EngFreeGlyphSet(reinterpret_cast<FD_GLYPHSET*>(notAnObject + 16));

  EXPECT_EQ(tarn_CountEngineObjects(), live);
  TarnSurfaceInfo info{};
  ASSERT_TRUE(tarn_GetSurfaceInfo(surface, &info));
  EXPECT_EQ(info.hdev, nullptr);
  EXPECT_EQ(info.eraseCount, 0u);
  EXPECT_TRUE(EngDeleteSurface(surface));
  EXPECT_TRUE(EngDeletePalette(palette));
  EXPECT_TRUE(tarn::gdi::DeleteEngineDevice(device));
}

TEST_F(EngineTest, NegativeSurfaceSizeIsRefused) {
  // Each dimension is tried alone, since one negative value is enough for a refusal.
  for (SIZEL size : {SIZEL{-1, 10}, SIZEL{10, -1}}) {
    SetLastError(0);
    EXPECT_EQ(EngCreateDeviceSurface(nullptr, size, BMF_24BPP), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST_F(EngineTest, PaletteKinds) {
  ULONG colours[3] = {0x000000, 0xFFFFFF, 0x0000FF};
  for (ULONG mode : {PAL_INDEXED, PAL_BITFIELDS, PAL_RGB, PAL_BGR}) {
    // Colours are passed for the indexed kind only. The masks go to every kind and do no harm
    // where they are not used.
    SCOPED_TRACE(mode);
    HPALETTE p = EngCreatePalette(mode, mode == PAL_INDEXED ? 3 : 0, mode == PAL_INDEXED ? colours : nullptr,
                                  0xFF0000, 0x00FF00, 0x0000FF);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(tarn_GetPaletteMode(p), mode);
    EXPECT_TRUE(EngDeletePalette(p));
    // The second delete must fail: the handle no longer names a live palette.
    EXPECT_FALSE(EngDeletePalette(p));
  }
  // An indexed palette without colours starts black.
  HPALETTE empty = EngCreatePalette(PAL_INDEXED, 16, nullptr, 0, 0, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(EngDeletePalette(empty));
  // A mode has to be exactly one of the four kinds, so none, two combined and an unknown bit are
  // all refused.
  for (ULONG mode : {0u, static_cast<ULONG>(PAL_INDEXED | PAL_RGB), 0x10u}) {
    SCOPED_TRACE(mode);
    SetLastError(0);
    EXPECT_EQ(EngCreatePalette(mode, 0, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

// One run of consecutive characters. firstCode is the handle of its first character, which for
// these sets is the character's code in the code page.
struct ExpectedRun {
  WCHAR low;
  USHORT count;
  HGLYPH firstCode;
};

// The runs of a glyph set, checked against the expected ones, and every
// handle inside the set's own bytes.
void ExpectRuns(const FD_GLYPHSET* set, const std::vector<ExpectedRun>& runs) {
  // Asserted because the loop indexes both lists by runs.size(). A failure ends this helper only;
  // the calling test goes on.
  ASSERT_EQ(set->cRuns, runs.size());
  const BYTE* begin = reinterpret_cast<const BYTE*>(set);
  ULONG glyphs = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    const WCRUN& run = set->awcrun[i];
    EXPECT_EQ(run.wcLow, runs[i].low);
    EXPECT_EQ(run.cGlyphs, runs[i].count);
    ASSERT_GE(reinterpret_cast<const BYTE*>(run.phg), begin);
    // The end of the handles may coincide with the end of the set but not pass it: runs and
    // handles share one block of cjThis bytes.
    ASSERT_LE(reinterpret_cast<const BYTE*>(run.phg + run.cGlyphs), begin + set->cjThis);
    EXPECT_EQ(run.phg[0], runs[i].firstCode);
    glyphs += run.cGlyphs;
  }
  // The supported count must be the sum over the runs, 256 for the full code page below.
  EXPECT_EQ(set->cGlyphsSupported, glyphs);
}

TEST_F(EngineTest, GlyphSetOfCodePage1252) {
  FD_GLYPHSET* set = EngComputeGlyphSet(1252, 0, 256);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(tarn_CountEngineObjects(), before_ + 1);
  // The handles are the single-byte codes themselves, so they fit in 8 bits.
  EXPECT_EQ(set->flAccel, static_cast<FLONG>(GS_8BIT_HANDLES));
  // 0x81, 0x8D, 0x8F, 0x90 and 0x9D stand for the control characters of
  // the same numbers; 0x80..0x9F otherwise for letters and punctuation
  // elsewhere.
  const std::vector<ExpectedRun> runs = {
      {0x0000, 128, 0x00}, {0x0081, 1, 0x81}, {0x008D, 1, 0x8D}, {0x008F, 2, 0x8F}, {0x009D, 1, 0x9D},
      {0x00A0, 96, 0xA0},  {0x0152, 2, 0x8C}, {0x0160, 2, 0x8A}, {0x0178, 1, 0x9F}, {0x017D, 2, 0x8E},
      {0x0192, 1, 0x83},   {0x02C6, 1, 0x88}, {0x02DC, 1, 0x98}, {0x2013, 2, 0x96}, {0x2018, 3, 0x91},
      {0x201C, 3, 0x93},   {0x2020, 3, 0x86}, {0x2026, 1, 0x85}, {0x2030, 1, 0x89}, {0x2039, 2, 0x8B},
      {0x20AC, 1, 0x80},   {0x2122, 1, 0x99}};
  // Runs are sorted by character, not by code, so 0x80, the euro sign U+20AC, comes in the last
  // run but one. A run only needs consecutive characters; its codes may jump.
  ExpectRuns(set, runs);
  EXPECT_EQ(set->cGlyphsSupported, 256u);
  // Counted from the offset of awcrun because the structure already contains one WCRUN; sizeof
  // would count that one twice. Here it is 22 runs followed by 256 handles.
  EXPECT_EQ(set->cjThis, offsetof(FD_GLYPHSET, awcrun) + runs.size() * sizeof(WCRUN) + 256 * sizeof(HGLYPH));
  // Inside runs the handles follow the characters: the ASCII run is the
  // identity, U+2018..U+201A are 0x91, 0x92, 0x82.
  for (HGLYPH i = 0; i < 128; ++i) EXPECT_EQ(set->awcrun[0].phg[i], i);
  // Run 14 is the one that starts at U+2018. Its last handle, 0x82, does not follow from the
  // first, so every handle has to be stored.
  EXPECT_EQ(set->awcrun[14].phg[1], 0x92u);
  EXPECT_EQ(set->awcrun[14].phg[2], 0x82u);

  // Code page 0 is the ANSI code page.
  ASSERT_TRUE(tarn_SetAnsiCodePage(1252));
  FD_GLYPHSET* ansi = EngComputeGlyphSet(0, 0, 256);
  ASSERT_NE(ansi, nullptr);
  ExpectRuns(ansi, runs);
  EngFreeGlyphSet(ansi);
  // The code page is looked up at each call: the same arguments now give a set with a different
  // number of runs.
  ASSERT_TRUE(tarn_SetAnsiCodePage(1251));
  ansi = EngComputeGlyphSet(0, 0, 256);
  ASSERT_NE(ansi, nullptr);
  EXPECT_NE(ansi->cRuns, runs.size());
  EngFreeGlyphSet(ansi);

  EngFreeGlyphSet(set);
  EXPECT_EQ(tarn_CountEngineObjects(), before_);
}

TEST_F(EngineTest, GlyphSetOfPartOfTheCodes) {
  // Codes 0x41 to 0x43. The handles remain the codes and do not restart at 0 with the first one
  // asked for.
  FD_GLYPHSET* set = EngComputeGlyphSet(1252, 0x41, 3);
  ASSERT_NE(set, nullptr);
  ExpectRuns(set, {{u'A', 3, 0x41}});
  EXPECT_EQ(set->awcrun[0].phg[2], 0x43u);
  EngFreeGlyphSet(set);
  // The lead bytes of a double-byte code page are no characters of their own.
  set = EngComputeGlyphSet(932, 0x81, 2);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->cGlyphsSupported, 0u);
  EXPECT_EQ(set->cRuns, 0u);
  // With no runs the size is still that of the whole structure, including its one unused WCRUN.
  EXPECT_EQ(set->cjThis, sizeof(FD_GLYPHSET));
  EngFreeGlyphSet(set);
}

TEST_F(EngineTest, GlyphSetArgumentsAreChecked) {
  // The codes asked for must lie within 0..255. 200 with 57 ends at 256, one too far; 256 with 1
  // begins too late; 1 with 0x7FFFFFFF would overflow a plain sum of the two. The last two cases
  // have good ranges but unusable code pages.
  struct Case {
    INT codePage, first, count;
  } cases[] = {{1252, -1, 2}, {1252, 0, 0}, {1252, 0, -5}, {1252, 200, 57}, {1252, 256, 1}, {1252, 1, 0x7FFFFFFF},
               {-3, 0, 10},   {4711, 0, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << " " << c.first << " " << c.count);
    SetLastError(0);
    EXPECT_EQ(EngComputeGlyphSet(c.codePage, c.first, c.count), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

}  // namespace
