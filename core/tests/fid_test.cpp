/*
 * Exercises the calls that read, write, compare and convert single settings, each picked by a
 * 16-bit ID out of a driver devmode and a per-printer block. The fixture owns both blocks as plain
 * bytes; a test places raw values at fixed offsets and asks for them by ID, so the offsets used
 * here must agree with the layout in tarndm. A read hands back a type number, a size and a holder,
 * and the holder's bits mean nothing without that type, which is why it travels along into the
 * conversion calls. The FidValues tests need no blocks and feed hand-made holders or buffers to
 * the same helpers.
 */
#include "tarncore/fid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tarncore/fid_number.h"
#include "tarndm/dm_core.h"
#include "tarnplat/wingdi_types.h"

using tarncore::FidValueHolder;

namespace {

// gtest builds a new fixture object for each test, so both blocks start as zeros every time and a
// write in one test can't be seen by another.
class Fid : public ::testing::Test {
 protected:
  std::uint8_t* dm() { return devmode_.data(); }
  std::uint8_t* pd() { return printerData_.data(); }
  template <typename T>
  void Put(std::size_t offset, T v) {
    // The type named by the caller decides how many bytes change: Put<std::int16_t>(86, 3) writes
    // bytes 86 and 87. A copy is used because the block holds bytes, not objects of type T. Offset
    // plus size must stay inside the block.
    std::memcpy(dm() + offset, &v, sizeof v);
  }
  void PutText(std::size_t offset, const char16_t* text) {
    // Adding 1 takes the NUL along and times 2 turns characters into bytes: u"Name" copies (4 + 1)
    // * 2 = 10 bytes.
    std::memcpy(dm() + offset, text, (std::char_traits<char16_t>::length(text) + 1) * 2);
  }
  // Reads and converts in one go. A failed read marks the test as failed and names the ID, but
  // does not stop it; type starts at 0 so that the conversion still gets a defined value.
  std::int32_t IntOf(std::uint16_t id) {
    FidValueHolder h;
    std::uint16_t type = 0;
    std::int32_t size = 0;
    EXPECT_EQ(fid_GetValue(id, dm(), pd(), &type, &size, &h), 0) << id;
    return fid_ValueToInt(type, &h);
  }

