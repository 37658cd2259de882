// Text services: typed numbers, ANSI forms, character classes, resource
// texts, margins and the administrator probe.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/winreg.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

namespace {

// Gives each test a freshly installed sample driver in a temporary root and takes it away
// afterwards. The tests then call the text services directly; several pass numeric ids of resource
// strings instead of texts, which is why the setup asks for the resource file.
class UiText : public ::testing::Test {
 protected:
  void SetUp() override {
    tarn::testing::SampleDriverSetup setup;
    setup.resourceFile = true;
    setup.installPrinter = false;
    driver_ = std::make_unique<tarn::testing::SampleDriver>(root_, setup);
    // Install returns an error text, and an empty one means success. A fatal failure here keeps
    // the test body from running, but TearDown still runs, so driver_ has to be set before this
    // check.
    ASSERT_EQ(driver_->Install(), "");
  }
  void TearDown() override {
    driver_->Remove();
    // One test switches the code page through this process-wide variable. Clearing it here, and
    // not at the end of that test, also covers a test that stops at a failed assertion.
    unsetenv("TARN_ANSI_CODEPAGE");
  }
  // Declared before driver_ because the driver is built on this root. Members are destroyed in
  // reverse order, so the driver goes while its root still exists.
  tarn::testing::TempRoot root_;
  std::unique_ptr<tarn::testing::SampleDriver> driver_;
};

// The boundaries of the user's numbers and texts.
TEST_F(UiText, Boundaries) {
  // One row is a named check and the value it must return. The check is a plain function pointer,
  // so its lambda cannot capture anything: a row builds its data inside the lambda or uses the
  // static tables below.
  struct Case {
    const char* name;
    int (*check)();
    int expected;
  };
  // A list of string ids ended by 0. The list is static so that the captureless lambdas can name
  // it.
  static const UINT kDigits[] = {9219, 0};
  static const tarnui::CharClassLists kNoLists{};
  // The 1856 rows multiply the shown value by ten and then clamp: 4000 becomes 40000 and is cut to
  // 32767 for type 2, while -5 becomes -50 and is raised to 0 for type 3. That row starts out at
  // 1, so an untouched result cannot pass for the stored 0. In the parse rows, eleven digits are
  // refused although their value is only 1, so the number of digits counts as well as the value.
  const Case cases[] = {
      {"1856 unsigned, shown -5 stores 0",
       []() -> int { std::int32_t v = -5, out = 1; uiu_ConvertDisplayValue(1, 1856, 3, &v, &out); return out; }, 0},
      {"1856 signed, shown 4000 stores 32767",
       []() -> int { std::int32_t v = 4000, out = 0; uiu_ConvertDisplayValue(1, 1856, 2, &v, &out); return out; }, 32767},
      {"power scale: shown -3 stores the base",
       []() -> int { std::int32_t v = -3, out = 0; uiu_ConvertDisplayValue(1, 396, 5, &v, &out); return out; }, 256},
      {"power scale: shown -4 stores half the base",
       []() -> int { std::int32_t v = -4, out = 0; uiu_ConvertDisplayValue(1, 396, 5, &v, &out); return out; }, 128},
      {"power scale: stored 1 with base 256 shows -4",
       []() -> int { std::int32_t v = 1, out = 0; uiu_ConvertDisplayValue(2, 396, 5, &v, &out); return out; }, -4},
      {"fixed point: 5 with two decimals is 0.05",
       []() -> int { WCHAR* t = nullptr; uiu_FormatFixedPoint(&t, 2, true, 0x40, 5);
                     // The comparison is kept in ok because the text belongs to the caller and has
                     // to be freed before returning. Testing t first avoids building a string from
                     // null.
                     const int ok = t && std::u16string(t) == u"0.05"; GlobalFree(t); return ok; }, 1},
      {"fixed point: 1200 with two decimals and 0x100 is 12",
       []() -> int { WCHAR* t = nullptr; uiu_FormatFixedPoint(&t, 2, true, 0x140, 1200);
                     // With 0x100 added to the flags, a fraction of zeros is dropped: 1200 with
                     // two decimals would be 12.00 and becomes 12.
                     const int ok = t && std::u16string(t) == u"12"; GlobalFree(t); return ok; }, 1},
      {"-2147483648 accepted", []() -> int { std::int32_t v = 0; return uiu_ParseInt32("-2147483648", &v) && v == INT32_MIN; }, 1},
      {"-2147483649 refused", []() -> int { std::int32_t v = 0; return uiu_ParseInt32("-2147483649", &v); }, 0},
      {"4294967295 accepted as its bit pattern",
       []() -> int { std::int32_t v = 0; return uiu_ParseInt32("4294967295", &v) && v == -1; }, 1},
      {"+4294967295 accepted", []() -> int { std::int32_t v = 0; return uiu_ParseInt32("+4294967295", &v) && v == -1; }, 1},
      {"4294967296 refused", []() -> int { std::int32_t v = 0; return uiu_ParseInt32("4294967296", &v); }, 0},
      {"+4294967296 refused", []() -> int { std::int32_t v = 0; return uiu_ParseInt32("+4294967296", &v); }, 0},
      {"a letter among the digits refused", []() -> int { std::int32_t v = 0; return uiu_ParseInt32("12a4", &v); }, 0},
      {"empty text refused", []() -> int { std::int32_t v = 0; return uiu_ParseInt32("", &v); }, 0},
      {"a lone sign refused", []() -> int { std::int32_t v = 0; return uiu_ParseInt32("-", &v); }, 0},
      {"eleven digits refused", []() -> int { std::int32_t v = 0; return uiu_ParseInt32("00000000001", &v); }, 0},
      {"-0 is zero", []() -> int { std::int32_t v = 5; return uiu_ParseInt32("-0", &v) && v == 0; }, 1},
      {"blanks only fail with 0x100",
       []() -> int { return uiu_ValidateTextChars(u"   ", kNoLists, tarnui::kTextBlankInvalid, 0); }, 0},
      {"blanks only pass without 0x100", []() -> int { return uiu_ValidateTextChars(u"   ", kNoLists, 0, 0); }, 1},
      {"empty passes with 0x200", []() -> int { return uiu_ValidateTextChars(u"", kNoLists, tarnui::kTextEmptyValid, 0); }, 1},
      {"empty fails without 0x200", []() -> int { return uiu_ValidateTextChars(u"", kNoLists, 0, 0); }, 0},
      {"a character the code page cannot hold fails",
       []() -> int { return uiu_ValidateTextChars(u"ab\u4E00", kNoLists, 0, 0); }, 0},
      {"digits pass the digit class",
       []() -> int { tarnui::CharClassLists l; l.allowedSingle = kDigits; return uiu_ValidateTextChars(u"0123", l, 0, 0); }, 1},
      {"a letter fails the digit class",
       []() -> int { tarnui::CharClassLists l; l.allowedSingle = kDigits; return uiu_ValidateTextChars(u"01x3", l, 0, 0); }, 0},
      {"a signed decimal number is checked without its signs",
       []() -> int {
         // The digit class holds neither the minus nor the decimal sign, so this text passes only
         // if both are left out before the class is checked. The last argument is the number of
         // decimals allowed, and .5 uses just that one.
         tarnui::CharClassLists l;
         l.allowedSingle = kDigits;
         return uiu_ValidateTextChars(u"-12.5", l, tarnui::kTextSigned | tarnui::kTextDropSign | tarnui::kTextDecimal, 1);
       }, 1},
      {"more decimals than allowed fail",
       []() -> int { return uiu_ValidateTextChars(u"12.55", kNoLists, tarnui::kTextDecimal, 1); }, 0},
      {"a second decimal sign fails",
       []() -> int { return uiu_ValidateTextChars(u"1.2.5", kNoLists, tarnui::kTextDecimal | tarnui::kTextEmptyValid, 1); }, 0},
      {"a refused sign fails",
       []() -> int { return uiu_ValidateTextChars(u"+12", kNoLists, tarnui::kTextSigned | tarnui::kTextRejectSign, 0); }, 0},
      {"an unreadable class allows nothing",
       []() -> int { static const UINT kMissing[] = {9999, 0}; tarnui::CharClassLists l; l.allowedSingle = kMissing;
            // An id without a string must not act like a missing list. With no list at all other
            // characters pass, but here even the digit 1 is refused.
            return uiu_ValidateTextChars(u"1", l, 0, 0); }, 0},
  };
  // EXPECT and not ASSERT, so one failing row does not hide the rows after it. The name says which
  // row failed, as the lambdas look alike in the output.
  for (const Case& c : cases) EXPECT_EQ(c.check(), c.expected) << c.name;
}

TEST_F(UiText, DoubleByteTextsInTheJapaneseCodePage) {
  // Set before the first call, because the byte lengths and the choice between the single and the
  // double list below depend on this code page.
  setenv("TARN_ANSI_CODEPAGE", "932", 1);
  static const UINT kLetters[] = {9220, 0}, kFullWidth[] = {9233, 0}, kAnyDouble[] = {9222, 0};
  const std::u16string fullWidthA = u"\uFF21", hiragana = u"\u3042", ideographicBlank = u"\u3000";
  // a and b take one byte each and the full-width A takes two, which makes 4.
  EXPECT_EQ(uiu_AnsiByteLength((u"ab" + fullWidthA).c_str()), 4);
  EXPECT_EQ(uiu_AnsiByteLength(u"\u00E9"), 0);  // no form in this code page

  // Single-byte and double-byte characters are checked against separate lists, so a mixed text
  // needs both of its parts allowed.
  tarnui::CharClassLists lists;
  lists.allowedSingle = kLetters;
  lists.allowedDouble = kFullWidth;
  EXPECT_EQ(uiu_ValidateTextChars((u"ab" + fullWidthA).c_str(), lists, 0, 0), 1);
  EXPECT_EQ(uiu_ValidateTextChars((u"ab" + hiragana).c_str(), lists, 0, 0), 0);
  // Only the double-byte list changes, and the same text now passes. The refusal above therefore
  // came from the hiragana and not from the letters.
  lists.allowedDouble = kAnyDouble;
  EXPECT_EQ(uiu_ValidateTextChars((u"ab" + hiragana).c_str(), lists, 0, 0), 1);
  // The double-byte blank counts as blank.
  EXPECT_EQ(uiu_ValidateTextChars((ideographicBlank + u" ").c_str(), tarnui::CharClassLists{},
                                  tarnui::kTextBlankInvalid, 0), 0);

  // A limit inside a double-byte character cuts before it.
  WCHAR text[8] = {u'a', u'b', u'\u3042', u'c', 0};
  // a and b fill two bytes and the hiragana would fill bytes three and four, so a limit of 3 keeps
  // only two bytes. The c behind it goes too, although it would fit by itself. The result 1 says
  // that the text was cut.
  EXPECT_EQ(uiu_TruncateToAnsiBytes(3, text), 1);
  EXPECT_EQ(std::u16string(text), u"ab");
  WCHAR shortText[4] = {u'a', 0};
  EXPECT_EQ(uiu_TruncateToAnsiBytes(3, shortText), 0);  // already short enough

  // Removal steps over double-byte characters whose trail byte matches.
  WCHAR withTrail[8] = {u'\u30BD', u'\\', u'x', 0};  // 0x83 0x5C in this code page
  // In bytes the text is 83 5C 5C 78. A plain byte search would also hit the first 5C, which is
  // the second half of a character, and spoil it. Only the backslash that stands alone may go.
  EXPECT_EQ(uiu_RemoveChars(withTrail, u"\\"), 1);
  EXPECT_EQ(std::u16string(withTrail), u"\u30BDx");
}

TEST_F(UiText, CharacterClassListsJoinAndParse) {
  std::uint8_t bytes[16] = {};
  // Blanks and tabs around an entry are skipped, lower-case digits are read, and the comma at the
  // end does not add a fourth entry.
  EXPECT_EQ(uiu_ParseHexByteList(u"41 ,5a\t,7E,", bytes), 3);
  EXPECT_EQ(bytes[0], 0x41);
  EXPECT_EQ(bytes[1], 0x5A);
  EXPECT_EQ(bytes[2], 0x7E);
  // Without a buffer the call still returns the number of entries, so a caller can size its buffer
  // first. 1FF is more than a byte holds but counts as one entry.
  EXPECT_EQ(uiu_ParseHexByteList(u"1FF", nullptr), 1);  // counting only
  static const UINT kIds[] = {9219, 9227, 0};
  std::uint8_t* list = uiu_BuildCharClassBytes(kIds);
  ASSERT_NE(list, nullptr);
  // The strings of both ids are joined in the order of the list, with the digit range 0x30 to 0x39
  // in front. The call returns a bare pointer without a length, so the zero bytes after the
  // entries are part of what is checked.
  const std::uint8_t expected[] = {0x30, 0x39, 0x2C, 0x2D, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(list, expected, sizeof(expected)), 0);
  GlobalFree(list);
  EXPECT_EQ(uiu_BuildCharClassBytes(nullptr), nullptr);
}

TEST_F(UiText, FormattedResourceStringsStayInsideTheirCapacity) {
  WCHAR* text = nullptr;
  const tarncore::FormatArg args[] = {u"Copies", u"1", u"999"};
  // A capacity of 0 sets no limit that this text of 32 characters would break.
  ASSERT_EQ(uiu_LoadFormattedString(nullptr, &text, 0, 700, args), 1);
  EXPECT_EQ(std::u16string(text), u"Copies can be set from 1 to 999.");
  GlobalFree(text);
  // 32 characters need a capacity of 34: one more than the text and its end.
  text = reinterpret_cast<WCHAR*>(1);
  // The pointer holds a dummy value before this call, so the null checked next shows that a failed
  // load clears it. A caller that frees the pointer after a failure then does not free a stale
  // one.
  EXPECT_EQ(uiu_LoadFormattedString(nullptr, &text, 33, 700, args), 0);
  EXPECT_EQ(text, nullptr);
  ASSERT_EQ(uiu_LoadFormattedString(nullptr, &text, 34, 700, args), 1);
  GlobalFree(text);
  EXPECT_EQ(uiu_LoadFormattedString(nullptr, &text, 0, 9999, args), 0);  // no such string
}

TEST_F(UiText, RangeHints) {
  WCHAR text[64] = {};
  // The third argument is the number of decimals and the fourth the unit: -50 with one decimal
  // reads -5.0, and unit 0 adds mm.
  ASSERT_EQ(uiu_FormatRangeText(-50, 1200, 1, 0, text, 64), 1);
  EXPECT_EQ(std::u16string(text), u"(-5.0 - 120.0 mm)");
  ASSERT_EQ(uiu_FormatRangeText(1, 999, 0, 1, text, 64), 1);
  EXPECT_EQ(std::u16string(text), u"(1 - 999 in)");
  // The text has 12 characters and needs 13 with its end, so a buffer of 12 is one too small.
  EXPECT_EQ(uiu_FormatRangeText(1, 999, 0, 1, text, 12), 0);  // would be cut
  // The buffer still held the previous hint, so this shows that a refusal empties it and does not
  // leave an old range to be displayed.
  EXPECT_EQ(text[0], 0);
  // A count has no unit word.
  ASSERT_EQ(uiu_FormatRangeText(1, 15, 0, tarnui::kRangeUnitNone, text, 64), 1);
  EXPECT_EQ(std::u16string(text), u"(1 - 15)");
}

TEST_F(UiText, ResourceMessages) {
  tarn::testing::MessageBoxRecorder recorder;
  // The answer is queued before the call, since the recorded box has no user to press a button.
  tarnplat::PushMessageBoxAnswers({IDCANCEL});
  // Caption and text each come either from a string id or, with kTextGiven, from the pointer that
  // follows. This call mixes both ways.
  EXPECT_EQ(uiu_ShowResourceMessage(nullptr, 265, nullptr, MB_OKCANCEL, tarnui::kTextGiven, u"Go on?"), IDCANCEL);
  const auto log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, u"Printer settings");
  EXPECT_EQ(log[0].text, u"Go on?");
  // -1 marks a box that could not be built, apart from the button ids a shown box returns.
  EXPECT_EQ(uiu_ShowResourceMessage(nullptr, 9999, nullptr, MB_OK, tarnui::kTextGiven, u"x"), -1);  // no caption
  EXPECT_EQ(uiu_ShowResourceMessage(nullptr, tarnui::kTextGiven, u"c", MB_OK, tarnui::kTextGiven, nullptr), -1);
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), 1u);  // no box without its texts
}

