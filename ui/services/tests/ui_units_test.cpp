// Display-unit conversions, the sheet's unit flags and the sheet state of a
// page window.

#include <gtest/gtest.h>

#include <cstdint>

#include "tarnplat/win32ext.h"
#include "tarnplat/winlocale.h"
#include "tarnplat/winuser.h"
#include "tarnui/ui_units.h"

namespace {

// Runs one table through the conversion in both directions and checks the result code as well as
// the value. A result of 1 means that the id has a scale of its own, 0 that the value was only
// copied.
TEST(DisplayValues, SpecialScalesConvertBothWays) {
  struct Case {
    // 1 turns a shown value into the stored one, 2 turns a stored value into the shown one.
    int direction;
    std::uint16_t id, type;
    std::int32_t value;  // 32-bit for 392-403 and 1856, 16-bit otherwise
    int result;
    std::int32_t out;
  };
  // On the power scale a shown value v stores base * 2^(v + 3), with base 1 for 392, 256 for 393
  // and 65536 for 394. Going back, the step is rounded up: 257 lies just above the base and shows
  // as -2, and 1024 is 2^10, which shows as 10 - 3 = 7. For 392 half the base is 0 in whole
  // numbers.
  const Case cases[] = {
      {1, 1856, 3, -5, 1, 0},        // clamped to the unsigned 16-bit range
      {1, 1856, 2, 4000, 1, 32767},  // clamped to the signed one
      {1, 1856, 5, 4000, 1, 40000},  // other types are not clamped
      {1, 268, 2, 12, 1, 120},
      {2, 268, 2, -125, 1, -12},     // truncated toward zero
      {2, 311, 2, 59, 1, 5},
      {1, 324, 2, -7, 1, -70},
      {1, 392, 5, -3, 1, 1},         // -3 stores the base
      {1, 393, 5, -3, 1, 256},
      {1, 393, 5, -4, 1, 128},       // below -3: half the base
      {1, 392, 5, -4, 1, 0},
      {1, 394, 5, 0, 1, 524288},     // 65536 * 2^3
      {2, 393, 5, 1, 1, -4},         // below the base
      {2, 393, 5, 256, 1, -3},
      {2, 393, 5, 257, 1, -2},
      {2, 392, 5, 1024, 1, 7},
      {1, 16, 2, 3, 0, 3},           // no special scale: copied
  };
  for (const Case& c : cases) {
    // A value that no row expects, so a call that leaves out untouched is noticed.
    std::int32_t out = 0x5A5A;
    std::int32_t wide = c.value;
    auto narrow = static_cast<std::int16_t>(c.value);
    // The conversion takes an untyped pointer and reads 16 or 32 bits depending on the id. The
    // test has to hand over a variable of the matching width, or the call would read bytes beyond
    // the value.
    const bool isWide = (c.id >= 392 && c.id <= 403) || c.id == 1856;
    const void* p = isWide ? static_cast<const void*>(&wide) : static_cast<const void*>(&narrow);
    EXPECT_EQ(uiu_ConvertDisplayValue(c.direction, c.id, c.type, p, &out), c.result) << c.id << " " << c.value;
    EXPECT_EQ(out, c.out) << c.id << " " << c.value;
  }
  std::int32_t out = 0;
  EXPECT_EQ(uiu_ConvertDisplayValue(1, 268, 2, nullptr, &out), 0);
}

TEST(DisplayValues, StoredToDisplayInInchHundredths) {
  // 2970 * 100 / 254 is 1169.3 and gives 1169, while 2100 gives 826.8 and 827, so the result is
  // rounded and not cut.
  EXPECT_EQ(uiu_StoredToDisplay(2970, 8), 1169);
  EXPECT_EQ(uiu_StoredToDisplay(2100, 8), 827);
  // 100 would convert to 39, as the unclamped id below shows. The ids 268 and 324 stop at 19 on
  // either side of zero.
  EXPECT_EQ(uiu_StoredToDisplay(100, 268), 19);   // clamped for the offsets
  EXPECT_EQ(uiu_StoredToDisplay(-100, 324), -19);
  EXPECT_EQ(uiu_StoredToDisplay(100, 311), 39);   // not clamped
  // The way back is not exact: 2970 was shown as 1169, and 1169 stores 2969. Converting a value
  // back and forth can therefore change it.
  EXPECT_EQ(uiu_DisplayToStored(1169), 2969);
  EXPECT_EQ(uiu_DisplayToStored(-100), -254);
}

tarnui::SheetState Sheet(bool unitChoice, bool roundRanges, std::int16_t unit) {
  tarnui::SheetState s;
  // The flags are kept in 32-bit words, so bit 34 is bit 2 of the second word.
  s.flags.words[1] = (unitChoice ? 1u << 2 : 0u) | (roundRanges ? 1u << 3 : 0u);  // bits 34 and 35
  s.unit = unit;
  return s;
}

TEST(UnitFlags, InchNeedsTheModelsUnitChoice) {
  struct Case {
    bool choice, round;
    std::int16_t unit;
    bool result;
    std::int32_t inch, tens;
  };
  // The inch flag needs both unit 1 and the model's choice: the third row has the unit without the
  // choice and gets 0. The second flag follows the rounding bit alone. Unit -1 is refused whatever
  // the bits say.
  const Case cases[] = {{true, false, 1, true, 1, 0},  {true, true, 0, true, 0, 1}, {false, true, 1, true, 0, 1},
                        {true, true, -1, false, 0, 0}};
  for (const Case& c : cases) {
    tarnui::SheetState s = Sheet(c.choice, c.round, c.unit);
    // Filled with 7 so that a flag the call does not write cannot pass for a 0 or a 1.
    std::int32_t flags[2] = {7, 7};
    EXPECT_EQ(uiu_GetUnitFlags(&s, flags), c.result);
    if (c.result) {
      EXPECT_EQ(flags[0], c.inch);
      EXPECT_EQ(flags[1], c.tens);
    }
  }
  std::int32_t flags[2];
  EXPECT_FALSE(uiu_GetUnitFlags(nullptr, flags));
}

TEST(UnitFlags, MeasureSystemDecidesTheUnitWhenTheSheetAllowsIt) {
  tarnplat::SetUserLcid(0x0409);
  // For this locale value 1 stands for the U.S. system and 0 for metric, the reverse of what a
  // metric default might suggest.
  tarnplat::SetLocaleOverride(0x0409, LOCALE_IMEASURE, u"1");
  tarnui::SheetState s;
  s.flags.words[0] = tarnui::kSheetFlagMeasureSystem;
  ASSERT_EQ(pg_LoadMeasureSystem(&s), 1);
  EXPECT_EQ(s.unit, 1);
  // The locale still says U.S., but without the sheet flag the unit must become 0. The sheet held
  // 1 from the step before, so the call has to write the unit and not just leave it.
  s.flags.words[0] = 0;
  ASSERT_EQ(pg_LoadMeasureSystem(&s), 1);
  EXPECT_EQ(s.unit, 0);
  tarnplat::SetLocaleOverride(0x0409, LOCALE_IMEASURE, u"0");
  s.flags.words[0] = tarnui::kSheetFlagMeasureSystem;
  ASSERT_EQ(pg_LoadMeasureSystem(&s), 1);
  EXPECT_EQ(s.unit, 0);
  // The overrides are not tied to this test's objects, so they are taken back for the tests that
  // follow.
  tarnplat::ResetLocaleAndOsSettings();
}

TEST(SheetState, PageWindowsFindTheirSheet) {
  tarnui::SheetState state;
  // The record behind a page starts with its sheet state.
  struct {
    tarnui::SheetState* sheet;
    int rest;
  } session{&state, 0};
  // A dialog-class window, because the DWLP_USER slot written below lies in the extra bytes that
  // dialogs have.
  HWND page = CreateWindowExW(0, WC_DIALOG, u"page", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND other = CreateWindowExW(0, WC_DIALOG, u"other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(page, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(pg_GetSheetState(page), nullptr);
  SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(&session));
  // Not announced: another dialog's own record is never read as a session.
  EXPECT_EQ(pg_GetSheetState(page), nullptr);
  // From here on the record counts as a session. The lookup needs both the pointer in the window
  // and this announcement.
  pg_SetSessionRecordLive(&session, true);
  EXPECT_EQ(pg_GetSheetState(page), &state);
  EXPECT_EQ(pg_GetSheetState(other), nullptr);
  EXPECT_EQ(pg_GetSheetState(nullptr), nullptr);
  DestroyWindow(page);
  // The session is still announced, but the window is gone, so its handle must no longer lead to
  // the state.
  EXPECT_EQ(pg_GetSheetState(page), nullptr);
  DestroyWindow(other);
  // The record lives on this function's stack, so it is withdrawn before it goes out of scope.
  pg_SetSessionRecordLive(&session, false);
  EXPECT_FALSE(pg_IsSessionRecord(&session));
}

}  // namespace

// Checks number texts without the sample driver, so no fixture is needed.
TEST(FormatNumbers, FixedPointAndItemValues) {
  // The last digits become the fraction, with zeros put in front where needed: 5 with two decimals
  // is 0.05. Unsigned, -1 is read as 4294967295. INT32_MIN has no positive counterpart in 32 bits,
  // so its digits cannot be made by simply negating it. Zero and ten decimals are both refused.
  const struct {
    int decimals;
    bool isSigned;
    DWORD flags;
    std::int32_t value;
    const char16_t* text;  // null: no text
  } cases[] = {
      {1, true, 0x40, 46, u"4.6"},
      {1, true, 0x40, -5, u"-0.5"},  // scaled numbers keep their sign
      {2, true, 0x40, -1205, u"-12.05"},
      {2, true, 0x40, 5, u"0.05"},
      {2, true, 0x140, 1200, u"12"},
      {2, true, 0x140, 1201, u"12.01"},
      {1, false, 0x40, -1, u"429496729.5"},  // unsigned
      {1, true, 0x40, INT32_MIN, u"-214748364.8"},
      {1, true, 0x00, 46, nullptr},  // no fixed-point flag
      {0, true, 0x40, 46, nullptr},
      {10, true, 0x40, 46, nullptr},
  };
  for (const auto& c : cases) {
    // A dummy pointer, so that the null expected after a refusal must have been written by the
    // call.
    WCHAR* text = reinterpret_cast<WCHAR*>(1);
    const int rc = uiu_FormatFixedPoint(&text, c.decimals, c.isSigned, c.flags, c.value);
    if (!c.text) {
      EXPECT_EQ(rc, 0) << c.value;
      EXPECT_EQ(text, nullptr);
      continue;
    }
    ASSERT_EQ(rc, 1) << c.value;
    EXPECT_EQ(std::u16string(text), c.text);
    GlobalFree(text);
  }
  WCHAR* text = nullptr;
  // The fourth argument is the value type. Type 65 with one decimal gives a fixed-point text,
  // while types 3 and 2 below print the plain number.
  ASSERT_EQ(uiu_FormatItemValue(&text, 1, true, 65, -5), 1);
  EXPECT_EQ(std::u16string(text), u"-0.5");
  GlobalFree(text);
  ASSERT_EQ(uiu_FormatItemValue(&text, 0, true, 3, 297), 1);
  EXPECT_EQ(std::u16string(text), u"297");
  GlobalFree(text);
  ASSERT_EQ(uiu_FormatItemValue(&text, 0, true, 2, -19), 1);
  EXPECT_EQ(std::u16string(text), u"-19");
  GlobalFree(text);
  EXPECT_EQ(uiu_FormatItemValue(&text, 0, true, 77, 1), 0);  // no such value type
  // The pointer still held the text freed above, so a failed call has to clear it.
  EXPECT_EQ(text, nullptr);
}
