// lstr*, CharUpper/CharLower, comparison and the bounded copy functions.
#include <gtest/gtest.h>

#include <string>

#include "tarnplat/windows.h"

namespace {

// Checks the platform's string calls: copying and joining that tolerate null, comparison by
// language and by code unit, case mapping, copies bounded by a buffer size, and conversion to and
// from UTF-8. Expected values are written out by hand, except where the ASCII loop holds one
// mapping against another. The tests share no state, but the steps inside a test depend on their
// order, because a later call often works on the buffer an earlier one left.
TEST(WideStrings, LstrFunctions) {
  WCHAR buf[16];
  EXPECT_EQ(lstrlenW(u"abc"), 3);
  // A null string counts as empty and gives 0 instead of faulting.
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrcpyW(buf, u"abc"), buf);
  EXPECT_EQ(lstrcatW(buf, u"def"), buf);
  EXPECT_EQ(std::u16string(buf), u"abcdef");
  lstrcpynW(buf, u"abcdef", 4);  // three characters and the NUL
  EXPECT_EQ(std::u16string(buf), u"abc");
  // The limit of 10 exceeds the source, so the copy ends at the source's NUL and replaces the
  // older "abc".
  lstrcpynW(buf, u"ab", 10);
  EXPECT_EQ(std::u16string(buf), u"ab");
  char a[8];
  // The limit counts the NUL in the narrow form too: 3 leaves room for two characters.
  lstrcpynA(a, "abcdef", 3);
  EXPECT_STREQ(a, "ab");
  EXPECT_EQ(lstrlenA("abcd"), 4);
}

// Only the sign of an lstrcmp result is checked, since its size carries no meaning.
TEST(WideStrings, Comparisons) {
  EXPECT_EQ(lstrcmpW(u"abc", u"abc"), 0);
  EXPECT_LT(lstrcmpW(u"abc", u"abd"), 0);
  EXPECT_LT(lstrcmpW(u"a", u"B"), 0);   // letters first, not code units
  EXPECT_LT(lstrcmpW(u"a", u"A"), 0);   // then lower case first
  EXPECT_GT(lstrcmpW(u"ab", u"a"), 0);
  // The sharp s is the same unit on both sides, so no expansion to "SS" is needed for equality.
  EXPECT_EQ(lstrcmpiW(u"Stra\u00dfe", u"STRA\u00dfE"), 0);
  EXPECT_EQ(lstrcmpiW(u"\u00e9t\u00e9", u"\u00c9T\u00c9"), 0);
  EXPECT_NE(lstrcmpiW(u"abc", u"abd"), 0);
  EXPECT_EQ(lstrcmpiA("Hello", "hELLO"), 0);
  EXPECT_LT(lstrcmpA("apple", "Banana"), 0);
  // Null and the empty string compare as equal.
  EXPECT_EQ(lstrcmpW(nullptr, u""), 0);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"ABC", -1, u"abc", -1), CSTR_EQUAL);
  // Explicit counts of 2 stop both sides at "ab", so the differing third letter is not seen. A
  // count of -1 means the text runs to its NUL.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"abc", 2, u"abd", 2), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"b", -1, u"C", -1), CSTR_LESS_THAN);
  // By code unit b (0x62) comes after C (0x43), the reverse of the language order expected just
  // above.
  EXPECT_EQ(CompareStringOrdinal(u"b", -1, u"C", -1, FALSE), CSTR_GREATER_THAN);
  EXPECT_EQ(CompareStringOrdinal(u"b", -1, u"B", -1, TRUE), CSTR_EQUAL);
}