  // The parentheses matter: in braces the two numbers would be taken as a list of elements, not as
  // a count and a fill value.
  std::vector<std::uint8_t> devmode_ = std::vector<std::uint8_t>(tarndm::kDriverDevmodeSize, 0);
  std::vector<std::uint8_t> printerData_ = std::vector<std::uint8_t>(tarndm::kPrinterDataSize, 0);
};

TEST_F(Fid, PseudoSettings) {
  FidValueHolder h;
  // The pattern shows which bytes of the holder a read touches. After the four-byte read below the
  // upper half is still 0xAAAAAAAA.
  h.SetRaw(0xAAAAAAAAAAAAAAAAull);
  std::uint16_t type = 0;
  std::int32_t size = 0;
  // Both blocks are null and the read succeeds, so this ID takes its value from neither of them.
  ASSERT_EQ(fid_GetValue(0x9029, nullptr, nullptr, &type, &size, &h), 0);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(h.Raw(), 0xAAAAAAAA00000001ull);
  h.SetRaw(0xAAAAAAAAAAAAAAAAull);
  ASSERT_EQ(fid_GetValue(0x9031, nullptr, nullptr, &type, &size, &h), 0);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(h.Raw(), 0xAAAAAAAAAAAA0004ull);  // only two bytes written
  // Each of the three outputs is left out in turn; none is optional.
  EXPECT_EQ(fid_GetValue(0x9029, nullptr, nullptr, &type, nullptr, &h), 16);
  EXPECT_EQ(fid_GetValue(0x9031, nullptr, nullptr, nullptr, &size, &h), 16);
  EXPECT_EQ(fid_GetValue(0x9029, nullptr, nullptr, &type, &size, nullptr), 16);
}

TEST_F(Fid, TextSettingsComeBackAsAddresses) {
  PutText(224, u"Model X");
  FidValueHolder h;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  ASSERT_EQ(fid_GetValue(0x0103, dm(), pd(), &type, &size, &h), 0);
  EXPECT_EQ(type, 6);
  // A text comes back as an address inside the devmode, not as a copy. It is good only while the
  // block lives, and it shows later changes to the block.
  EXPECT_EQ(h.Pointer(), dm() + 224);
  // Seven characters and the NUL make 8 units of 2 bytes, 16 in all.
  EXPECT_EQ(size, 16);
  ASSERT_EQ(fid_GetValue(0x0703, dm(), pd(), &type, &size, &h), 0);
  EXPECT_EQ(type, 6);
  EXPECT_EQ(h.Pointer(), dm() + 1604 + 4);
  ASSERT_EQ(fid_GetValue(0x0130, dm(), pd(), &type, &size, &h), 0);
  EXPECT_EQ(type, 9);
  // The font structure starts at 588, and its first member is lfHeight. The same four bytes can
  // therefore be read as a number through ID 0x0132, as further tests do.
  EXPECT_EQ(h.Pointer(), dm() + 588);
  // Errors of the core come through unchanged.
  EXPECT_EQ(fid_GetValue(0x0300, dm(), pd(), &type, &size, &h), 1);
  EXPECT_EQ(fid_GetValue(0x0151, dm(), pd(), &type, &size, &h), 16);
  // A null block is no error by itself, as 0x9029 shows in PseudoSettings; this setting can't be
  // read without the printer data.
  EXPECT_EQ(fid_GetValue(0x1430, dm(), nullptr, &type, &size, &h), 16);
}

// The caller names the type it expects, and a mismatch or a null block gives plain 0. That can't
// be told from a stored 0, unlike with fid_GetNumber, which reports failure separately.
TEST_F(Fid, ValueOfType) {
  Put<std::int16_t>(86, 3);  // dmCopies, signed 16-bit
  EXPECT_EQ(fid_GetValueOfType(dm(), pd(), 0x000C, 2), 3u);
  EXPECT_EQ(fid_GetValueOfType(dm(), pd(), 0x000C, 5), 0u);  // size 2 is not 4
  EXPECT_EQ(fid_GetValueOfType(nullptr, pd(), 0x000C, 2), 0u);
  // -2 is stored as 0xFFFE and comes back as 65534, so a caller who wants the sign has to narrow
  // the result to 16 bits first.
  Put<std::int16_t>(86, -2);
  EXPECT_EQ(fid_GetValueOfType(dm(), pd(), 0x000C, 2), 0xFFFEu);  // zero-extended holder
  // LOGFONTW keeps lfEscapement at byte 8 and lfOrientation at byte 12, which gives 588 + 8 = 596
  // and 588 + 12 = 600. With 77 stored there, the zeros below mean a refusal and not an empty
  // field.
  Put<std::int32_t>(596, 77);  // escapement of the first font, type 10
  Put<std::int32_t>(600, 77);
  EXPECT_EQ(fid_GetValueOfType(dm(), pd(), 0x0135, 10), 0u);  // type 10 is never asked this way
  EXPECT_EQ(fid_GetValueOfType(dm(), pd(), 0x0135, 9), 0u);
  PutText(224, u"Name");
  EXPECT_EQ(fid_GetValueOfType(dm(), pd(), 0x0103, 6), reinterpret_cast<std::uintptr_t>(dm() + 224));
}

// Every value type is widened one way: signed types keep their sign, unsigned
// ones stay positive, and texts and fonts are not numbers.
TEST_F(Fid, NumbersAreWidenedByTheirType) {
  Put<std::int16_t>(86, -2);             // dmCopies, signed 16-bit
  Put<std::uint16_t>(220, 0xFFFE);       // 0x0101, unsigned 16-bit
  Put<std::int16_t>(328, -50);           // 0x0112, signed 16-bit
  Put<std::uint8_t>(1524, 200);          // 0x01CF, a byte
  Put<std::int32_t>(588, -120);          // 0x0132, type 10 (a font height)
  Put<std::uint32_t>(288, 0xFFFFFFF0u);  // 0x0104, DWORD
  PutText(224, u"Name");                 // 0x0103, text
  struct Case {
    std::uint16_t id;
    std::int64_t expected;
  };
  // 0x000C and 0x0101 hold the same 16 bits, 0xFFFE, yet one must give -2 and the other 65534: the
  // sign comes from the type. The DWORD case needs the 64-bit result, since 0xFFFFFFF0 does not
  // fit a positive 32-bit integer.
  const Case cases[] = {{0x000C, -2}, {0x0101, 0xFFFE}, {0x0112, -50}, {0x01CF, 200}, {0x0132, -120},
                        {0x0104, 0xFFFFFFF0LL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // No case expects 12345, so a call that reports success without writing the result is caught.
    std::int64_t value = 12345;
    ASSERT_TRUE(fid_GetNumber(c.id, dm(), pd(), &value));
    EXPECT_EQ(value, c.expected);
    // The same widening for a value already in a holder.
    FidValueHolder h;
    std::uint16_t type = 0;
    std::int32_t size = 0;
    ASSERT_EQ(fid_GetValue(c.id, dm(), pd(), &type, &size, &h), 0);
    // Set back so that the second route has to write the value itself and can't pass on the first
    // one's result.
    value = 12345;
    ASSERT_TRUE(fid_ValueToNumber(type, &h, &value));
    EXPECT_EQ(value, c.expected);
  }
  std::int64_t value = 12345;
  EXPECT_FALSE(fid_GetNumber(0x0103, dm(), pd(), &value));  // a text
  EXPECT_FALSE(fid_GetNumber(0xFFF0, dm(), pd(), &value));  // no such setting
  EXPECT_FALSE(fid_GetNumber(0x000C, nullptr, pd(), &value));
  EXPECT_FALSE(fid_GetNumber(0x000C, dm(), pd(), nullptr));
  // The four refused calls above have left the caller's variable alone.
  EXPECT_EQ(value, 12345);
}

TEST_F(Fid, SetShortcuts) {
  // After the ID come the type, the size in bytes and the value. A null devmode has a code of its
  // own, -1, apart from the positive codes below.
  EXPECT_EQ(fid_SetValueV(nullptr, pd(), 0x000C, 2, 2, 5), -1);
  EXPECT_EQ(fid_SetValueV(dm(), pd(), 0x000C, 2, 2, 5), 0);
  EXPECT_EQ(IntOf(0x000C), 5);
  // The set's own result comes back instead of a blanket success.
  EXPECT_EQ(fid_SetValueV(dm(), pd(), 0x000C, 5, 4, 9), 2);
  // The codes tell the causes apart: 2 for a wrong type, 8 for the right type with a wrong size, 1
  // for an unknown ID.
  EXPECT_EQ(fid_SetValueV(dm(), pd(), 0x000C, 2, 4, 9), 8);
  EXPECT_EQ(fid_SetValueV(dm(), pd(), 0x0300, 2, 2, 9), 1);
  // A refused set must leave the stored value as it was, so the earlier 5 is still there.
  EXPECT_EQ(IntOf(0x000C), 5);

  EXPECT_EQ(fid_SetValueTypedV(dm(), pd(), 0x000C, 2, 7), 0);
  EXPECT_EQ(IntOf(0x000C), 7);
  EXPECT_EQ(fid_SetValueTypedV(dm(), pd(), 0x0103, 6, u"Typed"), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dm() + 224)), u"Typed");
  // 8 bytes are three characters and the NUL. The NUL has to be copied too: over the longer
  // "Typed" the text would otherwise read "Abced".
  EXPECT_EQ(fid_SetValueV(dm(), pd(), 0x0103, 6, 8, u"Abc"), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dm() + 224)), u"Abc");
  // An integer where a text belongs (or the other way round) is refused, never
  // taken as an address.
  EXPECT_EQ(fid_SetValueV(dm(), pd(), 0x0103, 6, 8, 0x1234), 2);
  EXPECT_EQ(fid_SetValueTypedV(dm(), pd(), 0x0103, 6, 0x1234), 2);
  EXPECT_EQ(fid_SetValueV(dm(), pd(), 0x000C, 2, 2, u"7"), 2);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dm() + 224)), u"Abc");
  EXPECT_EQ(IntOf(0x000C), 7);
}

