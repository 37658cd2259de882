// Bitmaps the engine makes, colour translations, and the engine's own blits
// as the stand-in records them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tarnplat/windows.h"
#include "tarnplat/winddi.h"

namespace {

// Checks the engine's bitmaps, colour translations and recorded blits against worked values. The
// bitmap cases create a surface, lock it, compare its layout and delete it; the translation cases
// push one value through a translation object. The blit tests set a scripted answer, make calls
// and read back the log. That log outlives a single call, so each blit test starts by scripting
// again, which empties it.
struct BitmapCase {
  ULONG format;
  LONG width;
  LONG height;
  LONG rowBytes;  // 0: the engine's own
  FLONG flags;
  // Bytes from one row to the next one down. It is negative for a bottom-up bitmap, where the top
  // row lies at the end of the block.
  LONG expectedDelta;
};

// Needs no set-up of its own; it exists so that the cases can be passed in as parameters.
class EngineBitmap : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(EngineBitmap, DescribesRowsAndTheirOrder) {
  const BitmapCase& c = GetParam();
  HBITMAP bitmap = EngCreateBitmap(SIZEL{c.width, c.height}, c.rowBytes, c.format, c.flags, nullptr);
  ASSERT_NE(bitmap, nullptr);
  SURFOBJ* so = EngLockSurface(bitmap);
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->hsurf, bitmap);
  EXPECT_EQ(so->iType, STYPE_BITMAP);
  EXPECT_EQ(so->iBitmapFormat, c.format);
  EXPECT_EQ(so->sizlBitmap.cx, c.width);
  EXPECT_EQ(so->sizlBitmap.cy, c.height);
  EXPECT_EQ(so->lDelta, c.expectedDelta);
  // The block's size depends on the length of a row and not on its direction, so the sign is
  // dropped.
  const LONG stride = c.expectedDelta < 0 ? -c.expectedDelta : c.expectedDelta;
  EXPECT_EQ(so->cjBits, static_cast<ULONG>(stride * c.height));
  // The top row is at pvScan0; the last row ends the block either way.
  const auto* bits = static_cast<BYTE*>(so->pvBits);
  const auto* top = static_cast<BYTE*>(so->pvScan0);
  // For the bottom-up 8-bit case of 5 by 4, the stride is 8 and the top row starts at 8 * 3 = 24
  // bytes into the block.
  EXPECT_EQ(top, c.expectedDelta < 0 ? bits + stride * (c.height - 1) : bits);
  // Zero-filled and writable over the whole block.
  std::vector<BYTE> zeros(so->cjBits, 0);
  EXPECT_EQ(std::memcmp(so->pvBits, zeros.data(), zeros.size()), 0);
  // Writes to the full length that cjBits reports, so a block smaller than promised could show up
  // as a memory error.
  std::memset(so->pvBits, 0xA5, so->cjBits);
  EXPECT_TRUE(EngDeleteSurface(bitmap));
  EXPECT_EQ(EngLockSurface(bitmap), nullptr);
}

// With no row width given, rows are padded to 32 bits: 33 pixels of 1 bit take 8 bytes and 5
// pixels of 24 bits take 16. The last two cases give their own width. The 7 holds a 6-byte row and
// is kept as it is, although it is no multiple of 4. Cases without BMF_TOPDOWN expect a negative
// delta.
INSTANTIATE_TEST_SUITE_P(Formats, EngineBitmap,
                         ::testing::Values(BitmapCase{BMF_1BPP, 33, 3, 0, 0, -8},
                                           BitmapCase{BMF_4BPP, 9, 2, 0, BMF_TOPDOWN, 8},
                                           BitmapCase{BMF_8BPP, 5, 4, 0, 0, -8},
                                           BitmapCase{BMF_16BPP, 3, 2, 0, BMF_TOPDOWN, 8},
                                           BitmapCase{BMF_24BPP, 5, 3, 0, 0, -16},
                                           BitmapCase{BMF_32BPP, 2, 2, 0, BMF_TOPDOWN, 8},
                                           BitmapCase{BMF_24BPP, 2, 2, 7, BMF_TOPDOWN, 7},
                                           BitmapCase{BMF_8BPP, 3, 5, 12, 0, -12}));