// Each pair must map in both directions, so only one-to-one pairs belong in the table.
TEST(WideStrings, CaseMapping) {
  struct {
    char16_t lower, upper;
  } pairs[] = {{u'a', u'A'}, {u'z', u'Z'}, {u'\u00e9', u'\u00c9'}, {u'\u00fe', u'\u00de'},
               {u'\u00ff', u'\u0178'}, {u'\u0101', u'\u0100'}, {u'\u017e', u'\u017d'}, {u'\u03c9', u'\u03a9'},
               {u'\u0436', u'\u0416'}, {u'\u0451', u'\u0401'}};
  // The distance between the cases varies: U+00E9 to U+00C9 is 0x20, U+0101 to U+0100 is 1, U+0451
  // to U+0401 is 0x50. A fixed offset would fail here.
  for (const auto& p : pairs) {
    EXPECT_EQ(tarn_ToUpperW(p.lower), p.upper) << int(p.lower);
    EXPECT_EQ(tarn_ToLowerW(p.upper), p.lower) << int(p.upper);
  }
  // The multiplication and division signs lie 0x20 apart among the Latin-1 letters, so a mapping
  // by range alone would wrongly pair them.
  for (char16_t same : {u'1', u'\u00d7', u'\u00f7', u'\u00df', u'\u65e5'}) {
    EXPECT_EQ(tarn_ToUpperW(same), same);
    EXPECT_EQ(tarn_ToLowerW(same), same);
  }
  // A writable array is needed, because the conversion happens in place and returns the same
  // pointer.
  WCHAR s[] = u"Caf\u00e9 \u00e0 la Cr\u00e8me";
  EXPECT_EQ(CharUpperW(s), s);
  EXPECT_EQ(std::u16string(s), u"CAF\u00c9 \u00c0 LA CR\u00c8ME");
  CharLowerW(s);
  EXPECT_EQ(std::u16string(s), u"caf\u00e9 \u00e0 la cr\u00e8me");
  // A "pointer" with a zero high part is one character.
  auto one = reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(u'\u00e9'));
  // The converted character comes back as the pointer value itself: 0xE9 goes in, 0xC9 comes out,
  // and no memory is read.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(CharUpperW(one)), static_cast<ULONG_PTR>(u'\u00c9'));
  WCHAR part[] = u"abcd";
  // The count limits the change to two characters, and the result is the number processed.
  EXPECT_EQ(CharUpperBuffW(part, 2), 2u);
  EXPECT_EQ(std::u16string(part), u"ABcd");
}

