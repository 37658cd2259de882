// Scaled numbers, resource texts with insertions, value ranges and the
// message codes of a change.

#include <cstdlib>

#include "cst_fixture.h"
#include "tarncore/core_base.h"
#include "tarncst/cst_messages.h"

namespace csttest {
namespace {

using namespace tarncst;

class Messages : public CstTest {};

// The divisor sets the number of decimals: 10 gives one, 1000 gives three, 1 gives none. The sign
// must survive a quotient of zero: -5 with divisor 10 has whole part 0, yet has to read "-0.5".
// With `whole` set the decimals are left off, so -1205 by 100 reads "-12".
TEST_F(Messages, ScaledNumbersKeepTheirSign) {
  struct Case {
    bool whole;
    std::int32_t divisor;
    WORD type;
    std::int32_t value;
    const char* want;
  } cases[] = {
      {false, 10, 4, -5, "-0.5"},     {false, 100, 4, -1205, "-12.05"}, {true, 100, 4, -1205, "-12"},
      {false, 100, 4, 1205, "12.05"},  {false, 10, 2, -15, "-1.5"},     {false, 1000, 5, 1005, "1.005"},
      {false, 1, 2, -3, "-3"},         {false, 1, 3, 65535, "65535"},   {false, 10, 10, 0, "0.0"},
  };
  for (const Case& c : cases) {
    WCHAR out[64] = {};
    ASSERT_TRUE(cst_FormatScaledNumber(c.whole, out, 64, c.divisor, c.type, &c.value)) << c.want;
    EXPECT_EQ(Narrow(out), c.want);
  }
  WCHAR plain[64] = {};
  const std::int32_t v = -5;
  ASSERT_TRUE(cst_FormatPlainNumber(plain, 64, 10, 4, &v));
  EXPECT_EQ(Narrow(plain), "-0.5");
  // The row holds -1205, whose text "-12.05" needs six characters and a terminator. A room of 3
  // must give false, not a shortened number.
  WCHAR tiny[3] = {};
  EXPECT_FALSE(cst_FormatScaledNumber(false, tiny, 3, 100, 4, &cases[1].value));  // does not fit
}

// The arguments fill the insertions in order: name, lower bound, upper bound. On success the text
// is allocated for the caller, who releases it with std::free.
TEST_F(Messages, FormattedStringFromTheResourceFile) {
  WCHAR* text = nullptr;
  const tarncore::FormatArg args[] = {u"Margin", u"-0.5", u"10.0"};
  ASSERT_TRUE(cst_LoadFormattedString(utl_GetResourceModule(), &text, 0, kIdsRangeText, args));
  EXPECT_EQ(Narrow(text), "Margin can be set from -0.5 to 10.0.");
  std::free(text);
  // The finished sentence has 36 characters, over the limit of 20. The limit 0 above let the same
  // sentence through.
  EXPECT_FALSE(cst_LoadFormattedString(utl_GetResourceModule(), &text, 20, kIdsRangeText, args));  // too long
  // The pointer still held the freed text before the failing call, so a failure has to reset it to
  // null.
  EXPECT_EQ(text, nullptr);
  EXPECT_FALSE(cst_LoadFormattedString(utl_GetResourceModule(), &text, 0, 64999, args));  // no such string
}

// Bounds are in the stored unit, and `scale` is the divisor for showing them: 309 takes -900 to
// 900 with scale 10, which is -90.0 to 90.0. Setting 16 has no fixed range and fails.
TEST_F(Messages, FixedRanges) {
  const CstSettingsRef s = Settings();
  struct Case {
    WORD id;
    std::int32_t value;
    WORD want;
    std::int32_t lower, upper, scale;
  } cases[] = {
      {306, 7, kCstGoAhead, 0, 0, 0},      {306, 601, kCstMessageDue, 7, 600, 1},
      {385, 49, kCstMessageDue, 5, 24, 1},  {309, -901, kCstMessageDue, -900, 900, 10},
      {1856, 10000, kCstGoAhead, 0, 0, 0},  {16, 1, kCstFailed, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CstRangeInfo range;
    range.displayFlags = kRangeFixed;
    int answer = 0;
    const CstItem item{c.id, 10, &c.value};
    EXPECT_EQ(cst_CheckValueRange(&s, &item, nullptr, &answer, &range), c.want) << c.id << " " << c.value;
    // Bounds, scale and text are compared just for a refused value; the zeros in the other rows
    // are fillers.
    if (c.want != kCstMessageDue) continue;
    EXPECT_EQ(answer, kAnswerRange);
    EXPECT_EQ(range.lower, c.lower);
    EXPECT_EQ(range.upper, c.upper);
    EXPECT_EQ(range.scale, c.scale);
    EXPECT_NE(range.text[0], 0);
  }
  CstRangeInfo range;
  int answer = 0;
  const CstItem none{306, 10, nullptr};
  EXPECT_EQ(cst_CheckValueRange(&s, &none, nullptr, &answer, &range), kCstNoValue);
}

// The item carries no value, so the outcome rests on the code. Among these rows the ones
// containing 64 (68 = 64 + 4, 100 = 64 + 32 + 4) ask a question, while 4, 36 and 132 give a
// resolution. The answer is checked even where the result is kCstNoValue or kCstFailed.
TEST_F(Messages, CheckCodes) {
  const CstSettingsRef s = Settings();
  const CstItem item{16, 2, nullptr};
  struct Case {
    WORD code;
    WORD want;
    int answer;
  } cases[] = {{1, kCstNoValue, kAnswerResolution}, {4, kCstMessageDue, kAnswerResolution},
               {36, kCstMessageDue, kAnswerResolution}, {132, kCstMessageDue, kAnswerResolution},
               {68, kCstMessageDue, kAnswerQuestion}, {100, kCstMessageDue, kAnswerQuestion},
               {7, kCstFailed, kAnswerResolution}};
  for (const Case& c : cases) {
    int answer = 0;
    CstRangeInfo range;
    EXPECT_EQ(cst_PrepareConflictMessage(printer_, &s, &item, nullptr, c.code, &answer, &range), c.want) << c.code;
    EXPECT_EQ(answer, c.answer) << c.code;
  }
}

}  // namespace
}  // namespace csttest