// Covers sizes that are zero or negative, an unknown format, row widths that are too short or
// negative, and totals too large to address. For 65536 by 65536 at 24 bits the total is 196608 *
// 65536, about 12.9 billion bytes.
TEST(EngineBitmapRefusals, ImpossibleBitmapsAreRefused) {
  struct Case {
    SIZEL size;
    LONG rowBytes;
    ULONG format;
  } cases[] = {
      {{0, 4}, 0, BMF_8BPP},          {{4, -1}, 0, BMF_8BPP},       {{4, 4}, 0, 7},
      {{4, 4}, 3, BMF_8BPP},          // a row width that cannot hold a row
      {{4, 4}, -4, BMF_8BPP},         {{0x7FFFFFFF, 2}, 0, BMF_32BPP},  // beyond 32-bit offsets
      {{65536, 65536}, 0, BMF_24BPP},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so an error left by the previous refusal cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(EngCreateBitmap(c.size, c.rowBytes, c.format, 0, nullptr), nullptr) << c.size.cx << "x" << c.size.cy;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

// The block belongs to the caller throughout: the surface points into it, and deleting the surface
// must leave it alone.
TEST(EngineBitmapRefusals, CallersBitsAreUsedAndKept) {
  std::vector<BYTE> pixels(4 * 3, 0x11);
  HBITMAP bitmap = EngCreateBitmap(SIZEL{4, 3}, 4, BMF_8BPP, 0, pixels.data());
  ASSERT_NE(bitmap, nullptr);
  SURFOBJ* so = EngLockSurface(bitmap);
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->pvBits, pixels.data());
  // No BMF_TOPDOWN was given, so the top row is the third one in memory, at 2 * 4 = 8 bytes.
  EXPECT_EQ(so->pvScan0, pixels.data() + 8);
  EXPECT_EQ(so->lDelta, -4);
  EXPECT_TRUE(EngDeleteSurface(bitmap));
  EXPECT_EQ(pixels[0], 0x11);  // not freed or cleared
}

// A device surface goes through the same lock and delete calls, but it carries the driver's handle
// and has no pixel memory. 0x42 is an arbitrary value that has to come back unchanged.
TEST(EngineBitmapRefusals, DeviceSurfacesLockToo) {
  HSURF surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(0x42), SIZEL{10, 20}, BMF_24BPP);
  ASSERT_NE(surface, nullptr);
  SURFOBJ* so = EngLockSurface(surface);
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->iType, STYPE_DEVICE);
  EXPECT_EQ(so->dhsurf, reinterpret_cast<DHSURF>(0x42));
  EXPECT_EQ(so->pvBits, nullptr);
  EXPECT_TRUE(EngDeleteSurface(surface));
}

// --- translations ---------------------------------------------------------------------------
struct XlateCase {
  // Printed when a case fails. It is not used as the test's name, because names such as "swap
  // back" contain characters GoogleTest does not allow there.
  const char* name;
  ULONG sourceMode;
  // The channel masks of a PAL_BITFIELDS source; the other modes pass zeros.
  FLONG red, green, blue;
  ULONG deviceMode;
  ULONG in;
  ULONG out;
};

class Xlate : public ::testing::TestWithParam<XlateCase> {};

TEST_P(Xlate, TranslatesToTheDevicesColours) {
  const XlateCase& c = GetParam();
  // The count of 0 and the null table are right here, as none of these cases has an indexed
  // source.
  XLATEOBJ* xo = tarn_CreateXlate(c.sourceMode, 0, nullptr, c.red, c.green, c.blue, c.deviceMode);
  ASSERT_NE(xo, nullptr);
  EXPECT_EQ(XLATEOBJ_iXlate(xo, c.in), c.out) << c.name;
  tarn_DeleteXlate(xo);
}