TEST_F(UiText, SmallTextHelpers) {
  WCHAR buffer[8] = u"abc";
  EXPECT_EQ(uiu_AppendText(buffer, u"de", 8), 1);
  EXPECT_EQ(std::u16string(buffer), u"abcde");
  // The capacity counts the terminating zero: of five more characters only two fit after abcde.
  // The result is still 1, so the return value does not tell a caller that text was lost.
  EXPECT_EQ(uiu_AppendText(buffer, u"fghij", 8), 1);
  EXPECT_EQ(std::u16string(buffer), u"abcdefg");  // what fits

  WCHAR* inner = nullptr;
  int length = -1;
  // The text ends at the bracket that closes the first one. Stopping at the first closing bracket
  // would give a(b and lose the rest.
  ASSERT_EQ(uiu_ExtractBetween(&inner, &length, u"x(a(b)c)y", u'(', u')'), 1);
  EXPECT_EQ(std::u16string(inner), u"a(b)c");
  GlobalFree(inner);
  // Nothing between the brackets is a success with length 0, and the returned text still has to be
  // freed. A missing closing bracket, as in the two calls further down, is the failure.
  ASSERT_EQ(uiu_ExtractBetween(&inner, &length, u"x()", u'(', u')'), 1);
  EXPECT_EQ(length, 0);
  GlobalFree(inner);
  EXPECT_EQ(uiu_ExtractBetween(&inner, &length, u"x(abc", u'(', u')'), 0);
  EXPECT_EQ(uiu_ExtractBetween(&inner, &length, u"(", u'(', u')'), 0);

  EXPECT_EQ(std::u16string(uiu_PathFileName(u"C:\\a\\b.txt")), u"b.txt");
  EXPECT_EQ(std::u16string(uiu_PathFileName(u"b.txt")), u"b.txt");

  std::int32_t m[4] = {};
  EXPECT_EQ(uiu_SetMargins(m, 4, 1, 2, 3, 4), 1);
  // The selector 4 above stored all four values. The selector 2 stores only the 9, in the third
  // margin, and the zeros passed with it must not reach the others.
  EXPECT_EQ(uiu_SetMargins(m, 2, 9, 0, 0, 0), 1);
  std::int32_t a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(uiu_GetMargins(m, 4, &a, &b, &c, &d), 1);
  // Each margin is a single digit, so one decimal number checks all four places at once: 4921
  // here.
  EXPECT_EQ(a + b * 10 + c * 100 + d * 1000, 1 + 20 + 900 + 4000);

  int decimals = -1;
  EXPECT_EQ(uiu_GetDecimalPlaces(460, 1, &decimals), 1);
  EXPECT_EQ(decimals, 2);
  EXPECT_EQ(uiu_GetDecimalPlaces(268, 0, &decimals), 1);
  EXPECT_EQ(decimals, 0);
  EXPECT_EQ(uiu_GetDecimalPlaces(5889, 0, &decimals), 1);
  EXPECT_EQ(decimals, 1);
  // The return value is needed to tell this from the call for 268: there 0 decimals was a valid
  // answer, here the id has none.
  EXPECT_EQ(uiu_GetDecimalPlaces(8, 0, &decimals), 0);
}

