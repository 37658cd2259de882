// Numbers and texts of edit fields: fixed-point parsing, unit conversions,
// the character checks of typed texts, shown numbers and range hints.

#include <gtest/gtest.h>

#include <string>

#include "controls_fixture.h"
#include "tarncore/setting_ids.h"
#include "tarnplat/win32ext.h"
#include "tarnui/edit_format.h"
#include "tarnui/ui_text.h"

namespace {

using namespace tarnui;
using EditValues = tarnui::testing::WithResources;

// Takes over a GlobalAlloc text: it copies the characters and frees the block, so callers compare
// a plain value and must not use the pointer again. A null result becomes "<null>", which fails
// the comparison instead of crashing the test.
std::u16string Take(WCHAR* text) {
  std::u16string s = text ? std::u16string(text) : u"<null>";
  if (text) GlobalFree(text);
  return s;
}

TEST_F(EditValues, FixedPointParses) {
  constexpr std::uint16_t kFixed = kEditNumber | kEditFixedPoint;
  struct Case {
    const char* text;
    // The value is the typed number times ten to the power of decimals: "12.3" with 1 gives 123,
    // and "0.05" with 2 gives 5. Missing decimals count as zeros, so "12" with 1 gives 120.
    std::uint16_t decimals, flags;
    int ok;
    std::int32_t value;
  };
  // Half steps lower the first decimal to 0 or 5 and never round up: 2.3 becomes 20 and 2.8
  // becomes 25. The limits apply to the scaled value, so 214748364.7 just fits as 2147483647. The
  // lowest value is written as a subtraction because 2147483648 is no int literal.
  const Case cases[] = {
      {"12", 1, kFixed, 1, 120},
      {"12.3", 1, kFixed, 1, 123},
      {"-0.5", 1, kFixed, 1, -5},
      {"+1.5", 1, kFixed, 1, 15},
      {"12.", 1, kFixed, 1, 120},
      {"0.05", 2, kFixed, 1, 5},
      {"1.2.3", 1, kFixed, 0, 0},                      // two decimal signs
      {"1..", 1, kFixed, 0, 0},
      {"1.23", 1, kFixed, 0, 0},                       // surplus decimal
      {"1.23", 1, kFixed | kEditLenient, 1, 12},       // ... cut
      {"2.3", 1, kFixed | kEditHalfSteps, 1, 20},
      {"2.8", 1, kFixed | kEditHalfSteps, 1, 25},
      {"2.5", 1, kFixed | kEditHalfSteps, 1, 25},
      {"2.0", 1, kFixed | kEditHalfSteps, 1, 20},
      {"2.37", 2, kFixed | kEditHalfSteps, 1, 207},    // only the first decimal moves
      {"", 1, kFixed, 0, 0},
      {".5", 1, kFixed, 0, 0},                         // no integer part
      {"1.x", 1, kFixed, 0, 0},
      {"1a.5", 1, kFixed, 0, 0},
      {"--5", 1, kFixed, 0, 0},
      {"214748364.7", 1, kFixed, 1, 2147483647},
      {"214748364.8", 1, kFixed, 0, 0},                // past 32 bits: refused, not wrapped
      {"-214748364.8", 1, kFixed, 1, -2147483647 - 1},
      {"4294967295", 1, kFixed, 0, 0},
  };
  for (const Case& c : cases) {
    std::int32_t value = 0;
    EXPECT_EQ(ctl_ParseFixedPoint(c.text, &value, c.decimals, c.flags), c.ok) << c.text;
    // After a refusal only the return code is checked; what the output then holds is left open.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  std::int32_t value = 0;
  EXPECT_EQ(ctl_ParseFixedPoint(nullptr, &value, 1, kFixed), 0);
  EXPECT_EQ(ctl_ParseFixedPoint("1", nullptr, 1, kFixed), 0);
}

TEST_F(EditValues, UnitConversionsInMmAndInch) {
  // Both formats share this entry with zero decimals, so a decimal count other than 0 after a call
  // was set by the conversion, in the copy.
  const NumberFormat number{0, 0};
  const EditFormat dimension{static_cast<std::uint16_t>(kEditNumber | kEditDimension | kEditFixedPoint | kEditSigned),
                             5, nullptr, &number, 0xFF, nullptr};
  // Unlike dimension, this format starts without the fixed-point flag. The offset cases in inch
  // therefore show the flag being added, and the mm case shows it staying clear.
  const EditFormat offset{static_cast<std::uint16_t>(kEditNumber | kEditDimension | kEditRejectSign), 3, nullptr,
                          &number, 0xFF, nullptr};
  struct Case {
    std::int16_t unit;
    int direction;
    std::uint16_t id;
    std::uint16_t type;
    const EditFormat* format;
    std::int32_t in;
    // 1 means the id is a length the conversion knows, even when mm leaves the number unchanged; 0
    // means the value was just copied.
    int result;
    std::int32_t out;
    std::uint32_t decimals;
    bool fixedPoint;
  };
  // Shown inch values are the stored ones divided by 2.54 and rounded: 2970 gives 1169.3, so 1169.
  // The way back gives 1169 * 2.54 = 2969.3, so 2969: a round trip can lose one unit. For offsets
  // 25 gives 9.8, so 10, while 100 would give 39 and is held at 19.
  const Case cases[] = {
      // Margins: the whole value; one decimal in mm, two in inch.
      {kUnitMm, kUnitToShown, 460, 5, &dimension, 254, 1, 254, 1, true},
      {kUnitInch, kUnitToShown, 460, 5, &dimension, 254, 1, 100, 2, true},
      {kUnitInch, kUnitToStored, 461, 5, &dimension, 100, 1, 254, 2, true},
      {kUnitMm, kUnitToStored, 461, 5, &dimension, 300, 1, 300, 1, true},
      // Edges and gaps: the low 16 bits.
      {kUnitInch, kUnitToShown, 1825, 3, &dimension, 2970, 1, 1169, 2, true},
      {kUnitInch, kUnitToStored, 1864, 3, &dimension, 1169, 1, 2969, 2, true},
      {kUnitMm, kUnitToShown, 1863, 2, &dimension, -40, 1, -40, 1, true},
      // Offsets: fixed point with one decimal in inch, whole mm otherwise.
      {kUnitInch, kUnitToShown, 268, 2, &offset, 25, 1, 10, 1, true},
      {kUnitInch, kUnitToShown, 324, 2, &offset, 100, 1, 19, 1, true},  // clamped
      {kUnitMm, kUnitToShown, 269, 2, &offset, 25, 1, 25, 0, false},
      {kUnitInch, kUnitToStored, 269, 2, &offset, 10, 1, 25, 1, true},
      // Other settings are copied as their type reads.
      {kUnitInch, kUnitToShown, 16, 3, &offset, 65535, 0, 65535, 0, false},
      {kUnitInch, kUnitToStored, 16, 3, &offset, 70000, 0, 70000, 0, false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, since the call changes the decimals and the fixed-point flag in
    // it and the next case would inherit them.
    EditFormatCopy copy;
    ctl_CopyEditFormat(c.format, &copy);
    // No case expects this starting value, so a call that leaves the output unwritten fails the
    // comparison below.
    std::int32_t out = 0x5A5A;
    std::int32_t in32 = c.in;
    auto in16 = static_cast<std::int16_t>(c.in);
    // A stored value is read in the width of its type, so types 2 and 3 get a pointer to 16 bits;
    // a value on its way to the store is read as 32 bits. The 65535 case has the same 16 bits as
    // -1 and must come back as 65535 for type 3, while type 2 keeps -40 negative.
    const bool narrow = c.direction == kUnitToShown && (c.type == 2 || c.type == 3);
    const void* value = narrow ? static_cast<const void*>(&in16) : static_cast<const void*>(&in32);
    EXPECT_EQ(ctl_ConvertUnitValueInUnit(c.unit, c.direction, c.id, c.type, value, &out, &copy), c.result)
        << c.id << " unit " << c.unit;
    EXPECT_EQ(out, c.out) << c.id << " unit " << c.unit;
    EXPECT_EQ(copy.number.decimals, c.decimals) << c.id << " unit " << c.unit;
    EXPECT_EQ((copy.format.flags & kEditFixedPoint) != 0, c.fixedPoint) << c.id << " unit " << c.unit;
    // The table entry itself never changes.
    EXPECT_EQ(c.format->number->decimals, 0u);
  }
  std::int32_t out = 0;
  EXPECT_EQ(ctl_ConvertUnitValueInUnit(kUnitMm, kUnitToShown, 460, 5, nullptr, &out, nullptr), -1);
  // A window without a sheet has no unit.
  std::int32_t v = 1;
  EXPECT_EQ(ctl_ConvertUnitValue(nullptr, kUnitToShown, 460, 5, &v, &out, nullptr), -1);
}

TEST_F(EditValues, TypedTextsAreCheckedByFormat) {
  const NumberFormat oneDecimal{1, 0};
  const EditFormat whole{static_cast<std::uint16_t>(kEditNumber | kEditRejectSign), 5, nullptr, nullptr, 0xFF,
                         nullptr};
  const EditFormat signedWhole{static_cast<std::uint16_t>(kEditNumber | kEditSigned), 4, nullptr, nullptr, 0xFF,
                               nullptr};
  const EditFormat fixed{static_cast<std::uint16_t>(kEditNumber | kEditSigned | kEditFixedPoint | kEditDimension), 5,
                         nullptr, &oneDecimal, 0xFF, nullptr};
  static const UINT kLetters[] = {9220, 0};
  static const UINT kForbidden[] = {0};
  const CharRule letters{kLetters, nullptr, kForbidden, nullptr, 445};
  const EditFormat text{static_cast<std::uint16_t>(kEditText | kEditNoBlankOnly), 8, &letters, nullptr, 0xFF,
                        nullptr};
  // Differs from the format above in its flags alone, which is what lets the empty text pass here
  // and fail there.
  const EditFormat lenient{static_cast<std::uint16_t>(kEditText | kEditLenient), 8, &letters, nullptr, 0xFF, nullptr};
  struct Case {
    const char16_t* text;
    const EditFormat* format;
    // 0 skips the character and length-range checks, but the number parse, the format's room of 8
    // characters and the conversion to ANSI still apply.
    int check;
    int result;
    std::int32_t value;
  };
  const Case cases[] = {
      {u"12", &whole, 1, kEditValid, 12},
      {u"12a", &whole, 1, kEditInvalid, 0},
      {u"12a", &whole, 0, kEditInvalid, 0},       // the parse still refuses
      {u"-5", &whole, 1, kEditInvalid, 0},        // sign refused
      {u"-5", &signedWhole, 1, kEditValid, -5},
      {u"", &whole, 1, kEditInvalid, 0},
      {u"99999", &whole, 1, kEditValid, 99999},   // the range is the value change's
      {u"-0.5", &fixed, 1, kEditValid, -5},
      {u"1.25", &fixed, 1, kEditInvalid, 0},
      {u"abc", &text, 1, kEditValid, 0},
      {u"ab1", &text, 1, kEditInvalid, 0},        // a character outside the classes
      {u"ab1", &text, 0, kEditValid, 0},          // unchecked: valid as typed
      {u"abcdefghi", &text, 0, kEditInvalid, 0},  // ... but never past the setting's room
      {u"a", &text, 1, kEditInvalid, 0},          // shorter than the range
      {u"abcdefghi", &text, 1, kEditInvalid, 0},  // longer
      {u"", &text, 1, kEditInvalid, 0},
      {u"", &lenient, 1, kEditValid, 0},
      {u"ab\u4E00", &text, 0, kEditInvalid, 0},   // no ANSI form
  };
  for (const Case& c : cases) {
    std::int32_t value = 0;
    // 2 and 8 bound the length of a text, so "a" is too short and nine letters are too long. They
    // do not bound a number: 12 and 99999 are valid here. The label narrows each character, which
    // is good enough for a failure message.
    EXPECT_EQ(ctl_ParseEditText(c.text, c.format, c.check, 2, 8, &value), c.result)
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    // Text formats yield no number, so the 0 in their rows is a filler and is not compared.
    if (c.result == kEditValid && (c.format->flags & kEditNumber)) {
      EXPECT_EQ(value, c.value);
    }
  }
  EXPECT_EQ(ctl_ParseEditText(nullptr, &whole, 1, 0, 1, nullptr), kEditFailure);
}

TEST_F(EditValues, ShownNumbersAndRangeHints) {
  const NumberFormat oneDecimal{1, 0};
  const EditFormat fixed{static_cast<std::uint16_t>(kEditNumber | kEditSigned | kEditFixedPoint), 5, nullptr,
                         &oneDecimal, 0xFF, nullptr};
  const EditFormat whole{kEditNumber, 5, nullptr, nullptr, 0xFF, nullptr};
  // -5 has the integer part 0, which carries no sign of its own, so the minus has to be written
  // separately to get "-0.5" and not "0.5".
  EXPECT_EQ(Take(ctl_FormatEditNumber(&fixed, 2, -5)), u"-0.5");
  EXPECT_EQ(Take(ctl_FormatEditNumber(&fixed, 2, 123)), u"12.3");
  EXPECT_EQ(Take(ctl_FormatEditNumber(&whole, 3, 600)), u"600");

  WCHAR hint[64] = {};
  ASSERT_EQ(ctl_FormatRangeHint(nullptr, 0, 460, 3000, 100, kUnitMm, hint, 64), 1);
  EXPECT_EQ(std::u16string(hint), u"(10.0 - 300.0 mm)");
  // Bounds in the other order give the same hint.
  ASSERT_EQ(ctl_FormatRangeHint(nullptr, 0, 460, 100, 3000, kUnitMm, hint, 64), 1);
  EXPECT_EQ(std::u16string(hint), u"(10.0 - 300.0 mm)");
  // The bounds are stored lengths and are converted like a field's value: 254 becomes 100, shown
  // as 1.00, and 2970 becomes 1169, shown as 11.69.
  ASSERT_EQ(ctl_FormatRangeHint(nullptr, 0, 460, 2970, 254, kUnitInch, hint, 64), 1);
  EXPECT_EQ(std::u16string(hint), u"(1.00 - 11.69 in)");
  // A hint that does not fit is not cut.
  EXPECT_EQ(ctl_FormatRangeHint(nullptr, 0, 460, 2970, 254, kUnitInch, hint, 8), 0);
  // The buffer still held the previous hint before the call, so an empty string here shows that
  // the refusal clears it. The full text needs 17 characters and the terminator, far more than 8.
  EXPECT_EQ(hint[0], 0);
  // A number that is no length (the sheets of a booklet's subsets) is shown
  // as it is in either unit, without a unit word.
  for (const std::int16_t unit : {kUnitMm, kUnitInch}) {
    ASSERT_EQ(ctl_FormatRangeHint(nullptr, 0, tarncore::fid::kBookletSubsetSheets, 15, 1, unit, hint, 64), 1);
    EXPECT_EQ(std::u16string(hint), u"(1 - 15)") << "unit " << unit;
  }
}

TEST(BitmapPath, FileNameOfAtMostEightCharacters) {
  struct Case {
    const char16_t* path;
    int valid;
  };
  // The extension counts towards the eight: "abcd.bmp" is exactly eight, "longname.bmp" twelve.
  // Without a backslash the whole path is the name. An empty path is valid, but a path that ends
  // in a backslash is not.
  const Case cases[] = {
      {u"C:\\pictures\\logo.bmp", 1},
      {u"C:\\pictures\\abcd.bmp", 1},
      {u"C:\\pictures\\abcde.bmp", 0},  // nine characters
      {u"logo.bmp", 1},
      {u"longname.bmp", 0},
      {u"C:\\pictures\\", 0},           // nothing after the backslash
      {u"", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ctl_IsBitmapFileNameValid(c.path), c.valid);
  // Null is refused, unlike the empty path above, so callers cannot use the two interchangeably.
  EXPECT_EQ(ctl_IsBitmapFileNameValid(nullptr), 0);
}

}  // namespace