TEST_F(Fid, SetSizedFillsInTheSize) {
  const char16_t* text = u"Sized text";
  // The value argument is the address of the pointer, not the text itself, and -1 asks the call to
  // work out the size.
  EXPECT_TRUE(fid_SetValueSized(0x0103, dm(), pd(), -1, 6, &text));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dm() + 224)), u"Sized text");
  // Ten characters and the NUL need 22 bytes, so a stated size of 4 is refused instead of cutting
  // the text.
  EXPECT_FALSE(fid_SetValueSized(0x0103, dm(), pd(), 4, 6, &text));  // smaller than the text with its NUL
  LOGFONTW font{};
  font.lfHeight = -24;
  font.lfWeight = 700;
  const LOGFONTW* fontPointer = &font;
  EXPECT_TRUE(fid_SetValueSized(0x0130, dm(), pd(), -1, 9, &fontPointer));
  // Height and weight have IDs of their own that read parts of the font just stored, so setting
  // 0x0130 changes what these return.
  EXPECT_EQ(IntOf(0x0132), -24);
  EXPECT_EQ(IntOf(0x0133), 700);
  EXPECT_FALSE(fid_SetValueSized(0x0130, dm(), pd(), -1, 9, nullptr));
}

// Number types have a fixed size and ignore the hint. For type 6 a hint of 0 or more wins, here
// 40; with -1 the text is measured, so "abc" gives (3 + 1) * 2 = 8. The buffer is the address of a
// text pointer, and a null at either level gives 0. The 92 for type 9 is the size of LOGFONTW: 28
// bytes of numbers and flags plus 32 characters.
TEST(FidValues, Size) {
  const char16_t* text = u"abc";
  const char16_t* none = nullptr;
  struct Case {
    std::uint16_t type;
    const void* buffer;
    std::int32_t hint;
    std::int32_t expected;
  } cases[] = {{1, nullptr, -1, 4}, {4, nullptr, -1, 4}, {5, nullptr, -1, 4}, {10, nullptr, -1, 4},
               {2, nullptr, -1, 2}, {3, nullptr, -1, 2}, {8, nullptr, -1, 1}, {9, nullptr, -1, 92},
               {6, &text, -1, 8},   {6, &text, 40, 40},  {6, &none, -1, 0},   {6, nullptr, -1, 0},
               {7, nullptr, -1, 0}, {11, nullptr, 5, 0}};
  for (const Case& c : cases) EXPECT_EQ(fid_ValueSize(c.buffer, c.type, c.hint), c.expected) << c.type;
}