// PAL_RGB and PAL_BGR keep red and blue at opposite ends, so a swap turns 0x123456 into 0x563412.
// Narrow channels are widened to 8 bits: in 0x4210 each 5-bit channel is 16, which becomes 0x84,
// and a full 31 becomes 0xFF. In the 32-bit case the top byte 0xAB is covered by no mask and
// disappears.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Xlate,
    ::testing::Values(XlateCase{"trivial", PAL_BGR, 0, 0, 0, PAL_BGR, 0x123456, 0x123456},
                      XlateCase{"swap", PAL_RGB, 0, 0, 0, PAL_BGR, 0x123456, 0x563412},
                      XlateCase{"swap back", PAL_BGR, 0, 0, 0, PAL_RGB, 0x563412, 0x123456},
                      XlateCase{"555 white", PAL_BITFIELDS, 0x7C00, 0x03E0, 0x001F, PAL_BGR, 0x7FFF, 0xFFFFFF},
                      XlateCase{"555 red", PAL_BITFIELDS, 0x7C00, 0x03E0, 0x001F, PAL_BGR, 0x7C00, 0xFF0000},
                      XlateCase{"555 mid", PAL_BITFIELDS, 0x7C00, 0x03E0, 0x001F, PAL_BGR, 0x4210, 0x848484},
                      XlateCase{"565 green", PAL_BITFIELDS, 0xF800, 0x07E0, 0x001F, PAL_BGR, 0x07E0, 0x00FF00},
                      XlateCase{"565 blue, RGB device", PAL_BITFIELDS, 0xF800, 0x07E0, 0x001F, PAL_RGB, 0x001F,
                                0xFF0000},
                      XlateCase{"32-bit", PAL_BITFIELDS, 0xFF0000, 0x00FF00, 0x0000FF, PAL_BGR, 0xAB123456,
                                0x123456}),
    [](const ::testing::TestParamInfo<XlateCase>& info) { return "case" + std::to_string(info.index); });

// Entries 0 to 2 exist, so index 3 is the first one outside and gives 0xFFFFFFFF, a value no
// 24-bit colour can have.
TEST(XlateTable, IndexesTheTableAndRefusesOutsideIt) {
  ULONG colours[] = {0x000000, 0xFFFFFF, 0x123456};
  XLATEOBJ* xo = tarn_CreateXlate(PAL_INDEXED, 3, colours, 0, 0, 0, PAL_BGR);
  ASSERT_NE(xo, nullptr);
  EXPECT_EQ(xo->flXlate & XO_TABLE, static_cast<FLONG>(XO_TABLE));
  EXPECT_EQ(xo->cEntries, 3u);
  EXPECT_EQ(XLATEOBJ_iXlate(xo, 2), 0x123456u);
  EXPECT_EQ(XLATEOBJ_iXlate(xo, 3), 0xFFFFFFFFu);
  colours[1] = 0;  // the table was copied
  EXPECT_EQ(XLATEOBJ_iXlate(xo, 1), 0xFFFFFFu);
  tarn_DeleteXlate(xo);
  // A driver's own table translation (no engine record) is read by its fields.
  ULONG mono[] = {0x000000, 0xFFFFFF};
  // Built by hand with two entries, so the lookup has just these fields to go by. Index 7 is
  // outside and gives the same marker as above, while a null translation returns its input
  // unchanged.
  XLATEOBJ own{0, XO_TABLE, PAL_INDEXED, PAL_BGR, 2, mono};
  EXPECT_EQ(XLATEOBJ_iXlate(&own, 1), 0xFFFFFFu);
  EXPECT_EQ(XLATEOBJ_iXlate(&own, 7), 0xFFFFFFFFu);
  EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 7), 7u);
}