TEST(StrSafe, CopyCatLength) {
  WCHAR buf[6];
  EXPECT_EQ(StringCchCopyW(buf, 6, u"abc"), S_OK);
  // Three characters plus two plus the NUL fill the six elements exactly.
  EXPECT_EQ(StringCchCatW(buf, 6, u"de"), S_OK);
  EXPECT_EQ(std::u16string(buf), u"abcde");
  // The buffer is already full, so the text before the call must survive the failure.
  EXPECT_EQ(StringCchCatW(buf, 6, u"f"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buf), u"abcde");
  // A copy that does not fit still leaves a terminated prefix, here five characters and the NUL.
  EXPECT_EQ(StringCchCopyW(buf, 6, u"0123456789"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buf), u"01234");
  // With size 0 there is no room even for a NUL, which is a bad parameter and not a short buffer.
  EXPECT_EQ(StringCchCopyW(buf, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);
  // Stopping at the caller's own limit of 2 is success, not truncation.
  EXPECT_EQ(StringCchCopyNW(buf, 6, u"abcdef", 2), S_OK);
  EXPECT_EQ(std::u16string(buf), u"ab");
  WCHAR unterminated[3] = {u'a', u'b', u'c'};
  // Appending must first find a NUL within the given size; with none in three elements the call
  // fails.
  EXPECT_EQ(StringCchCatW(unterminated, 3, u"x"), STRSAFE_E_INVALID_PARAMETER);
  // The start value 99 shows that the call really writes the length.
  size_t len = 99;
  EXPECT_EQ(StringCchLengthW(u"abcd", 10, &len), S_OK);
  EXPECT_EQ(len, 4u);
  // The limit includes the NUL, so four characters need at least 5.
  EXPECT_EQ(StringCchLengthW(u"abcd", 4, &len), STRSAFE_E_INVALID_PARAMETER);
  char a[4];
  EXPECT_EQ(StringCchCopyA(a, 4, "abcdef"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(a, "abc");
  // The buffer is full with "abc", yet appending nothing still succeeds.
  EXPECT_EQ(StringCchCatA(a, 4, ""), S_OK);
  EXPECT_EQ(StringCchLengthA("xy", 5, &len), S_OK);
  EXPECT_EQ(len, 2u);
}

TEST(WideStrings, AsciiCaseMapping) {
  EXPECT_EQ(tarn_AsciiToLowerW(u'A'), u'a');
  EXPECT_EQ(tarn_AsciiToLowerW(u'Z'), u'z');
  EXPECT_EQ(tarn_AsciiToUpperW(u'a'), u'A');
  EXPECT_EQ(tarn_AsciiToUpperW(u'z'), u'Z');
  // The neighbours of the letters, and letters beyond ASCII, stay.
  for (char16_t same : {u'@', u'[', u'`', u'{', u'0', u'\u00c9', u'\u00e9', u'\u0130', u'\u0131', u'\uff21'}) {
    // The signs tested sit just outside the letter ranges, such as 0x40 before A and 0x5B after Z,
    // and catch a bound that is off by one.
    EXPECT_EQ(tarn_AsciiToLowerW(same), same) << int(same);
    EXPECT_EQ(tarn_AsciiToUpperW(same), same) << int(same);
  }
  // The system's mapping agrees on ASCII.
  for (char16_t c = 0; c < 0x80; ++c) {
    EXPECT_EQ(tarn_ToLowerW(c), tarn_AsciiToLowerW(c)) << int(c);
    EXPECT_EQ(tarn_ToUpperW(c), tarn_AsciiToUpperW(c)) << int(c);
  }
}

TEST(WideStrings, CompareWithoutCase) {
  using R = TarnCaseRule;
  const struct {
    const char* what;
    // Views carry their length, so a row can hold an embedded NUL if it gives the count
    // explicitly.
    std::u16string_view text, prefix;
    R rule;
    bool same, starts;
  } cases[] = {
      {"both empty", u"", u"", R::kAscii, true, true},
      {"empty prefix", u"COM1", u"", R::kSystem, false, true},
      {"empty text", u"", u"COM", R::kSystem, false, false},
      {"prefix longer than the text", u"CO", u"COM", R::kAscii, false, false},
      {"same text, other case", u"http://", u"HTTP://", R::kAscii, true, true},
      {"ASCII prefix, other case", u"usb001", u"USB", R::kSystem, false, true},
      {"a different letter", u"LPT1", u"COM", R::kSystem, false, false},
      {"letter beyond ASCII, system", u"C:\\\u00c9t\u00e9\\a", u"c:\\\u00e9T\u00c9\\", R::kSystem, false, true},
      {"letter beyond ASCII, ASCII only", u"C:\\\u00c9t\u00e9\\a", u"c:\\\u00e9T\u00c9\\", R::kAscii, false, false},
      {"the same unit beyond ASCII", u"\u00e9t\u00e9", u"\u00c9T\u00c9", R::kSystem, true, true},
      {"the same unit beyond ASCII, ASCII only", u"\u00e9t\u00e9", u"\u00e9T\u00e9", R::kAscii, true, true},
      {"Cyrillic, system", u"\u0436", u"\u0416", R::kSystem, true, true},
      {"full-width, ASCII only", u"\uff41", u"\uff21", R::kAscii, false, false},
      {"full-width does not meet ASCII", u"\uff21", u"A", R::kSystem, false, false},
      {"embedded NUL counts", std::u16string_view(u"a\0b", 3), std::u16string_view(u"A\0", 2), R::kAscii, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tarn_SameNoCase(c.text, c.prefix, c.rule), c.same) << c.what;
    // Equality must not depend on the order of the arguments. The prefix test below is not turned
    // round, as "COM1" starts with "" but not the reverse.
    EXPECT_EQ(tarn_SameNoCase(c.prefix, c.text, c.rule), c.same) << c.what << " (turned round)";
    EXPECT_EQ(tarn_StartsWithNoCase(c.text, c.prefix, c.rule), c.starts) << c.what;
  }
}

TEST(WideStrings, Utf8Helpers) {
  // U+1F600 is a surrogate pair in UTF-16 and must become one four-byte sequence, not two of three
  // bytes.
  EXPECT_EQ(tarn_ToUtf8(u"a\u00e9\U0001F600"), "a\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(tarn_FromUtf8("a\xc3\xa9\xf0\x9f\x98\x80"), u"a\u00e9\U0001F600");
  // A lone surrogate has no UTF-8 form and becomes U+FFFD, whose bytes are EF BF BD.
  EXPECT_EQ(tarn_ToUtf8(std::u16string(1, u'\xdc00')), "\xef\xbf\xbd");
  // Each of the two bad bytes yields its own replacement character.
  EXPECT_EQ(tarn_FromUtf8("\xc0\xaf"), u"\ufffd\ufffd");  // overlong
}

}  // namespace