TEST(FidValues, Conversions) {
  FidValueHolder h;
  // The low 32, 16 and 8 bits (0xFEDCBA98, 0xBA98, 0x98) each have their top bit set, so a wrong
  // choice between sign and zero extension changes the result.
  h.SetRaw(0x12345678FEDCBA98ull);
  EXPECT_EQ(fid_ValueToShort(1, &h), static_cast<std::int16_t>(0xBA98));
  EXPECT_EQ(fid_ValueToShort(8, &h), 0x98);
  EXPECT_EQ(fid_ValueToShort(6, &h), 0);
  EXPECT_EQ(fid_ValueToShort(1, nullptr), 0);
  EXPECT_EQ(fid_ValueToInt(4, &h), static_cast<std::int32_t>(0xFEDCBA98));
  EXPECT_EQ(fid_ValueToInt(2, &h), static_cast<std::int16_t>(0xBA98));  // sign-extended
  EXPECT_EQ(fid_ValueToInt(3, &h), 0xBA98);                             // zero-extended
  EXPECT_EQ(fid_ValueToInt(8, &h), 0x98);
  EXPECT_EQ(fid_ValueToInt(9, &h), 0);
  // The signed 16-bit value is widened with its sign before it becomes unsigned, hence the leading
  // 0xFFFF.
  EXPECT_EQ(fid_ValueToDword(2, &h), 0xFFFFBA98u);
  EXPECT_EQ(fid_ValueToDword(5, &h), 0xFEDCBA98u);
}