TEST_F(UiText, WarningListAndAdministratorProbe) {
  // GPTR zeroes the block, so slot 0 stays an empty entry while slot 1 gets a text.
  auto** list = static_cast<WCHAR**>(GlobalAlloc(GPTR, 2 * sizeof(WCHAR*)));
  list[1] = static_cast<WCHAR*>(GlobalAlloc(GPTR, 8));
  int status = -1;
  EXPECT_EQ(uiu_WarningListGet(list, 1, &status), list[1]);
  EXPECT_EQ(status, 0);
  // The block has two slots, so index 2 lies just past its end. It yields null with status 1 and
  // must not be read.
  EXPECT_EQ(uiu_WarningListGet(list, 2, &status), nullptr);
  EXPECT_EQ(status, 1);
  // Takes the address of the caller's pointer so that it can set it to null and leave no pointer
  // to the freed list.
  EXPECT_EQ(uiu_WarningListFree(&list), 1);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(uiu_WarningListFree(nullptr), 0);

  // The machine-wide check is the token's administrator check; the
  // registry is not written to find out.
  for (const int admin : {1, 0}) {
    tarn_SetSpoolerCallerAdmin(admin);
    EXPECT_EQ(uiu_CanWriteHklm() != 0, admin != 0) << admin;
    EXPECT_EQ(uiu_CanWriteHklm(), uiu_IsUserAdministrator());
  }
  tarn_SetSpoolerCallerAdmin(-1);
  // Looked up after the probes have run for both answers: the value must not be found under the
  // machine key.
  DWORD value = 0, size = sizeof(value);
  EXPECT_NE(RegQueryValueExW(HKEY_LOCAL_MACHINE, u"WriteCheck", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                             &size),
            ERROR_SUCCESS);
}

TEST_F(UiText, DirectoryPaths) {
  const std::u16string base = u"C:\\made";
  // One call has to create the missing parent as well as the last folder. Its outcome is read back
  // through uiu_IsDirectory below.
  uiu_CreateDirectoryPath((base + u"\\one\\two").c_str());
  EXPECT_EQ(uiu_IsDirectory((base + u"\\one\\two").c_str()), 1);
  EXPECT_EQ(uiu_IsDirectory((base + u"\\none").c_str()), 0);
}

}  // namespace