// An indexed source needs both entries and a table, and a bit-field source needs three masks that
// are non-empty and unbroken. 0x3A0 is 1110100000 in binary, with a hole in the run. The last case
// asks for an indexed device, which is refused as a target.
TEST(XlateTable, RefusesWhatCannotTranslate) {
  ULONG one = 0;
  EXPECT_EQ(tarn_CreateXlate(PAL_INDEXED, 0, &one, 0, 0, 0, PAL_BGR), nullptr);
  EXPECT_EQ(tarn_CreateXlate(PAL_INDEXED, 1, nullptr, 0, 0, 0, PAL_BGR), nullptr);
  EXPECT_EQ(tarn_CreateXlate(PAL_BITFIELDS, 0, nullptr, 0, 0x3E0, 0x1F, PAL_BGR), nullptr);
  EXPECT_EQ(tarn_CreateXlate(PAL_BITFIELDS, 0, nullptr, 0x7C00, 0x3A0, 0x1F, PAL_BGR), nullptr);  // gap
  EXPECT_EQ(tarn_CreateXlate(PAL_BITFIELDS, 0, nullptr, 0x1FFFF, 0x20000, 0x40000, PAL_BGR), nullptr);  // 17 bits
  EXPECT_EQ(tarn_CreateXlate(PAL_RGB, 0, nullptr, 0, 0, 0, PAL_INDEXED), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// --- the engine's blits ------------------------------------------------------------------------
TEST(EngineBlits, RecordTheirArgumentsAndAnswerTheScript) {
  // Sets the answer that the following engine blits return. The first two calls must therefore
  // report failure, and a blit after scripting TRUE must report success.
  tarn_ScriptEngineBlits(FALSE);
  RECTL dst{1, 2, 30, 40}, src{5, 6, 7, 8};
  POINTL origin{3, 4}, mask{9, 10}, brush{11, 12};
  // Not a real surface. The tests compare the recorded pointer with this one, so the value only
  // has to be recognisable.
  auto* so = reinterpret_cast<SURFOBJ*>(0x1000);
  EXPECT_FALSE(EngBitBlt(so, nullptr, nullptr, nullptr, nullptr, &dst, &origin, nullptr, nullptr, &brush, 0xAAF0));
  EXPECT_FALSE(EngStretchBltROP(so, so, nullptr, nullptr, nullptr, nullptr, &brush, &dst, &src, &mask, 4, nullptr,
                                0x66CC));
  tarn_ScriptEngineBlits(TRUE);
  EXPECT_TRUE(EngTransparentBlt(so, so, nullptr, nullptr, &dst, &src, 0x00FF00, 0));
  TarnEngineBlit calls[4]{};
  ASSERT_EQ(tarn_GetEngineBlits(calls, 4), 1u);  // scripting forgets the earlier calls
  EXPECT_EQ(calls[0].call, static_cast<ULONG>(TARN_ENGINE_TRANSPARENTBLT));
  EXPECT_EQ(calls[0].transparentColour, 0x00FF00u);
  EXPECT_EQ(calls[0].sourceRect.right, 7);

  // Empties the log again, so that calls[0] and calls[1] below are the two calls that follow.
  tarn_ScriptEngineBlits(FALSE);
  EngBitBlt(so, nullptr, nullptr, nullptr, nullptr, &dst, &origin, nullptr, nullptr, &brush, 0xAAF0);
  EngStretchBltROP(so, so, nullptr, nullptr, nullptr, nullptr, &brush, &dst, &src, &mask, 4, nullptr, 0x66CC);
  ASSERT_EQ(tarn_GetEngineBlits(calls, 4), 2u);
  EXPECT_EQ(calls[0].call, static_cast<ULONG>(TARN_ENGINE_BITBLT));
  EXPECT_EQ(calls[0].target, so);
  EXPECT_TRUE(calls[0].hasTargetRect);
  EXPECT_EQ(calls[0].targetRect.bottom, 40);
  EXPECT_TRUE(calls[0].hasSourceOrigin);
  EXPECT_EQ(calls[0].sourceOrigin.y, 4);
  // The mask origin was passed as null. The record keeps a flag for such optional arguments, so an
  // absent point can be told from one at (0, 0).
  EXPECT_FALSE(calls[0].hasMaskOrigin);
  EXPECT_EQ(calls[0].brushOrigin.x, 11);
  EXPECT_EQ(calls[0].rop4, 0xAAF0u);
  EXPECT_EQ(calls[1].call, static_cast<ULONG>(TARN_ENGINE_STRETCHBLTROP));
  EXPECT_EQ(calls[1].source, so);
  EXPECT_EQ(calls[1].maskOrigin.x, 9);
  EXPECT_EQ(calls[1].mode, 4u);
  EXPECT_EQ(calls[1].rop4, 0x66CCu);
  // A stretch gets its source as a rectangle, so no source origin is recorded.
  EXPECT_FALSE(calls[1].hasSourceOrigin);
  // Leaves an empty log and a successful answer behind for whatever runs next.
  tarn_ScriptEngineBlits(TRUE);
}

TEST(EngineBlits, KeepTheLatestCalls) {
  tarn_ScriptEngineBlits(TRUE);
  // The loop counter travels as the rop4 value and serves as a serial number, which shows below
  // which calls were kept.
  for (ULONG i = 0; i < 70; ++i)
    EngBitBlt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, i);
  std::vector<TarnEngineBlit> calls(100);
  ASSERT_EQ(tarn_GetEngineBlits(calls.data(), 100), 64u);
  // Of the 70 calls numbered 0 to 69, the log holds the latest 64. The first six are gone, so the
  // oldest one left is 6 and the newest 69, in call order.
  EXPECT_EQ(calls[0].rop4, 6u);
  EXPECT_EQ(calls[63].rop4, 69u);
  // With no buffer and a capacity of 0, the call still returns the number of records held, so it
  // can be used to ask for the count.
  EXPECT_EQ(tarn_GetEngineBlits(nullptr, 0), 64u);
  tarn_ScriptEngineBlits(TRUE);
}

}  // namespace