TEST(FidValues, CopyToHolder) {
  FidValueHolder h;
  h.SetRaw(0xFFFFFFFFFFFFFFFFull);
  const std::uint32_t v32 = 0x11223344;
  // The type decides how many bytes are taken from the source. The low byte comes first in memory,
  // so one byte of 0x11223344 is 0x44 and two are 0x3344.
  ASSERT_TRUE(fid_CopyValueToHolder(8, &h, &v32));
  EXPECT_EQ(h.Raw(), 0xFFFFFFFF00000044ull);  // low four bytes cleared, one copied
  ASSERT_TRUE(fid_CopyValueToHolder(3, &h, &v32));
  EXPECT_EQ(h.Low32(), 0x3344u);
  ASSERT_TRUE(fid_CopyValueToHolder(5, &h, &v32));
  EXPECT_EQ(h.Low32(), 0x11223344u);
  const char16_t* text = u"x";
  // Here the text pointer itself is passed, not its address as in fid_SetValueSized and
  // fid_ValueSize.
  ASSERT_TRUE(fid_CopyValueToHolder(6, &h, text));
  EXPECT_EQ(h.Pointer(), text);
  EXPECT_FALSE(fid_CopyValueToHolder(9, &h, &v32));
  EXPECT_FALSE(fid_CopyValueToHolder(1, nullptr, &v32));
  EXPECT_FALSE(fid_CopyValueToHolder(1, &h, nullptr));
}

