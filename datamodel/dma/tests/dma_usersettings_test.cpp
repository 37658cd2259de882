// The per-user settings record, its versions and the upgrade rule.

#include <gtest/gtest.h>

#include <vector>

#include "dma_test_support.h"

using namespace tarndm;
using dmatest::DmaFixture;
using dmatest::PutWide;
using dmatest::WideOf;

namespace {

using DmaUserSettings = DmaFixture;

// A null buffer with size 0 asks for the size, while a null buffer with another size is an error.
TEST_F(DmaUserSettings, SizeQueriesAndBadArguments) {
  DWORD size = 0;
  EXPECT_EQ(DMA_GetUserSettingInfo(&ctx, nullptr, &size), DMA_ERR_BUFFER);
  EXPECT_EQ(size, 1324u);
  size = 10;
  EXPECT_EQ(DMA_GetUserSettingInfo(&ctx, nullptr, &size), DMA_ERR_FAILED);
  std::vector<BYTE> buf(1324, 0xEE);
  size = 1323;
  EXPECT_EQ(DMA_GetUserSettingInfo(&ctx, buf.data(), &size), DMA_ERR_BUFFER);
  // A buffer one byte short is refused without correcting the size, unlike the size query, and
  // nothing is written to it.
  EXPECT_EQ(size, 1323u);
  EXPECT_EQ(buf[0], 0xEE);
  EXPECT_EQ(DMA_GetUserSettingInfo(nullptr, buf.data(), &size), DMA_ERR_FAILED);
  EXPECT_EQ(DMA_SetUserSettingInfo(&ctx, nullptr), DMA_ERR_FAILED);
  // The record is drawn from the printer block, so the call fails without one even if the buffer
  // is large enough.
  ctx.printerData = nullptr;
  size = 1324;
  EXPECT_EQ(DMA_GetUserSettingInfo(&ctx, buf.data(), &size), DMA_ERR_FAILED);
}

// Writes a full record and reads it back. The head fields, such as blockVersion, come from the
// context and the printer block, so the caller's values for them are ignored.
TEST_F(DmaUserSettings, Version3RoundTrip) {
  std::strcpy(ctx.modelName, "Tarn C5000");
  Set(0x200B, kTypeWord, 2, 8599);
  Set(0x200C, kTypeWord, 2, 21048);
  Set(0x1411, kTypeWord, 2, 42);

  UserSettingInfo in{};
  in.version = 3;
  PutWide(in.text1409, u"alice");
  PutWide(in.text140A, u"dept");
  in.setting141A = 7;
  PutWide(in.text141B, u"C:\\Users\\alice");
  PutWide(in.text1427, u"Zm9vYmFy");
  PutWide(in.text141E, u"Alice Example");
  in.setting142D = 1;
  in.setting1431 = 0x01020304;
  in.setting143A = 3;
  // Fills the text to its last usable character, since the array is read with a bound of 173
  // including the NUL.
  PutWide(in.text1459, std::u16string(172, u'z'));
  in.blockVersion = 1;  // never written back
  ASSERT_EQ(DMA_SetUserSettingInfo(&ctx, &in), DMA_OK);
  EXPECT_EQ(WideField(0x1409), u"alice");
  EXPECT_EQ(Get(0x141A), 7u);
  EXPECT_EQ(Get(0x1431), 0x01020304u);
  EXPECT_EQ(Get(0x200B), 8599u);

  UserSettingInfo out;
  // The filler makes the final comparison fail on any byte the library leaves unwritten.
  std::memset(&out, 0xCC, sizeof(out));
  DWORD size = sizeof(out);
  ASSERT_EQ(DMA_GetUserSettingInfo(&ctx, &out, &size), DMA_OK);
  EXPECT_EQ(out.version, 3);
  EXPECT_EQ(out.blockVersion, 8599);
  EXPECT_EQ(out.blockSignature, 21048);
  EXPECT_EQ(out.setting1411, 42);
  EXPECT_EQ(WideOf(out.modelName, 32), u"Tarn C5000");
  EXPECT_EQ(out.firstGroupLength, 0);
  EXPECT_EQ(out.secondGroupLength, 0u);
  EXPECT_EQ(WideOf(out.text141B, 129), u"C:\\Users\\alice");
  EXPECT_EQ(WideOf(out.text141E, 33), u"Alice Example");
  EXPECT_EQ(WideOf(out.text1459, 173), std::u16string(172, u'z'));
  EXPECT_EQ(out.setting142D, 1);
  EXPECT_EQ(out.setting143A, 3);
  // Everything the library fills is the caller's record with the head fixed up.
  in.blockVersion = 8599;
  in.blockSignature = 21048;
  in.setting1411 = 42;
  PutWide(in.modelName, u"Tarn C5000");
  EXPECT_EQ(std::memcmp(&in, &out, sizeof(in)), 0);
}

// An old record has a shorter layout, so its fields are placed by byte offset and each copied
// length includes the two-byte NUL: "Bob" takes 8 bytes. Fields it does not carry are cleared or
// derived.
TEST_F(DmaUserSettings, Version1IsUpgraded) {
  for (const bool account : {false, true}) {
    // Without this the second pass would find the values of the first and could pass without any
    // upgrade.
    std::fill(printerData.begin(), printerData.end(), 0);
    SetWideField(0x1436, u"stale");  // a user field the old record does not carry
    Set(0x142B, kTypeByte, 1, account ? 1 : 0);
    std::vector<BYTE> v1(DMA_USERSETTING_V1_SIZE, 0);
    const std::uint16_t version = 1;
    std::memcpy(v1.data(), &version, 2);
    std::memcpy(v1.data() + 72, u"Bob", 8);
    std::memcpy(v1.data() + 138, u"Sales", 12);
    std::memcpy(v1.data() + 164, u"bob", 8);
    std::memcpy(v1.data() + 214, u"d1", 6);
    const std::uint16_t code = 99;
    std::memcpy(v1.data() + 224, &code, 2);
    std::memcpy(v1.data() + 226, u"\\\\share\\bob", 24);
    ASSERT_EQ(DMA_SetUserSettingInfo(&ctx, v1.data()), DMA_OK);
    EXPECT_EQ(WideField(0x141E), u"Bob");
    EXPECT_EQ(WideField(0x141C), u"Sales");
    EXPECT_EQ(WideField(0x1409), u"bob");
    EXPECT_EQ(WideField(0x140A), u"d1");
    EXPECT_EQ(Get(0x141A), 99u);
    EXPECT_EQ(WideField(0x141B), u"\\\\share\\bob");
    EXPECT_EQ(WideField(0x1436), u"");
    // Setting 0x143A is derived from 0x142B as it stands in the printer block: 1 gives 7, 0 gives
    // 0.
    EXPECT_EQ(Get(0x143A), account ? 7u : 0u) << account;
  }
}

// A version-2 record ends right behind the 16th character of text1429, so the text may have no
// NUL. The library has to end it there instead of reading on.
TEST_F(DmaUserSettings, Version2CutsItsLastText) {
  UserSettingInfo full{};
  full.version = 2;
  PutWide(full.text1429, u"ABCDEFGHIJKLMNOP");  // 16 characters, NUL at byte 32
  full.text1429[16] = u'Q';                     // beyond a version-2 record
  // Sized exactly as a version-2 record, so the Q is not part of what the library receives.
  std::vector<BYTE> v2(DMA_USERSETTING_V2_SIZE);
  std::memcpy(v2.data(), &full, v2.size());
  ASSERT_EQ(DMA_SetUserSettingInfo(&ctx, v2.data()), DMA_OK);
  EXPECT_EQ(WideField(0x1429), u"ABCDEFGHIJKLMNOP");
}

// The version is checked before the first write, on both sides of the known range 1 to 3.
TEST_F(DmaUserSettings, UnknownVersionWritesNothing) {
  UserSettingInfo rec{};
  rec.version = 4;
  PutWide(rec.text1409, u"x");
  EXPECT_EQ(DMA_SetUserSettingInfo(&ctx, &rec), DMA_ERR_FAILED);
  EXPECT_EQ(WideField(0x1409), u"");
  rec.version = 0;
  EXPECT_EQ(DMA_SetUserSettingInfo(&ctx, &rec), DMA_ERR_FAILED);
}

// Fields are written in order and nothing is rolled back. When text141B fails, text1409 is already
// stored and text1427 is not reached.
TEST_F(DmaUserSettings, TextWithoutRoomForItsNulStopsAtThatField) {
  UserSettingInfo rec{};
  rec.version = 3;
  PutWide(rec.text1409, u"kept");
  for (WCHAR& c : rec.text141B) c = u'p';  // 129 characters, no NUL
  PutWide(rec.text1427, u"never");
  EXPECT_EQ(DMA_SetUserSettingInfo(&ctx, &rec), DMA_ERR_FAILED);
  EXPECT_EQ(WideField(0x1409), u"kept");  // earlier writes stay
  EXPECT_EQ(WideField(0x1427), u"");
}

}  // namespace