TEST(FidValues, Compare) {
  auto holder = [](std::uint64_t v) {
    FidValueHolder h;
    h.SetRaw(v);
    return h;
  };
  auto text = [](const char16_t* s) {
    FidValueHolder h;
    h.SetPointer(s);
    return h;
  };
  // The result is 1, 0 or -1 for greater, equal or less, and 2 when no comparison is possible. The
  // same bits order differently by type: 0xFFFF against 1 is less for type 2 (-1) and greater for
  // type 3 (65535). Callers must look for 2 before they treat a positive result as greater.
  struct Case {
    std::uint16_t type;
    FidValueHolder a, b;
    std::int16_t expected;
  } cases[] = {
      {8, holder(0xFF), holder(0x01), 1},           {2, holder(0xFFFF), holder(0x0001), -1},
      {3, holder(0xFFFF), holder(0x0001), 1},       {1, holder(0xFFFFFFFF), holder(1), -1},
      {4, holder(5), holder(5), 0},                 {10, holder(0x80000000), holder(0), -1},
      {5, holder(0x80000000), holder(0), 1},        {6, text(u"AB"), text(u"AC"), -1},
      {6, text(u"AB"), text(u"AB"), 0},             {6, text(u"ABC"), text(u"AB"), 1},
      {6, text(u"\xFF00"), text(u"A"), 1},          {6, text(nullptr), text(u"A"), 2},
      {9, holder(1), holder(1), 2},                 {7, holder(1), holder(1), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(fid_CompareValues(c.type, &c.a, &c.b), c.expected) << c.type;
  FidValueHolder h;
  EXPECT_EQ(fid_CompareValues(1, &h, nullptr), 2);
}

TEST(FidValues, StampGroup) {
  // The IDs lie at both ends of two stretches: 0x0129 and 0x013F belong while 0x0128 and 0x0140 do
  // not, and likewise 0x0506 and 0x0508 against 0x0505 and 0x0509.
  for (std::uint16_t id : {0x0129, 0x012B, 0x013F, 0x0506, 0x0508}) EXPECT_TRUE(fid_IsStampSettingId(id)) << id;
  for (std::uint16_t id : {0x0128, 0x0140, 0x0505, 0x0509}) EXPECT_FALSE(fid_IsStampSettingId(id)) << id;
}

// Adds a second zeroed devmode, so both sides start equal and each difference is one a test has
// made. The printer data is shared by both sides.
class FidEqual : public Fid {
 protected:
  bool Equal() { return fid_SettingsEqual(dm(), other_.data(), pd()); }
  template <typename T>
  void PutOther(std::size_t offset, T v) {
    std::memcpy(other_.data() + offset, &v, sizeof v);
  }
  std::vector<std::uint8_t> other_ = std::vector<std::uint8_t>(tarndm::kDriverDevmodeSize, 0);
};

TEST_F(FidEqual, SkippedAndComparedFields) {
  EXPECT_TRUE(Equal());
  PutOther<std::int16_t>(80, 2970);  // dmPaperLength: skipped
  EXPECT_TRUE(Equal());
  PutOther<std::int16_t>(86, 2);  // dmCopies
  EXPECT_FALSE(Equal());
  // Put back to 0 so that the next check sees the duplex difference alone.
  PutOther<std::int16_t>(86, 0);
  PutOther<std::int16_t>(94, 2);  // dmDuplex
  EXPECT_FALSE(Equal());
  PutOther<std::int16_t>(94, 0);
  EXPECT_TRUE(Equal());
  printerData_[100] = 0x5A;  // the per-printer block is not compared
  EXPECT_TRUE(fid_SettingsEqual(dm(), other_.data(), pd()));
  PutOther<char16_t>(1604 + 4, u'X');  // a device-part field is
  EXPECT_FALSE(Equal());
}

TEST_F(FidEqual, StampOnlyCountsWithAName) {
  PutOther<char16_t>(448, u'W');  // stamp text, both stamp names empty
  EXPECT_TRUE(Equal());
  const char16_t name[] = u"Draft";
  // Both sides get the same name, NUL included, so the stamp text at 448 stays the only
  // difference; now that a name is set, it counts.
  std::memcpy(dm() + 382, name, sizeof name);
  std::memcpy(other_.data() + 382, name, sizeof name);
  EXPECT_FALSE(Equal());
  EXPECT_FALSE(fid_SettingsEqual(nullptr, other_.data(), pd()));
}

TEST_F(Fid, Availability) {
  // The byte at 316 is setting 0x010E and the one at 377 is setting 0x0125, on which the answers
  // for the other IDs depend.
  struct Case {
    std::uint16_t id;
    std::size_t sourceOffset;  // where the setting it depends on lives
    std::uint8_t value;
    std::int16_t expected;
  } cases[] = {
      {0x051C, 316, 1, 1}, {0x051C, 316, 2, 2}, {0x01C6, 316, 1, 1}, {0x0525, 316, 1, 2}, {0x0188, 316, 2, 1},
      {0x0190, 316, 1, 2}, {0x0116, 316, 1, 2}, {0x0111, 377, 2, 1}, {0x0111, 377, 4, 1}, {0x0111, 377, 3, 2},
      {0x0728, 377, 1, 2}, {0x0300, 316, 1, 1},
  };
  for (const Case& c : cases) {
    // Clears what the previous case has set; otherwise two dependencies could act at once.
    std::fill(devmode_.begin(), devmode_.end(), 0);
    dm()[c.sourceOffset] = c.value;
    EXPECT_EQ(fid_GetAvailability(c.id, dm(), pd()), c.expected) << std::hex << c.id;
  }
  // 0x0116: not colour-excluded, then the rule of 0x0125.
  std::fill(devmode_.begin(), devmode_.end(), 0);
  dm()[316] = 2;
  dm()[377] = 2;
  EXPECT_EQ(fid_GetAvailability(0x0116, dm(), pd()), 1);
  // The byte at 316 still holds 2, so this change alone turns the answer from 1 into 2.
  dm()[377] = 5;
  EXPECT_EQ(fid_GetAvailability(0x0116, dm(), pd()), 2);
  Put<std::uint16_t>(318, 8);  // 0x010F
  EXPECT_EQ(fid_GetAvailability(0x051B, dm(), pd()), 1);
  EXPECT_EQ(fid_GetAvailability(0x051B, nullptr, pd()), 3);  // dependency unreadable
}

TEST_F(Fid, EffectiveValues) {
  FidValueHolder h;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  dm()[797] = 7;  // 0x015A
  // Offset 90 is dmPrintQuality. At 1200 the stored 7 reads as 0, and at 600 it reads as 7 again
  // without being written anew, so the read hides the value and does not change the devmode.
  Put<std::int16_t>(90, 1200);
  ASSERT_EQ(fid_GetEffectiveValue(0x015A, dm(), pd(), &type, &size, &h), 0);
  EXPECT_EQ(fid_ValueToInt(type, &h), 0);
  Put<std::int16_t>(90, 600);
  ASSERT_EQ(fid_GetEffectiveValue(0x015A, dm(), pd(), &type, &size, &h), 0);
  EXPECT_EQ(fid_ValueToInt(type, &h), 7);

  Put<std::int16_t>(328, 55);  // 0x0112
  dm()[377] = 3;               // 0x0125
  ASSERT_EQ(fid_GetEffectiveValue(0x0112, dm(), pd(), &type, &size, &h), 0);
  EXPECT_EQ(fid_ValueToInt(type, &h), 0);
  dm()[377] = 2;
  ASSERT_EQ(fid_GetEffectiveValue(0x0112, dm(), pd(), &type, &size, &h), 0);
  EXPECT_EQ(fid_ValueToInt(type, &h), 55);

  dm()[750] = 1;  // 0x0150
  ASSERT_EQ(fid_GetEffectiveValue(0x200D, dm(), pd(), &type, &size, &h), 0);
  EXPECT_EQ(h.Low32(), 0x01010802u);
  EXPECT_EQ(fid_GetEffectiveInt(dm(), pd(), 0x200D) & 0xFFFFFFFFu, 0x01010802u);

  // A missing output and an unknown ID both give 3 here, while fid_GetValue answers 16 and 1 for
  // them.
  EXPECT_EQ(fid_GetEffectiveValue(0x0112, dm(), pd(), nullptr, &size, &h), 3);
  EXPECT_EQ(fid_GetEffectiveValue(0x0300, dm(), pd(), &type, &size, &h), 3);
  // This form has no status to return, so failure shows as 0xFFFFFFFF in the result itself.
  EXPECT_EQ(fid_GetEffectiveInt(dm(), pd(), 0x0300), 0xFFFFFFFFull);

  // A text setting that does not take effect reads as no text.
  dm()[377] = 3;
  // The read succeeds with a null pointer in the holder, so a caller must check the pointer and
  // not just the return code.
  ASSERT_EQ(fid_GetEffectiveValue(0x0728, dm(), pd(), &type, &size, &h), 0);
  EXPECT_EQ(h.Pointer(), nullptr);
}

}  // namespace
